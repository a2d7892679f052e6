#pragma once
// Evaluating a condition of the rules for one request, as Firestore evaluates it: errors deny,
// `&&` and `||` count an error on one side as Firestore does, get()/exists() read other documents
// (at most ten of them per request). Internal to the rules evaluator.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "rules_syntax.h"

namespace solvane::local_backend::rules {
struct Access;
}

namespace solvane::local_backend::rules::detail {

// The names a condition sees: the wildcards of its match, a function's parameters and lets.
using Bindings = std::map<std::string, Value>;

class Evaluator {
public:
    // `request` and `resource` are the request's values of those names.
    Evaluator(const Access& access, Value request, Value resource);
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // Whether the condition holds; one that errs does not.
    bool holds(const ExprP& condition, const Bindings& bindings);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether an allow statement for `methods` covers the request's method ("read" covers get and
// list, "write" create, update and delete).
bool methodCovers(const std::set<std::string>& methods, const std::string& method);

} // namespace solvane::local_backend::rules::detail
