/*
 * Compares rules values, builds sets, and turns plain JSON and Firestore REST typed values into
 * Value trees for the evaluator. equal is the single notion of equality, and contains and makeSet
 * both rely on it, so numbers match across integer and float and sets ignore order. fromRest
 * unwraps one-member typed objects and recurses through arrayValue and mapValue with
 * fieldsFromRest, giving null for anything it does not recognise. documentValue wraps the
 * converted fields together with the id and the full path, and fail reports an evaluation error by
 * throwing EvalError.
 */
#include "rules_values.h"

#include <algorithm>
#include <limits>

#include "security_rules.h"

namespace solvane::local_backend::rules::detail {

// Never returns; it throws the message wrapped in an EvalError.
void fail(std::string what) {
    throw EvalError{std::move(what)};
}

// Tests membership with equal, so the integer 1 is found in a list that holds 1.0.
bool contains(const ValueList& list, const Value& item) {
    return std::any_of(list.begin(), list.end(), [&](const Value& v) { return equal(v, item); });
}

bool equal(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        // Integers are compared directly, because two different 64-bit values above 2^53 can turn
        // into the same double.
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
        // A diff is equal only if both its new side and its old side are equal.
        return equal(Value::ofMap(*a.entries), Value::ofMap(*b.entries)) &&
               equal(Value::ofMap(*a.before), Value::ofMap(*b.before));
    default:
        return false;
    }
}

// Keeps the first of each group of equal items, in order, so [1, 1.0, 2] becomes a set of the
// integer 1 and 2.
Value makeSet(const ValueList& items) {
    ValueList unique;
    for (const Value& v : items) {
        if (!contains(unique, v)) {
            unique.push_back(v);
        }
    }
    return Value::ofList(std::move(unique), Value::Kind::set);
}

// JSON null gives the default null value. Integers are tested before other numbers, so 3 stays an
// integer and 3.5 becomes a float. Anything not matched above is iterated as an object into a map,
// whose keys ValueMap keeps sorted.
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

// A typed value must be an object with exactly one member, whose key names the type. An unknown
// key, or a payload of the wrong JSON type, falls through to null.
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
    // Accepted as a JSON number or as a decimal string such as "42". A string that stoll cannot
    // read, or one out of range, gives null.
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
    // Besides numbers, the three strings NaN, Infinity and -Infinity stand for the special
    // doubles.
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
        // Drops the first two segments only when the first is projects. For example,
        // projects/p/databases/d/documents/a becomes databases/d/documents/a.
        if (parts.size() > 2 && parts[0] == "projects") {
            parts.erase(parts.begin(), parts.begin() + 2);
        }
        return Value::ofPath(std::move(parts));
    }
    // The members of the point's object become a plain map through fromJson.
    if (kind == "geoPointValue" && v.is_object()) {
        return fromJson(v);
    }
    // A missing or non-array values member gives an empty list. Each item is converted on its own,
    // so a malformed one becomes null in its place.
    if (kind == "arrayValue" && v.is_object()) {
        ValueList list;
        if (v.contains("values") && v["values"].is_array()) {
            for (const auto& item : v["values"]) {
                list.push_back(fromRest(item));
            }
        }
        return Value::ofList(std::move(list));
    }
    // Without fields the map is empty; otherwise the fields are converted member by member.
    if (kind == "mapValue" && v.is_object()) {
        return Value::ofMap(v.contains("fields") ? fieldsFromRest(v["fields"]) : ValueMap{});
    }
    return {};
}

// Anything but an object gives an empty map.
ValueMap fieldsFromRest(const Json& fields) {
    ValueMap map;
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            map[it.key()] = fromRest(it.value());
        }
    }
    return map;
}

// segments must not be empty, since the id is its last element. __name__ keeps the whole path, and
// data holds the converted fields.
Value documentValue(const std::vector<std::string>& segments, const Json& fields) {
    ValueMap doc;
    doc["data"] = Value::ofMap(fieldsFromRest(fields));
    doc["id"] = Value::ofString(segments.back());
    doc["__name__"] = Value::ofPath(segments);
    return Value::ofMap(std::move(doc));
}

} // namespace solvane::local_backend::rules::detail
