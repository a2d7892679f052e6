/*
 * Declares UsersRecord. Its constructor fills one optional member per stored field, and its
 * getters hide absence behind an empty text, 0.0 or false, with has-accessors where absence must
 * be told apart. UsersRecordFields holds the values of a write, which createUsersRecordData turns
 * into data. Records come only from the TypedFirestoreRecord base through the befriended private
 * constructor.
 */
#pragma once
// A `users` document (keyed by the user id) as a typed record.

#include "backend/schema/firestore_record.h"

#include <optional>

// Naming itself as the template argument makes fromSnapshot, getDocumentOnce and getDocument
// return UsersRecord.
class UsersRecord : public TypedFirestoreRecord<UsersRecord> {
public:
    static CollectionReference collection();

    QString recordTypeName() const override { return QStringLiteral("UsersRecord"); }

    QString email() const { return m_email.value_or(QString()); }
    // email() returns an empty text both when the field is absent and when it is stored empty;
    // hasEmail separates the two cases.
    bool hasEmail() const { return m_email.has_value(); }
    QString displayName() const { return m_displayName.value_or(QString()); }
    bool hasDisplayName() const { return m_displayName.has_value(); }
    QString photoUrl() const { return m_photoUrl.value_or(QString()); }
    QString uid() const { return m_uid.value_or(QString()); }
    // Stays optional because no default date-time stands in for a missing one.
    std::optional<QDateTime> createdTime() const { return m_createdTime; }
    QString phoneNumber() const { return m_phoneNumber.value_or(QString()); }
    QString shortDescription() const { return m_shortDescription.value_or(QString()); }
    std::optional<QDateTime> lastActiveTime() const { return m_lastActiveTime; }
    QString title() const { return m_title.value_or(QString()); }
    QString openRouterKey() const { return m_openRouterKey.value_or(QString()); }
    QString role() const { return m_role.value_or(QString()); }
    // A missing monthly_spend and a stored 0 both read as 0.0, and no accessor distinguishes them;
    // balance behaves the same way.
    double monthlySpend() const { return m_monthlySpend.value_or(0.0); }
    double balance() const { return m_balance.value_or(0.0); }
    QString accountType() const { return m_accountType.value_or(QString()); }
    bool hasAccountType() const { return m_accountType.has_value(); }
    QString companyId() const { return m_companyId.value_or(QString()); }
    // A user without a company yields an empty companyId(), which companyRef maps to
    // companies/"_none_".
    bool hasCompanyId() const { return m_companyId.has_value(); }
    QString encryptedVault() const { return m_encryptedVault.value_or(QString()); }
    bool hasEncryptedVault() const { return m_encryptedVault.has_value(); }
    QString country() const { return m_country.value_or(QString()); }
    // Absence and a stored false both read as false.
    bool starterCreditGranted() const { return m_starterCreditGranted.value_or(false); }
    double starterCreditAmount() const { return m_starterCreditAmount.value_or(0.0); }

private:
    // Lets fromSnapshot and getDocumentFromData reach the private constructor.
    friend class TypedFirestoreRecord<UsersRecord>;
    UsersRecord(DocumentReference reference, FirestoreData data);

    std::optional<QString> m_email;
    std::optional<QString> m_displayName;
    std::optional<QString> m_photoUrl;
    std::optional<QString> m_uid;
    std::optional<QDateTime> m_createdTime;
    std::optional<QString> m_phoneNumber;
    std::optional<QString> m_shortDescription;
    std::optional<QDateTime> m_lastActiveTime;
    std::optional<QString> m_title;
    std::optional<QString> m_openRouterKey;
    std::optional<QString> m_role;
    std::optional<double> m_monthlySpend;
    std::optional<double> m_balance;
    std::optional<QString> m_accountType;
    std::optional<QString> m_companyId;
    std::optional<QString> m_encryptedVault;
    std::optional<QString> m_country;
    std::optional<bool> m_starterCreditGranted;
    std::optional<double> m_starterCreditAmount;
};

// The values of a `users` write; each one left empty is left out of the data.
struct UsersRecordFields {
    std::optional<QString> email = std::nullopt;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> photoUrl = std::nullopt;
    std::optional<QString> uid = std::nullopt;
    std::optional<QDateTime> createdTime = std::nullopt;
    std::optional<QString> phoneNumber = std::nullopt;
    std::optional<QString> shortDescription = std::nullopt;
    std::optional<QDateTime> lastActiveTime = std::nullopt;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> openRouterKey = std::nullopt;
    std::optional<QString> role = std::nullopt;
    std::optional<double> monthlySpend = std::nullopt;
    std::optional<double> balance = std::nullopt;
    std::optional<QString> accountType = std::nullopt;
    std::optional<QString> companyId = std::nullopt;
    std::optional<QString> encryptedVault = std::nullopt;
    std::optional<QString> country = std::nullopt;
    std::optional<bool> starterCreditGranted = std::nullopt;
    std::optional<double> starterCreditAmount = std::nullopt;
};

// Fields left nullopt are omitted, so a value with only lastActiveTime set writes that single key.
FirestoreData createUsersRecordData(const UsersRecordFields& fields);
