// The Firestore rules evaluator of the local backend on its own: what it refuses to load, how its
// conditions come out, and which statements apply to a request.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "security_rules.h"

using namespace solvane::local_backend;
using Json = nlohmann::ordered_json;

namespace {

// Wraps a string in the typed-value map a stored field uses, {"stringValue": value}.
Json text(const std::string& value) {
    return {{"stringValue", value}};
}
// Integers are carried as decimal text: integer(1) gives {"integerValue": "1"}.
Json integer(int value) {
    return {{"integerValue", std::to_string(value)}};
}

// Puts a rule body inside the version-2 service and the database match, so each case states only
// its own functions and matches.
std::string wrap(const std::string& body) {
    return "rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n" +
           body + "\n  }\n}\n";
}

TEST(SecurityRulesEvaluator, TheProjectRulesLoadAndAnythingNotUnderstoodIsRefused) {
    // The project's own rules must parse; every bad text below must throw RulesError and nothing
    // else.
    EXPECT_NO_THROW(rules::Ruleset::parse(rules::projectRulesText()));
    struct Bad {
        const char* what;
        std::string text;
    };
    // The "version 1" and "another service" cases bypass wrap because the outer frame is what they
    // get wrong; "text after the service" appends after wrap's closing brace.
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
        // Names the failing case, since all cases run in one loop.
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
        // The condition is spliced into the rule text, so every case parses a ruleset of its own.
        const auto ruleset = rules::Ruleset::parse(
            wrap(std::string("match /things/{id} { allow get: if ") + c.condition + "; }"));
        // No request.resource is set, so it compares equal to null; request.auth.token is read
        // from authClaims.
        rules::Access access;
        access.method = "get";
        access.path = "things/d1";
        access.authUid = "u1";
        access.authClaims = Json{{"user_id", "u1"}, {"email_verified", true}};
        const Json stored = {{"n", integer(1)},
                             {"s", text("text")},
                             {"m", {{"mapValue", {{"fields", {{"inner", {{"booleanValue", true}}}}}}}}}};
        // stored lives for the whole iteration, so the pointer stays valid through allows().
        access.resource = &stored;
        // Serves get() and exists(): only things/other exists, owned by u1. Any other path,
        // including the one built from an empty id, finds nothing, so get(...).data on it denies.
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
    // The teams write rule does not reach into the nested notes match; rest=** binds the rest of
    // the path, compared here with the path /a/b.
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
    // read stands for get and list, write for create, update and delete, so a get on teams/mine is
    // refused; a path no match covers is refused.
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
        // No auth or resource is set, because these rules read only wildcards.
        rules::Access access;
        access.method = r.method;
        access.path = r.path;
        EXPECT_EQ(ruleset->allows(access), r.allowed);
    }
}

} // namespace
