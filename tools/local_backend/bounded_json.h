#pragma once
// JSON from outside (request bodies, token parts) parsed with a bound on its nesting.
// nlohmann's parser does not recurse, but copying, comparing, printing and every walk of a value
// do: a body nested some thousands deep would overflow the stack of whoever touches it next. So
// a value nested deeper than anything this backend takes is refused while it is parsed.

#include <string_view>

#include <nlohmann/json.hpp>

namespace solvane::local_backend {

// Containers (objects and arrays) inside one another at most; far above what any route takes
// (a Firestore document at its own limit of 20 levels of maps is about 64 deep).
inline constexpr int kMaxJsonDepth = 128;

enum class JsonProblem { none, malformed, tooDeep };

template <class Json> struct BoundedJson {
    Json value; // discarded unless problem is none
    JsonProblem problem = JsonProblem::none;
    explicit operator bool() const { return problem == JsonProblem::none; }
};

template <class Json = nlohmann::ordered_json>
BoundedJson<Json> parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth) {
    struct TooDeep {};
    BoundedJson<Json> result;
    try {
        result.value = Json::parse(
            text,
            [maxDepth](int depth, typename Json::parse_event_t event, Json&) {
                // `depth` counts the containers around the one that starts here.
                if ((event == Json::parse_event_t::object_start ||
                     event == Json::parse_event_t::array_start) &&
                    depth >= maxDepth) {
                    throw TooDeep{};
                }
                return true;
            },
            /*allow_exceptions=*/false);
    } catch (const TooDeep&) {
        result.value = Json(Json::value_t::discarded);
        result.problem = JsonProblem::tooDeep;
        return result;
    }
    if (result.value.is_discarded()) {
        result.problem = JsonProblem::malformed;
    }
    return result;
}

} // namespace solvane::local_backend
