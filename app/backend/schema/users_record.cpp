/*
 * Maps a `users` document to a UsersRecord and back in the same way as the companies record. The
 * constructor reads each field with a typed reader and throws RecordError on a mismatch, and
 * createUsersRecordData writes only the fields given. Stored names mix snake_case with camelCase
 * ("shortDescription", "openRouterKey"), and each string here must match the stored key exactly.
 */
#include "backend/schema/users_record.h"

CollectionReference UsersRecord::collection() {
    return CollectionReference(QStringLiteral("users"));
}

UsersRecord::UsersRecord(DocumentReference reference, FirestoreData data)
    : TypedFirestoreRecord(std::move(reference), std::move(data)) {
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
    // readDouble accepts integers, so a stored 12 reads as 12.0.
    m_monthlySpend = readDouble(QStringLiteral("monthly_spend"));
    m_balance = readDouble(QStringLiteral("balance"));
    m_accountType = readText(QStringLiteral("account_type"));
    m_companyId = readText(QStringLiteral("company_id"));
    m_encryptedVault = readText(QStringLiteral("encrypted_vault"));
    m_country = readText(QStringLiteral("country"));
    // readBool accepts only a boolean; a stored 0, 1 or "true" throws RecordError.
    m_starterCreditGranted = readBool(QStringLiteral("starter_credit_granted"));
    m_starterCreditAmount = readDouble(QStringLiteral("starter_credit_amount"));
}

// Setting only uid and email gives two entries. mapToFirestore passes date-times such as
// createdTime through unchanged, so they stay QDateTime values.
FirestoreData createUsersRecordData(const UsersRecordFields& f) {
    FirestoreData data;
    putIfSet(data, "email", f.email);
    putIfSet(data, "display_name", f.displayName);
    putIfSet(data, "photo_url", f.photoUrl);
    putIfSet(data, "uid", f.uid);
    putIfSet(data, "created_time", f.createdTime);
    putIfSet(data, "phone_number", f.phoneNumber);
    putIfSet(data, "shortDescription", f.shortDescription);
    putIfSet(data, "last_active_time", f.lastActiveTime);
    putIfSet(data, "title", f.title);
    putIfSet(data, "openRouterKey", f.openRouterKey);
    putIfSet(data, "role", f.role);
    putIfSet(data, "monthly_spend", f.monthlySpend);
    putIfSet(data, "balance", f.balance);
    putIfSet(data, "account_type", f.accountType);
    putIfSet(data, "company_id", f.companyId);
    putIfSet(data, "encrypted_vault", f.encryptedVault);
    putIfSet(data, "country", f.country);
    putIfSet(data, "starter_credit_granted", f.starterCreditGranted);
    putIfSet(data, "starter_credit_amount", f.starterCreditAmount);
    return mapToFirestore(withoutNulls(data));
}
