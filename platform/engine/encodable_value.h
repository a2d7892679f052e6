#pragma once
// The value type carried by the message channels between the application code and the native
// plugins. It holds exactly the kinds the standard message codec can write, so whatever one side
// builds arrives unchanged on the other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace solvane::engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap>;

// Holds the variant rather than deriving from it, so that comparisons of nested lists and maps
// find only this type's operators.
class EncodableValue {
public:
    EncodableValue() = default;
    EncodableValue(std::monostate) {}
    // Null, rather than a string built from a null pointer.
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value)
        : value_(value) {}
    // Integers keep their width: up to 32 bits signed (or narrower unsigned) become int32,
    // everything wider becomes int64, so a value never changes when it travels.
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) EncodableValue(T value)
        : value_(makeInteger(value)) {}
    EncodableValue(double value)
        : value_(value) {}
    EncodableValue(const char* value)
        : value_(std::string(value)) {}
    EncodableValue(std::string_view value)
        : value_(std::string(value)) {}
    EncodableValue(std::string value)
        : value_(std::move(value)) {}
    EncodableValue(std::vector<uint8_t> value)
        : value_(std::move(value)) {}
    EncodableValue(std::vector<int32_t> value)
        : value_(std::move(value)) {}
    EncodableValue(std::vector<int64_t> value)
        : value_(std::move(value)) {}
    EncodableValue(std::vector<double> value)
        : value_(std::move(value)) {}
    EncodableValue(EncodableList value)
        : value_(std::move(value)) {}
    EncodableValue(EncodableMap value)
        : value_(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    template <typename T> bool is() const { return std::holds_alternative<T>(value_); }
    // Throws std::bad_variant_access when the value holds another kind.
    template <typename T> const T& as() const { return std::get<T>(value_); }
    template <typename T> T& as() { return std::get<T>(value_); }
    template <typename T> const T* getIf() const { return std::get_if<T>(&value_); }
    template <typename T> T* getIf() { return std::get_if<T>(&value_); }
    // Position of the held kind in EncodableVariant.
    size_t index() const { return value_.index(); }
    // True for int32 and int64 alike; the codec picks the narrower width on the other side.
    bool isInteger() const { return is<int32_t>() || is<int64_t>(); }
    // The integer value of an int32 or int64; throws std::bad_variant_access otherwise.
    int64_t longValue() const { return is<int32_t>() ? as<int32_t>() : as<int64_t>(); }

    const EncodableVariant& variant() const { return value_; }

    // Written out rather than taken from std::variant: the variant's own comparisons recurse
    // through the list and map alternatives while this type is still incomplete.
    friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return equal(a, b); }
    friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !equal(a, b); }
    // A strict weak order (kind first, then value) so values can be map keys.
    friend bool operator<(const EncodableValue& a, const EncodableValue& b) { return less(a, b); }

private:
    EncodableVariant value_;

    static bool equal(const EncodableValue& a, const EncodableValue& b);
    static bool less(const EncodableValue& a, const EncodableValue& b);

    template <typename T> static EncodableVariant makeInteger(T value) {
        if constexpr ((std::is_signed_v<T> && sizeof(T) <= 4) || (std::is_unsigned_v<T> && sizeof(T) < 4)) {
            return static_cast<int32_t>(value);
        } else {
            return static_cast<int64_t>(value);
        }
    }
};

inline bool EncodableValue::equal(const EncodableValue& a, const EncodableValue& b) {
    if (a.index() != b.index()) {
        return false;
    }
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = b.as<T>();
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return std::equal(
                    x.begin(), x.end(), y.begin(), y.end(),
                    [](const EncodableValue& l, const EncodableValue& r) { return equal(l, r); });
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& l, const auto& r) {
                    return equal(l.first, r.first) && equal(l.second, r.second);
                });
            } else {
                return x == y;
            }
        },
        a.variant());
}

inline bool EncodableValue::less(const EncodableValue& a, const EncodableValue& b) {
    if (a.index() != b.index()) {
        return a.index() < b.index();
    }
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = b.as<T>();
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                return std::lexicographical_compare(
                    x.begin(), x.end(), y.begin(), y.end(),
                    [](const EncodableValue& l, const EncodableValue& r) { return less(l, r); });
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                                    [](const auto& l, const auto& r) {
                                                        if (less(l.first, r.first)) {
                                                            return true;
                                                        }
                                                        if (less(r.first, l.first)) {
                                                            return false;
                                                        }
                                                        return less(l.second, r.second);
                                                    });
            } else {
                return std::less<T>()(x, y);
            }
        },
        a.variant());
}

} // namespace solvane::engine
