#pragma once
// Firestore security rules for the local backend: the project's own firestore.rules, embedded
// at build time, read by a small evaluator of the part of the rules language that file uses.
// Anything the evaluator does not understand (a statement, a function, a method, a name it
// cannot resolve) is refused when the rules are loaded, so the backend never starts with rules
// it would enforce differently from Firestore.
//
// Understood: `rules_version`, `service cloud.firestore`, nested `match` blocks with literal
// segments, `{name}` and `{name=**}`; `allow <read|write|get|list|create|update|delete>, …: if
// <condition>;`; `function name(params) { let x = …; return …; }`. Expressions: literals (null,
// true, false, integers, floats, quoted strings, lists), names, `.field`, `[index]`, calls of
// the file's functions and of get()/exists() on path literals with `$(…)`, methods (size, keys,
// values, get, hasAny, hasAll, hasOnly, diff, affectedKeys, addedKeys, removedKeys, changedKeys,
// unchangedKeys, lower, upper, trim, split, matches, toSet), `!`, unary `-`, `* / % + -`,
// `< <= > >= == != in is`, `&& ||` (an error on one side counts as Firestore counts it) and
// `?:`. A condition that errors denies.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvane::local_backend::rules {

// The rules text cannot be loaded; what() names the line and what was not understood.
class RulesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One request as the rules see it.
struct Access {
    // "get", "list", "create", "update" or "delete".
    std::string method;
    // The document's path below the database's documents: "users/u1".
    std::string path;
    std::string database = "(default)";
    // The caller's ID-token claims; none for a request without a token.
    std::optional<nlohmann::ordered_json> authClaims;
    std::string authUid;
    // The stored document's fields (REST typed values); null when it does not exist. Pointed to,
    // not copied: a document may be megabytes.
    const nlohmann::ordered_json* resource = nullptr;
    // The document as the write would leave it; null for reads and deletes.
    const nlohmann::ordered_json* requestResource = nullptr;
    // The request's time, RFC 3339.
    std::string time;
    // Reads another document for get()/exists(): its fields, none when missing. `path` is below
    // the documents, as above.
    std::function<std::optional<nlohmann::ordered_json>(const std::string& path)> lookup;
};

class Ruleset {
public:
    // Throws RulesError.
    static std::shared_ptr<const Ruleset> parse(std::string_view text);
    ~Ruleset();

    // True when some matching allow statement for the method holds.
    bool allows(const Access& access) const;

    struct Impl;

private:
    explicit Ruleset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A document path cut at every "/", empty segments kept (a path with one is not a document's).
std::vector<std::string> splitSlashes(const std::string& path);

// The project's firestore.rules as it was when this program was built.
std::string_view projectRulesText();

} // namespace solvane::local_backend::rules
