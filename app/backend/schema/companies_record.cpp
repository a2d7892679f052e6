#include "backend/schema/companies_record.h"

namespace {

template <typename T> void put(FirestoreData& data, const char* key, const std::optional<T>& value) {
    if (value) {
        data[QString::fromLatin1(key)] = FirestoreValue(*value);
    }
}

} // namespace

CollectionReference CompaniesRecord::collection() {
    return CollectionReference(QStringLiteral("companies"));
}

CompaniesRecord::CompaniesRecord(DocumentReference reference, FirestoreData data)
    : FirestoreRecord(std::move(reference), std::move(data)) {
    m_companyName = readText(QStringLiteral("company_name"));
    m_domain = readText(QStringLiteral("domain"));
    m_adminUid = readText(QStringLiteral("admin_uid"));
    m_plan = readText(QStringLiteral("plan"));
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

CompaniesRecord CompaniesRecord::fromSnapshot(const solvane::plugins::FirestoreSnapshot& snapshot) {
    if (!snapshot.exists) {
        throw RecordError(QStringLiteral("The document %1 does not exist").arg(snapshot.path));
    }
    return CompaniesRecord(DocumentReference(snapshot.path), mapFromFirestore(snapshot.data));
}

CompaniesRecord CompaniesRecord::getDocumentFromData(const FirestoreData& data,
                                                     const DocumentReference& reference) {
    return CompaniesRecord(reference, mapFromFirestore(data));
}

QCoro::Task<CompaniesRecord> CompaniesRecord::getDocumentOnce(DocumentReference reference) {
    const auto snapshot = co_await solvane::plugins::FirestoreClient::get(reference.path());
    co_return fromSnapshot(snapshot);
}

std::unique_ptr<RecordStream<CompaniesRecord>>
CompaniesRecord::getDocument(const DocumentReference& reference,
                             RecordStream<CompaniesRecord>::OnRecord onRecord,
                             RecordStream<CompaniesRecord>::OnError onError) {
    return std::make_unique<RecordStream<CompaniesRecord>>(reference, std::move(onRecord),
                                                           std::move(onError));
}

FirestoreData createCompaniesRecordData(const CompaniesRecordFields& f) {
    FirestoreData data;
    put(data, "company_name", f.companyName);
    put(data, "domain", f.domain);
    put(data, "admin_uid", f.adminUid);
    put(data, "plan", f.plan);
    put(data, "max_seats", f.maxSeats);
    put(data, "active_seats_count", f.activeSeatsCount);
    put(data, "subscription_status", f.subscriptionStatus);
    put(data, "created_at", f.createdAt);
    put(data, "encrypted_vault", f.encryptedVault);
    put(data, "pending_plan_change", f.pendingPlanChange);
    put(data, "pending_plan_effective_at", f.pendingPlanEffectiveAt);
    put(data, "stripe_subscription_id", f.stripeSubscriptionId);
    put(data, "cancel_effective_at", f.cancelEffectiveAt);
    return mapToFirestore(withoutNulls(data));
}

DocumentReference companyRef(const QString& companyId) {
    return CompaniesRecord::collection().doc(companyId.isEmpty() ? QStringLiteral("_none_") : companyId);
}
