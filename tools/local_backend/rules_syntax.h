#pragma once
// The rules as read: match blocks with their allow statements and functions, and the syntax
// tree of conditions. readRules() reads a rules text and binds every name, refusing (RulesError)
// whatever the evaluator would not evaluate as Firestore does. Internal to the rules evaluator.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules_values.h"

namespace solvane::local_backend::rules::detail {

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

// The methods and types the evaluator knows.
const std::set<std::string>& knownMethods();
const std::set<std::string>& knownTypes();

// Reads a rules text: the root block (the service's), every call bound to its function.
std::unique_ptr<Block> readRules(std::string_view text);

} // namespace solvane::local_backend::rules::detail
