#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// ---- Files and coordinates ----------------------------------------------------------------

// A file attached by the user. The content is compared by identity (the same buffer), not by
// value, so two reads of the same file are different attachments.
class FFUploadedFile {
public:
    FFUploadedFile() = default;
    FFUploadedFile(std::optional<QString> name, std::optional<QByteArray> bytes,
                   std::optional<double> height = std::nullopt, std::optional<double> width = std::nullopt,
                   std::optional<QString> blurHash = std::nullopt,
                   std::optional<QString> originalFilename = std::nullopt);

    const std::optional<QString>& name() const { return name_; }
    // The content, shared with every copy of this record.
    std::optional<QByteArray> bytes() const;
    const std::optional<double>& height() const { return height_; }
    const std::optional<double>& width() const { return width_; }
    const std::optional<QString>& blurHash() const { return blurHash_; }
    const std::optional<QString>& originalFilename() const { return originalFilename_; }

    bool operator==(const FFUploadedFile& other) const;
    bool operator!=(const FFUploadedFile& other) const { return !(*this == other); }
    size_t hash() const;
    QString toString() const;

private:
    std::optional<QString> name_;
    std::shared_ptr<const QByteArray> bytes_;
    std::optional<double> height_;
    std::optional<double> width_;
    std::optional<QString> blurHash_;
    std::optional<QString> originalFilename_;
};

struct LatLng {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LatLng&) const = default;
    size_t hash() const;
    QString toString() const;
};

// ---- Formatting ---------------------------------------------------------------------------

// The date in the given language ("en", "ar") with a date pattern ("yyyy-MM-dd HH:mm") or a
// skeleton ("yMMMd"); the empty text when the date is absent. The date is shown in its own
// time zone.
QString dateTimeFormat(const QString& format, const std::optional<QDateTime>& dateTime,
                       const QString& locale = QStringLiteral("en"));

// en_US conventions: without a currency the decimal pattern (at most three fraction digits),
// with one that text followed by the number in "#,##0.00". Halves round away from zero.
QString formatNumber(double value, const std::optional<QString>& currency = std::nullopt);

QDateTime getCurrentTimestamp();

// ---- Links --------------------------------------------------------------------------------

// Opens the address in the default browser through the URL-launcher plugin. Only http and
// https addresses are opened; anything else is declined without effect. An address that does
// not parse raises std::invalid_argument; a failed platform call raises std::runtime_error
// "Could not launch <url>: <cause>". A platform that declines (no browser could be started)
// gives no error and no effect: right for an ordinary link, never for a flow that goes on only
// once the person is on the page (use openURL there).
QCoro::Task<> launchURL(QString url);
// launchURL that also tells whether the page was opened: false when the address was declined
// (not http or https) or the platform answered that it could not open it. Same errors.
QCoro::Task<bool> openURL(QString url);

// ---- JSON ---------------------------------------------------------------------------------

// Evaluates a JSONPath ("$", ".name", "['name']", "[n]" with negative n from the end, "[*]",
// ".*") on decoded JSON: no match gives none, one match its value (with isForList, as a list),
// several a list of the matched values. A malformed path raises std::invalid_argument.
template <typename Json>
std::optional<Json> getJsonField(const Json& json, const QString& path, bool isForList = false);

// ---- Values -------------------------------------------------------------------------------

class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value unless it is absent or an empty text.
template <typename T> T valueOrDefault(const std::optional<T>& value, const T& defaultValue) {
    if (!value) {
        return defaultValue;
    }
    if constexpr (std::is_same_v<T, QString>) {
        if (value->isEmpty()) {
            return defaultValue;
        }
    }
    return *value;
}
QVariant valueOrDefault(const QVariant& value, const QVariant& defaultValue);

// Null gives none; a number to a real; a number whose integer part equals it to an integer
// (it must fit the type); any other value must already be of the wanted type. Otherwise
// TypeError.
template <typename T> std::optional<T> castToType(const nlohmann::json& value);
template <typename T> std::optional<T> castToType(const nlohmann::ordered_json& value);
template <typename T> std::optional<T> castToType(const QVariant& value);

// A copy without null members, the rest in order.
nlohmann::ordered_json withoutNulls(const nlohmann::ordered_json& map);
QVariantMap withoutNulls(const QVariantMap& map);

// ---- Lists --------------------------------------------------------------------------------

// The items with the spacer made anew between every two neighbours.
template <typename T, typename MakeSpacer> QList<T> divide(const QList<T>& items, MakeSpacer makeSpacer) {
    QList<T> result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            result.append(makeSpacer());
        }
        result.append(items.at(i));
    }
    return result;
}

template <typename T> QList<std::pair<int, T>> enumerate(const QList<T>& items) {
    QList<std::pair<int, T>> result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        result.append({static_cast<int>(i), items.at(i)});
    }
    return result;
}

// ---- Implementation of the templates --------------------------------------------------------

namespace ff_detail {

// One step of a parsed path: a member name, an index, or a wildcard.
struct PathStep {
    enum Kind { Name, Index, Wildcard } kind;
    std::string name;
    long long index = 0;
};
std::vector<PathStep> parseJsonPath(const QString& path);

template <typename Json> void select(const Json& node, const PathStep& step, std::vector<const Json*>& out) {
    switch (step.kind) {
    case PathStep::Name:
        if (node.is_object()) {
            const auto it = node.find(step.name);
            if (it != node.end()) {
                out.push_back(&*it);
            }
        }
        break;
    case PathStep::Index:
        if (node.is_array()) {
            const auto size = static_cast<long long>(node.size());
            const long long i = step.index < 0 ? size + step.index : step.index;
            if (i >= 0 && i < size) {
                out.push_back(&node[static_cast<size_t>(i)]);
            }
        }
        break;
    case PathStep::Wildcard:
        if (node.is_array() || node.is_object()) {
            for (const auto& child : node) {
                out.push_back(&child);
            }
        }
        break;
    }
}

template <typename T, typename Json> std::optional<T> castJson(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, double>) {
        if (value.is_number()) {
            return value.template get<double>();
        }
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned()) {
                const auto v = value.template get<std::uint64_t>();
                if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                    return static_cast<T>(v);
                }
            } else {
                const auto v = value.template get<std::int64_t>();
                if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                    v <= static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                    return static_cast<T>(v);
                }
            }
        } else if (value.is_number_float()) {
            const double d = value.template get<double>();
            // Only a whole number inside the type's range converts: 3.0 is 3, 3.5 and 1e20 fail.
            const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
            const double lowest = std::is_signed_v<T> ? -limit : 0.0;
            if (std::isfinite(d) && std::trunc(d) == d && d >= lowest && d < limit) {
                return static_cast<T>(d);
            }
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean()) {
            return value.template get<bool>();
        }
    } else if constexpr (std::is_same_v<T, QString>) {
        if (value.is_string()) {
            return QString::fromStdString(value.template get<std::string>());
        }
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else {
        static_assert(sizeof(T) == 0, "castToType: unsupported type");
    }
    throw TypeError("castToType: " + std::string(value.type_name()) + " " + value.dump() +
                    " is not of the wanted type");
}

} // namespace ff_detail

template <typename Json>
std::optional<Json> getJsonField(const Json& json, const QString& path, bool isForList) {
    std::vector<const Json*> nodes{&json};
    for (const ff_detail::PathStep& step : ff_detail::parseJsonPath(path)) {
        std::vector<const Json*> next;
        for (const Json* node : nodes) {
            ff_detail::select(*node, step, next);
        }
        nodes = std::move(next);
    }
    if (nodes.empty()) {
        return std::nullopt;
    }
    if (nodes.size() > 1) {
        Json list = Json::array();
        for (const Json* node : nodes) {
            list.push_back(*node);
        }
        return list;
    }
    const Json& value = *nodes.front();
    if (isForList && !value.is_array()) {
        return Json::array({value});
    }
    return value;
}

template <typename T> std::optional<T> castToType(const nlohmann::json& value) {
    return ff_detail::castJson<T>(value);
}
template <typename T> std::optional<T> castToType(const nlohmann::ordered_json& value) {
    return ff_detail::castJson<T>(value);
}
template <typename T> std::optional<T> castToType(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    nlohmann::json json;
    switch (value.typeId()) {
    case QMetaType::Bool:
        json = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        json = static_cast<std::int64_t>(value.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        json = static_cast<std::uint64_t>(value.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        json = value.toDouble();
        break;
    case QMetaType::QString:
        json = value.toString().toStdString();
        break;
    default:
        throw TypeError("castToType: " + std::string(value.typeName()) + " is not of the wanted type");
    }
    return ff_detail::castJson<T>(json);
}
