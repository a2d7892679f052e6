/*
 * Calls backend functions by name and turns their JSON results into typed values. callFunction
 * sends the data through the Firebase Functions client and returns the result's data. Each typed
 * call builds its request JSON with a helper from the unnamed namespace, awaits callFunction and
 * reads members through member, textMember, boolMember or numberMember. These give none for a
 * missing member, a non-object result or a value of another type. No call catches anything, so an
 * exception from the client reaches the caller.
 */
#include "backend/custom_cloud_functions/backend_functions.h"

#include <cmath>

namespace solvane::backend_functions {

namespace {
// Gives a pointer into data, valid only while data lives unchanged; null when data is not an
// object or lacks the key.
const Json* member(const Json& data, const char* key) {
    if (!data.is_object()) {
        return nullptr;
    }
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

std::string str(const QString& text) {
    return text.toStdString();
}

// The data objects are built outside the coroutines: GCC 12 miscompiles braced JSON
// initialisers with string literals inside a coroutine body.
Json creditData(double creditAmount) {
    return Json{{"creditAmount", creditAmount}};
}
Json revokeData(const QString& companyId, const QString& memberUid) {
    return Json{{"companyId", str(companyId)}, {"memberUid", str(memberUid)}};
}
Json keyData(const QString& key) {
    return Json{{"key", str(key)}};
}
// planKey names the plan member: "plan" for a new checkout, "newPlan" for a change. Because the
// key varies, the object is built by assignment.
Json planData(const QString& companyId, const char* planKey, const QString& plan, bool isAnnual) {
    Json data = Json::object();
    data["companyId"] = str(companyId);
    data[planKey] = str(plan);
    data["isAnnual"] = isAnnual;
    return data;
}
Json companyData(const QString& companyId) {
    return Json{{"companyId", str(companyId)}};
}
Json forfeitData(bool forfeitAccepted) {
    return Json{{"forfeitAccepted", forfeitAccepted}};
}
} // namespace

QCoro::Task<Json> callFunction(const QString& name, Json data) {
    auto callable = FirebaseFunctions::instanceFor().httpsCallable(name);
    auto result = co_await callable.call(std::move(data));
    // Only the result's data member is returned; the rest of the result is dropped.
    co_return std::move(result.data);
}

std::optional<QString> textMember(const Json& data, const char* key) {
    const Json* value = member(data, key);
    // A number or a boolean under the key reads as none, not as text.
    if (value && value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    return std::nullopt;
}

std::optional<bool> boolMember(const Json& data, const char* key) {
    const Json* value = member(data, key);
    if (value && value->is_boolean()) {
        return value->get<bool>();
    }
    return std::nullopt;
}

std::optional<double> numberMember(const Json& data, const char* key) {
    const Json* value = member(data, key);
    // Integers and floats both pass and come back as double, so 3 gives 3.0.
    if (value && value->is_number()) {
        return value->get<double>();
    }
    return std::nullopt;
}

QString jsonToText(const Json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    // A float with no fraction keeps a trailing ".0", so 3.0 gives "3.0", while the integer 3 goes
    // to the dump below and gives "3". Other floats use up to 17 significant digits, so 2.5 gives
    // "2.5".
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound keeps the value exactly inside qint64. Values of 1e15 and above, NaN and
        // infinities fall through to the 'g' form.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
            return QString::number(static_cast<qint64>(number)) + QString::fromLatin1(".0");
        }
        return QString::number(number, 'g', 17);
    }
    // Integers, booleans, arrays and objects give their JSON dump; for example true gives "true".
    return QString::fromStdString(value.dump());
}

QCoro::Task<GetMyCompanyVaultResult> getMyCompanyVault() {
    const Json data = co_await callFunction(QString::fromLatin1("getMyCompanyVault"), Json::object());
    co_return GetMyCompanyVaultResult{textMember(data, "encryptedVault")};
}

QCoro::Task<void> mintProvisionedKey(double creditAmount) {
    co_await callFunction(QString::fromLatin1("mintProvisionedKey"), creditData(creditAmount));
}

QCoro::Task<GetDecryptedSessionKeyResult> getDecryptedSessionKey() {
    const Json data = co_await callFunction(QString::fromLatin1("getDecryptedSessionKey"), Json::object());
    auto key = textMember(data, "apiKey");
    // A key that is empty text or the text "null" counts as no key, so callers see none instead of
    // either text.
    if (key && (key->isEmpty() || *key == QString::fromLatin1("null"))) {
        key.reset();
    }
    co_return GetDecryptedSessionKeyResult{key};
}

QCoro::Task<ResolveAccountTypeResult> resolveAccountType() {
    const Json data = co_await callFunction(QString::fromLatin1("resolveAccountType"), Json::object());
    co_return ResolveAccountTypeResult{textMember(data, "accountType"), textMember(data, "companyId")};
}

QCoro::Task<std::optional<QStringList>> getZdrModels() {
    // This call, like a few others here, sends JSON null as its data rather than an empty object.
    const Json data = co_await callFunction(QString::fromLatin1("getZdrModels"), nullptr);
    const Json* ids = member(data, "modelIds");
    if (!ids || !ids->is_array()) {
        co_return std::nullopt;
    }
    QStringList list;
    for (const auto& id : *ids) {
        // Every entry is kept, whatever its type: 7 gives "7" and a null entry gives empty text.
        list.append(jsonToText(id));
    }
    co_return list;
}

QCoro::Task<ListCompanyMembersResult> listCompanyMembers() {
    const Json data = co_await callFunction(QString::fromLatin1("listCompanyMembers"), Json::object());
    ListCompanyMembersResult result;
    // Ids and addresses are turned into text whatever their type (a number in decimal).
    const auto asText = [](const Json& from, const char* key) {
        const Json* value = member(from, key);
        return value ? jsonToText(*value) : QString();
    };
    // Presence under any type counts, so a null companyId gives an engaged but empty text.
    if (member(data, "companyId")) {
        result.companyId = asText(data, "companyId");
    }
    if (const Json* members = member(data, "members"); members && members->is_array()) {
        for (const auto& entry : *members) {
            // Entries that are not objects are skipped. An object without "uid" or "email" gives
            // empty text for that field.
            if (!entry.is_object()) {
                continue;
            }
            // isAdmin is true only for a boolean true; the text "true" or the number 1 reads as
            // false.
            result.members.push_back(CompanyMember{asText(entry, "uid"), asText(entry, "email"),
                                                   boolMember(entry, "isAdmin").value_or(false)});
        }
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> revokeMember(const QString& companyId, const QString& memberUid) {
    const Json data =
        co_await callFunction(QString::fromLatin1("revokeMember"), revokeData(companyId, memberUid));
    co_return textMember(data, "status");
}

QCoro::Task<bool> setCompanyProvisioningKey(const QString& key) {
    const Json data = co_await callFunction(QString::fromLatin1("setCompanyProvisioningKey"), keyData(key));
    // Only a boolean true counts, so "ok": "true" or a missing member gives false.
    co_return boolMember(data, "ok").value_or(false);
}

QCoro::Task<bool> clearCompanyProvisioningKey() {
    const Json data = co_await callFunction(QString::fromLatin1("clearCompanyProvisioningKey"), nullptr);
    co_return boolMember(data, "ok").value_or(false);
}

QCoro::Task<std::optional<QString>> createCreditCheckoutSession(double creditAmount) {
    const Json data =
        co_await callFunction(QString::fromLatin1("createCreditCheckoutSession"), creditData(creditAmount));
    co_return textMember(data, "checkoutUrl");
}

QCoro::Task<ClaimStarterCreditResult> claimStarterCredit() {
    const Json data = co_await callFunction(QString::fromLatin1("claimStarterCredit"), nullptr);
    // granted needs a boolean true. amount and reason stay none unless they are a number and a
    // text.
    co_return ClaimStarterCreditResult{boolMember(data, "granted").value_or(false),
                                       numberMember(data, "amount"), textMember(data, "reason")};
}

QCoro::Task<std::optional<QString>> createCorporateCheckout(const QString& companyId, const QString& plan,
                                                            bool isAnnual) {
    const Json data = co_await callFunction(QString::fromLatin1("createCorporateCheckout"),
                                            planData(companyId, "plan", plan, isAnnual));
    co_return textMember(data, "checkoutUrl");
}

QCoro::Task<std::optional<QString>> changeCorporatePlan(const QString& companyId, const QString& newPlan,
                                                        bool isAnnual) {
    const Json data = co_await callFunction(QString::fromLatin1("changeCorporatePlan"),
                                            planData(companyId, "newPlan", newPlan, isAnnual));
    co_return textMember(data, "status");
}

QCoro::Task<std::optional<QString>> cancelCorporateSubscription(const QString& companyId) {
    const Json data =
        co_await callFunction(QString::fromLatin1("cancelCorporateSubscription"), companyData(companyId));
    co_return textMember(data, "status");
}

QCoro::Task<bool> deleteMyAccount(bool forfeitAccepted) {
    const Json data =
        co_await callFunction(QString::fromLatin1("deleteMyAccount"), forfeitData(forfeitAccepted));
    co_return boolMember(data, "ok").value_or(false);
}

// The result is discarded; only a thrown exception signals failure.
QCoro::Task<void> refreshMyBalance() {
    co_await callFunction(QString::fromLatin1("refreshMyBalance"), nullptr);
}

} // namespace solvane::backend_functions
