// Reading the rules: the parser of the part of the rules language security_rules.h lists, and
// the resolver that binds every call to its function and checks every name.

#include <algorithm>
#include <cctype>

#include "rules_syntax.h"
#include "security_rules.h"

namespace solvane::local_backend::rules::detail {

// Built once on first call and shared afterwards. postfix() checks every `.name(` call against
// this set, so an unlisted method refuses the rules at load time rather than during evaluation.
const std::set<std::string>& knownMethods() {
    static const std::set<std::string> methods = {
        "size",  "keys",         "values",    "get",         "hasAny",      "hasAll",        "hasOnly",
        "diff",  "affectedKeys", "addedKeys", "removedKeys", "changedKeys", "unchangedKeys", "lower",
        "upper", "trim",         "split",     "matches",     "toSet"};
    return methods;
}

// The type names accepted after `is`. relation() refuses any other name, so `x is integer` fails
// while `x is int` passes.
const std::set<std::string>& knownTypes() {
    static const std::set<std::string> types = {"bool",      "int",  "float",  "number",  "string",
                                                "bytes",     "list", "map",    "set",     "path",
                                                "timestamp", "null", "latlng", "map_diff"};
    return types;
}

namespace {

// ---- Parser ------------------------------------------------------------------------------------

class Parser {
public:
    // Holds only a view of the text, which must stay alive while parsing. The tree it builds keeps
    // copied strings, not views into the text.
    explicit Parser(std::string_view text)
        : text_(text) {}

    // Reads an optional `rules_version = '2';`, then requires `service cloud.firestore {`, then
    // the body, and finally checks that only whitespace or comments remain.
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
        // Each piece skips whitespace first, so `cloud . firestore` written with spaces passes as
        // well.
        if (!word("cloud") || !symbol(".") || !word("firestore")) {
            error("only the service cloud.firestore is understood");
        }
        auto root = std::make_unique<Block>();
        expect("{");
        blockBody(*root);
        skip();
        // blockBody consumed the service's closing brace. Anything here but trailing comments or
        // whitespace, such as a second service, is refused.
        if (pos_ != text_.size()) {
            error("unexpected text after the service");
        }
        return root;
    }

private:
    // Every parse error goes through here, so the reported line is where the cursor stands when
    // the problem is found, not necessarily where the offending construct began.
    [[noreturn]] void error(const std::string& what) const {
        throw RulesError("firestore.rules line " + std::to_string(line()) + ": " + what);
    }

    // Counts the newlines before the cursor and adds one: with the cursor just after two '\n'
    // characters the result is 3.
    int line() const { return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + pos_, '\n')); }

    // Returns '\0' past the end, which lets the scanning loops stop at the end of the text without
    // bound checks of their own.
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
        // Skips first, so the identifier starts at pos_. A character that cannot start an
        // identifier, such as a digit or '{', gives the empty string.
        skip();
        std::size_t end = pos_;
        if (end < text_.size() && identStart(text_[end])) {
            while (end < text_.size() && identChar(text_[end])) {
                ++end;
            }
        }
        return std::string(text_.substr(pos_, end - pos_));
    }

    // Matches the whole identifier, so word("if") does not consume the start of `iffy`. On success
    // the cursor moves just past the word, with the whitespace before it already skipped.
    bool word(std::string_view w) {
        if (peekIdent() == w) {
            pos_ += w.size();
            return true;
        }
        return false;
    }

    // Consumes the identifier at the cursor. An empty result means there was none, which is an
    // error.
    std::string ident() {
        std::string id = peekIdent();
        if (id.empty()) {
            error("expected a name");
        }
        pos_ += id.size();
        return id;
    }

    // A plain prefix match after skipping, with no check of what follows: symbol("<") would also
    // take the first half of `<=`, so callers try the longer operators first.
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

    // Either quote opens a text, and only the same quote closes it, so 'say "hi"' keeps its double
    // quotes. Only \n, \t, \\, \' and \" are escapes, and a raw newline inside is refused. For
    // example, 'a\'b' yields a'b.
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
        // The loop also stops at the end of the text. Reaching the end without the closing quote
        // is an error; otherwise the quote is consumed here.
        if (pos_ >= text_.size()) {
            error("unterminated text");
        }
        ++pos_;
        return out;
    }

    // Reads statements up to and including the closing brace, so the caller must already have
    // consumed the opening one. A keyword is only peeked at, and is consumed once recognised, so
    // an unknown word is reported at its own position.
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
                // emplace returns false when this block's map already holds the name. Each block
                // has its own map, so a nested block may reuse a name from an outer one.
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

    // Reads slash-led segments. `{name}` binds one segment, `{name=**}` binds the rest, and
    // anything else is a literal made of identifier characters plus - . ( ) ~ %. For example,
    // `/users/{uid}/{doc=**}` gives the literal users, the variable uid and the rest variable doc.
    // No whitespace is skipped between segments, so a space ends the pattern.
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
            // The check runs when the following segment is about to be pushed, so `{doc=**}/x` is
            // refused while a trailing `{doc=**}` is accepted.
            if (!pattern.empty() && pattern.back().rest) {
                error("{name=**} must be the last segment");
            }
            pattern.push_back(std::move(segment));
        }
        return pattern;
    }

    // Reads `allow read, write: if condition;`. The methods go into a set, so a repeated method
    // counts once, and each one must be among the seven listed.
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

    // Records the line where the `function` keyword ends, before reading the name. The lets come
    // in order before the single return, and the resolver lets each one see only the parameters
    // and the earlier lets.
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

    // Stamps the cursor's current line at creation. Binary nodes are made after their right
    // operand is read, so their line is where that operand ends.
    ExprP node(Expr::Op op) {
        auto e = std::make_shared<Expr>();
        e->op = op;
        e->line = line();
        return e;
    }

    // && and || get their own kinds. Every other operator stays a generic binary node, told apart
    // by its text in name.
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

    // The conditional has the lowest precedence and is right-associative, because both branches
    // are full expressions: `a ? b : c ? d : e` parses as `a ? b : (c ? d : e)`.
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

    // Left-associative, so `a || b || c` becomes `(a || b) || c`. || binds more loosely than &&,
    // because each operand of || is read by andExpr.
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

    // All comparisons, `in` and `is` share one level and chain left to right, so `a < b == c`
    // reads as `(a < b) == c`. The two-character operators are tried first, so `<=` is not split
    // into `<` and `=`.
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
            // A lone < or >, reached only after the two-character forms failed.
            if (op.empty() && (peek() == '<' || peek() == '>')) {
                op = std::string(1, peek());
                ++pos_;
            }
            // word matches whole identifiers, so a name such as `inside` is not read as `in`
            // followed by `side`.
            if (op.empty() && word("in")) {
                op = "in";
            }
            // `is` takes a type name rather than an expression, and the loop continues afterwards,
            // so `x is int == true` reads as `(x is int) == true`.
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

    // + and - bind more loosely than *, / and %. Both levels are left-associative, so `a - b - c`
    // reads as `(a - b) - c`.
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

    // A '/' reached here sits between operands and means division. A '/' in operand position
    // starts a path literal in primary() instead.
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

    // Prefix operators nest through recursion, so `!!x` and `--x` are accepted. A minus becomes a
    // negate node over an unsigned literal, so `-5` is negate(5) and the digits alone must fit the
    // integer range.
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

    // Reads a comma-separated list up to the given closing character. An immediate close gives no
    // arguments. A trailing comma is refused, because an expression must follow each comma.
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

    // Applies member access, method calls and indexing in a loop, so `a.b.c(1)[0]` nests from left
    // to right. The receiver is always args[0]. A method name is checked only when '(' follows it;
    // member names are not checked.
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

    // Parentheses yield the inner expression with no node of their own. A lone identifier becomes
    // true, false or null, a call when '(' follows it, and otherwise a name that the resolver must
    // find.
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
        // The node's literal is still the default Value, whose kind is null.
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

    // Reads digits, then a fraction only if '.' is followed by a digit: `1.5` becomes a float,
    // while in `x[1].size()` the '.' is left for postfix. There is no exponent form. stoll and
    // stod throw when the number is out of range, and that becomes a parse error.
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
        // Reads segments while a '/' follows. `$(` opens a full expression closed by ')', and any
        // other segment is identifier characters plus - . ~ %. For the path above, the parts are
        // databases, the expression database, documents, companies and the expression id.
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

    // The text being read, and the cursor's byte offset into it.
    std::string_view text_;
    std::size_t pos_ = 0;
};

// ---- Names -------------------------------------------------------------------------------------

// Binds every call to its function and checks that every name means something, so that a
// misspelt name refuses the rules when they are loaded rather than denying at run time.
class Resolver {
public:
    // Takes scopes and variables by value, so each child extends its own copy and sibling blocks
    // never see each other's wildcard names. A function sees the wildcard variables of its block
    // and of the blocks above it, plus its parameters and the lets before it; a let's own name is
    // added only after its value is resolved. Allow conditions see only the wildcard variables.
    // Functions of this block and of every outer block can be called.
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
    // Resolves the operands and the $() path parts first, so a fault deep inside an expression is
    // reported before one at its root. The names request and resource are always known.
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
        // get and exists are built in. They are checked only for taking exactly one argument, and
        // they get no target.
        if (e->name == "get" || e->name == "exists") {
            if (e->args.size() != 1) {
                refuse(e->name + "() takes one path");
            }
            return;
        }
        // Searches from the innermost block outward and stops at the first function of that name,
        // so an inner definition hides an outer one even when only the outer one has the right
        // number of parameters. For example, with f(a) inside and f(a, b) outside, an inner call
        // f(1, 2) is refused.
        for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
            const auto it = (*scope)->functions.find(e->name);
            if (it != (*scope)->functions.end()) {
                if (it->second->params.size() != e->args.size()) {
                    refuse("function " + e->name + " takes " + std::to_string(it->second->params.size()) +
                           " arguments");
                }
                // Points into the Block that owns the function, so it stays valid only as long as
                // the tree that readRules returns.
                e->target = it->second.get();
                return;
            }
        }
        refuse("function \"" + e->name + "\" is not understood");
    }
};

} // namespace

// Parses the whole text, then resolves from the root with no outer scopes and no variables. The
// returned tree therefore has every call bound; otherwise loading has already thrown RulesError.
std::unique_ptr<Block> readRules(std::string_view text) {
    auto root = Parser(text).parseFile();
    Resolver().resolveBlock(*root, {}, {});
    return root;
}

} // namespace solvane::local_backend::rules::detail
