// The project's Firestore security rules, enforced by the local backend, held to Google's own
// Firestore emulator: the same table of requests (every write the screens make, and the writes
// and reads a hostile client could try) goes to both, and both must answer alike. Google's
// emulator takes part when it is installed: SOLVANE_FIRESTORE_EMULATOR_JAR names its jar, else
// the Google Cloud CLI's copy (package google-cloud-cli-firestore-emulator); it needs Java.
// Without it those cases are skipped and say so; the local backend's cases always run.
// Then the evaluator itself: what it refuses to load, and how its conditions come out.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "emulator_process.h"
#include "firebase_emulators.h"
#include "local_backend.h"
#include "security_rules.h"
#include "state.h"

using namespace solvane::local_backend;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

const std::string kProject = "demo-solvane";
const std::string kDocuments = "/v1/projects/" + kProject + "/databases/(default)/documents/";

Json text(const std::string& value) {
    return {{"stringValue", value}};
}
Json integer(int value) {
    return {{"integerValue", std::to_string(value)}};
}
Json stamp() {
    return {{"timestampValue", "2026-03-05T10:00:00Z"}};
}

struct Reply {
    int status = 0;
    std::string body;
};

// One HTTP exchange (Google's emulator keeps connections open and may chunk its answers).
Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              const std::string& contentType = {}, const std::string& body = {},
              const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    static QNetworkAccessManager manager;
    QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromStdString(target)));
    if (!contentType.empty()) {
        r.setRawHeader("Content-Type", QByteArray::fromStdString(contentType));
    }
    for (const auto& [name, value] : headers) {
        r.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    std::unique_ptr<QNetworkReply> reply(
        manager.sendCustomRequest(r, QByteArray::fromStdString(method), QByteArray::fromStdString(body)));
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 15000);
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->readAll().toStdString()};
}

std::uint16_t portOf(const std::string& hostPort) {
    return std::uint16_t(std::stoi(hostPort.substr(hostPort.rfind(':') + 1)));
}

QString findFirestoreEmulatorJar() {
    const QString given = qEnvironmentVariable("SOLVANE_FIRESTORE_EMULATOR_JAR");
    if (!given.isEmpty()) {
        return QFile::exists(given) ? given : QString();
    }
    for (const QString& candidate :
         {QStringLiteral(
              "/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar"),
          QStringLiteral("/usr/share/google-cloud-sdk/platform/cloud-firestore-emulator/"
                         "cloud-firestore-emulator.jar")}) {
        if (QFile::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

// Google's Firestore emulator in a process of its own, with the project's rules.
class GoogleFirestoreEmulator {
public:
    static solvane::testing::EmulatorProcess* instance() {
        static std::unique_ptr<solvane::testing::EmulatorProcess> running = start();
        return running.get();
    }
    static std::string& startProblem() {
        static std::string problem;
        return problem;
    }

private:
    static std::unique_ptr<solvane::testing::EmulatorProcess> start() {
        const QString jar = findFirestoreEmulatorJar();
        const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
        if (jar.isEmpty() || java.isEmpty()) {
            return nullptr;
        }
        const auto plan = [&](const QTemporaryDir& dir,
                              quint16 port) -> std::optional<solvane::testing::EmulatorProcess::Launch> {
            // The very text the local backend enforces.
            const QString rulesFile = dir.filePath(QStringLiteral("firestore.rules"));
            QFile rules(rulesFile);
            if (!rules.open(QIODevice::WriteOnly)) {
                return std::nullopt;
            }
            const auto source = rules::projectRulesText();
            rules.write(source.data(), qint64(source.size()));
            rules.close();
            return solvane::testing::EmulatorProcess::Launch{
                java,
                {QStringLiteral("-Duser.language=en"), QStringLiteral("-cp"), jar,
                 QStringLiteral("com.google.cloud.datastore.emulator.firestore.CloudFirestore"),
                 QStringLiteral("start"), QStringLiteral("--host=127.0.0.1"),
                 QStringLiteral("--port=%1").arg(port), QStringLiteral("--rules=") + rulesFile,
                 QStringLiteral("--project_id=") + QString::fromStdString(kProject)},
                "Dev App Server is now running",
                [port] { return request(port, "GET", "/").status == 200; },
                120000};
        };
        return solvane::testing::EmulatorProcess::start("Google's Firestore emulator", plan, startProblem());
    }
};

enum class Peer { localBackend, googleEmulator };

void PrintTo(Peer peer, std::ostream* os) {
    *os << (peer == Peer::localBackend ? "local backend" : "Google's Firestore emulator");
}

std::string peerName(const ::testing::TestParamInfo<Peer>& info) {
    return info.param == Peer::localBackend ? "LocalBackend" : "GoogleFirestoreEmulator";
}

// One request of the table. `caller` names an account of the world below ("" = no token).
struct Case {
    std::string name;
    std::string caller;
    std::string method;
    std::string target; // below the documents, with its query
    Json fields;        // the body's "fields"; null = no body
    int status;
};

// The world every case starts from: the founder Lina administers a running company and an
// unpaid one of her domain haddad.ae, Omar is her verified colleague, Sami an unverified one,
// Eve a stranger who administers a company of her own domain, and Noor has signed up but has
// no document yet.
struct Person {
    std::string uid;
    std::string email;
    bool verified;
};
const std::vector<Person> kPeople = {{"lina", "lina@haddad.ae", true},
                                     {"omar", "omar@Haddad.AE", true},
                                     {"sami", "sami@haddad.ae", false},
                                     {"eve", "eve@evil.test", true},
                                     {"noor", "noor@haddad.ae", true}};

Json userDocument(const Person& p) {
    return {{"email", text(p.email)},
            {"uid", text(p.uid)},
            {"display_name", text(p.uid)},
            {"balance", {{"doubleValue", 5.0}}},
            {"starter_credit_granted", {{"booleanValue", true}}}};
}

Json company(const std::string& admin, const std::string& domain, const std::string& status, int seats) {
    return {{"company_name", text("Co " + domain)},
            {"domain", text(domain)},
            {"admin_uid", text(admin)},
            {"plan", text("team_one")},
            {"max_seats", integer(seats)},
            {"active_seats_count", integer(1)},
            {"subscription_status", text(status)},
            {"created_at", stamp()}};
}

// The company document as onboarding writes it, with one field replaced or added.
Json onboardingCompany(const std::string& field = {}, const Json& value = {}) {
    Json fields = {{"company_name", text("Haddad Logistics")},
                   {"domain", text("haddad.ae")},
                   {"admin_uid", text("lina")},
                   {"plan", text("business")},
                   {"max_seats", integer(0)},
                   {"active_seats_count", integer(1)},
                   {"subscription_status", text("pending_payment")},
                   {"created_at", stamp()}};
    if (!field.empty()) {
        fields[field] = value;
    }
    return fields;
}

std::string masked(const std::string& path, std::initializer_list<const char*> fields,
                   bool mustExist = true) {
    std::string target = path + "?";
    for (const char* f : fields) {
        target += std::string("updateMask.fieldPaths=") + f + "&";
    }
    return target + (mustExist ? "currentDocument.exists=true" : "currentDocument.exists=false");
}

const std::vector<std::string> kBackendOnlyUserFields = {"balance", "monthly_spend", "encrypted_vault",
                                                         "starter_credit_granted", "starter_credit_amount"};

std::vector<Case> refusedCases() {
    std::vector<Case> cases;
    // Each field only the backend writes, as a masked update of the own document, and in a
    // first write of the own document.
    for (const std::string& field : kBackendOnlyUserFields) {
        const Json value = field == "encrypted_vault"          ? text("sk-or-v1-mine")
                           : field == "starter_credit_granted" ? Json{{"booleanValue", false}}
                                                               : Json{{"doubleValue", 99999.0}};
        cases.push_back({"own " + field + " through a masked update",
                         "lina",
                         "PATCH",
                         masked("users/lina", {field.c_str()}),
                         {{field, value}},
                         403});
        cases.push_back({"own " + field + " in the first write",
                         "noor",
                         "PATCH",
                         masked("users/noor", {"email", field.c_str()}, false),
                         {{"email", text("noor@haddad.ae")}, {field, value}},
                         403});
    }
    Json whole = userDocument(kPeople[0]);
    whole["balance"] = {{"doubleValue", 99999.0}};
    cases.push_back(
        {"own balance through a whole-document write", "lina", "PATCH", "users/lina", whole, 403});
    Json dropped = userDocument(kPeople[0]);
    dropped.erase("balance");
    dropped["country"] = text("Oman");
    cases.push_back(
        {"a whole-document write that drops the balance", "lina", "PATCH", "users/lina", dropped, 403});
    cases.push_back({"a field no screen writes",
                     "lina",
                     "PATCH",
                     masked("users/lina", {"role"}),
                     {{"role", text("admin")}},
                     403});

    // Other people's documents, and no token at all.
    cases.push_back({"another user's document read", "eve", "GET", "users/lina", nullptr, 403});
    cases.push_back({"another user's document written",
                     "eve",
                     "PATCH",
                     masked("users/lina", {"display_name"}),
                     {{"display_name", text("pwned")}},
                     403});
    cases.push_back({"another user's document created",
                     "eve",
                     "PATCH",
                     masked("users/noor", {"email"}, false),
                     {{"email", text("eve@evil.test")}},
                     403});
    cases.push_back({"read without a token", "", "GET", "users/lina", nullptr, 403});
    cases.push_back({"write without a token",
                     "",
                     "PATCH",
                     masked("users/lina", {"display_name"}),
                     {{"display_name", text("x")}},
                     403});
    cases.push_back({"a user deletes their own document", "lina", "DELETE", "users/lina", nullptr, 403});
    cases.push_back({"the first write names another uid",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"uid"}, false),
                     {{"uid", text("lina")}},
                     403});
    cases.push_back({"the first write names another address",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"email"}, false),
                     {{"email", text("ceo@haddad.ae")}},
                     403});
    cases.push_back({"the address changed to one the caller does not hold",
                     "lina",
                     "PATCH",
                     masked("users/lina", {"email"}),
                     {{"email", text("ceo@haddad.ae")}},
                     403});
    cases.push_back({"an update of a document not written yet",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"display_name"}),
                     {{"display_name", text("Noor")}},
                     403});
    cases.push_back({"a collection the rules do not name",
                     "lina",
                     "PATCH",
                     masked("vaults/lina", {"key"}, false),
                     {{"key", text("x")}},
                     403});

    // Account types the caller does not hold.
    const auto account = [](const std::string& type, const std::string& companyId) {
        return Json{{"account_type", text(type)}, {"company_id", text(companyId)}};
    };
    const auto accountTarget = [](const std::string& uid) {
        return masked("users/" + uid, {"account_type", "company_id"});
    };
    cases.push_back({"corp_admin of another's company", "omar", "PATCH", accountTarget("omar"),
                     account("corp_admin", "haddad"), 403});
    cases.push_back({"corp_admin without a company", "lina", "PATCH", accountTarget("lina"),
                     account("corp_admin", ""), 403});
    cases.push_back({"corp_member of another domain's company", "omar", "PATCH", accountTarget("omar"),
                     account("corp_member", "evilco"), 403});
    cases.push_back({"corp_member of an unpaid company", "omar", "PATCH", accountTarget("omar"),
                     account("corp_member", "draft"), 403});
    cases.push_back({"corp_member with an unverified address", "sami", "PATCH", accountTarget("sami"),
                     account("corp_member", "haddad"), 403});
    cases.push_back({"corp_member of a company that does not exist", "omar", "PATCH", accountTarget("omar"),
                     account("corp_member", "nowhere"), 403});
    cases.push_back({"corp_member without a company", "omar", "PATCH", accountTarget("omar"),
                     account("corp_member", ""), 403});
    cases.push_back({"solvane_solo that keeps a company", "omar", "PATCH", accountTarget("omar"),
                     account("solvane_solo", "haddad"), 403});
    cases.push_back({"an account type that does not exist", "omar", "PATCH", accountTarget("omar"),
                     account("superuser", ""), 403});
    cases.push_back({"the company changed without the type",
                     "omar",
                     "PATCH",
                     masked("users/omar", {"company_id"}),
                     {{"company_id", text("evilco")}},
                     403});

    // Companies made or changed in ways onboarding never does.
    const std::string newCompany = "companies/new1?currentDocument.exists=false";
    cases.push_back({"a company created active", "lina", "PATCH", newCompany,
                     onboardingCompany("subscription_status", text("active")), 403});
    cases.push_back({"a company with someone else's domain", "lina", "PATCH", newCompany,
                     onboardingCompany("domain", text("haddad-logistics.com")), 403});
    cases.push_back({"a company with a domain that merely ends like the caller's", "lina", "PATCH",
                     newCompany, onboardingCompany("domain", text("x-haddad.ae")), 403});
    cases.push_back({"a company with an empty domain", "lina", "PATCH", newCompany,
                     onboardingCompany("domain", text("")), 403});
    cases.push_back({"a company for another administrator", "lina", "PATCH", newCompany,
                     onboardingCompany("admin_uid", text("omar")), 403});
    cases.push_back({"a company by an unverified address", "sami", "PATCH", newCompany,
                     onboardingCompany("admin_uid", text("sami")), 403});
    cases.push_back({"a company created with seats", "lina", "PATCH", newCompany,
                     onboardingCompany("max_seats", integer(50)), 403});
    cases.push_back({"a company created with members counted", "lina", "PATCH", newCompany,
                     onboardingCompany("active_seats_count", integer(40)), 403});
    cases.push_back({"a company created with a vault", "lina", "PATCH", newCompany,
                     onboardingCompany("encrypted_vault", text("sk-or-v1-x")), 403});
    Json noSeats = onboardingCompany();
    noSeats.erase("max_seats");
    cases.push_back({"a company created without its seat count", "lina", "PATCH", newCompany, noSeats, 403});
    cases.push_back({"a company without a token", "", "PATCH", newCompany, onboardingCompany(), 403});
    cases.push_back({"an unpaid company set active by its administrator",
                     "lina",
                     "PATCH",
                     masked("companies/draft", {"subscription_status"}),
                     {{"subscription_status", text("active")}},
                     403});
    cases.push_back({"seats changed by the administrator",
                     "lina",
                     "PATCH",
                     masked("companies/haddad", {"max_seats"}),
                     {{"max_seats", integer(200)}},
                     403});
    cases.push_back({"seats of an unpaid company changed",
                     "lina",
                     "PATCH",
                     masked("companies/draft", {"max_seats"}),
                     {{"max_seats", integer(200)}},
                     403});
    cases.push_back({"the plan of a paid company changed",
                     "lina",
                     "PATCH",
                     masked("companies/haddad", {"plan"}),
                     {{"plan", text("enterprise_plus")}},
                     403});
    cases.push_back({"a plan change scheduled by the client",
                     "lina",
                     "PATCH",
                     masked("companies/haddad", {"pending_plan_change"}),
                     {{"pending_plan_change", text("business")}},
                     403});
    cases.push_back({"a cancellation date moved by the client",
                     "lina",
                     "PATCH",
                     masked("companies/haddad", {"cancel_effective_at"}),
                     {{"cancel_effective_at", stamp()}},
                     403});
    cases.push_back({"the domain of an unpaid company changed",
                     "lina",
                     "PATCH",
                     masked("companies/draft", {"domain"}),
                     {{"domain", text("haddad-logistics.com")}},
                     403});
    cases.push_back({"another's company changed",
                     "eve",
                     "PATCH",
                     masked("companies/draft", {"company_name"}),
                     {{"company_name", text("Mine")}},
                     403});
    cases.push_back({"a company taken over",
                     "lina",
                     "PATCH",
                     masked("companies/evilco", {"admin_uid"}),
                     {{"admin_uid", text("lina")}},
                     403});
    cases.push_back(
        {"a company deleted by its administrator", "lina", "DELETE", "companies/draft", nullptr, 403});
    cases.push_back({"a company read by a stranger", "eve", "GET", "companies/haddad", nullptr, 403});
    cases.push_back({"a company read by a member", "omar", "GET", "companies/haddad", nullptr, 403});
    cases.push_back({"a company read without a token", "", "GET", "companies/haddad", nullptr, 403});
    return cases;
}

std::vector<Case> allowedCases() {
    std::vector<Case> cases;
    cases.push_back(
        {"the first write at sign-in",
         "noor",
         "PATCH",
         masked("users/noor", {"email", "display_name", "photo_url", "uid", "created_time", "phone_number"},
                false),
         {{"email", text("noor@haddad.ae")},
          {"display_name", text("Noor")},
          {"photo_url", text("")},
          {"uid", text("noor")},
          {"created_time", stamp()},
          {"phone_number", text("")}},
         200});
    cases.push_back({"the first write as a create",
                     "noor",
                     "POST",
                     "users?documentId=noor",
                     {{"email", text("noor@haddad.ae")}, {"uid", text("noor")}},
                     200});
    cases.push_back({"the own document read", "lina", "GET", "users/lina", nullptr, 200});
    cases.push_back({"name and country from sign-up or settings",
                     "lina",
                     "PATCH",
                     masked("users/lina", {"display_name", "country"}),
                     {{"display_name", text("Lina Qamar")}, {"country", text("Oman")}},
                     200});
    cases.push_back({"the address after a confirmed change",
                     "omar",
                     "PATCH",
                     masked("users/omar", {"email"}),
                     {{"email", text("omar@haddad.ae")}},
                     200});
    const auto account = [](const std::string& type, const std::string& companyId) {
        return Json{{"account_type", text(type)}, {"company_id", text(companyId)}};
    };
    const auto accountTarget = [](const std::string& uid) {
        return masked("users/" + uid, {"account_type", "company_id"});
    };
    cases.push_back(
        {"solo after verification", "eve", "PATCH", accountTarget("eve"), account("solvane_solo", ""), 200});
    cases.push_back({"solo after verification, no company field",
                     "eve",
                     "PATCH",
                     masked("users/eve", {"account_type"}),
                     {{"account_type", text("solvane_solo")}},
                     200});
    cases.push_back({"member of the running company of the own domain", "omar", "PATCH",
                     accountTarget("omar"), account("corp_member", "haddad"), 200});
    cases.push_back({"member of a company whose cancellation is pending", "omar", "PATCH",
                     accountTarget("omar"), account("corp_member", "leaving"), 200});
    cases.push_back({"administrator of the own unpaid company", "lina", "PATCH", accountTarget("lina"),
                     account("corp_admin", "draft"), 200});
    cases.push_back({"the company onboarding writes", "lina", "PATCH",
                     "companies/new1?currentDocument.exists=false", onboardingCompany(), 200});
    cases.push_back(
        {"the same as a create", "lina", "POST", "companies?documentId=new2", onboardingCompany(), 200});
    Json upper = onboardingCompany("domain", text("Haddad.AE"));
    upper["admin_uid"] = text("omar");
    cases.push_back({"a domain that differs from the address only in case", "omar", "PATCH",
                     "companies/new3?currentDocument.exists=false", upper, 200});
    Json noPlan = onboardingCompany();
    noPlan.erase("plan");
    cases.push_back({"a company without a plan", "lina", "PATCH",
                     "companies/new4?currentDocument.exists=false", noPlan, 200});
    cases.push_back(
        {"checkout pressed again before paying",
         "lina",
         "PATCH",
         masked("companies/draft", {"company_name", "domain", "plan"}),
         {{"company_name", text("Haddad Group")}, {"domain", text("haddad.ae")}, {"plan", text("business")}},
         200});
    cases.push_back({"the administrator reads the company", "lina", "GET", "companies/haddad", nullptr, 200});
    cases.push_back({"a company not written yet", "lina", "GET", "companies/nothing", nullptr, 404});
    return cases;
}

class FirestoreRules : public ::testing::TestWithParam<Peer> {
protected:
    void SetUp() override {
        {
            std::lock_guard lock(local.state().mutex);
            for (const Person& p : kPeople) {
                Account account;
                account.uid = p.uid;
                account.email = p.email;
                account.emailVerified = p.verified;
                local.state().accounts[p.uid] = account;
                tokens[p.uid] = local.state().issueIdToken(p.uid);
            }
        }
        ASSERT_TRUE(local.start());
        if (GetParam() == Peer::googleEmulator) {
            solvane::testing::EmulatorProcess* google = GoogleFirestoreEmulator::instance();
            if (!google) {
                if (!GoogleFirestoreEmulator::startProblem().empty()) {
                    GTEST_SKIP() << GoogleFirestoreEmulator::startProblem();
                }
                GTEST_SKIP() << "Google's Firestore emulator is not installed here (package "
                                "google-cloud-cli-firestore-emulator, or SOLVANE_FIRESTORE_EMULATOR_JAR)";
            }
            port = google->port();
        } else {
            port = portOf(local.hostPort());
        }
    }

    // Every case starts from the same documents, written with the backend's own bearer.
    void resetWorld() {
        if (GetParam() == Peer::googleEmulator) {
            ASSERT_EQ(request(port, "DELETE",
                              "/emulator/v1/projects/" + kProject + "/databases/(default)/documents")
                          .status,
                      200);
        } else {
            std::lock_guard lock(local.state().mutex);
            local.state().documents.clear();
        }
        std::vector<std::pair<std::string, Json>> documents;
        for (const Person& p : kPeople) {
            if (p.uid != "noor") {
                documents.emplace_back("users/" + p.uid, userDocument(p));
            }
        }
        documents.emplace_back("companies/haddad", company("lina", "haddad.ae", "active", 50));
        documents.emplace_back("companies/draft", company("lina", "haddad.ae", "pending_payment", 0));
        documents.emplace_back("companies/leaving", company("lina", "haddad.ae", "canceling", 10));
        documents.emplace_back("companies/evilco", company("eve", "evil.test", "active", 5));
        for (const auto& [path, fields] : documents) {
            const auto reply = request(port, "PATCH", kDocuments + path, "application/json",
                                       Json{{"fields", fields}}.dump(), {{"Authorization", "Bearer owner"}});
            ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
        }
    }

    Reply send(const Case& c) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!c.caller.empty()) {
            headers.emplace_back("Authorization", "Bearer " + tokens.at(c.caller));
        }
        const std::string body = c.fields.is_null() ? std::string() : Json{{"fields", c.fields}}.dump();
        return request(port, c.method, kDocuments + c.target, body.empty() ? "" : "application/json", body,
                       headers);
    }

    void runTable(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            resetWorld();
            const Reply reply = send(c);
            EXPECT_EQ(reply.status, c.status) << reply.body;
            if (c.status == 403) {
                // Firestore's error body, which the program's client reads as "permission-denied".
                EXPECT_NE(reply.body.find("\"PERMISSION_DENIED\""), std::string::npos) << reply.body;
            }
        }
    }

    LocalBackend local;
    std::map<std::string, std::string> tokens;
    std::uint16_t port = 0;
};

TEST_P(FirestoreRules, EveryWriteAndReadOutsideTheScreensNeedsIsRefused) {
    runTable(refusedCases());
}

TEST_P(FirestoreRules, EveryWriteAndReadTheScreensMakeIsAllowed) {
    runTable(allowedCases());
}

INSTANTIATE_TEST_SUITE_P(Peers, FirestoreRules, ::testing::Values(Peer::localBackend, Peer::googleEmulator),
                         peerName);

// Credentials the local backend cannot verify are refused before any rule, as Firestore refuses
// them (Google's emulator checks no token, so these are the local backend's alone).
TEST(FirestoreRulesCredentials, TokensThatAreForgedExpiredOrForAnotherProjectAreRefused) {
    LocalBackend local;
    std::string good;
    std::string expired;
    std::string otherProject;
    std::string forged;
    {
        std::lock_guard lock(local.state().mutex);
        Account account;
        account.uid = "lina";
        account.email = "lina@haddad.ae";
        account.emailVerified = true;
        local.state().accounts["lina"] = account;
        good = local.state().issueIdToken("lina");
        local.state().idTokenLifetime = std::chrono::seconds(1);
        const auto realNow = local.state().now;
        local.state().now = [realNow] { return realNow() - 3600s; };
        expired = local.state().issueIdToken("lina");
        local.state().now = realNow;
        local.state().idTokenLifetime = std::chrono::seconds(3600);
        local.state().projectId = "demo-other";
        otherProject = local.state().issueIdToken("lina");
        local.state().projectId = kProject;
        // Well-formed claims of an account known here, in a token this backend has no record of.
        forged = good;
        local.state().idTokens.erase(good);
    }
    // A token for a user unknown here with otherwise valid claims: refused unless the backend
    // runs beside another Auth emulator.
    const auto base64Url = [](const std::string& bytes) {
        return QByteArray::fromStdString(bytes)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            .toStdString();
    };
    const std::int64_t exp = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch() + 1h)
                                 .count();
    const std::string stranger = base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
                                 base64Url(Json{
                                     {"user_id", "mallory"},
                                     {"sub", "mallory"},
                                     {"aud", kProject},
                                     {"iss", "https://securetoken.google.com/" + kProject},
                                     {"exp", exp},
                                     {"email", "mallory@haddad.ae"},
                                     {"email_verified",
                                      true}}.dump()) +
                                 ".";
    ASSERT_TRUE(local.start());
    const auto port = portOf(local.hostPort());
    setDocumentAsBackend(local.state(), "users/lina", {{"email", text("lina@haddad.ae")}});
    const auto companyBody = Json{{"fields", onboardingCompany("admin_uid", text("mallory"))}}.dump();
    struct Try {
        const char* name;
        std::string token;
    };
    for (const Try& t : {Try{"expired", expired}, Try{"for another project", otherProject},
                         Try{"not on record", forged}, Try{"of a user unknown here", stranger}}) {
        SCOPED_TRACE(t.name);
        const auto read =
            request(port, "GET", kDocuments + "users/lina", "", "", {{"Authorization", "Bearer " + t.token}});
        EXPECT_EQ(read.status, 401) << read.body;
        EXPECT_NE(read.body.find("\"UNAUTHENTICATED\""), std::string::npos);
        const auto write = request(port, "PATCH", kDocuments + "companies/c?currentDocument.exists=false",
                                   "application/json", companyBody, {{"Authorization", "Bearer " + t.token}});
        EXPECT_EQ(write.status, 401) << write.body;
    }
    EXPECT_FALSE(documentFields(local.state(), "companies/c"));
    // Beside another Auth emulator, that user's token counts on its claims, and the rules still
    // hold it to its own domain.
    {
        std::lock_guard lock(local.state().mutex);
        local.state().acceptOtherEmulatorTokens = true;
    }
    EXPECT_EQ(request(port, "PATCH", kDocuments + "companies/c?currentDocument.exists=false",
                      "application/json", companyBody, {{"Authorization", "Bearer " + stranger}})
                  .status,
              200);
    EXPECT_EQ(request(port, "PATCH", kDocuments + "companies/d?currentDocument.exists=false",
                      "application/json",
                      Json{{"fields", onboardingCompany("domain", text("evil.test"))}}.dump(),
                      {{"Authorization", "Bearer " + stranger}})
                  .status,
              403);
}

// ---- The evaluator ---------------------------------------------------------------------------

std::string wrap(const std::string& body) {
    return "rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n" +
           body + "\n  }\n}\n";
}

TEST(SecurityRulesEvaluator, TheProjectRulesLoadAndAnythingNotUnderstoodIsRefused) {
    EXPECT_NO_THROW(rules::Ruleset::parse(rules::projectRulesText()));
    struct Bad {
        const char* what;
        std::string text;
    };
    const std::vector<Bad> bad = {
        {"another service", "service firebase.storage { match /b/{bucket}/o { } }"},
        {"version 1", "rules_version = '1'; service cloud.firestore { }"},
        {"an unknown function", wrap("match /a/{id} { allow get: if isAdmin(); }")},
        {"an unknown built-in", wrap("match /a/{id} { allow get: if debug(request.auth); }")},
        {"an unknown method", wrap("match /a/{id} { allow get: if request.auth.uid.startsWith('a'); }")},
        {"an unknown name", wrap("match /a/{id} { allow get: if uid == 'x'; }")},
        {"a wildcard of another match",
         wrap("match /a/{id} { } match /b/{other} { allow get: if id == 'x'; }")},
        {"an unknown method of allow", wrap("match /a/{id} { allow modify: if true; }")},
        {"an allow without a condition", wrap("match /a/{id} { allow get; }")},
        {"a wrong argument count", wrap("function f(a) { return a; } match /a/{id} { allow get: if f(); }")},
        {"an unknown type", wrap("match /a/{id} { allow get: if request.auth is user; }")},
        {"a function defined twice", wrap("function f() { return true; } function f() { return false; }")},
        {"a missing brace", wrap("match /a/{id} { allow get: if true;")},
        {"text after the service", wrap("") + "match /x { }"},
        {"a map literal", wrap("match /a/{id} { allow get: if resource.data == {'a': 1}; }")},
        {"a rest wildcard before the end", wrap("match /{rest=**}/x { allow get: if true; }")},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_THROW(rules::Ruleset::parse(b.text), rules::RulesError);
    }
}

// Conditions as Firestore evaluates them, each against one document read.
TEST(SecurityRulesEvaluator, ConditionsComeOutAsFirestoreEvaluatesThem) {
    struct Condition {
        const char* condition;
        bool allowed;
    };
    const std::vector<Condition> conditions = {
        // An error on one side of || and && counts only when the other side does not decide.
        {"resource.data.missing == 1 || true", true},
        {"true || resource.data.missing == 1", true},
        {"resource.data.missing == 1 && false", false},
        {"!(resource.data.missing == 1 && false)", true},
        {"resource.data.missing == 1 || false", false},
        {"!(resource.data.missing == 1 || false)", false},
        // An error in a condition denies, however it is negated.
        {"!(resource.data.missing == 1)", false},
        {"resource.data.n == 1 && resource.data.n == 1.0", true},
        {"resource.data.n + 1 == 2 && resource.data.n * 3 - 1 == 2 && 7 % 4 == 3 && 7 / 2 == 3", true},
        {"'a@b@Corp.Test'.lower().split('@')[2] == 'corp.test'", true},
        {"'a@'.split('@').size() == 2 && 'a@'.split('@')[1] == ''", true},
        {"'a@b'.split('@')[-1] == 'b'", false},
        {"'haddad.ae'.matches('.*[.]ae') && !'haddad.ae.evil'.matches('.*[.]ae')", true},
        {"'\u00e9x'.size() == 2", true},
        {"resource.data.keys().hasOnly(['n', 's', 'm']) && resource.data.keys().hasAll(['n', 's'])", true},
        {"resource.data.keys().hasOnly(['n'])", false},
        {"['a', 'b'].hasAny(['c'])", false},
        {"'n' in resource.data && !('x' in resource.data) && 2 in [1, 2]", true},
        {"resource.data.get('x', 'none') == 'none' && resource.data.get('s', 0) == 'text'", true},
        {"resource.data.m.inner == true", true},
        {"resource.data.s is string && resource.data.n is int && resource.data.n is number && "
         "!(resource.data.n is string)",
         true},
        {"resource.data.diff(resource.data).affectedKeys().size() == 0", true},
        {"request.resource == null && request.auth.uid == 'u1' && request.auth.token.email_verified == true",
         true},
        {"resource.id == 'd1' && resource.__name__ == /databases/$(database)/documents/things/$(id)", true},
        {"get(/databases/$(database)/documents/things/other).data.owner == request.auth.uid", true},
        {"exists(/databases/$(database)/documents/things/other) && "
         "!exists(/databases/$(database)/documents/things/none)",
         true},
        {"get(/databases/$(database)/documents/things/none).data.owner == request.auth.uid", false},
        {"get(/databases/$(database)/documents/things/$('')).data.owner == request.auth.uid", false},
        {"true ? resource.data.n == 1 : false", true},
        {"9223372036854775807 + 1 > 0", false},
        {"1 / 0 == 0", false},
    };
    for (const Condition& c : conditions) {
        SCOPED_TRACE(c.condition);
        const auto ruleset = rules::Ruleset::parse(
            wrap(std::string("match /things/{id} { allow get: if ") + c.condition + "; }"));
        rules::Access access;
        access.method = "get";
        access.path = "things/d1";
        access.authUid = "u1";
        access.authClaims = Json{{"user_id", "u1"}, {"email_verified", true}};
        access.resource = Json{{"n", integer(1)},
                               {"s", text("text")},
                               {"m", {{"mapValue", {{"fields", {{"inner", {{"booleanValue", true}}}}}}}}}};
        access.lookup = [](const std::string& path) -> std::optional<Json> {
            if (path == "things/other") {
                return Json{{"owner", text("u1")}};
            }
            return std::nullopt;
        };
        EXPECT_EQ(ruleset->allows(access), c.allowed);
    }
}

// Which statements apply: nested matches, rest wildcards, and read/write as groups of methods.
TEST(SecurityRulesEvaluator, MatchesAndMethodsSelectTheStatements) {
    const auto ruleset = rules::Ruleset::parse(wrap(R"(
    match /open/{id} { allow read: if true; }
    match /teams/{team} {
      allow write: if team == 'mine';
      match /notes/{note} { allow get: if note == 'n1'; }
    }
    match /deep/{rest=**} { allow get: if rest == /a/b; })"));
    struct Request {
        const char* method;
        const char* path;
        bool allowed;
    };
    const std::vector<Request> requests = {
        {"get", "open/x", true},
        {"list", "open/x", true},
        {"update", "open/x", false},
        {"create", "teams/mine", true},
        {"delete", "teams/mine", true},
        {"get", "teams/mine", false},
        {"update", "teams/yours", false},
        {"get", "teams/mine/notes/n1", true},
        {"get", "teams/mine/notes/n2", false},
        {"create", "teams/mine/notes/n1", false},
        {"get", "deep/a/b", true},
        {"get", "deep/a/c", false},
        {"get", "elsewhere/x", false},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(std::string(r.method) + " " + r.path);
        rules::Access access;
        access.method = r.method;
        access.path = r.path;
        EXPECT_EQ(ruleset->allows(access), r.allowed);
    }
}

} // namespace
