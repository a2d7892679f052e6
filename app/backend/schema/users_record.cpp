#include "backend/schema/users_record.h"

namespace {

template <typename T> void put(FirestoreData& data, const char* key, const std::optional<T>& value) {
    if (value) {
        data[QString::fromLatin1(key)] = FirestoreValue(*value);
    }
}

} // namespace

CollectionReference UsersRecord::collection() {
    return CollectionReference(QStringLiteral("users"));
}

UsersRecord::UsersRecord(DocumentReference reference, FirestoreData data)
    : FirestoreRecord(std::move(reference), std::move(data)) {
    m_email = readText(QStringLiteral("email"));
    m_displayName = readText(QStringLiteral("display_name"));
    m_photoUrl = readText(QStringLiteral("photo_url"));
    m_uid = readText(QStringLiteral("uid"));
    m_createdTime = readDateTime(QStringLiteral("created_time"));
    m_phoneNumber = readText(QStringLiteral("phone_number"));
    m_shortDescription = readText(QStringLiteral("shortDescription"));
    m_lastActiveTime = readDateTime(QStringLiteral("last_active_time"));
    m_title = readText(QStringLiteral("title"));
    m_openRouterKey = readText(QStringLiteral("openRouterKey"));
    m_role = readText(QStringLiteral("role"));
    m_monthlySpend = readDouble(QStringLiteral("monthly_spend"));
    m_balance = readDouble(QStringLiteral("balance"));
    m_accountType = readText(QStringLiteral("account_type"));
    m_companyId = readText(QStringLiteral("company_id"));
    m_encryptedVault = readText(QStringLiteral("encrypted_vault"));
    m_country = readText(QStringLiteral("country"));
    m_starterCreditGranted = readBool(QStringLiteral("starter_credit_granted"));
    m_starterCreditAmount = readDouble(QStringLiteral("starter_credit_amount"));
}

UsersRecord UsersRecord::fromSnapshot(const solvane::plugins::FirestoreSnapshot& snapshot) {
    if (!snapshot.exists) {
        throw RecordError(QStringLiteral("The document %1 does not exist").arg(snapshot.path));
    }
    return UsersRecord(DocumentReference(snapshot.path), mapFromFirestore(snapshot.data));
}

UsersRecord UsersRecord::getDocumentFromData(const FirestoreData& data, const DocumentReference& reference) {
    return UsersRecord(reference, mapFromFirestore(data));
}

QCoro::Task<UsersRecord> UsersRecord::getDocumentOnce(DocumentReference reference) {
    const auto snapshot = co_await solvane::plugins::FirestoreClient::get(reference.path());
    co_return fromSnapshot(snapshot);
}

std::unique_ptr<RecordStream<UsersRecord>>
UsersRecord::getDocument(const DocumentReference& reference, RecordStream<UsersRecord>::OnRecord onRecord,
                         RecordStream<UsersRecord>::OnError onError) {
    return std::make_unique<RecordStream<UsersRecord>>(reference, std::move(onRecord), std::move(onError));
}

FirestoreData createUsersRecordData(const UsersRecordFields& f) {
    FirestoreData data;
    put(data, "email", f.email);
    put(data, "display_name", f.displayName);
    put(data, "photo_url", f.photoUrl);
    put(data, "uid", f.uid);
    put(data, "created_time", f.createdTime);
    put(data, "phone_number", f.phoneNumber);
    put(data, "shortDescription", f.shortDescription);
    put(data, "last_active_time", f.lastActiveTime);
    put(data, "title", f.title);
    put(data, "openRouterKey", f.openRouterKey);
    put(data, "role", f.role);
    put(data, "monthly_spend", f.monthlySpend);
    put(data, "balance", f.balance);
    put(data, "account_type", f.accountType);
    put(data, "company_id", f.companyId);
    put(data, "encrypted_vault", f.encryptedVault);
    put(data, "country", f.country);
    put(data, "starter_credit_granted", f.starterCreditGranted);
    put(data, "starter_credit_amount", f.starterCreditAmount);
    return mapToFirestore(withoutNulls(data));
}
