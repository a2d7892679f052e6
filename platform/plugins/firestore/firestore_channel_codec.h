/*
 * Converts between nlohmann::json and the engine's channel values in both directions, and reads
 * single members out of a channel argument map. toEncodable walks the JSON recursively, turning
 * objects into maps with text keys and arrays into lists. toJson walks back and requires every map
 * key to be text. textArg and memberArg look up a key without throwing and return empty text or
 * null when the argument is not a map or lacks the key. Types with no counterpart on the other
 * side raise std::invalid_argument.
 */
#pragma once
// Firestore values cross the plugin channel in their REST form ({"stringValue": …},
// {"integerValue": "12"}, …), carried as channel values; both sides convert with these.

#include "engine/encodable_value.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace solvane::plugins::channel_json {

inline engine::EncodableValue toEncodable(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return {};
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return value.get<int64_t>();
    case nlohmann::json::value_t::number_unsigned:
        // Unsigned JSON numbers are cast to int64_t, the same channel type that signed ones use.
        return static_cast<int64_t>(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    case nlohmann::json::value_t::string:
        return value.get<std::string>();
    case nlohmann::json::value_t::array: {
        engine::EncodableList list;
        for (const auto& item : value) {
            list.push_back(toEncodable(item));
        }
        return list;
    }
    case nlohmann::json::value_t::object: {
        engine::EncodableMap map;
        // items() yields every key as text, so each map built here meets the text-key rule that
        // toJson enforces on the way back.
        for (const auto& [key, item] : value.items()) {
            map.emplace(engine::EncodableValue(key), toEncodable(item));
        }
        return map;
    }
    default:
        // Reached for JSON kinds that have no channel counterpart, such as binary data.
        throw std::invalid_argument("value cannot cross the channel");
    }
}

inline nlohmann::json toJson(const engine::EncodableValue& value) {
    if (value.isNull()) {
        return nullptr;
    }
    if (const auto* b = value.getIf<bool>()) {
        return *b;
    }
    // Tested with isInteger and read with longValue rather than by one exact type, so every
    // integer the channel holds becomes one JSON integer.
    if (value.isInteger()) {
        return value.longValue();
    }
    if (const auto* d = value.getIf<double>()) {
        return *d;
    }
    if (const auto* s = value.getIf<std::string>()) {
        return *s;
    }
    if (const auto* list = value.getIf<engine::EncodableList>()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : *list) {
            out.push_back(toJson(item));
        }
        return out;
    }
    if (const auto* map = value.getIf<engine::EncodableMap>()) {
        nlohmann::json out = nlohmann::json::object();
        // A single non-text key aborts the whole conversion instead of being skipped.
        for (const auto& [key, item] : *map) {
            const auto* name = key.getIf<std::string>();
            if (!name) {
                throw std::invalid_argument("map key is not a text");
            }
            out[*name] = toJson(item);
        }
        return out;
    }
    throw std::invalid_argument("unexpected channel value");
}

// A text member of a channel map; empty when absent or not a text.
inline std::string textArg(const engine::EncodableValue& args, const char* key) {
    if (const auto* map = args.getIf<engine::EncodableMap>()) {
        const auto it = map->find(engine::EncodableValue(key));
        if (it != map->end()) {
            if (const auto* s = it->second.getIf<std::string>()) {
                return *s;
            }
        }
    }
    return {};
}

// Returns a pointer into args' own map, so it is valid only while args lives unchanged; null when
// args is not a map or lacks the key, whatever the member's type.
inline const engine::EncodableValue* memberArg(const engine::EncodableValue& args, const char* key) {
    if (const auto* map = args.getIf<engine::EncodableMap>()) {
        const auto it = map->find(engine::EncodableValue(key));
        if (it != map->end()) {
            return &it->second;
        }
    }
    return nullptr;
}

} // namespace solvane::plugins::channel_json
