// The rules of one ruleset: which allow statements apply to a request's path and method, and
// whether one of them holds. Reading the rules is rules_reader.cpp, evaluating a condition
// rules_evaluator.cpp, the values and their conversion from REST documents rules_values.cpp.

#include "security_rules.h"

#include <algorithm>

#include "rules_evaluator.h"
#include "rules_syntax.h"
#include "rules_values.h"

// Decides whether one request passes a ruleset. parse reads the rules text into a tree of match
// blocks that Impl holds. allows builds the request's full path as segments, and the request and
// resource values an Evaluator reads, then walks the tree from the root's children. Impl::check
// consumes path segments block by block and binds captures as it goes. It tries a block's allow
// statements only where the block's pattern ends exactly at the path's end, and the first allow
// that covers the method and whose condition holds ends the walk with true.
extern const char kFirestoreRulesText[];

namespace solvane::local_backend::rules {

using namespace detail;

std::string_view projectRulesText() {
    return kFirestoreRulesText;
}

struct Ruleset::Impl {
    std::unique_ptr<Block> root;

    // Walks the match blocks that match `segments` from `at`; true when an allow of a block that
    // matches the whole path holds.
    bool check(const Block& block, const std::vector<std::string>& segments, std::size_t at,
               Bindings bindings, const std::string& method, Evaluator& evaluator) const {
        std::size_t pos = at;
        for (const Segment& segment : block.pattern) {
            // A rest segment takes every remaining segment, possibly none, and ends the pattern:
            // {doc=**} at position 3 of databases/(default)/documents/users/u1 binds users/u1.
            if (segment.rest) {
                bindings[segment.variable] = Value::ofPath(std::vector<std::string>(
                    segments.begin() + static_cast<std::ptrdiff_t>(pos), segments.end()));
                pos = segments.size();
                break;
            }
            // A path shorter than the pattern does not match this block or any block below it.
            if (pos >= segments.size()) {
                return false;
            }
            if (segment.variable.empty()) {
                if (segment.literal != segments[pos]) {
                    return false;
                }
            } else {
                bindings[segment.variable] = Value::ofString(segments[pos]);
            }
            ++pos;
        }
        // Allows apply only when the pattern used up the whole path; a block that matches a prefix
        // only passes the walk on to its children.
        if (pos == segments.size()) {
            for (const Allow& allow : block.allows) {
                if (methodCovers(allow.methods, method) && evaluator.holds(allow.condition, bindings)) {
                    return true;
                }
            }
        }
        // Each child gets its own copy of the bindings and starts where this block's pattern
        // stopped, so one branch's captures never reach a sibling.
        for (const auto& child : block.children) {
            if (check(*child, segments, pos, bindings, method, evaluator)) {
                return true;
            }
        }
        return false;
    }
};

Ruleset::Ruleset(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

Ruleset::~Ruleset() = default;

std::shared_ptr<const Ruleset> Ruleset::parse(std::string_view text) {
    auto impl = std::make_unique<Impl>();
    impl->root = readRules(text);
    return std::shared_ptr<const Ruleset>(new Ruleset(std::move(impl)));
}

bool Ruleset::allows(const Access& access) const {
    // "users/u1" becomes databases, (default), documents, users, u1, so the rules' patterns match
    // from the database down.
    std::vector<std::string> segments = {"databases", access.database, "documents"};
    const auto below = splitSlashes(access.path);
    segments.insert(segments.end(), below.begin(), below.end());

    ValueMap request;
    if (access.authClaims) {
        ValueMap auth;
        auth["uid"] = Value::ofString(access.authUid);
        auth["token"] = fromJson(*access.authClaims);
        request["auth"] = Value::ofMap(std::move(auth));
    } else {
        request["auth"] = Value();
    }
    request["method"] = Value::ofString(access.method);
    request["path"] = Value::ofPath(segments);
    request["time"] = Value::ofString(access.time, Value::Kind::timestamp);
    request["resource"] = access.requestResource ? documentValue(segments, *access.requestResource) : Value();
    const Value resource = access.resource ? documentValue(segments, *access.resource) : Value();

    Evaluator evaluator(access, Value::ofMap(std::move(request)), resource);
    for (const auto& child : impl_->root->children) {
        if (impl_->check(*child, segments, 0, {}, access.method, evaluator)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> splitSlashes(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= keeps empty segments: "a/b/" gives a, b and an empty last segment, and "" gives one
    // empty segment.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace solvane::local_backend::rules
