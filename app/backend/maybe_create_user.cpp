/*
 * Makes sure a signed-in user has a user document and caches the stored record. An existing
 * document is read and cached. Otherwise one is created from the user's data. If another writer
 * created it first, the stored document is re-read instead.
 */
#include "backend/maybe_create_user.h"

#include "auth/auth_util.h"
#include "backend/schema/users_record.h"

using solvane::plugins::FirebaseAuthClient;
using solvane::plugins::FirestoreClient;
using solvane::plugins::FirestoreException;

namespace {
// Empty text counts as absent.
std::optional<QString> present(const QString& s) {
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}
} // namespace

QCoro::Task<void> maybeCreateUser(solvane::plugins::FirebaseUser user) {
    const DocumentReference ref = UsersRecord::collection().doc(user.uid);
    const auto snapshot = co_await FirestoreClient::get(ref.path());
    if (snapshot.exists) {
        cachedUserRecord() = co_await UsersRecord::getDocumentOnce(ref);
        co_return;
    }
    const auto current = FirebaseAuthClient::instance().currentUser();
    // The email falls back from the given user to the current auth user, then to the first
    // provider entry. The display name falls back only to the current user.
    std::optional<QString> email = present(user.email);
    if (!email && current) {
        email = present(current->email);
    }
    if (!email && !user.providerData.empty()) {
        email = present(user.providerData.front().email);
    }
    std::optional<QString> displayName = present(user.displayName);
    if (!displayName && current) {
        displayName = present(current->displayName);
    }
    UsersRecordFields fields;
    fields.email = email;
    fields.displayName = displayName;
    fields.photoUrl = present(user.photoUrl);
    fields.uid = user.uid;
    fields.createdTime = QDateTime::currentDateTime();
    fields.phoneNumber = present(user.phoneNumber);
    const FirestoreData data = createUsersRecordData(fields);
    bool appeared = false;
    try {
        co_await FirestoreClient::create(ref.path(), data);
    } catch (const FirestoreException& e) {
        // Only "already-exists" is absorbed; any other Firestore error reaches the caller.
        if (e.code() != QLatin1String("already-exists")) {
            throw;
        }
        appeared = true;
    }
    if (appeared) {
        // Written meanwhile (another device, the backend): keep what is stored.
        cachedUserRecord() = co_await UsersRecord::getDocumentOnce(ref);
        co_return;
    }
    // Cached from the data just written, without a second read.
    cachedUserRecord() = UsersRecord::getDocumentFromData(data, ref);
}
