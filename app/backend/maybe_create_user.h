#pragma once
// The first write of the signed-in user's document.

#include "plugins/firebase_auth/firebase_auth_client.h"

#include <qcoro/qcorotask.h>

// Makes sure users/<uid> exists and sets cachedUserRecord: an existing document is read and
// kept; a missing one is created (only while it is still missing) from the account's e-mail,
// display name, photo address, uid, phone number and the time now. When it appeared
// meanwhile, the stored document is read instead of overwritten. Errors reach the caller.
QCoro::Task<void> maybeCreateUser(solvane::plugins::FirebaseUser user);
