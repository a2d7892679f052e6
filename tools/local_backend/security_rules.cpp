#include "security_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <vector>

extern const char kFirestoreRulesText[];

namespace solvane::local_backend::rules {

using Json = nlohmann::ordered_json;

std::string_view projectRulesText() {
    return kFirestoreRulesText;
}

namespace {

// ---- Values ----------------------------------------------------------------------------------

struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

struct Value {
    enum class Kind {
        null,
        boolean,
        integer,
        floating,
        string,
        bytes,
        timestamp,
        list,
        map,
        set,
        path,
        diff
    };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    double floating = 0;
    std::string text;                        // string, bytes, timestamp
    std::shared_ptr<const ValueList> items;  // list, set
    std::shared_ptr<const ValueMap> entries; // map; the new side of a diff
    std::shared_ptr<const ValueMap> before;  // the old side of a diff
    std::vector<std::string> segments;       // path, from "databases"

    static Value ofBool(bool b) {
        Value v;
        v.kind = Kind::boolean;
        v.boolean = b;
        return v;
    }
    static Value ofInt(std::int64_t i) {
        Value v;
        v.kind = Kind::integer;
        v.integer = i;
        return v;
    }
    static Value ofFloat(double f) {
        Value v;
        v.kind = Kind::floating;
        v.floating = f;
        return v;
    }
    static Value ofString(std::string s, Kind kind = Kind::string) {
        Value v;
        v.kind = kind;
        v.text = std::move(s);
        return v;
    }
    static Value ofList(ValueList list, Kind kind = Kind::list) {
        Value v;
        v.kind = kind;
        v.items = std::make_shared<const ValueList>(std::move(list));
        return v;
    }
    static Value ofMap(ValueMap map) {
        Value v;
        v.kind = Kind::map;
        v.entries = std::make_shared<const ValueMap>(std::move(map));
        return v;
    }
    static Value ofPath(std::vector<std::string> segments) {
        Value v;
        v.kind = Kind::path;
        v.segments = std::move(segments);
        return v;
    }
    bool isNumber() const { return kind == Kind::integer || kind == Kind::floating; }
    double number() const { return kind == Kind::integer ? static_cast<double>(integer) : floating; }
};

// An evaluation error: the condition that met it denies, as in Firestore.
struct EvalError {
    std::string what;
};

[[noreturn]] void fail(std::string what) {
    throw EvalError{std::move(what)};
}

bool equal(const Value& a, const Value& b);

bool contains(const ValueList& list, const Value& item) {
    return std::any_of(list.begin(), list.end(), [&](const Value& v) { return equal(v, item); });
}

bool equal(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        if (a.kind == Value::Kind::integer && b.kind == Value::Kind::integer) {
            return a.integer == b.integer;
        }
        return a.number() == b.number();
    }
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case Value::Kind::null:
        return true;
    case Value::Kind::boolean:
        return a.boolean == b.boolean;
    case Value::Kind::string:
    case Value::Kind::bytes:
    case Value::Kind::timestamp:
        return a.text == b.text;
    case Value::Kind::list:
        return std::equal(a.items->begin(), a.items->end(), b.items->begin(), b.items->end(), equal);
    case Value::Kind::set:
        return a.items->size() == b.items->size() &&
               std::all_of(a.items->begin(), a.items->end(),
                           [&](const Value& v) { return contains(*b.items, v); });
    case Value::Kind::map:
        return a.entries->size() == b.entries->size() &&
               std::all_of(a.entries->begin(), a.entries->end(), [&](const auto& entry) {
                   const auto it = b.entries->find(entry.first);
                   return it != b.entries->end() && equal(entry.second, it->second);
               });
    case Value::Kind::path:
        return a.segments == b.segments;
    case Value::Kind::diff:
        return equal(Value::ofMap(*a.entries), Value::ofMap(*b.entries)) &&
               equal(Value::ofMap(*a.before), Value::ofMap(*b.before));
    default:
        return false;
    }
}

Value makeSet(const ValueList& items) {
    ValueList unique;
    for (const Value& v : items) {
        if (!contains(unique, v)) {
            unique.push_back(v);
        }
    }
    return Value::ofList(std::move(unique), Value::Kind::set);
}

Value fromJson(const Json& json) {
    if (json.is_null()) {
        return {};
    }
    if (json.is_boolean()) {
        return Value::ofBool(json.get<bool>());
    }
    if (json.is_number_integer()) {
        return Value::ofInt(json.get<std::int64_t>());
    }
    if (json.is_number()) {
        return Value::ofFloat(json.get<double>());
    }
    if (json.is_string()) {
        return Value::ofString(json.get<std::string>());
    }
    if (json.is_array()) {
        ValueList list;
        for (const auto& item : json) {
            list.push_back(fromJson(item));
        }
        return Value::ofList(std::move(list));
    }
    ValueMap map;
    for (auto it = json.begin(); it != json.end(); ++it) {
        map[it.key()] = fromJson(it.value());
    }
    return Value::ofMap(std::move(map));
}

ValueMap fieldsFromRest(const Json& fields);

// A typed REST value ({"stringValue": …}) as the rules see it.
Value fromRest(const Json& typed) {
    if (!typed.is_object() || typed.size() != 1) {
        return {};
    }
    const auto member = typed.begin();
    const std::string& kind = member.key();
    const Json& v = member.value();
    if (kind == "booleanValue" && v.is_boolean()) {
        return Value::ofBool(v.get<bool>());
    }
    if (kind == "integerValue") {
        if (v.is_number_integer()) {
            return Value::ofInt(v.get<std::int64_t>());
        }
        if (v.is_string()) {
            try {
                return Value::ofInt(std::stoll(v.get<std::string>()));
            } catch (const std::exception&) {
                return {};
            }
        }
    }
    if (kind == "doubleValue") {
        if (v.is_number()) {
            return Value::ofFloat(v.get<double>());
        }
        if (v == "NaN") {
            return Value::ofFloat(std::numeric_limits<double>::quiet_NaN());
        }
        if (v == "Infinity" || v == "-Infinity") {
            return Value::ofFloat(v == "Infinity" ? std::numeric_limits<double>::infinity()
                                                  : -std::numeric_limits<double>::infinity());
        }
    }
    if (kind == "stringValue" && v.is_string()) {
        return Value::ofString(v.get<std::string>());
    }
    if (kind == "bytesValue" && v.is_string()) {
        return Value::ofString(v.get<std::string>(), Value::Kind::bytes);
    }
    if (kind == "timestampValue" && v.is_string()) {
        return Value::ofString(v.get<std::string>(), Value::Kind::timestamp);
    }
    if (kind == "referenceValue" && v.is_string()) {
        // "projects/<p>/databases/<d>/documents/…" → /databases/<d>/documents/…
        auto parts = splitSlashes(v.get<std::string>());
        if (parts.size() > 2 && parts[0] == "projects") {
            parts.erase(parts.begin(), parts.begin() + 2);
        }
        return Value::ofPath(std::move(parts));
    }
    if (kind == "geoPointValue" && v.is_object()) {
        return fromJson(v);
    }
    if (kind == "arrayValue" && v.is_object()) {
        ValueList list;
        if (v.contains("values") && v["values"].is_array()) {
            for (const auto& item : v["values"]) {
                list.push_back(fromRest(item));
            }
        }
        return Value::ofList(std::move(list));
    }
    if (kind == "mapValue" && v.is_object()) {
        return Value::ofMap(v.contains("fields") ? fieldsFromRest(v["fields"]) : ValueMap{});
    }
    return {};
}

ValueMap fieldsFromRest(const Json& fields) {
    ValueMap map;
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            map[it.key()] = fromRest(it.value());
        }
    }
    return map;
}

// The `resource` form of a document: its data, id and name.
Value documentValue(const std::vector<std::string>& segments, const Json& fields) {
    ValueMap doc;
    doc["data"] = Value::ofMap(fieldsFromRest(fields));
    doc["id"] = Value::ofString(segments.back());
    doc["__name__"] = Value::ofPath(segments);
    return Value::ofMap(std::move(doc));
}

// ---- Syntax tree -------------------------------------------------------------------------------

struct Function;

struct Expr;
using ExprP = std::shared_ptr<Expr>;

struct PathPart {
    std::string text; // a literal segment, or
    ExprP expr;       // $(expr)
};

struct Expr {
    enum class Op {
        literal,
        name,
        member,
        index,
        call,
        method,
        notOp,
        negate,
        binary,
        andOp,
        orOp,
        ternary,
        list,
        path,
        isType
    };
    Op op = Op::literal;
    int line = 0;
    Value literal;
    std::string name;        // name, member, call, method, binary operator, type name
    std::vector<ExprP> args; // operands; for member/index/method the receiver first
    std::vector<PathPart> path;
    const Function* target = nullptr; // call of a function of the file
};

struct Function {
    std::string name;
    std::vector<std::string> params;
    std::vector<std::pair<std::string, ExprP>> lets;
    ExprP body;
    int line = 0;
};

struct Segment {
    std::string literal;
    std::string variable; // non-empty for {name} and {name=**}
    bool rest = false;    // {name=**}
};

struct Allow {
    std::set<std::string> methods;
    ExprP condition;
};

struct Block {
    std::vector<Segment> pattern;
    std::vector<Allow> allows;
    std::vector<std::unique_ptr<Block>> children;
    std::map<std::string, std::unique_ptr<Function>> functions;
};

const std::set<std::string>& knownMethods() {
    static const std::set<std::string> methods = {
        "size",  "keys",         "values",    "get",         "hasAny",      "hasAll",        "hasOnly",
        "diff",  "affectedKeys", "addedKeys", "removedKeys", "changedKeys", "unchangedKeys", "lower",
        "upper", "trim",         "split",     "matches",     "toSet"};
    return methods;
}

const std::set<std::string>& knownTypes() {
    static const std::set<std::string> types = {"bool",      "int",  "float",  "number",  "string",
                                                "bytes",     "list", "map",    "set",     "path",
                                                "timestamp", "null", "latlng", "map_diff"};
    return types;
}

// ---- Parser ------------------------------------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string_view text)
        : text_(text) {}

    std::unique_ptr<Block> parseFile() {
        skip();
        if (word("rules_version")) {
            expect("=");
            const std::string version = stringLiteral();
            if (version != "2") {
                error("only rules_version '2' is understood");
            }
            expect(";");
        }
        if (!word("service")) {
            error("expected \"service cloud.firestore\"");
        }
        if (!word("cloud") || !symbol(".") || !word("firestore")) {
            error("only the service cloud.firestore is understood");
        }
        auto root = std::make_unique<Block>();
        expect("{");
        blockBody(*root);
        skip();
        if (pos_ != text_.size()) {
            error("unexpected text after the service");
        }
        return root;
    }

private:
    [[noreturn]] void error(const std::string& what) const {
        throw RulesError("firestore.rules line " + std::to_string(line()) + ": " + what);
    }

    int line() const { return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + pos_, '\n')); }

    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    void skip() {
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                ++pos_;
            }
            if (peek() == '/' && peek(1) == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (peek() == '/' && peek(1) == '*') {
                const auto end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    error("unterminated comment");
                }
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    static bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // The identifier at the cursor, without consuming it.
    std::string peekIdent() {
        skip();
        std::size_t end = pos_;
        if (end < text_.size() && identStart(text_[end])) {
            while (end < text_.size() && identChar(text_[end])) {
                ++end;
            }
        }
        return std::string(text_.substr(pos_, end - pos_));
    }

    bool word(std::string_view w) {
        if (peekIdent() == w) {
            pos_ += w.size();
            return true;
        }
        return false;
    }

    std::string ident() {
        std::string id = peekIdent();
        if (id.empty()) {
            error("expected a name");
        }
        pos_ += id.size();
        return id;
    }

    bool symbol(std::string_view s) {
        skip();
        if (text_.substr(pos_, s.size()) == s) {
            pos_ += s.size();
            return true;
        }
        return false;
    }

    void expect(std::string_view s) {
        if (!symbol(s)) {
            error("expected \"" + std::string(s) + "\"");
        }
    }

    std::string stringLiteral() {
        skip();
        const char quote = peek();
        if (quote != '\'' && quote != '"') {
            error("expected a quoted text");
        }
        ++pos_;
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != quote) {
            char c = text_[pos_++];
            if (c == '\n') {
                error("unterminated text");
            }
            if (c == '\\') {
                if (pos_ >= text_.size()) {
                    error("unterminated text");
                }
                const char e = text_[pos_++];
                switch (e) {
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case '\\':
                case '\'':
                case '"':
                    c = e;
                    break;
                default:
                    error(std::string("escape \\") + e + " is not understood");
                }
            }
            out += c;
        }
        if (pos_ >= text_.size()) {
            error("unterminated text");
        }
        ++pos_;
        return out;
    }

    void blockBody(Block& block) {
        for (;;) {
            if (symbol("}")) {
                return;
            }
            const std::string keyword = peekIdent();
            if (keyword == "match") {
                pos_ += keyword.size();
                auto child = std::make_unique<Block>();
                child->pattern = matchPattern();
                expect("{");
                blockBody(*child);
                block.children.push_back(std::move(child));
            } else if (keyword == "allow") {
                pos_ += keyword.size();
                block.allows.push_back(allow());
            } else if (keyword == "function") {
                pos_ += keyword.size();
                auto fn = function();
                const std::string name = fn->name;
                if (!block.functions.emplace(name, std::move(fn)).second) {
                    error("function " + name + " is defined twice");
                }
            } else if (pos_ >= text_.size()) {
                error("missing \"}\"");
            } else {
                error("expected match, allow, function or \"}\"");
            }
        }
    }

    std::vector<Segment> matchPattern() {
        skip();
        std::vector<Segment> pattern;
        if (peek() != '/') {
            error("a match path starts with \"/\"");
        }
        while (peek() == '/') {
            ++pos_;
            Segment segment;
            if (peek() == '{') {
                ++pos_;
                segment.variable = ident();
                if (symbol("=")) {
                    expect("**");
                    segment.rest = true;
                }
                expect("}");
            } else {
                const std::size_t start = pos_;
                while (identChar(peek()) || peek() == '-' || peek() == '.' || peek() == '(' ||
                       peek() == ')' || peek() == '~' || peek() == '%') {
                    ++pos_;
                }
                segment.literal = std::string(text_.substr(start, pos_ - start));
                if (segment.literal.empty()) {
                    error("empty segment in a match path");
                }
            }
            if (!pattern.empty() && pattern.back().rest) {
                error("{name=**} must be the last segment");
            }
            pattern.push_back(std::move(segment));
        }
        return pattern;
    }

    Allow allow() {
        Allow allow;
        do {
            const std::string method = ident();
            static const std::set<std::string> methods = {"read",   "write",  "get",   "list",
                                                          "create", "update", "delete"};
            if (!methods.contains(method)) {
                error("unknown method \"" + method + "\"");
            }
            allow.methods.insert(method);
        } while (symbol(","));
        expect(":");
        if (!word("if")) {
            error("expected \"if\" and a condition");
        }
        allow.condition = expression();
        expect(";");
        return allow;
    }

    std::unique_ptr<Function> function() {
        auto fn = std::make_unique<Function>();
        fn->line = line();
        fn->name = ident();
        expect("(");
        if (!symbol(")")) {
            do {
                fn->params.push_back(ident());
            } while (symbol(","));
            expect(")");
        }
        expect("{");
        while (word("let")) {
            std::string name = ident();
            expect("=");
            ExprP value = expression();
            expect(";");
            fn->lets.emplace_back(std::move(name), std::move(value));
        }
        if (!word("return")) {
            error("expected \"return\"");
        }
        fn->body = expression();
        expect(";");
        expect("}");
        return fn;
    }

    ExprP node(Expr::Op op) {
        auto e = std::make_shared<Expr>();
        e->op = op;
        e->line = line();
        return e;
    }

    ExprP binary(std::string op, ExprP left, ExprP right) {
        Expr::Op kind = Expr::Op::binary;
        if (op == "&&") {
            kind = Expr::Op::andOp;
        } else if (op == "||") {
            kind = Expr::Op::orOp;
        }
        auto e = node(kind);
        e->name = std::move(op);
        e->args = {std::move(left), std::move(right)};
        return e;
    }

    ExprP expression() {
        ExprP condition = orExpr();
        if (symbol("?")) {
            auto e = node(Expr::Op::ternary);
            ExprP yes = expression();
            expect(":");
            ExprP no = expression();
            e->args = {condition, yes, no};
            return e;
        }
        return condition;
    }

    ExprP orExpr() {
        ExprP left = andExpr();
        while (symbol("||")) {
            left = binary("||", left, andExpr());
        }
        return left;
    }

    ExprP andExpr() {
        ExprP left = relation();
        while (symbol("&&")) {
            left = binary("&&", left, relation());
        }
        return left;
    }

    ExprP relation() {
        ExprP left = additive();
        for (;;) {
            skip();
            std::string op;
            for (const char* candidate : {"==", "!=", "<=", ">="}) {
                if (symbol(candidate)) {
                    op = candidate;
                    break;
                }
            }
            if (op.empty() && (peek() == '<' || peek() == '>')) {
                op = std::string(1, peek());
                ++pos_;
            }
            if (op.empty() && word("in")) {
                op = "in";
            }
            if (op.empty() && word("is")) {
                auto e = node(Expr::Op::isType);
                e->name = ident();
                if (!knownTypes().contains(e->name)) {
                    error("unknown type \"" + e->name + "\"");
                }
                e->args = {left};
                left = e;
                continue;
            }
            if (op.empty()) {
                return left;
            }
            left = binary(op, left, additive());
        }
    }

    ExprP additive() {
        ExprP left = multiplicative();
        for (;;) {
            skip();
            if (peek() == '+' || peek() == '-') {
                const std::string op(1, peek());
                ++pos_;
                left = binary(op, left, multiplicative());
            } else {
                return left;
            }
        }
    }

    ExprP multiplicative() {
        ExprP left = unary();
        for (;;) {
            skip();
            if (peek() == '*' || peek() == '/' || peek() == '%') {
                const std::string op(1, peek());
                ++pos_;
                left = binary(op, left, unary());
            } else {
                return left;
            }
        }
    }

    ExprP unary() {
        skip();
        if (peek() == '!' && peek(1) != '=') {
            ++pos_;
            auto e = node(Expr::Op::notOp);
            e->args = {unary()};
            return e;
        }
        if (peek() == '-') {
            ++pos_;
            auto e = node(Expr::Op::negate);
            e->args = {unary()};
            return e;
        }
        return postfix(primary());
    }

    std::vector<ExprP> arguments(char close) {
        std::vector<ExprP> args;
        if (symbol(std::string(1, close))) {
            return args;
        }
        do {
            args.push_back(expression());
        } while (symbol(","));
        expect(std::string(1, close));
        return args;
    }

    ExprP postfix(ExprP base) {
        for (;;) {
            if (symbol(".")) {
                const std::string name = ident();
                if (symbol("(")) {
                    if (!knownMethods().contains(name)) {
                        error("method \"" + name + "\" is not understood");
                    }
                    auto e = node(Expr::Op::method);
                    e->name = name;
                    e->args = {base};
                    for (auto& arg : arguments(')')) {
                        e->args.push_back(std::move(arg));
                    }
                    base = e;
                } else {
                    auto e = node(Expr::Op::member);
                    e->name = name;
                    e->args = {base};
                    base = e;
                }
            } else if (symbol("[")) {
                auto e = node(Expr::Op::index);
                e->args = {base, expression()};
                expect("]");
                base = e;
            } else {
                return base;
            }
        }
    }

    ExprP primary() {
        skip();
        const char c = peek();
        if (c == '(') {
            ++pos_;
            ExprP inner = expression();
            expect(")");
            return inner;
        }
        if (c == '[') {
            ++pos_;
            auto e = node(Expr::Op::list);
            e->args = arguments(']');
            return e;
        }
        if (c == '\'' || c == '"') {
            auto e = node(Expr::Op::literal);
            e->literal = Value::ofString(stringLiteral());
            return e;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            return number();
        }
        if (c == '/') {
            return pathLiteral();
        }
        const std::string id = peekIdent();
        if (id.empty()) {
            error("expected an expression");
        }
        pos_ += id.size();
        auto e = node(Expr::Op::literal);
        if (id == "true" || id == "false") {
            e->literal = Value::ofBool(id == "true");
            return e;
        }
        if (id == "null") {
            return e;
        }
        if (symbol("(")) {
            auto call = node(Expr::Op::call);
            call->name = id;
            call->args = arguments(')');
            return call;
        }
        auto name = node(Expr::Op::name);
        name->name = id;
        return name;
    }

    ExprP number() {
        const std::size_t start = pos_;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            ++pos_;
        }
        bool floating = false;
        if (peek() == '.' && std::isdigit(static_cast<unsigned char>(peek(1)))) {
            floating = true;
            ++pos_;
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                ++pos_;
            }
        }
        const std::string digits(text_.substr(start, pos_ - start));
        auto e = node(Expr::Op::literal);
        try {
            e->literal = floating ? Value::ofFloat(std::stod(digits)) : Value::ofInt(std::stoll(digits));
        } catch (const std::exception&) {
            error("number out of range: " + digits);
        }
        return e;
    }

    // /databases/$(database)/documents/companies/$(id): no spaces inside.
    ExprP pathLiteral() {
        auto e = node(Expr::Op::path);
        while (peek() == '/') {
            ++pos_;
            PathPart part;
            if (peek() == '$' && peek(1) == '(') {
                pos_ += 2;
                part.expr = expression();
                expect(")");
            } else {
                const std::size_t start = pos_;
                while (identChar(peek()) || peek() == '-' || peek() == '.' || peek() == '~' ||
                       peek() == '%') {
                    ++pos_;
                }
                part.text = std::string(text_.substr(start, pos_ - start));
                if (part.text.empty()) {
                    error("empty segment in a path");
                }
            }
            e->path.push_back(std::move(part));
        }
        return e;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// ---- Names -------------------------------------------------------------------------------------

// Binds every call to its function and checks that every name means something, so that a
// misspelt name refuses the rules when they are loaded rather than denying at run time.
class Resolver {
public:
    void resolveBlock(Block& block, std::vector<const Block*> scopes, std::set<std::string> variables) {
        scopes.push_back(&block);
        for (const auto& segment : block.pattern) {
            if (!segment.variable.empty()) {
                variables.insert(segment.variable);
            }
        }
        for (auto& [name, fn] : block.functions) {
            std::set<std::string> locals = variables;
            for (const auto& param : fn->params) {
                locals.insert(param);
            }
            for (auto& [letName, letValue] : fn->lets) {
                resolve(letValue, scopes, locals);
                locals.insert(letName);
            }
            resolve(fn->body, scopes, locals);
        }
        for (auto& allow : block.allows) {
            resolve(allow.condition, scopes, variables);
        }
        for (auto& child : block.children) {
            resolveBlock(*child, scopes, variables);
        }
    }

private:
    static void resolve(const ExprP& e, const std::vector<const Block*>& scopes,
                        const std::set<std::string>& names) {
        for (const auto& arg : e->args) {
            resolve(arg, scopes, names);
        }
        for (const auto& part : e->path) {
            if (part.expr) {
                resolve(part.expr, scopes, names);
            }
        }
        const auto refuse = [&](const std::string& what) {
            throw RulesError("firestore.rules line " + std::to_string(e->line) + ": " + what);
        };
        if (e->op == Expr::Op::name && !names.contains(e->name) && e->name != "request" &&
            e->name != "resource") {
            refuse("unknown name \"" + e->name + "\"");
        }
        if (e->op != Expr::Op::call) {
            return;
        }
        if (e->name == "get" || e->name == "exists") {
            if (e->args.size() != 1) {
                refuse(e->name + "() takes one path");
            }
            return;
        }
        for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
            const auto it = (*scope)->functions.find(e->name);
            if (it != (*scope)->functions.end()) {
                if (it->second->params.size() != e->args.size()) {
                    refuse("function " + e->name + " takes " + std::to_string(it->second->params.size()) +
                           " arguments");
                }
                e->target = it->second.get();
                return;
            }
        }
        refuse("function \"" + e->name + "\" is not understood");
    }
};

// ---- Evaluation --------------------------------------------------------------------------------

using Bindings = std::map<std::string, Value>;

class Evaluator {
public:
    Evaluator(const Access& access, Value request, Value resource)
        : access_(access)
        , request_(std::move(request))
        , resource_(std::move(resource)) {}

    bool holds(const ExprP& condition, const Bindings& bindings) {
        try {
            const Value v = eval(condition, bindings);
            return v.kind == Value::Kind::boolean && v.boolean;
        } catch (const EvalError&) {
            return false;
        }
    }

private:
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
            return truth(eval(e->args[0], env)) ? eval(e->args[1], env) : eval(e->args[2], env);
        case Expr::Op::list: {
            ValueList items;
            for (const auto& arg : e->args) {
                items.push_back(eval(arg, env));
            }
            return Value::ofList(std::move(items));
        }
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

    static Value binary(const std::string& op, const Value& a, const Value& b) {
        using K = Value::Kind;
        if (op == "==") {
            return Value::ofBool(equal(a, b));
        }
        if (op == "!=") {
            return Value::ofBool(!equal(a, b));
        }
        if (op == "in") {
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
            if (b.integer == 0 ||
                (a.integer == std::numeric_limits<std::int64_t>::min() && b.integer == -1)) {
                fail("division by zero");
            }
            return Value::ofInt(op == "/" ? a.integer / b.integer : a.integer % b.integer);
        }
        if (a.isNumber() && b.isNumber() && op != "%") {
            const double x = a.number();
            const double y = b.number();
            return Value::ofFloat(op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y);
        }
        fail("operator " + op + " does not apply");
    }

    Value call(const ExprP& e, const Bindings& env) {
        std::vector<Value> args;
        for (const auto& arg : e->args) {
            args.push_back(eval(arg, env));
        }
        if (!e->target) {
            return document(args[0], e->name == "exists");
        }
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
        return documentValue(s, *cached->second);
    }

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
                        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                    })));
            }
            if (self.kind == K::bytes) {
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
            return it == self.entries->end() ? args[1] : it->second;
        }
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
            std::string out = self.text;
            for (char& c : out) {
                c = static_cast<char>(name == "lower" ? std::tolower(static_cast<unsigned char>(c))
                                                      : std::toupper(static_cast<unsigned char>(c)));
            }
            return Value::ofString(std::move(out));
        }
        if (name == "trim") {
            arity(0);
            const auto first = self.text.find_first_not_of(" \t\r\n");
            if (first == std::string::npos) {
                return Value::ofString("");
            }
            return Value::ofString(
                self.text.substr(first, self.text.find_last_not_of(" \t\r\n") - first + 1));
        }
        arity(1);
        if (args[0].kind != K::string) {
            fail(name + "() needs a pattern text");
        }
        std::regex pattern;
        try {
            pattern = std::regex(args[0].text, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            fail("bad pattern");
        }
        if (name == "matches") {
            return Value::ofBool(std::regex_match(self.text, pattern));
        }
        // split: every piece, the empty ones included ("a@" gives "a" and "").
        ValueList parts;
        auto from = self.text.cbegin();
        std::smatch match;
        while (std::regex_search(from, self.text.cend(), match, pattern) && match.length(0) > 0) {
            parts.push_back(Value::ofString(std::string(from, match[0].first)));
            from = match[0].second;
        }
        parts.push_back(Value::ofString(std::string(from, self.text.cend())));
        return Value::ofList(std::move(parts));
    }

    const Access& access_;
    Value request_;
    Value resource_;
    int depth_ = 0;
    std::map<std::string, std::optional<Json>> lookups_;
};

bool methodCovers(const std::set<std::string>& methods, const std::string& method) {
    if (methods.contains(method)) {
        return true;
    }
    if ((method == "get" || method == "list") && methods.contains("read")) {
        return true;
    }
    return (method == "create" || method == "update" || method == "delete") && methods.contains("write");
}

} // namespace

struct Ruleset::Impl {
    std::unique_ptr<Block> root;

    // Walks the match blocks that match `segments` from `at`; true when an allow of a block that
    // matches the whole path holds.
    bool check(const Block& block, const std::vector<std::string>& segments, std::size_t at,
               Bindings bindings, const std::string& method, Evaluator& evaluator) const {
        std::size_t pos = at;
        for (const Segment& segment : block.pattern) {
            if (segment.rest) {
                bindings[segment.variable] = Value::ofPath(std::vector<std::string>(
                    segments.begin() + static_cast<std::ptrdiff_t>(pos), segments.end()));
                pos = segments.size();
                break;
            }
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
        if (pos == segments.size()) {
            for (const Allow& allow : block.allows) {
                if (methodCovers(allow.methods, method) && evaluator.holds(allow.condition, bindings)) {
                    return true;
                }
            }
        }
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
    impl->root = Parser(text).parseFile();
    Resolver().resolveBlock(*impl->root, {}, {});
    return std::shared_ptr<const Ruleset>(new Ruleset(std::move(impl)));
}

bool Ruleset::allows(const Access& access) const {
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
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace solvane::local_backend::rules
