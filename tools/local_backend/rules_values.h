#pragma once
// The values of the rules language as the evaluator holds them, and their conversion from the
// REST typed values of Firestore documents ({"stringValue": …}) and from plain JSON (ID-token
// claims). Internal to the rules evaluator (security_rules.h is its interface).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvane::local_backend::rules::detail {

using Json = nlohmann::ordered_json;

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

[[noreturn]] void fail(std::string what);

bool equal(const Value& a, const Value& b);
bool contains(const ValueList& list, const Value& item);
// A set of the items, each once.
Value makeSet(const ValueList& items);
// Plain JSON (the token's claims) as a value.
Value fromJson(const Json& json);
// A typed REST value ({"stringValue": …}) as the rules see it; a malformed one is null.
Value fromRest(const Json& typed);
ValueMap fieldsFromRest(const Json& fields);
// The `resource` form of a document: its data, id and name.
Value documentValue(const std::vector<std::string>& segments, const Json& fields);

} // namespace solvane::local_backend::rules::detail
