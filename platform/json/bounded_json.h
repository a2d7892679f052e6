#pragma once
// JSON from outside the program (a server's answer, a stream event, a file) is read with a
// bound on how deeply arrays and objects nest. nlohmann's parser itself does not recurse, but
// printing, comparing, copying and every decoder written as a recursive walk do: a few hundred
// kilobytes of "[[[[" would overflow the stack there. Real documents from the services the
// program talks to nest a dozen levels at most.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace solvane::json_limits {

// Deepest nesting of arrays and objects accepted from outside. Kept well below the engine
// codec's own limit (256), so a value that was accepted can still cross a channel with its
// envelope around it.
inline constexpr int kMaxDepth = 128;

// The deepest nesting of arrays and objects in the text, not counting brackets inside
// strings, or -1 as soon as it passes maxDepth. One linear pass; the text need not be valid
// JSON (the parser judges that afterwards).
inline int nestingDepth(std::string_view text, int maxDepth = kMaxDepth) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i; // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return -1;
            }
            if (depth > deepest) {
                deepest = depth;
            }
        } else if (c == ']' || c == '}') {
            if (depth > 0) {
                --depth;
            }
        }
    }
    return deepest;
}

inline bool tooDeep(std::string_view text, int maxDepth = kMaxDepth) {
    return nestingDepth(text, maxDepth) < 0;
}

// Parses text without exceptions. The result is discarded (is_discarded()) when the text is
// not JSON or nests deeper than maxDepth; `wasTooDeep`, when given, tells the two apart.
template <typename Json = nlohmann::json>
Json parse(std::string_view text, bool* wasTooDeep = nullptr, int maxDepth = kMaxDepth) {
    const bool deep = tooDeep(text, maxDepth);
    if (wasTooDeep != nullptr) {
        *wasTooDeep = deep;
    }
    if (deep) {
        return Json(nlohmann::json::value_t::discarded);
    }
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

} // namespace solvane::json_limits
