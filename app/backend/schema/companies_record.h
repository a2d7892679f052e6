/*
 * Declares CompaniesRecord, with one optional member per stored field and getters that turn
 * absence into an empty text, 0, or an empty optional date-time. CompaniesRecordFields carries the
 * values of a write, and createCompaniesRecordData turns them into data. Records are built only
 * through the TypedFirestoreRecord base, which the class befriends for its private constructor.
 */
#pragma once
// A `companies` document (keyed by a generated id) as a typed record.

#include "backend/schema/firestore_record.h"

#include <optional>

// Naming itself as the template argument gives the class fromSnapshot, getDocumentFromData,
// getDocumentOnce and getDocument, each typed to CompaniesRecord.
class CompaniesRecord : public TypedFirestoreRecord<CompaniesRecord> {
public:
    static CollectionReference collection();

    // Prefixes toString's output. Equality compares typeid, not this name.
    QString recordTypeName() const override { return QStringLiteral("CompaniesRecord"); }

    QString companyName() const { return m_companyName.value_or(QString()); }
    QString domain() const { return m_domain.value_or(QString()); }
    QString adminUid() const { return m_adminUid.value_or(QString()); }
    QString plan() const { return m_plan.value_or(QString()); }
    // A missing max_seats and a stored 0 both read as 0, and no accessor tells the two apart.
    qint64 maxSeats() const { return m_maxSeats.value_or(0); }
    qint64 activeSeatsCount() const { return m_activeSeatsCount.value_or(0); }
    QString subscriptionStatus() const { return m_subscriptionStatus.value_or(QString()); }
    // Date-times stay optional because there is no neutral default to substitute for a missing
    // one.
    std::optional<QDateTime> createdAt() const { return m_createdAt; }
    QString encryptedVault() const { return m_encryptedVault.value_or(QString()); }
    // encryptedVault() returns an empty text both when the field is absent and when it is stored
    // empty; only this accessor distinguishes the two.
    bool hasEncryptedVault() const { return m_encryptedVault.has_value(); }
    QString pendingPlanChange() const { return m_pendingPlanChange.value_or(QString()); }
    std::optional<QDateTime> pendingPlanEffectiveAt() const { return m_pendingPlanEffectiveAt; }
    QString stripeSubscriptionId() const { return m_stripeSubscriptionId.value_or(QString()); }
    std::optional<QDateTime> cancelEffectiveAt() const { return m_cancelEffectiveAt; }

private:
    // Lets fromSnapshot and getDocumentFromData call the private constructor, so outside code
    // cannot build a record from arbitrary data.
    friend class TypedFirestoreRecord<CompaniesRecord>;
    CompaniesRecord(DocumentReference reference, FirestoreData data);

    std::optional<QString> m_companyName;
    std::optional<QString> m_domain;
    std::optional<QString> m_adminUid;
    std::optional<QString> m_plan;
    std::optional<qint64> m_maxSeats;
    std::optional<qint64> m_activeSeatsCount;
    std::optional<QString> m_subscriptionStatus;
    std::optional<QDateTime> m_createdAt;
    std::optional<QString> m_encryptedVault;
    std::optional<QString> m_pendingPlanChange;
    std::optional<QDateTime> m_pendingPlanEffectiveAt;
    std::optional<QString> m_stripeSubscriptionId;
    std::optional<QDateTime> m_cancelEffectiveAt;
};

// Every member defaults to nullopt, so a default-constructed value gives empty write data; set
// only the fields to be written.
struct CompaniesRecordFields {
    std::optional<QString> companyName = std::nullopt;
    std::optional<QString> domain = std::nullopt;
    std::optional<QString> adminUid = std::nullopt;
    std::optional<QString> plan = std::nullopt;
    std::optional<qint64> maxSeats = std::nullopt;
    std::optional<qint64> activeSeatsCount = std::nullopt;
    std::optional<QString> subscriptionStatus = std::nullopt;
    std::optional<QDateTime> createdAt = std::nullopt;
    std::optional<QString> encryptedVault = std::nullopt;
    std::optional<QString> pendingPlanChange = std::nullopt;
    std::optional<QDateTime> pendingPlanEffectiveAt = std::nullopt;
    std::optional<QString> stripeSubscriptionId = std::nullopt;
    std::optional<QDateTime> cancelEffectiveAt = std::nullopt;
};

FirestoreData createCompaniesRecordData(const CompaniesRecordFields& fields);

// The company's document, or companies/"_none_" (which never exists) for an empty id.
DocumentReference companyRef(const QString& companyId);
