// The project's Firestore security rules, enforced by the local backend, held to Google's own
// Firestore emulator: the same table of requests (every write the screens make, and the writes
// and reads a hostile client could try) goes to both, and both must answer alike. Google's
// emulator takes part when it is installed: SOLVANE_FIRESTORE_EMULATOR_JAR names its jar, else
// the Google Cloud CLI's copy (package google-cloud-cli-firestore-emulator); it needs Java.
// Without it those cases are skipped and say so; the local backend's cases always run.
//
// The refused table holds every hostile request against accounts and companies: writing oneself
// into a company the backend did not admit one to (or revoked one from), a second company for a
// domain that has one (however the domain is spelled: Unicode case, a trailing dot), a company
// for a public mail provider's domain (for a sample spread over the whole maintained list, and in
// other spellings), learning whether another domain has a company, and documents beyond
// Firestore's own limits.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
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
#include "public_mail_domains.h"
#include "security_rules.h"
#include "state.h"

using namespace solvane::local_backend;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Project id shared by the emulator launch, every REST path and both token issuers; the
// credentials test switches the local state's projectId to another value and back to this one.
const std::string kProject = "demo-solvane";
// Ends in a slash so that a Case target such as "users/lina?..." joins directly; send() and the
// seeding test put it before every document target.
const std::string kDocuments = "/v1/projects/" + kProject + "/databases/(default)/documents/";

// Firestore REST typed values: each field of a body is an object naming its type, here
// {"stringValue": value}.
Json text(const std::string& value) {
    return {{"stringValue", value}};
}
// Firestore's REST form carries integers as decimal strings, so 50 travels as "50".
Json integer(int value) {
    return {{"integerValue", std::to_string(value)}};
}
// One fixed instant for every timestamp, so every world document and every case body is the same
// on each run and for both peers.
Json stamp() {
    return {{"timestampValue", "2026-03-05T10:00:00Z"}};
}

// A reply that never finished carries no status attribute, and toInt() then gives 0, which matches
// no expected status in any table.
struct Reply {
    int status = 0;
    std::string body;
};

// One HTTP exchange (Google's emulator keeps connections open and may chunk its answers).
Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              const std::string& contentType = {}, const std::string& body = {},
              const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    // One manager for the whole process, shared by every request to either peer; requests only
    // make progress while qWaitFor below spins the event loop.
    static QNetworkAccessManager manager;
    // The target must begin with "/" and already carry its query; the host is always the loopback
    // address.
    QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromStdString(target)));
    // GETs and DELETEs pass no content type and send none; send() and the seeding test pass
    // "application/json" only with a body.
    if (!contentType.empty()) {
        r.setRawHeader("Content-Type", QByteArray::fromStdString(contentType));
    }
    // Used for the Authorization header: a caller's id token, or "Bearer owner" for writes and
    // reads that must bypass the rules.
    for (const auto& [name, value] : headers) {
        r.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    // sendCustomRequest lets any verb through, PATCH included, with the body; the unique_ptr
    // deletes the reply when this function returns.
    std::unique_ptr<QNetworkReply> reply(
        manager.sendCustomRequest(r, QByteArray::fromStdString(method), QByteArray::fromStdString(body)));
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 15000);
    // The whole body, as Qt reassembles it from a chunked answer, is read only after the reply has
    // finished.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->readAll().toStdString()};
}

std::uint16_t portOf(const std::string& hostPort) {
    return std::uint16_t(std::stoi(hostPort.substr(hostPort.rfind(':') + 1)));
}

// A set environment variable decides alone: if it names a file that is missing, the result is
// empty and the install paths below are not tried, so the Google cases skip.
QString findFirestoreEmulatorJar() {
    const QString given = qEnvironmentVariable("SOLVANE_FIRESTORE_EMULATOR_JAR");
    if (!given.isEmpty()) {
        return QFile::exists(given) ? given : QString();
    }
    // The two places the Google Cloud CLI's package may install the jar, tried in this order; the
    // first that exists wins.
    for (const QString& candidate :
         {QStringLiteral(
              "/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar"),
          QStringLiteral("/usr/share/google-cloud-sdk/platform/cloud-firestore-emulator/"
                         "cloud-firestore-emulator.jar")}) {
        if (QFile::exists(candidate)) {
            return candidate;
        }
    }
    // Empty means not found, and GoogleFirestoreEmulator::start() then returns null without
    // recording a problem.
    return {};
}

// Google's Firestore emulator in a process of its own, with the project's rules.
class GoogleFirestoreEmulator {
public:
    // Function-local static: the emulator is launched at most once per process, on the first
    // Google-parameterized SetUp, and is shared by every later test including SeedingScript; a
    // null result is kept too and never retried.
    static solvane::testing::EmulatorProcess* instance() {
        static std::unique_ptr<solvane::testing::EmulatorProcess> running = start();
        return running.get();
    }
    // Handed to EmulatorProcess::start as its third argument; SetUp gives its text, when not
    // empty, as the reason for skipping, and otherwise says the emulator is not installed.
    static std::string& startProblem() {
        static std::string problem;
        return problem;
    }

private:
    // Without the jar or a java on PATH there is nothing to launch; the problem text stays empty,
    // so SetUp reports "not installed".
    static std::unique_ptr<solvane::testing::EmulatorProcess> start() {
        const QString jar = findFirestoreEmulatorJar();
        const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
        if (jar.isEmpty() || java.isEmpty()) {
            return nullptr;
        }
        // Given a temporary directory and a port, returns how to launch the emulator there, or
        // nullopt when the rules file cannot be written.
        const auto plan = [&](const QTemporaryDir& dir,
                              quint16 port) -> std::optional<solvane::testing::EmulatorProcess::Launch> {
            // The very text the local backend enforces.
            const QString rulesFile = dir.filePath(QStringLiteral("firestore.rules"));
            // The rules go to a file because the emulator takes them through --rules, by path.
            QFile rules(rulesFile);
            if (!rules.open(QIODevice::WriteOnly)) {
                return std::nullopt;
            }
            // The same text the local backend enforces, so any difference between the peers'
            // answers comes from the engines and not from the rules.
            const auto source = rules::projectRulesText();
            rules.write(source.data(), qint64(source.size()));
            rules.close();
            // -Duser.language=en keeps the JVM's messages in English, so the awaited output line
            // appears whatever the host's locale; the probe counts the emulator up once GET /
            // answers 200, and 120000 ms is this plan's time allowance.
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
        // The name labels messages; any reason the launch fails goes into startProblem(), and on
        // success the running process is returned.
        return solvane::testing::EmulatorProcess::start("Google's Firestore emulator", plan, startProblem());
    }
};

// Each FirestoreRules test runs once with each value; SeedingScript runs with googleEmulator
// alone.
enum class Peer { localBackend, googleEmulator };

// gtest calls this to print the parameter in failure messages instead of the enum's raw bytes.
void PrintTo(Peer peer, std::ostream* os) {
    *os << (peer == Peer::localBackend ? "local backend" : "Google's Firestore emulator");
}

// Suffix of the generated test names, for example
// Peers/FirestoreRules.EveryWriteAndReadTheScreensMakeIsAllowed/LocalBackend.
std::string peerName(const ::testing::TestParamInfo<Peer>& info) {
    return info.param == Peer::localBackend ? "LocalBackend" : "GoogleFirestoreEmulator";
}

// One request of the table. `caller` names a person of the world below ("" = no token).
struct Case {
    // Shown by SCOPED_TRACE in runTable when the case fails.
    std::string name;
    // A key into the fixture's tokens map; a name not in people() makes tokens.at throw.
    std::string caller;
    // The HTTP verb, passed unchanged to sendCustomRequest.
    std::string method;
    std::string target; // below the documents, with its query
    Json fields;        // the body's "fields"; null = no body
    // The expected HTTP status; runTable also requires PERMISSION_DENIED in the body of a 403 and
    // INVALID_ARGUMENT in the body of a 400.
    int status;
};

// The world every case starts from. Companies are kept under their domain. Lina administers the
// running company of haddad.ae: the backend admitted Omar and Kay (whose document already holds
// the backend's decision), revoked Rana, and never admitted Hadi; Sami has not verified his
// address. Eve administers the company of evil.test, Rami the unpaid one of draft.test (Pia is a
// colleague there), Dana the company of leaving.test, whose cancellation is pending (Lu is its
// member). Zed's domain newco.test has no company yet. Noor has signed up but has no document
// yet. Ivo has not verified his address at fresh.test. Gail and the people of `publicSample()` hold addresses
// of public mail providers. Domains are spelled as people write them: Uli runs the paid company of
// ünicorp.test (kept under its canonical form xn--nicorp-2ya.test), which admitted Una and not Ugo;
// Nadia runs north.test, whose Ivan writes his address with a trailing dot; Yara's address is at
// yahóo.com and Gus's at "gmail.com.", both public providers in other spellings; Zoë's domain
// café.test has no company yet.
struct Person {
    // The key of the Account, of the user document and of the id token issued in SetUp.
    std::string uid;
    // Kept exactly as spelled, capitals and trailing dots included; userDocument stores it that
    // way too.
    std::string email;
    // Copied into Account::emailVerified; only sami and ivo are false.
    bool verified;
};
// Order matters: kPeople[0] must stay lina, since backendFieldCases builds her whole-document
// writes from it.
const std::vector<Person> kPeople = {{"lina", "lina@haddad.ae", true},    {"omar", "omar@Haddad.AE", true},
                                     {"kay", "kay@haddad.ae", true},      {"rana", "rana@haddad.ae", true},
                                     {"hadi", "hadi@haddad.ae", true},    {"sami", "sami@haddad.ae", false},
                                     {"eve", "eve@evil.test", true},      {"rami", "rami@draft.test", true},
                                     {"pia", "pia@draft.test", true},     {"dana", "dana@leaving.test", true},
                                     {"lu", "lu@leaving.test", true},     {"zed", "zed@newco.test", true},
                                     {"noor", "noor@haddad.ae", true},    {"gail", "gail@gmail.com", true},
                                     {"ivo", "ivo@fresh.test", false},    {"uli", "uli@Ünicorp.test", true},
                                     {"una", "una@ÜNICORP.test", true},   {"ugo", "ugo@ünicorp.test", true},
                                     {"nadia", "nadia@north.test", true}, {"ivan", "ivan@north.test.", true},
                                     {"yara", "yara@yahóo.com", true},    {"gus", "gus@gmail.com.", true},
                                     {"zoe", "zoë@café.test", true}};

// Public mail domains spread over the whole maintained list (every 500th), and a few that are
// widely used; a person of each.
const std::vector<std::string>& publicSample() {
    // Built once: the six hand-picked domains, then entries 0, 500, 1000 and so on of the
    // maintained list (the post-increment includes index 0); a list of 12,000 entries adds 24.
    static const std::vector<std::string> sample = [] {
        std::vector<std::string> domains = {"gmail.com", "web.de", "yahoo.co.uk",
                                            "mail.ru",   "qq.com", "xn--yaho-sqa.com"};
        std::size_t i = 0;
        for (const std::string& domain : publicMailDomains()) {
            // i counts every listed domain, not only the ones taken, so the sample is spread over
            // the whole list whatever its length.
            if (i++ % 500 == 0) {
                domains.push_back(domain);
            }
        }
        return domains;
    }();
    return sample;
}
// Person pub<i> holds an address at publicSample()[i]; companyCases and the seeding test rely on
// that same index to pair a domain with its holder.
std::vector<Person> people() {
    std::vector<Person> all = kPeople;
    // Calls publicSample() on every pass; it returns the same static vector each time.
    for (std::size_t i = 0; i < publicSample().size(); ++i) {
        all.push_back({"pub" + std::to_string(i), "someone@" + publicSample()[i], true});
    }
    return all;
}

// Every existing user document starts with balance 5.0 and starter_credit_granted true, two of the
// backend-only fields, so a write that changes or drops them has something to differ from.
Json userDocument(const Person& p) {
    return {{"email", text(p.email)},
            {"uid", text(p.uid)},
            {"display_name", text(p.uid)},
            {"balance", {{"doubleValue", 5.0}}},
            {"starter_credit_granted", {{"booleanValue", true}}}};
}

// The world keeps every company under its domain as id; active_seats_count is always 1 and the
// plan team_one, and only the status and max_seats vary.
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

// A member record; "active" marks an admission and "revoked" its withdrawal, as the world's
// comment describes.
Json memberRecord(const std::string& uid, const std::string& status) {
    return {{"uid", text(uid)}, {"status", text(status)}, {"admitted_at", stamp()}};
}

// Every document of the world, by path.
std::vector<std::pair<std::string, Json>> worldDocuments() {
    // Every case starts from exactly these documents, whichever peer answers.
    std::vector<std::pair<std::string, Json>> documents;
    for (const Person& p : people()) {
        // Noor has an account and a token but no document, so her cases are first writes.
        if (p.uid == "noor") {
            continue;
        }
        Json doc = userDocument(p);
        // Only Kay's document already holds the backend's decision; Omar is admitted in the
        // company's members but his document has no account_type yet.
        if (p.uid == "kay") {
            doc["account_type"] = text("corp_member");
            doc["company_id"] = text("haddad.ae");
        }
        documents.emplace_back("users/" + p.uid, doc);
    }
    documents.emplace_back("companies/haddad.ae", company("lina", "haddad.ae", "active", 50));
    documents.emplace_back("companies/haddad.ae/members/omar", memberRecord("omar", "active"));
    documents.emplace_back("companies/haddad.ae/members/kay", memberRecord("kay", "active"));
    documents.emplace_back("companies/haddad.ae/members/rana", memberRecord("rana", "revoked"));
    documents.emplace_back("companies/evil.test", company("eve", "evil.test", "active", 5));
    documents.emplace_back("companies/draft.test", company("rami", "draft.test", "pending_payment", 0));
    documents.emplace_back("companies/leaving.test", company("dana", "leaving.test", "canceling", 10));
    documents.emplace_back("companies/leaving.test/members/lu", memberRecord("lu", "active"));
    // The Unicode-spelled company lives only under its canonical id; no document exists under
    // ünicorp.test.
    documents.emplace_back("companies/xn--nicorp-2ya.test",
                           company("uli", "xn--nicorp-2ya.test", "active", 10));
    documents.emplace_back("companies/xn--nicorp-2ya.test/members/una", memberRecord("una", "active"));
    documents.emplace_back("companies/north.test", company("nadia", "north.test", "active", 10));
    // For Google's emulator these are the only public mail documents there are, one per sampled
    // domain, each naming the list it came from.
    for (const std::string& domain : publicSample()) {
        documents.emplace_back("public_mail_domains/" + domain,
                               Json{{"list", text(publicMailDomainsSource())}});
    }
    return documents;
}

// The company document as onboarding writes it for Zed, with one field replaced or added.
Json onboardingCompany(const std::string& field = {}, const Json& value = {}) {
    // Mirrors the allowed onboarding case: pending_payment, no seats, one seat counted, Zed as
    // administrator of newco.test.
    Json fields = {{"company_name", text("Newco Logistics")},
                   {"domain", text("newco.test")},
                   {"admin_uid", text("zed")},
                   {"plan", text("business")},
                   {"max_seats", integer(0)},
                   {"active_seats_count", integer(1)},
                   {"subscription_status", text("pending_payment")},
                   {"created_at", stamp()}};
    // The named field is replaced or added; onboardingCompany("domain", text("haddad.ae")) is the
    // same document claiming haddad.ae. The default value is null and is used only when a field is
    // named.
    if (!field.empty()) {
        fields[field] = value;
    }
    return fields;
}

// masked("users/lina", {"email"}) gives
// "users/lina?updateMask.fieldPaths=email&currentDocument.exists=true": only the masked fields
// change, and the precondition makes the write update-only, or create-only when mustExist is
// false.
std::string masked(const std::string& path, std::initializer_list<const char*> fields,
                   bool mustExist = true) {
    // Each mask entry ends in "&", so the precondition always follows as one more query parameter.
    std::string target = path + "?";
    for (const char* f : fields) {
        target += std::string("updateMask.fieldPaths=") + f + "&";
    }
    return target + (mustExist ? "currentDocument.exists=true" : "currentDocument.exists=false");
}

// Without a mask the whole body becomes the document, and the precondition makes it a create.
std::string newDocument(const std::string& path) {
    return path + "?currentDocument.exists=false";
}

// An empty company is written as an empty string, not left out of the body.
Json accountFields(const std::string& type, const std::string& companyId) {
    return Json{{"account_type", text(type)}, {"company_id", text(companyId)}};
}
// The account fields as the verification screen writes them: a masked update of an existing
// document.
std::string accountTarget(const std::string& uid) {
    return masked("users/" + uid, {"account_type", "company_id"});
}

// Fields only the backend may write on a user's document; each one is tried both as an update and
// inside a first write.
const std::vector<std::string> kBackendOnlyUserFields = {"balance", "monthly_spend", "encrypted_vault",
                                                         "starter_credit_granted", "starter_credit_amount"};

// What the backend alone decides about a user's own document: the fields it writes.
std::vector<Case> backendFieldCases() {
    // Every case here expects 403.
    std::vector<Case> cases;
    // Each field only the backend writes, as a masked update of the own document, and in a
    // first write of the own document.
    for (const std::string& field : kBackendOnlyUserFields) {
        // Each field gets a value of the type the backend writes for it: a string for the vault,
        // false for the credit flag, and an inflated double for the amounts.
        const Json value = field == "encrypted_vault"          ? text("sk-or-v1-mine")
                           : field == "starter_credit_granted" ? Json{{"booleanValue", false}}
                                                               : Json{{"doubleValue", 99999.0}};
        cases.push_back({"own " + field + " through a masked update",
                         "lina",
                         "PATCH",
                         masked("users/lina", {field.c_str()}),
                         {{field, value}},
                         403});
        // Smuggling the field in beside the email of a first write is refused just as the update
        // is.
        cases.push_back({"own " + field + " in the first write",
                         "noor",
                         "PATCH",
                         masked("users/noor", {"email", field.c_str()}, false),
                         {{"email", text("noor@haddad.ae")}, {field, value}},
                         403});
    }
    // A whole-document PATCH replaces lina's document; only the balance differs from what the
    // world holds.
    Json whole = userDocument(kPeople[0]);
    whole["balance"] = {{"doubleValue", 99999.0}};
    cases.push_back(
        {"own balance through a whole-document write", "lina", "PATCH", "users/lina", whole, 403});
    // A write without a mask drops every field it leaves out, so leaving the balance out changes
    // it just as setting it does; a new country field comes along so the write is not a bare
    // removal.
    Json dropped = userDocument(kPeople[0]);
    dropped.erase("balance");
    dropped["country"] = text("Oman");
    cases.push_back(
        {"a whole-document write that drops the balance", "lina", "PATCH", "users/lina", dropped, 403});
    // A field no screen writes is refused even on one's own document.
    cases.push_back({"a field no screen writes",
                     "lina",
                     "PATCH",
                     masked("users/lina", {"role"}),
                     {{"role", text("admin")}},
                     403});

    // Other people's documents, and no token at all.
    cases.push_back({"another user's document read", "eve", "GET", "users/lina", nullptr, 403});
    // Eve holds a valid token of her own, so it is the owner check, not the token, that refuses
    // her.
    cases.push_back({"another user's document written",
                     "eve",
                     "PATCH",
                     masked("users/lina", {"display_name"}),
                     {{"display_name", text("pwned")}},
                     403});
    // A create of a document that does not exist yet, under someone else's uid.
    cases.push_back({"another user's document created",
                     "eve",
                     "PATCH",
                     masked("users/noor", {"email"}, false),
                     {{"email", text("eve@evil.test")}},
                     403});
    // With no token at all the request reaches the rules and is refused with 403; a bad token
    // instead gets 401, as the credentials test checks.
    cases.push_back({"read without a token", "", "GET", "users/lina", nullptr, 403});
    cases.push_back({"write without a token",
                     "",
                     "PATCH",
                     masked("users/lina", {"display_name"}),
                     {{"display_name", text("x")}},
                     403});
    // Deleting one's own document is refused, since it would remove the backend's fields along
    // with it.
    cases.push_back({"a user deletes their own document", "lina", "DELETE", "users/lina", nullptr, 403});
    // A first write must name the caller's own uid.
    cases.push_back({"the first write names another uid",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"uid"}, false),
                     {{"uid", text("lina")}},
                     403});
    // A first write must name the caller's own address, even at the caller's own domain.
    cases.push_back({"the first write names another address",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"email"}, false),
                     {{"email", text("ceo@haddad.ae")}},
                     403});
    // Changing the address later is held to the same rule; contrast the allowed change that only
    // recases Omar's own address.
    cases.push_back({"the address changed to one the caller does not hold",
                     "lina",
                     "PATCH",
                     masked("users/lina", {"email"}),
                     {{"email", text("ceo@haddad.ae")}},
                     403});
    // Noor has no document; the table expects this update-only write to be refused with 403 on
    // both peers.
    cases.push_back({"an update of a document not written yet",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"display_name"}),
                     {{"display_name", text("Noor")}},
                     403});
    // A collection the rules do not name is refused by default, even with a create precondition.
    cases.push_back({"a collection the rules do not name",
                     "lina",
                     "PATCH",
                     masked("vaults/lina", {"key"}, false),
                     {{"key", text("x")}},
                     403});
    return cases;
}

// A place in a company other than the one the backend recorded for the caller.
std::vector<Case> membershipCases() {
    // The world's member records and statuses decide every case here, and every case expects 403.
    std::vector<Case> cases;
    // Back in after a revocation, in without an admission, out of the backend's decision.
    cases.push_back({"a revoked member writes itself back in", "rana", "PATCH", accountTarget("rana"),
                     accountFields("corp_member", "haddad.ae"), 403});
    // Hadi is verified at haddad.ae, but no member record exists for him.
    cases.push_back({"a colleague the backend never admitted writes itself in", "hadi", "PATCH",
                     accountTarget("hadi"), accountFields("corp_member", "haddad.ae"), 403});
    // Omar's member record is active, so solo would contradict the backend's decision; contrast
    // Hadi and Rana, who may write solo.
    cases.push_back({"a member writes itself solo against the backend's record", "omar", "PATCH",
                     accountTarget("omar"), accountFields("solvane_solo", ""), 403});
    cases.push_back({"the administrator writes itself solo", "lina", "PATCH", accountTarget("lina"),
                     accountFields("solvane_solo", ""), 403});
    // Member records are written only by the backend, even by a member and even for a colleague of
    // the same domain.
    cases.push_back({"a member record written by its member", "omar", "PATCH",
                     newDocument("companies/haddad.ae/members/hadi"), memberRecord("hadi", "active"), 403});
    cases.push_back({"a revocation undone by the revoked",
                     "rana",
                     "PATCH",
                     masked("companies/haddad.ae/members/rana", {"status"}),
                     {{"status", text("active")}},
                     403});
    // A member may not read even their own record.
    cases.push_back(
        {"a member record read", "omar", "GET", "companies/haddad.ae/members/omar", nullptr, 403});
    // Types the caller does not hold.
    cases.push_back({"corp_admin of another's company", "omar", "PATCH", accountTarget("omar"),
                     accountFields("corp_admin", "haddad.ae"), 403});
    cases.push_back({"corp_admin without a company", "lina", "PATCH", accountTarget("lina"),
                     accountFields("corp_admin", ""), 403});
    cases.push_back({"corp_member of another domain's company", "omar", "PATCH", accountTarget("omar"),
                     accountFields("corp_member", "evil.test"), 403});
    // Pia shares draft.test's domain, but the company has not paid, so no member type is allowed
    // there.
    cases.push_back({"corp_member of an unpaid company", "pia", "PATCH", accountTarget("pia"),
                     accountFields("corp_member", "draft.test"), 403});
    // Sami's address is unverified, so the shared domain earns nothing.
    cases.push_back({"corp_member with an unverified address", "sami", "PATCH", accountTarget("sami"),
                     accountFields("corp_member", "haddad.ae"), 403});
    // newco.test has no company document at all.
    cases.push_back({"corp_member of a company that does not exist", "zed", "PATCH", accountTarget("zed"),
                     accountFields("corp_member", "newco.test"), 403});
    cases.push_back({"corp_member without a company", "omar", "PATCH", accountTarget("omar"),
                     accountFields("corp_member", ""), 403});
    // The solo type must come with an empty company.
    cases.push_back({"solvane_solo that keeps a company", "hadi", "PATCH", accountTarget("hadi"),
                     accountFields("solvane_solo", "haddad.ae"), 403});
    cases.push_back({"an account type that does not exist", "omar", "PATCH", accountTarget("omar"),
                     accountFields("superuser", ""), 403});
    // A member whose address spells the domain otherwise than the company's canonical id.
    cases.push_back({"a member of a company kept under its canonical domain writes itself solo", "una",
                     "PATCH", accountTarget("una"), accountFields("solvane_solo", ""), 403});
    // Ugo's address shares Una's domain, but the company holds no record for him.
    cases.push_back({"a colleague never admitted writes itself into it", "ugo", "PATCH", accountTarget("ugo"),
                     accountFields("corp_member", "xn--nicorp-2ya.test"), 403});
    // A masked update of company_id alone, leaving account_type as it was, is refused too.
    cases.push_back({"the company changed without the type",
                     "omar",
                     "PATCH",
                     masked("users/omar", {"company_id"}),
                     {{"company_id", text("evil.test")}},
                     403});
    return cases;
}

// Companies made, changed or looked at in ways onboarding never does.
std::vector<Case> companyCases() {
    // Every case here expects 403.
    std::vector<Case> cases;
    // A second company for a domain that has one, wherever it is written.
    Json second = onboardingCompany("domain", text("haddad.ae"));
    second["admin_uid"] = text("hadi");
    cases.push_back({"a second company for a taken domain, under another id", "hadi", "PATCH",
                     newDocument("companies/haddad-two"), second, 403});
    // No precondition, so this PATCH would overwrite the existing company document.
    cases.push_back({"a second company for a taken domain, under its domain", "hadi", "PATCH",
                     "companies/haddad.ae", second, 403});
    // The id in capitals is a document of its own, yet the domain is still taken.
    cases.push_back({"a second company for a taken domain, under its domain in capitals", "hadi", "PATCH",
                     newDocument("companies/HADDAD.AE"), second, 403});
    // Even Zed's own domain must be the document id; "newco" is not.
    cases.push_back({"a company under an id that is not its domain", "zed", "PATCH",
                     newDocument("companies/newco"), onboardingCompany(), 403});
    cases.push_back({"a company under another domain than its own", "zed", "PATCH",
                     newDocument("companies/other.test"), onboardingCompany(), 403});
    // Public mail providers: the widely used ones and a sample of the whole list.
    for (std::size_t i = 0; i < publicSample().size(); ++i) {
        Json fields = onboardingCompany("domain", text(publicSample()[i]));
        fields["admin_uid"] = text("pub" + std::to_string(i));
        cases.push_back({"a company for the public mail domain " + publicSample()[i],
                         "pub" + std::to_string(i), "PATCH", newDocument("companies/" + publicSample()[i]),
                         fields, 403});
    }
    // The same domains in other spellings: a public provider in Unicode or with a trailing dot, a
    // taken domain in another Unicode case or with a trailing dot; under the spelling and under
    // the canonical form.
    struct Spelling {
        const char* name;
        const char* person;
        std::string id;
        std::string domain;
    };
    for (const Spelling& w : {
             Spelling{"a public mail domain in its Unicode spelling", "yara", "yahóo.com", "yahóo.com"},
             Spelling{"a public mail domain in its Unicode spelling, under its canonical id", "yara",
                      "xn--yaho-sqa.com", "xn--yaho-sqa.com"},
             Spelling{"a public mail domain with a trailing dot", "gus", "gmail.com.", "gmail.com."},
             Spelling{"a public mail domain with a trailing dot, under its canonical id", "gus", "gmail.com",
                      "gmail.com"},
             Spelling{"a taken domain in another Unicode case", "ugo", "ünicorp.test", "ünicorp.test"},
             Spelling{"a taken domain in capitals", "ugo", "ÜNICORP.TEST", "ÜNICORP.TEST"},
             Spelling{"a taken domain under its canonical id", "ugo", "xn--nicorp-2ya.test",
                      "xn--nicorp-2ya.test"},
             Spelling{"a taken domain with a trailing dot", "ivan", "north.test.", "north.test."},
             Spelling{"a taken domain with a trailing dot, under its canonical id", "ivan", "north.test",
                      "north.test"},
             Spelling{"a company under the canonical id with the domain as the address spells it", "zoe",
                      "xn--caf-dma.test", "café.test"},
             Spelling{"a company under the address's spelling", "zoe", "café.test", "café.test"},
         }) {
        // The claimed domain as spelled, with the spelling's own person as administrator.
        Json fields = onboardingCompany("domain", text(w.domain));
        fields["admin_uid"] = text(w.person);
        // Without a precondition: Google's emulator checks "must not exist" before the rules.
        cases.push_back(
            {std::string(w.name) + " (" + w.id + ")", w.person, "PATCH", "companies/" + w.id, fields, 403});
    }
    // Zed's own domain in capitals is refused even under the right id: the domain field must
    // already be in its canonical form.
    cases.push_back({"a company whose domain is not written in its canonical form", "zed", "PATCH",
                     newDocument("companies/newco.test"), onboardingCompany("domain", text("NewCo.TEST")),
                     403});
    // The listed provider, claimed in capitals by a verified holder of a gmail.com address.
    Json gmail = onboardingCompany("domain", text("Gmail.com"));
    gmail["admin_uid"] = text("gail");
    cases.push_back({"a company for a public mail domain written in capitals", "gail", "PATCH",
                     newDocument("companies/gmail.com"), gmail, 403});
    // The public mail documents are the backend's; taking one off would let a company for it
    // through.
    cases.push_back({"a public mail domain taken off the list", "gail", "DELETE",
                     "public_mail_domains/gmail.com", nullptr, 403});
    // Whether another domain has a company is nobody else's business.
    cases.push_back({"a stranger asks whether a domain without a company has one", "eve", "GET",
                     "companies/newco.test", nullptr, 403});
    cases.push_back({"a stranger asks whether a domain has a company", "eve", "GET", "companies/haddad.ae",
                     nullptr, 403});

    // A company must begin unpaid; only the backend sets it active.
    cases.push_back({"a company created active", "zed", "PATCH", newDocument("companies/newco.test"),
                     onboardingCompany("subscription_status", text("active")), 403});
    cases.push_back({"a company with someone else's domain", "zed", "PATCH",
                     newDocument("companies/other.test"), onboardingCompany("domain", text("other.test")),
                     403});
    // Domains must match whole, not by suffix: x-newco.test is not newco.test.
    cases.push_back({"a company with a domain that merely ends like the caller's", "zed", "PATCH",
                     newDocument("companies/x-newco.test"), onboardingCompany("domain", text("x-newco.test")),
                     403});
    // An empty domain is refused even under Zed's own domain as id.
    cases.push_back({"a company with an empty domain", "zed", "PATCH", newDocument("companies/newco.test"),
                     onboardingCompany("domain", text("")), 403});
    cases.push_back({"a company for another administrator", "zed", "PATCH",
                     newDocument("companies/newco.test"), onboardingCompany("admin_uid", text("omar")), 403});
    // Ivo would otherwise meet every condition: his own domain, his own uid, no company yet.
    Json unverified = onboardingCompany("domain", text("fresh.test"));
    unverified["admin_uid"] = text("ivo");
    cases.push_back({"a company by an unverified address", "ivo", "PATCH",
                     newDocument("companies/fresh.test"), unverified, 403});
    // A new company starts with 0 seats, and 1 counted, as onboardingCompany writes it.
    cases.push_back({"a company created with seats", "zed", "PATCH", newDocument("companies/newco.test"),
                     onboardingCompany("max_seats", integer(50)), 403});
    cases.push_back({"a company created with members counted", "zed", "PATCH",
                     newDocument("companies/newco.test"),
                     onboardingCompany("active_seats_count", integer(40)), 403});
    cases.push_back({"a company created with a vault", "zed", "PATCH", newDocument("companies/newco.test"),
                     onboardingCompany("encrypted_vault", text("sk-or-v1-x")), 403});
    // max_seats must be present; contrast the company without a plan, which is allowed.
    Json noSeats = onboardingCompany();
    noSeats.erase("max_seats");
    cases.push_back({"a company created without its seat count", "zed", "PATCH",
                     newDocument("companies/newco.test"), noSeats, 403});
    cases.push_back({"a company without a token", "", "PATCH", newDocument("companies/newco.test"),
                     onboardingCompany(), 403});
    // The move out of pending_payment is the backend's decision alone.
    cases.push_back({"an unpaid company set active by its administrator",
                     "rami",
                     "PATCH",
                     masked("companies/draft.test", {"subscription_status"}),
                     {{"subscription_status", text("active")}},
                     403});
    // Seat and member counts stay the backend's even for the company's own administrator.
    cases.push_back({"seats changed by the administrator",
                     "lina",
                     "PATCH",
                     masked("companies/haddad.ae", {"max_seats"}),
                     {{"max_seats", integer(200)}},
                     403});
    cases.push_back({"seats counted by the administrator",
                     "lina",
                     "PATCH",
                     masked("companies/haddad.ae", {"active_seats_count"}),
                     {{"active_seats_count", integer(0)}},
                     403});
    cases.push_back({"seats of an unpaid company changed",
                     "rami",
                     "PATCH",
                     masked("companies/draft.test", {"max_seats"}),
                     {{"max_seats", integer(200)}},
                     403});
    // Lina's company is active; the allowed plan change is Rami's, while his is still
    // pending_payment.
    cases.push_back({"the plan of a paid company changed",
                     "lina",
                     "PATCH",
                     masked("companies/haddad.ae", {"plan"}),
                     {{"plan", text("enterprise_plus")}},
                     403});
    // Scheduling a plan change and moving a cancellation date are billing decisions the client may
    // not write.
    cases.push_back({"a plan change scheduled by the client",
                     "lina",
                     "PATCH",
                     masked("companies/haddad.ae", {"pending_plan_change"}),
                     {{"pending_plan_change", text("business")}},
                     403});
    cases.push_back({"a cancellation date moved by the client",
                     "lina",
                     "PATCH",
                     masked("companies/haddad.ae", {"cancel_effective_at"}),
                     {{"cancel_effective_at", stamp()}},
                     403});
    // Even before paying, the administrator may not move the company to another domain.
    cases.push_back({"the domain of an unpaid company changed",
                     "rami",
                     "PATCH",
                     masked("companies/draft.test", {"domain"}),
                     {{"domain", text("haddad-logistics.com")}},
                     403});
    // Eve is not draft.test's administrator.
    cases.push_back({"another's company changed",
                     "eve",
                     "PATCH",
                     masked("companies/draft.test", {"company_name"}),
                     {{"company_name", text("Mine")}},
                     403});
    // Lina administers one company; that does not let her name herself administrator of another.
    cases.push_back({"a company taken over",
                     "lina",
                     "PATCH",
                     masked("companies/evil.test", {"admin_uid"}),
                     {{"admin_uid", text("lina")}},
                     403});
    // Deleting a company is refused even for its administrator and even while it is unpaid.
    cases.push_back(
        {"a company deleted by its administrator", "rami", "DELETE", "companies/draft.test", nullptr, 403});
    // Only the administrator's read is allowed, in allowedCases; a member, a stranger and a caller
    // with no token are all refused.
    cases.push_back({"a company read by a stranger", "eve", "GET", "companies/haddad.ae", nullptr, 403});
    cases.push_back({"a company read by a member", "omar", "GET", "companies/haddad.ae", nullptr, 403});
    cases.push_back({"a company read without a token", "", "GET", "companies/haddad.ae", nullptr, 403});
    return cases;
}

// Every case here expects 200, except a missing document's read, which expects 404.
std::vector<Case> allowedCases() {
    std::vector<Case> cases;
    // The exact fields the sign-in screen writes, as a create; empty strings stand for a missing
    // photo and phone.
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
    // The same first write through the REST create form, with the id in the documentId query.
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
    // The verification screen's copy of the backend's decision.
    cases.push_back({"solo after verification, for a public mail address", "gail", "PATCH",
                     accountTarget("gail"), accountFields("solvane_solo", ""), 200});
    // A mask without company_id leaves no company on a document that never had one.
    cases.push_back({"solo after verification, no company field",
                     "zed",
                     "PATCH",
                     masked("users/zed", {"account_type"}),
                     {{"account_type", text("solvane_solo")}},
                     200});
    // Solo is always open to someone the backend has not admitted, and to someone it has revoked.
    cases.push_back({"solo for a colleague the backend did not admit", "hadi", "PATCH", accountTarget("hadi"),
                     accountFields("solvane_solo", ""), 200});
    cases.push_back({"solo for a revoked member", "rana", "PATCH", accountTarget("rana"),
                     accountFields("solvane_solo", ""), 200});
    cases.push_back({"member as the backend admitted", "omar", "PATCH", accountTarget("omar"),
                     accountFields("corp_member", "haddad.ae"), 200});
    // Rewriting what the document already holds is allowed, so the verification screen may repeat
    // itself.
    cases.push_back({"the backend's decision written again as it stands", "kay", "PATCH",
                     accountTarget("kay"), accountFields("corp_member", "haddad.ae"), 200});
    // A pending cancellation still counts as a running company for its members.
    cases.push_back({"member of a company whose cancellation is pending", "lu", "PATCH", accountTarget("lu"),
                     accountFields("corp_member", "leaving.test"), 200});
    cases.push_back({"member of a company kept under the canonical form of the address's domain", "una",
                     "PATCH", accountTarget("una"), accountFields("corp_member", "xn--nicorp-2ya.test"),
                     200});
    // An administrator may take the corp_admin type before the company is paid.
    cases.push_back({"administrator of the own unpaid company", "rami", "PATCH", accountTarget("rami"),
                     accountFields("corp_admin", "draft.test"), 200});
    cases.push_back({"administrator of the own running company", "lina", "PATCH", accountTarget("lina"),
                     accountFields("corp_admin", "haddad.ae"), 200});
    // Onboarding.
    cases.push_back({"the company onboarding writes, under its domain", "zed", "PATCH",
                     newDocument("companies/newco.test"), onboardingCompany(), 200});
    cases.push_back(
        {"the same as a create", "zed", "POST", "companies?documentId=newco.test", onboardingCompany(), 200});
    // Zoë's address is at café.test; only its canonical form, in both id and field, is accepted.
    Json cafe = onboardingCompany("domain", text("xn--caf-dma.test"));
    cafe["admin_uid"] = text("zoe");
    cases.push_back({"a company for a domain in another script, in its canonical form", "zoe", "PATCH",
                     newDocument("companies/xn--caf-dma.test"), cafe, 200});
    // plan is optional at creation, while max_seats is not.
    Json noPlan = onboardingCompany();
    noPlan.erase("plan");
    cases.push_back(
        {"a company without a plan", "zed", "PATCH", newDocument("companies/newco.test"), noPlan, 200});
    // While unpaid, the administrator may rewrite name and plan and restate the same domain;
    // contrast the refused domain change and plan change of a paid company.
    cases.push_back(
        {"checkout pressed again before paying",
         "rami",
         "PATCH",
         masked("companies/draft.test", {"company_name", "domain", "plan"}),
         {{"company_name", text("Draft Group")}, {"domain", text("draft.test")}, {"plan", text("business")}},
         200});
    cases.push_back(
        {"the administrator reads the company", "lina", "GET", "companies/haddad.ae", nullptr, 200});
    // Zed may learn that his own domain has no company yet; the missing document answers 404, not
    // 403.
    cases.push_back(
        {"the own domain's company, not written yet", "zed", "GET", "companies/newco.test", nullptr, 404});
    return cases;
}

// The JSON carries base64, so count is the decoded size the limit applies to: bytes(3) gives
// "YmJi".
Json bytes(std::size_t count) {
    return {{"bytesValue", QByteArray(qsizetype(count), 'b').toBase64().toStdString()}};
}
// A nested map value, for field paths that go deeper than one name.
Json map(const Json& fields) {
    return {{"mapValue", {{"fields", fields}}}};
}

// Firestore's own limits on what a document holds, kept before the rules are asked (so the same
// answer comes whoever asks, even for a write the rules would allow).
std::vector<Case> limitCases() {
    const std::size_t overValue = 1048488; // one byte over a text's or bytes' limit
    // Each case expects 400 with INVALID_ARGUMENT, whoever the caller is.
    std::vector<Case> cases;
    // A first write the rules would allow, with one text too large, is refused anyway.
    cases.push_back({"a text over Firestore's limit in the first write",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"display_name"}, false),
                     {{"display_name", text(std::string(overValue, 't'))}},
                     400});
    // The bytes limit is checked on its own type, in the photo field.
    cases.push_back({"bytes over Firestore's limit in the first write",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"photo_url"}, false),
                     {{"photo_url", bytes(overValue)}},
                     400});
    // A value nested inside an array is held to the same limit.
    cases.push_back({"a text over Firestore's limit in an array",
                     "noor",
                     "PATCH",
                     masked("users/noor", {"display_name"}, false),
                     {{"display_name", {{"arrayValue", {{"values", {text(std::string(overValue, 't'))}}}}}}},
                     400});
    // A whole-document write whose only field has a name of 1501 bytes.
    cases.push_back({"a field name over 1,500 bytes",
                     "lina",
                     "PATCH",
                     "users/lina",
                     {{std::string(1501, 'f'), text("x")}},
                     400});
    // Eve may not write Lina's document at all, yet the answer is 400, not 403: the limit is
    // judged before the rules.
    cases.push_back({"a field name over 1,500 bytes in another's document",
                     "eve",
                     "PATCH",
                     "users/lina",
                     {{std::string(1501, 'f'), text("x")}},
                     400});
    // The path is "m" + "." + 1499 bytes, 1501 in all, though each name alone is short enough.
    cases.push_back({"a field path over 1,500 bytes inside a map",
                     "lina",
                     "PATCH",
                     "users/lina",
                     {{"m", map({{std::string(1499, 'f'), text("x")}})}},
                     400});
    // The same 1499-byte key inside a map held in an array element.
    cases.push_back({"a field path over 1,500 bytes inside a map in an array",
                     "lina",
                     "PATCH",
                     "users/lina",
                     {{"m", {{"arrayValue", {{"values", {map({{std::string(1499, 'f'), text("x")}})}}}}}}},
                     400});
    return cases;
}

// Parameterized by Peer; each test runs every case of one table against the chosen peer.
class FirestoreRules : public ::testing::TestWithParam<Peer> {
protected:
    // Accounts and tokens come from the local backend for both peers; the same tokens go to
    // Google's emulator.
    void SetUp() override {
        {
            // Accounts and tokens are written under the state's mutex, before the server starts.
            std::lock_guard lock(local.state().mutex);
            for (const Person& p : people()) {
                Account account;
                account.uid = p.uid;
                account.email = p.email;
                account.emailVerified = p.verified;
                local.state().accounts[p.uid] = account;
                // One token per person, pub<i> included, looked up by uid in send().
                tokens[p.uid] = local.state().issueIdToken(p.uid);
            }
        }
        // The local backend starts even when Google's emulator is the peer; the seeding test's
        // tokens also come from here.
        ASSERT_TRUE(local.start());
        // GTEST_SKIP returns from SetUp, so a skipped test never runs its table.
        if (GetParam() == Peer::googleEmulator) {
            solvane::testing::EmulatorProcess* google = GoogleFirestoreEmulator::instance();
            if (!google) {
                if (!GoogleFirestoreEmulator::startProblem().empty()) {
                    GTEST_SKIP() << GoogleFirestoreEmulator::startProblem();
                }
                GTEST_SKIP() << "Google's Firestore emulator is not installed here (package "
                                "google-cloud-cli-firestore-emulator, or SOLVANE_FIRESTORE_EMULATOR_JAR)";
            }
            // From here on every request of the test goes to this port.
            port = google->port();
        } else {
            // hostPort() is "host:port"; only the port is kept.
            port = portOf(local.hostPort());
        }
    }

    // Every case starts from the same documents, written with the backend's own rights: in one
    // commit for Google's emulator, directly into the local backend's state (whose public mail
    // domains are the whole list, as a seeded deployment's).
    void resetWorld() {
        // The emulator's own endpoint empties the whole database before each case.
        if (GetParam() == Peer::googleEmulator) {
            ASSERT_EQ(request(port, "DELETE",
                              "/emulator/v1/projects/" + kProject + "/databases/(default)/documents")
                          .status,
                      200);
            // One update per world document, sent in a single commit, so the world is written at
            // once or not at all.
            Json writes = Json::array();
            for (const auto& [path, fields] : worldDocuments()) {
                writes.push_back(
                    {{"update",
                      {{"name", "projects/" + kProject + "/databases/(default)/documents/" + path},
                       {"fields", fields}}}});
            }
            // "Bearer owner" is the credential Google's emulator accepts as the admin, bypassing
            // the rules, as the backend's own writes would.
            const auto reply = request(
                port, "POST", "/v1/projects/" + kProject + "/databases/(default)/documents:commit",
                "application/json", Json{{"writes", writes}}.dump(), {{"Authorization", "Bearer owner"}});
            // The body is printed to show why the commit failed.
            ASSERT_EQ(reply.status, 200) << reply.body;
            return;
        }
        {
            // Only the documents are cleared; accounts and tokens survive from SetUp.
            std::lock_guard lock(local.state().mutex);
            local.state().documents.clear();
        }
        // Written with the backend's rights, so the rules do not judge the world itself.
        for (const auto& [path, fields] : worldDocuments()) {
            setDocumentAsBackend(local.state(), path, fields);
        }
    }

    // Builds the request from a case: the caller's token, if one is named, and the fields wrapped
    // as {"fields": ...}.
    Reply send(const Case& c) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!c.caller.empty()) {
            headers.emplace_back("Authorization", "Bearer " + tokens.at(c.caller));
        }
        // A null fields value sends an empty body, and then no content type either.
        const std::string body = c.fields.is_null() ? std::string() : Json{{"fields", c.fields}}.dump();
        return request(port, c.method, kDocuments + c.target, body.empty() ? "" : "application/json", body,
                       headers);
    }

    // Each case runs against a freshly reset world, so an allowed write, such as Zed's company,
    // cannot change the answer to a later case.
    void runTable(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            resetWorld();
            const Reply reply = send(c);
            EXPECT_EQ(reply.status, c.status) << reply.body;
            // Both peers must name the same error, not just the same status.
            if (c.status == 403) {
                // Firestore's error body, which the program's client reads as "permission-denied".
                EXPECT_NE(reply.body.find("\"PERMISSION_DENIED\""), std::string::npos) << reply.body;
            }
            // Only the first 300 characters are printed, since these replies answer requests near
            // a megabyte.
            if (c.status == 400) {
                EXPECT_NE(reply.body.find("\"INVALID_ARGUMENT\""), std::string::npos)
                    << reply.body.substr(0, 300);
            }
        }
    }

    // One local backend per test, constructed with the fixture and started in SetUp.
    LocalBackend local;
    // Id tokens by uid, filled in SetUp and read by send() and the seeding test.
    std::map<std::string, std::string> tokens;
    // The chosen peer's port; 0 until SetUp sets it.
    std::uint16_t port = 0;
};

// Each table runs once per peer; a case failing on only one peer shows where the two disagree.
TEST_P(FirestoreRules, TheBackendsFieldsAndOtherPeoplesDocumentsAreRefused) {
    runTable(backendFieldCases());
}

// The membership table runs against both peers.
TEST_P(FirestoreRules, APlaceInACompanyIsOnlyTheOneTheBackendRecorded) {
    runTable(membershipCases());
}

// The company table runs against both peers.
TEST_P(FirestoreRules, ADomainTakesOneCompanyAndAPublicMailDomainNone) {
    runTable(companyCases());
}

// The allowed table runs against both peers.
TEST_P(FirestoreRules, EveryWriteAndReadTheScreensMakeIsAllowed) {
    runTable(allowedCases());
}

// The limit table runs against both peers.
TEST_P(FirestoreRules, DocumentsBeyondFirestoresLimitsAreRefused) {
    runTable(limitCases());
}

// The script that seeds a deployment with the public mail domains, run against Google's
// emulator with a short list: it writes a document per listed domain, the rules then refuse a
// company for each, and a second run with one domain less takes that one off again.
// (The local backend seeds itself, so this runs against Google's emulator alone.)
class SeedingScript : public FirestoreRules {};

// Inherits FirestoreRules' SetUp, so the port is that of Google's emulator and the pub tokens
// exist; it is instantiated for googleEmulator alone.
TEST_P(SeedingScript, PutsThePublicMailDomainsWhereTheRulesLook) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        GTEST_SKIP() << "node is not installed here";
    }
    // Empties the database without writing the world, so only the script's documents exist.
    ASSERT_EQ(request(port, "DELETE", "/emulator/v1/projects/" + kProject + "/databases/(default)/documents")
                  .status,
              200);
    QTemporaryDir dir;
    // Writes the given domains as the list file, with a header line, and runs the seeding script
    // on it against the emulator.
    const auto seed = [&](const std::vector<std::string>& domains) {
        QFile list(dir.filePath(QStringLiteral("list.txt")));
        EXPECT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        std::string text = "# Generated by scripts/update-public-mail-domains from the npm package "
                           "free-email-domains 0.0.0-test\n";
        for (const auto& d : domains) {
            text += d + "\n";
        }
        list.write(text.data(), qint64(text.size()));
        list.close();
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // FIRESTORE_EMULATOR_HOST is the variable Google's client libraries read to send their
        // calls to the emulator instead of the service.
        env.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), QStringLiteral("127.0.0.1:%1").arg(port));
        env.insert(QStringLiteral("SOLVANE_PUBLIC_MAIL_DOMAINS"), list.fileName());
        script.setProcessEnvironment(env);
        // SOLVANE_SOURCE_DIR is a compile-time macro, so the script is run from the source tree.
        script.start(QStringLiteral(SOLVANE_SOURCE_DIR "/scripts/seed-public-mail-domains"),
                     {QString::fromStdString(kProject)});
        // Gives the script 60 seconds; a failure there is recorded and the test goes on.
        EXPECT_TRUE(script.waitForFinished(60000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    };
    // The public-domain company write of companyCases, sent directly; returns only the status.
    const auto companyFor = [&](std::size_t i) {
        Json fields = onboardingCompany("domain", text(publicSample()[i]));
        fields["admin_uid"] = text("pub" + std::to_string(i));
        return request(port, "PATCH", kDocuments + newDocument("companies/" + publicSample()[i]),
                       "application/json", Json{{"fields", fields}}.dump(),
                       {{"Authorization", "Bearer " + tokens.at("pub" + std::to_string(i))}})
            .status;
    };
    // The first run lists every sampled domain.
    seed(publicSample());
    for (std::size_t i = 0; i < publicSample().size(); ++i) {
        SCOPED_TRACE(publicSample()[i]);
        // Read with the owner credential, so only the document's existence decides between 200 and
        // 404.
        EXPECT_EQ(request(port, "GET", kDocuments + "public_mail_domains/" + publicSample()[i], "", "",
                          {{"Authorization", "Bearer owner"}})
                      .status,
                  200);
        EXPECT_EQ(companyFor(i), 403);
    }
    // The first domain is no longer listed: its document goes, and a company for it is allowed.
    seed(std::vector<std::string>(publicSample().begin() + 1, publicSample().end()));
    EXPECT_EQ(request(port, "GET", kDocuments + "public_mail_domains/" + publicSample()[0], "", "",
                      {{"Authorization", "Bearer owner"}})
                  .status,
              404);
    // With its document gone, the first domain's company is allowed; the second domain, still
    // listed, stays refused.
    EXPECT_EQ(companyFor(0), 200);
    EXPECT_EQ(companyFor(1), 403);
}

// Names the two runs of each test LocalBackend and GoogleFirestoreEmulator.
INSTANTIATE_TEST_SUITE_P(Peers, FirestoreRules, ::testing::Values(Peer::localBackend, Peer::googleEmulator),
                         peerName);
// Google's emulator only, as the comment above SeedingScript explains.
INSTANTIATE_TEST_SUITE_P(Google, SeedingScript, ::testing::Values(Peer::googleEmulator), peerName);

// The local backend's documents for the rules to look up: every domain of the maintained list,
// read from the list as a seeded deployment holds them.
TEST(PublicMailDomains, TheBackendHoldsADocumentForEveryListedDomain) {
    // A fresh backend, never started; its state already holds the list's documents.
    LocalBackend local;
    // More than 10,000 listed domains.
    EXPECT_GT(publicMailDomains().size(), 10000u);
    // rfind with position 0 only matches at the start: the source must begin with
    // "free-email-domains ".
    EXPECT_EQ(publicMailDomainsSource().rfind("free-email-domains ", 0), 0u) << publicMailDomainsSource();
    std::size_t documents = 0;
    for (const std::string& domain : publicMailDomains()) {
        // Counts the listed domains that have a document; every one must.
        documents += documentFields(local.state(), "public_mail_domains/" + domain) ? 1 : 0;
    }
    EXPECT_EQ(documents, publicMailDomains().size());
    // The check ignores case.
    EXPECT_TRUE(isPublicMailDomain("GMail.COM"));
    EXPECT_FALSE(isPublicMailDomain("haddad.ae"));
    // A subdomain of a listed provider is not listed itself.
    EXPECT_FALSE(isPublicMailDomain("mail.gmail.com"));
}

TEST(FirestoreRulesCredentials, TokensThatAreForgedExpiredOrForAnotherProjectAreRefused) {
    // Runs against the local backend alone, whose token records it can change.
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
        // With a 1-second lifetime and a clock an hour behind, the token expired about 3599
        // seconds ago.
        local.state().idTokenLifetime = std::chrono::seconds(1);
        const auto realNow = local.state().now;
        local.state().now = [realNow] { return realNow() - 3600s; };
        expired = local.state().issueIdToken("lina");
        // Clock and lifetime go back before the next token is issued.
        local.state().now = realNow;
        local.state().idTokenLifetime = std::chrono::seconds(3600);
        // Issued under another project id, then the id is restored.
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
    // An expiry an hour ahead, so the stranger's token has not expired.
    const std::int64_t exp = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch() + 1h)
                                 .count();
    // An unsigned token: alg "none" and an empty signature segment after the final dot.
    const std::string stranger = base64Url(R"({"alg":"none","typ":"JWT"})") + "." +
                                 base64Url(Json{
                                     {"user_id", "mallory"},
                                     {"sub", "mallory"},
                                     {"aud", kProject},
                                     {"iss", "https://securetoken.google.com/" + kProject},
                                     {"exp", exp},
                                     {"email", "mallory@newco.test"},
                                     // as a deployment's sign-in function adds it
                                     {"email_domain", "newco.test"},
                                     {"email_verified",
                                      true}}.dump()) +
                                 ".";
    // Started only after every token has been issued.
    ASSERT_TRUE(local.start());
    const auto port = portOf(local.hostPort());
    // Lina's document exists, so a 401 from the read comes from the token and not from a missing
    // document.
    setDocumentAsBackend(local.state(), "users/lina", {{"email", text("lina@haddad.ae")}});
    // A company Mallory may create by her claims: newco.test is her email_domain, and she names
    // herself administrator.
    const auto companyBody = Json{{"fields", onboardingCompany("admin_uid", text("mallory"))}}.dump();
    struct Try {
        const char* name;
        std::string token;
    };
    // Each of the four tokens must fail on both a read and a write.
    for (const Try& t : {Try{"expired", expired}, Try{"for another project", otherProject},
                         Try{"not on record", forged}, Try{"of a user unknown here", stranger}}) {
        SCOPED_TRACE(t.name);
        const auto read =
            request(port, "GET", kDocuments + "users/lina", "", "", {{"Authorization", "Bearer " + t.token}});
        // Unlike the no-token requests of the tables, which get 403, a token that is present but
        // refused answers 401.
        EXPECT_EQ(read.status, 401) << read.body;
        EXPECT_NE(read.body.find("\"UNAUTHENTICATED\""), std::string::npos);
        const auto write =
            request(port, "PATCH", kDocuments + "companies/newco.test?currentDocument.exists=false",
                    "application/json", companyBody, {{"Authorization", "Bearer " + t.token}});
        EXPECT_EQ(write.status, 401) << write.body;
    }
    // None of the refused writes left a company behind.
    EXPECT_FALSE(documentFields(local.state(), "companies/newco.test"));
    // Beside another Auth emulator, that user's token counts on its claims, and the rules still
    // hold it to its own domain.
    {
        std::lock_guard lock(local.state().mutex);
        // Set under the mutex, as the other state changes are.
        local.state().acceptOtherEmulatorTokens = true;
    }
    // Now her claims count: a verified address at newco.test and herself as administrator, so the
    // create succeeds.
    EXPECT_EQ(request(port, "PATCH", kDocuments + "companies/newco.test?currentDocument.exists=false",
                      "application/json", companyBody, {{"Authorization", "Bearer " + stranger}})
                  .status,
              200);
    // Onboarding's default body names zed as administrator and here claims evil.test; neither is
    // Mallory's, and the rules refuse it.
    EXPECT_EQ(request(port, "PATCH", kDocuments + "companies/evil.test?currentDocument.exists=false",
                      "application/json",
                      Json{{"fields", onboardingCompany("domain", text("evil.test"))}}.dump(),
                      {{"Authorization", "Bearer " + stranger}})
                  .status,
              403);
}

} // namespace
