// Evaluating conditions: names, members, operators, the methods the rules file may call, and
// get()/exists() of other documents.

#include "rules_evaluator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <regex>

#include <unicode/ustring.h>

#include "identity/utf16.h"
#include "security_rules.h"

namespace solvane::local_backend::rules::detail {

namespace {

// Unicode lower or upper case, as the rules language maps case (not ASCII alone: "Ü" is "ü"),
// in the root locale. None for text that is not UTF-8.
std::optional<std::string> caseMapped(const std::string& text, bool upper) {
    // Returns nothing for text that is not valid UTF-8, and caseMapped passes that through as
    // nullopt.
    const auto wide = identity::utf16(text);
    if (!wide) {
        return std::nullopt;
    }
    // Case mapping may lengthen a text (ß upper-cased is SS), at most threefold.
    std::u16string mapped(wide->size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // Both functions share one signature, so the pointer selects upper or lower case without
    // duplicating the call.
    const auto map = upper ? u_strToUpper : u_strToLower;
    const std::int32_t length = map(mapped.data(), static_cast<std::int32_t>(mapped.size()), wide->data(),
                                    static_cast<std::int32_t>(wide->size()), "", &status);
    // If the mapped text would not fit the buffer, ICU reports a failure status, and the method
    // yields nullopt.
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // length counts the UTF-16 units written, so the spare space of the threefold buffer is
    // trimmed off before converting back to UTF-8.
    mapped.resize(static_cast<std::size_t>(length));
    return identity::utf8(mapped);
}

} // namespace

// Holds the request and resource values, plus a reference to Access, which must outlive the
// Evaluator. The document cache and call depth persist across holds() calls on one Evaluator, so
// the ten-read limit counts over every condition checked with it.
struct Evaluator::Impl {
    Impl(const Access& access, Value request, Value resource)
        : access_(access)
        , request_(std::move(request))
        , resource_(std::move(resource)) {}

    // Only a boolean true passes. A non-boolean result, or an EvalError raised anywhere during
    // evaluation, gives false.
    bool holds(const ExprP& condition, const Bindings& bindings) {
        try {
            const Value v = eval(condition, bindings);
            return v.kind == Value::Kind::boolean && v.boolean;
        } catch (const EvalError&) {
            return false;
        }
    }

private:
    // Strict: a non-boolean operand of !, the ternary or a logical operator is an error, not a
    // falsy value, so `!1` errs.
    static bool truth(const Value& v) {
        if (v.kind != Value::Kind::boolean) {
            fail("not a boolean");
        }
        return v.boolean;
    }

    Value eval(const ExprP& e, const Bindings& env) {
        switch (e->op) {
        case Expr::Op::literal:
            return e->literal;
        case Expr::Op::name: {
            // Bindings are looked up before request and resource, so a wildcard, parameter or let
            // named "request" hides the request value.
            const auto it = env.find(e->name);
            if (it != env.end()) {
                return it->second;
            }
            if (e->name == "request") {
                return request_;
            }
            if (e->name == "resource") {
                return resource_;
            }
            fail("unknown name " + e->name);
        }
        case Expr::Op::member: {
            // A missing field is an error, not null, so `resource.data.x` on a document without x
            // makes the condition fail unless a surrounding && or || absorbs the error.
            const Value base = eval(e->args[0], env);
            if (base.kind != Value::Kind::map) {
                fail("." + e->name + " of a value that is not a map");
            }
            const auto it = base.entries->find(e->name);
            if (it == base.entries->end()) {
                fail("no field " + e->name);
            }
            return it->second;
        }
        case Expr::Op::index:
            return index(eval(e->args[0], env), eval(e->args[1], env));
        case Expr::Op::call:
            return call(e, env);
        case Expr::Op::method:
            return method(e, env);
        case Expr::Op::notOp:
            return Value::ofBool(!truth(eval(e->args[0], env)));
        case Expr::Op::negate: {
            const Value v = eval(e->args[0], env);
            // The minimum int64 is excluded because its negation overflows; it falls through to
            // the error.
            if (v.kind == Value::Kind::integer && v.integer != std::numeric_limits<std::int64_t>::min()) {
                return Value::ofInt(-v.integer);
            }
            if (v.kind == Value::Kind::floating) {
                return Value::ofFloat(-v.floating);
            }
            fail("cannot negate");
        }
        case Expr::Op::andOp:
        case Expr::Op::orOp:
            return logical(e, env);
        case Expr::Op::ternary:
            // Only the chosen branch is evaluated, so an error in the other branch does not
            // matter.
            return truth(eval(e->args[0], env)) ? eval(e->args[1], env) : eval(e->args[2], env);
        case Expr::Op::list: {
            ValueList items;
            for (const auto& arg : e->args) {
                items.push_back(eval(arg, env));
            }
            return Value::ofList(std::move(items));
        }
        // Fixed segments are taken as text. An evaluated segment splices a path's segments or adds
        // one non-empty string with no '/'. For example, users/$(uid) with uid "abc" ends in
        // "users", "abc".
        case Expr::Op::path: {
            std::vector<std::string> segments;
            for (const auto& part : e->path) {
                if (!part.expr) {
                    segments.push_back(part.text);
                    continue;
                }
                const Value v = eval(part.expr, env);
                if (v.kind == Value::Kind::path) {
                    segments.insert(segments.end(), v.segments.begin(), v.segments.end());
                    continue;
                }
                if (v.kind != Value::Kind::string || v.text.empty() ||
                    v.text.find('/') != std::string::npos) {
                    fail("not a path segment");
                }
                segments.push_back(v.text);
            }
            return Value::ofPath(std::move(segments));
        }
        case Expr::Op::isType:
            return Value::ofBool(isType(eval(e->args[0], env), e->name));
        case Expr::Op::binary:
            return binary(e->name, eval(e->args[0], env), eval(e->args[1], env));
        }
        fail("not understood");
    }

    // `a || b` is true when either side is true even if the other errs; `a && b` is false when
    // either side is false even if the other errs; otherwise an error stays an error.
    Value logical(const ExprP& e, const Bindings& env) {
        // isOr is also the short-circuit value. For `a && b` with a erring and b false, the right
        // side decides false. With a erring and b true, a's error is rethrown. An error on the
        // right always propagates, since the left side has not settled the result.
        const bool isOr = e->op == Expr::Op::orOp;
        std::optional<EvalError> leftError;
        try {
            const bool left = truth(eval(e->args[0], env));
            if (left == isOr) {
                return Value::ofBool(left);
            }
        } catch (const EvalError& error) {
            leftError = error;
        }
        const bool right = truth(eval(e->args[1], env));
        if (right == isOr) {
            return Value::ofBool(right);
        }
        if (leftError) {
            throw *leftError;
        }
        return Value::ofBool(right);
    }

    // "number" accepts int or float, and "map_diff" names the diff kind. An unknown type name
    // gives false rather than an error.
    static bool isType(const Value& v, const std::string& type) {
        using K = Value::Kind;
        if (type == "number") {
            return v.isNumber();
        }
        static const std::map<std::string, K> kinds = {
            {"bool", K::boolean}, {"int", K::integer},         {"float", K::floating}, {"string", K::string},
            {"bytes", K::bytes},  {"list", K::list},           {"map", K::map},        {"set", K::set},
            {"path", K::path},    {"timestamp", K::timestamp}, {"null", K::null},      {"map_diff", K::diff}};
        const auto it = kinds.find(type);
        return it != kinds.end() && v.kind == it->second;
    }

    // A negative or too-large list index errs, as does a missing map key; any other pairing of
    // kinds cannot be indexed.
    static Value index(const Value& base, const Value& key) {
        if (base.kind == Value::Kind::list && key.kind == Value::Kind::integer) {
            if (key.integer < 0 || key.integer >= static_cast<std::int64_t>(base.items->size())) {
                fail("index out of range");
            }
            return (*base.items)[static_cast<std::size_t>(key.integer)];
        }
        if (base.kind == Value::Kind::map && key.kind == Value::Kind::string) {
            const auto it = base.entries->find(key.text);
            if (it == base.entries->end()) {
                fail("no field " + key.text);
            }
            return it->second;
        }
        fail("cannot index");
    }

    // == and != apply to any two values through equal. The other operators check their operand
    // kinds and err on anything unsupported.
    static Value binary(const std::string& op, const Value& a, const Value& b) {
        using K = Value::Kind;
        if (op == "==") {
            return Value::ofBool(equal(a, b));
        }
        if (op == "!=") {
            return Value::ofBool(!equal(a, b));
        }
        if (op == "in") {
            // Membership uses contains over the items. For a map, only a string left side is
            // tested, against its keys.
            if (b.kind == K::list || b.kind == K::set) {
                return Value::ofBool(contains(*b.items, a));
            }
            if (b.kind == K::map && a.kind == K::string) {
                return Value::ofBool(b.entries->contains(a.text));
            }
            fail("\"in\" needs a list, set or map");
        }
        if (op == "<" || op == "<=" || op == ">" || op == ">=") {
            int order = 0;
            // Numbers compare across int and float by value, so 1 < 1.5 holds. Strings and
            // timestamps compare by their text, byte by byte, and only with their own kind.
            if (a.isNumber() && b.isNumber()) {
                order = a.number() < b.number() ? -1 : (a.number() > b.number() ? 1 : 0);
            } else if (a.kind == b.kind && (a.kind == K::string || a.kind == K::timestamp)) {
                order = a.text.compare(b.text);
            } else {
                fail("cannot compare");
            }
            if (op == "<") {
                return Value::ofBool(order < 0);
            }
            if (op == "<=") {
                return Value::ofBool(order <= 0);
            }
            if (op == ">") {
                return Value::ofBool(order > 0);
            }
            return Value::ofBool(order >= 0);
        }
        if (op == "+" && a.kind == K::string && b.kind == K::string) {
            return Value::ofString(a.text + b.text);
        }
        if (op == "+" && a.kind == K::list && b.kind == K::list) {
            ValueList joined = *a.items;
            joined.insert(joined.end(), b.items->begin(), b.items->end());
            return Value::ofList(std::move(joined));
        }
        // Integer +, - and * use checked builtins and err on overflow instead of wrapping; for
        // example, the maximum int64 plus 1 fails.
        if (a.kind == K::integer && b.kind == K::integer) {
            std::int64_t r = 0;
            bool overflow = false;
            if (op == "+" || op == "-" || op == "*") {
                overflow = op == "+"   ? __builtin_add_overflow(a.integer, b.integer, &r)
                           : op == "-" ? __builtin_sub_overflow(a.integer, b.integer, &r)
                                       : __builtin_mul_overflow(a.integer, b.integer, &r);
                if (overflow) {
                    fail("integer overflow");
                }
                return Value::ofInt(r);
            }
            // A zero divisor errs, and so does the minimum int64 divided by -1, whose quotient
            // overflows. Otherwise C++ truncation applies: -7 / 2 is -3 and -7 % 2 is -1.
            if (b.integer == 0 ||
                (a.integer == std::numeric_limits<std::int64_t>::min() && b.integer == -1)) {
                fail("division by zero");
            }
            return Value::ofInt(op == "/" ? a.integer / b.integer : a.integer % b.integer);
        }
        // Mixed or float operands are computed as doubles, so a float divided by zero gives
        // infinity or NaN rather than an error. % on floats has no branch here and fails below.
        if (a.isNumber() && b.isNumber() && op != "%") {
            const double x = a.number();
            const double y = b.number();
            return Value::ofFloat(op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y);
        }
        fail("operator " + op + " does not apply");
    }

    // All arguments are evaluated first, left to right. A call without a target is the built-in
    // get() or exists(), told apart by name.
    Value call(const ExprP& e, const Bindings& env) {
        std::vector<Value> args;
        for (const auto& arg : e->args) {
            args.push_back(eval(arg, env));
        }
        if (!e->target) {
            return document(args[0], e->name == "exists");
        }
        // Incrementing in the initializer and decrementing in the destructor keeps depth_ balanced
        // even when fail() unwinds out of a nested call. The 21st nested level errs, which also
        // stops endless recursion.
        struct Depth {
            int& depth;
            ~Depth() { --depth; }
        } nested{++depth_};
        if (depth_ > 20) {
            fail("functions nested too deep");
        }
        // A function sees the wildcards of the match it belongs to, its parameters and lets.
        Bindings local = env;
        for (std::size_t i = 0; i < args.size(); ++i) {
            local[e->target->params[i]] = args[i];
        }
        for (const auto& [name, value] : e->target->lets) {
            local[name] = eval(value, local);
        }
        return eval(e->target->body, local);
    }

    // get(path) / exists(path) of a document of the request's database.
    Value document(const Value& path, bool existsOnly) {
        if (path.kind != Value::Kind::path) {
            fail("not a path");
        }
        const auto& s = path.segments;
        if (s.size() < 5 || s.size() % 2 == 0 || s[0] != "databases" || s[1] != access_.database ||
            s[2] != "documents") {
            fail("not a document path of this database");
        }
        std::string below;
        for (std::size_t i = 3; i < s.size(); ++i) {
            below += (below.empty() ? "" : "/") + s[i];
        }
        // Absent documents are cached as nullopt too, so repeated get() or exists() of one path
        // reads once. Only new paths count: the eleventh distinct path errs. Without a lookup
        // function, every document is absent.
        auto cached = lookups_.find(below);
        if (cached == lookups_.end()) {
            if (lookups_.size() >= 10) {
                fail("too many document reads");
            }
            std::optional<Json> fields = access_.lookup ? access_.lookup(below) : std::nullopt;
            cached = lookups_.emplace(below, std::move(fields)).first;
        }
        if (existsOnly) {
            return Value::ofBool(cached->second.has_value());
        }
        if (!cached->second) {
            fail("no document at " + below);
        }
        // documentValue turns the path segments and stored fields into the value get() returns.
        return documentValue(s, *cached->second);
    }

    // The receiver is evaluated before the arguments. Map, list, set and diff methods come first;
    // any other name requires a string receiver.
    Value method(const ExprP& e, const Bindings& env) {
        using K = Value::Kind;
        const Value self = eval(e->args[0], env);
        std::vector<Value> args;
        for (std::size_t i = 1; i < e->args.size(); ++i) {
            args.push_back(eval(e->args[i], env));
        }
        const std::string& name = e->name;
        const auto arity = [&](std::size_t n) {
            if (args.size() != n) {
                fail(name + "() takes " + std::to_string(n) + " arguments");
            }
        };
        const auto listArg = [&]() -> const ValueList& {
            arity(1);
            if (args[0].kind != K::list && args[0].kind != K::set) {
                fail(name + "() needs a list or set");
            }
            return *args[0].items;
        };
        if (name == "size") {
            arity(0);
            if (self.kind == K::string) {
                // Characters, not bytes.
                return Value::ofInt(
                    static_cast<std::int64_t>(std::count_if(self.text.begin(), self.text.end(), [](char c) {
                        // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), one per
                        // character: "aé" is three bytes but size 2.
                        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                    })));
            }
            if (self.kind == K::bytes) {
                // Bytes count per byte, unlike strings.
                return Value::ofInt(static_cast<std::int64_t>(self.text.size()));
            }
            if (self.kind == K::list || self.kind == K::set) {
                return Value::ofInt(static_cast<std::int64_t>(self.items->size()));
            }
            if (self.kind == K::map) {
                return Value::ofInt(static_cast<std::int64_t>(self.entries->size()));
            }
            fail("size() does not apply");
        }
        if (name == "keys" || name == "values") {
            arity(0);
            if (self.kind != K::map) {
                fail(name + "() needs a map");
            }
            ValueList out;
            for (const auto& [key, value] : *self.entries) {
                out.push_back(name == "keys" ? Value::ofString(key) : value);
            }
            return Value::ofList(std::move(out));
        }
        if (name == "get") {
            arity(2);
            if (self.kind != K::map || args[0].kind != K::string) {
                fail("get() needs a map and a key");
            }
            const auto it = self.entries->find(args[0].text);
            // Unlike `.` and `[]`, a missing key gives the default (the second argument) instead
            // of an error.
            return it == self.entries->end() ? args[1] : it->second;
        }
        // hasAny asks whether some element is wanted, hasAll whether every wanted value is
        // present, and hasOnly whether every element is wanted. For ["a","b"]:
        // hasOnly(["a","b","c"]) is true and hasAll(["a","c"]) is false. An empty argument makes
        // hasAny false and hasAll true.
        if (name == "hasAny" || name == "hasAll" || name == "hasOnly") {
            const ValueList& wanted = listArg();
            if (self.kind != K::list && self.kind != K::set) {
                fail(name + "() needs a list or set");
            }
            const ValueList& have = *self.items;
            if (name == "hasAny") {
                return Value::ofBool(std::any_of(have.begin(), have.end(),
                                                 [&](const Value& v) { return contains(wanted, v); }));
            }
            if (name == "hasAll") {
                return Value::ofBool(std::all_of(wanted.begin(), wanted.end(),
                                                 [&](const Value& v) { return contains(have, v); }));
            }
            return Value::ofBool(
                std::all_of(have.begin(), have.end(), [&](const Value& v) { return contains(wanted, v); }));
        }
        if (name == "toSet") {
            arity(0);
            if (self.kind != K::list && self.kind != K::set) {
                fail("toSet() needs a list");
            }
            return makeSet(*self.items);
        }
        // The receiver becomes the "after" side and the argument the "before" side, so in
        // x.diff(y), keys only in x are added keys.
        if (name == "diff") {
            arity(1);
            if (self.kind != K::map || args[0].kind != K::map) {
                fail("diff() needs two maps");
            }
            Value d;
            d.kind = K::diff;
            d.entries = self.entries;
            d.before = args[0].entries;
            return d;
        }
        if (name == "affectedKeys" || name == "addedKeys" || name == "removedKeys" || name == "changedKeys" ||
            name == "unchangedKeys") {
            arity(0);
            if (self.kind != K::diff) {
                fail(name + "() needs a map diff");
            }
            // With after {a:1,b:2} and before {b:3,c:4}: a is added, b is changed (by equal), c is
            // removed, and nothing is unchanged.
            const ValueMap& after = *self.entries;
            const ValueMap& before = *self.before;
            ValueList added, removed, changed, unchanged;
            for (const auto& [key, value] : after) {
                const auto old = before.find(key);
                if (old == before.end()) {
                    added.push_back(Value::ofString(key));
                } else if (equal(old->second, value)) {
                    unchanged.push_back(Value::ofString(key));
                } else {
                    changed.push_back(Value::ofString(key));
                }
            }
            for (const auto& [key, value] : before) {
                if (!after.contains(key)) {
                    removed.push_back(Value::ofString(key));
                }
            }
            if (name == "addedKeys") {
                return makeSet(added);
            }
            if (name == "removedKeys") {
                return makeSet(removed);
            }
            if (name == "changedKeys") {
                return makeSet(changed);
            }
            if (name == "unchangedKeys") {
                return makeSet(unchanged);
            }
            // affectedKeys is added, removed and changed together; unchanged keys never count.
            ValueList affected = added;
            affected.insert(affected.end(), removed.begin(), removed.end());
            affected.insert(affected.end(), changed.begin(), changed.end());
            return makeSet(affected);
        }
        if (self.kind != K::string) {
            fail(name + "() needs a text");
        }
        if (name == "lower" || name == "upper") {
            arity(0);
            const auto changed = caseMapped(self.text, name == "upper");
            if (!changed) {
                fail(name + "() needs UTF-8 text");
            }
            return Value::ofString(*changed);
        }
        if (name == "trim") {
            arity(0);
            // Only ASCII space, tab, CR and LF are stripped. A text made only of these gives "".
            const auto first = self.text.find_first_not_of(" \t\r\n");
            if (first == std::string::npos) {
                return Value::ofString("");
            }
            return Value::ofString(
                self.text.substr(first, self.text.find_last_not_of(" \t\r\n") - first + 1));
        }
        // What remains after lower, upper and trim takes a single pattern text; a name other than
        // matches is treated as split.
        arity(1);
        if (args[0].kind != K::string) {
            fail(name + "() needs a pattern text");
        }
        std::regex pattern;
        try {
            // The pattern is compiled on every call with ECMAScript grammar, and an invalid
            // pattern is an evaluation error.
            pattern = std::regex(args[0].text, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            fail("bad pattern");
        }
        if (name == "matches") {
            // regex_match must cover the whole text, so "abc".matches("b") is false.
            return Value::ofBool(std::regex_match(self.text, pattern));
        }
        // split: every piece, the empty ones included ("a@" gives "a" and "").
        ValueList parts;
        auto from = self.text.cbegin();
        std::smatch match;
        // The loop stops at the first empty match to avoid looping in place. "a,b,".split(",")
        // gives "a", "b", "", while "abc".split("x*") matches empty at the start and gives just
        // "abc".
        while (std::regex_search(from, self.text.cend(), match, pattern) && match.length(0) > 0) {
            parts.push_back(Value::ofString(std::string(from, match[0].first)));
            from = match[0].second;
        }
        parts.push_back(Value::ofString(std::string(from, self.text.cend())));
        return Value::ofList(std::move(parts));
    }

    // A reference: the caller's Access must outlive the Evaluator.
    const Access& access_;
    Value request_;
    Value resource_;
    // Current nesting of user-defined function calls, kept by the Depth guard in call().
    int depth_ = 0;
    // Keyed by the path below documents/. Its size is the count of distinct reads checked against
    // the limit of ten.
    std::map<std::string, std::optional<Json>> lookups_;
};

Evaluator::Evaluator(const Access& access, Value request, Value resource)
    : impl_(std::make_unique<Impl>(access, std::move(request), std::move(resource))) {}

Evaluator::~Evaluator() = default;

bool Evaluator::holds(const ExprP& condition, const Bindings& bindings) {
    return impl_->holds(condition, bindings);
}

// An exact name always covers itself; "read" also covers get and list, and "write" covers create,
// update and delete. {"list"} does not cover "get", nor {"create"} "update".
bool methodCovers(const std::set<std::string>& methods, const std::string& method) {
    if (methods.contains(method)) {
        return true;
    }
    if ((method == "get" || method == "list") && methods.contains("read")) {
        return true;
    }
    return (method == "create" || method == "update" || method == "delete") && methods.contains("write");
}

} // namespace solvane::local_backend::rules::detail
