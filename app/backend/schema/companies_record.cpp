/*
 * Maps a `companies` document to a CompaniesRecord and back. The constructor reads each known
 * field through the base's typed readers. createCompaniesRecordData builds write data from only
 * the fields given, and companyRef turns an id into a document reference. Reading throws
 * RecordError on a field of the wrong type. Writing drops unset and null values before nested maps
 * are converted.
 */
#include "backend/schema/companies_record.h"

CollectionReference CompaniesRecord::collection() {
    return CollectionReference(QStringLiteral("companies"));
}

// Reached only through TypedFirestoreRecord, which passes data already run through
// mapFromFirestore, so stored timestamps arrive as date-times. A mistyped field throws out of the
// constructor, so no half-read record is returned.
CompaniesRecord::CompaniesRecord(DocumentReference reference, FirestoreData data)
    : TypedFirestoreRecord(std::move(reference), std::move(data)) {
    m_companyName = readText(QStringLiteral("company_name"));
    m_domain = readText(QStringLiteral("domain"));
    m_adminUid = readText(QStringLiteral("admin_uid"));
    m_plan = readText(QStringLiteral("plan"));
    // readInt also takes a double without a fraction: a stored 5.0 reads as 5, while 5.5 throws
    // RecordError.
    m_maxSeats = readInt(QStringLiteral("max_seats"));
    m_activeSeatsCount = readInt(QStringLiteral("active_seats_count"));
    m_subscriptionStatus = readText(QStringLiteral("subscription_status"));
    m_createdAt = readDateTime(QStringLiteral("created_at"));
    m_encryptedVault = readText(QStringLiteral("encrypted_vault"));
    m_pendingPlanChange = readText(QStringLiteral("pending_plan_change"));
    m_pendingPlanEffectiveAt = readDateTime(QStringLiteral("pending_plan_effective_at"));
    m_stripeSubscriptionId = readText(QStringLiteral("stripe_subscription_id"));
    m_cancelEffectiveAt = readDateTime(QStringLiteral("cancel_effective_at"));
}

// Unset fields are left out of the result, not written as null. For example, giving only
// companyName and plan yields a map of two entries.
FirestoreData createCompaniesRecordData(const CompaniesRecordFields& f) {
    FirestoreData data;
    putIfSet(data, "company_name", f.companyName);
    putIfSet(data, "domain", f.domain);
    putIfSet(data, "admin_uid", f.adminUid);
    putIfSet(data, "plan", f.plan);
    putIfSet(data, "max_seats", f.maxSeats);
    putIfSet(data, "active_seats_count", f.activeSeatsCount);
    putIfSet(data, "subscription_status", f.subscriptionStatus);
    putIfSet(data, "created_at", f.createdAt);
    putIfSet(data, "encrypted_vault", f.encryptedVault);
    putIfSet(data, "pending_plan_change", f.pendingPlanChange);
    putIfSet(data, "pending_plan_effective_at", f.pendingPlanEffectiveAt);
    putIfSet(data, "stripe_subscription_id", f.stripeSubscriptionId);
    putIfSet(data, "cancel_effective_at", f.cancelEffectiveAt);
    return mapToFirestore(withoutNulls(data));
}

DocumentReference companyRef(const QString& companyId) {
    // An empty id would otherwise produce the path "companies/" with nothing after the slash.
    return CompaniesRecord::collection().doc(companyId.isEmpty() ? QStringLiteral("_none_") : companyId);
}
