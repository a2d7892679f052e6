#pragma once
// The settings page's calls about the account itself: the balance refresh, the deletion of the
// account at the backend, and what this computer lets go of after a deletion.

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// Asks the backend to recompute the balance (the user document then brings it). Never throws;
// an error is logged as "Error calling refreshMyBalance: ...".
QCoro::Task<void> callRefreshMyBalance();

// Deletes the signed-in user's account at the backend. "deleted" when it did; a text to show
// when the backend refused or the call failed; none when it answered without success and
// without an error. Never throws.
QCoro::Task<std::optional<QString>> callDeleteMyAccount(bool forfeitAccepted);

// After a deletion: removes what only this program could reach of the account `uid`, namely its
// local database file and its pending e-mail entry in the preferences. Files the user saved into
// Documents stay. Returns whether everything went; each failure is logged.
QCoro::Task<bool> forgetDeletedAccount(QString uid);
