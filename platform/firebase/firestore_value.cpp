/*
 * Converts between the Value variant and Firestore's REST typed-value JSON, where each value is an
 * object with one member naming its kind. Writing goes through valueToRest and fieldsToRest, which
 * recurse into lists and maps. Reading goes through valueFromRestAt and fieldsFromRestAt, which
 * call each other with a depth count and throw ValueFormatError on malformed input. Timestamps
 * travel as RFC 3339 text checked against Firestore's range, references as full names under the
 * documents root, and quoteFieldPath and splitFieldPath turn dotted keys into update-mask paths
 * and back.
 */
#include "firebase/firestore_value.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace solvane::firebase {

using nlohmann::json;

namespace {

std::string utf8(const QString& s) {
    return s.toStdString();
}
QString fromUtf8(const std::string& s) {
    return QString::fromStdString(s);
}

// Every read failure comes through here, so callers catch a single ValueFormatError type.
[[noreturn]] void fail(const std::string& what) {
    throw ValueFormatError("malformed Firestore value: " + what);
}

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z in seconds since 1970.
constexpr qint64 kMinTimestampSeconds = -62135596800;
constexpr qint64 kMaxTimestampSeconds = 253402300799;

// Firestore stores maps and arrays at most 20 levels deep; anything far deeper is not a
// document of ours, and reading it by recursion could exhaust the stack.
constexpr int kMaxValueDepth = 100;

Value valueFromRestAt(const json& rest, const QString& documentsRoot, int depth);

// A null fields member reads as an empty map. Depth passes through unchanged because the enclosing
// mapValue has already counted its level.
ValueMap fieldsFromRestAt(const json& fields, const QString& documentsRoot, int depth) {
    ValueMap out;
    if (fields.is_null()) {
        return out;
    }
    if (!fields.is_object()) {
        fail("fields is not an object");
    }
    for (const auto& [key, value] : fields.items()) {
        out.emplace(fromUtf8(key), valueFromRestAt(value, documentsRoot, depth));
    }
    return out;
}

} // namespace

// Splits milliseconds into whole seconds and a non-negative remainder, because C++ division
// truncates toward zero. Example: -1500 ms gives seconds -2 and nanos 500000000, not -1 and
// -500000000.
Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
    const qint64 ms = dateTime.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return Timestamp{seconds, static_cast<qint32>(rest * 1'000'000)};
}

QDateTime Timestamp::toDateTime() const {
    // Nanoseconds below a millisecond are dropped: nanos 1999999 gives 1 ms.
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanos / 1'000'000, QTimeZone::utc());
}

// Always written in UTC with a Z. The fraction is padded to nine digits, then trailing zeros are
// cut: nanos 120000000 gives ".12", and 0 writes no fraction.
QString Timestamp::toRfc3339() const {
    QString text = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (nanos != 0) {
        QString fraction = QStringLiteral("%1").arg(nanos, 9, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0'))) {
            fraction.chop(1);
        }
        text += QLatin1Char('.') + fraction;
    }
    return text + QLatin1Char('Z');
}

// Accepts an upper- or lower-case T and Z, or an offset ±hh:mm. The offset is subtracted to reach
// UTC, so 10:00:00+02:00 becomes 08:00:00Z. Impossible dates and times such as February 30, hour
// 24 or second 60 fail the QDate and QTime checks, and more than nine fraction digits fail the
// pattern.
std::optional<Timestamp> Timestamp::fromRfc3339(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?([Zz]|[+-]\d{2}:\d{2})$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    qint64 seconds = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    const QString zone = m.captured(8);
    if (zone.size() == 6) {
        const int sign = zone.front() == QLatin1Char('-') ? -1 : 1;
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        seconds -= sign * (hours * 3600 + minutes * 60);
    }
    // Firestore keeps 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z. The offset may
    // carry a time written inside that range out of it (9999-12-31T23:59:59-00:01 is in the
    // year 10000), which could not be written back.
    if (seconds < kMinTimestampSeconds || seconds > kMaxTimestampSeconds) {
        return std::nullopt;
    }
    qint32 nanos = 0;
    if (m.hasCaptured(7)) {
        // Fewer than nine digits are right-padded, so ".5" means 500000000 nanos.
        nanos = m.captured(7).leftJustified(9, QLatin1Char('0')).toInt();
    }
    return Timestamp{seconds, nanos};
}

// Integers go as decimal text. NaN and the infinities go as the strings valueFromRestAt reads
// back, since JSON numbers cannot hold them. Empty lists and maps go without a values or fields
// member.
json valueToRest(const Value& value, const QString& documentsRoot) {
    return std::visit(
        [&](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return json{{"nullValue", nullptr}};
            } else if constexpr (std::is_same_v<T, bool>) {
                return json{{"booleanValue", v}};
            } else if constexpr (std::is_same_v<T, qint64>) {
                return json{{"integerValue", std::to_string(v)}};
            } else if constexpr (std::is_same_v<T, double>) {
                if (std::isnan(v)) {
                    return json{{"doubleValue", "NaN"}};
                }
                if (std::isinf(v)) {
                    return json{{"doubleValue", v > 0 ? "Infinity" : "-Infinity"}};
                }
                return json{{"doubleValue", v}};
            } else if constexpr (std::is_same_v<T, QString>) {
                return json{{"stringValue", utf8(v)}};
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return json{{"bytesValue", v.toBase64().toStdString()}};
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                return json{{"timestampValue", utf8(v.toRfc3339())}};
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                // Going through fromDateTime keeps millisecond precision only.
                return json{{"timestampValue", utf8(Timestamp::fromDateTime(v).toRfc3339())}};
            } else if constexpr (std::is_same_v<T, GeoPoint>) {
                return json{{"geoPointValue", {{"latitude", v.latitude}, {"longitude", v.longitude}}}};
            } else if constexpr (std::is_same_v<T, Reference>) {
                // The stored path is relative to the root; the full name gets the root prefix,
                // which valueFromRestAt strips again.
                return json{{"referenceValue", utf8(documentsRoot + QLatin1Char('/') + v.path)}};
            } else if constexpr (std::is_same_v<T, ValueList>) {
                json values = json::array();
                for (const auto& item : v) {
                    values.push_back(valueToRest(item, documentsRoot));
                }
                return json{{"arrayValue", v.empty() ? json::object() : json{{"values", values}}}};
            } else {
                static_assert(std::is_same_v<T, ValueMap>);
                return json{{"mapValue",
                             v.empty() ? json::object() : json{{"fields", fieldsToRest(v, documentsRoot)}}}};
            }
        },
        value.data);
}

json fieldsToRest(const ValueMap& fields, const QString& documentsRoot) {
    json out = json::object();
    for (const auto& [key, value] : fields) {
        out[utf8(key)] = valueToRest(value, documentsRoot);
    }
    return out;
}

ValueMap fieldsFromRest(const json& fields, const QString& documentsRoot) {
    return fieldsFromRestAt(fields, documentsRoot, 0);
}

Value valueFromRest(const json& rest, const QString& documentsRoot) {
    return valueFromRestAt(rest, documentsRoot, 0);
}

namespace {

// Depth rises by one per array or map level. Beyond kMaxValueDepth, reading stops with an error
// instead of recursing further.
Value valueFromRestAt(const json& rest, const QString& documentsRoot, int depth) {
    if (depth > kMaxValueDepth) {
        fail("nested too deeply");
    }
    if (!rest.is_object() || rest.size() != 1) {
        fail("a value holds exactly one typed member");
    }
    // The one member of a typed value; read through the object iterator, since a proxy from
    // items() would be a temporary gone before its key is read.
    const auto member = rest.begin();
    const std::string& kind = member.key();
    const auto& v = member.value();
    if (kind == "nullValue") {
        return Value{};
    }
    if (kind == "booleanValue") {
        if (!v.is_boolean()) {
            fail("booleanValue");
        }
        return Value{v.get<bool>()};
    }
    if (kind == "integerValue") {
        // Decimal text on the wire; a JSON number is tolerated when it is integral.
        if (v.is_number_integer()) {
            return Value{v.get<qint64>()};
        }
        if (!v.is_string()) {
            fail("integerValue");
        }
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        if (!ok) {
            fail("integerValue");
        }
        return Value{n};
    }
    if (kind == "doubleValue") {
        // Any JSON number, integral or not, is accepted for a double; strings other than the three
        // named ones fail.
        if (v.is_number()) {
            return Value{v.get<double>()};
        }
        if (v.is_string()) {
            const auto s = v.get<std::string>();
            if (s == "NaN") {
                return Value{std::numeric_limits<double>::quiet_NaN()};
            }
            if (s == "Infinity") {
                return Value{std::numeric_limits<double>::infinity()};
            }
            if (s == "-Infinity") {
                return Value{-std::numeric_limits<double>::infinity()};
            }
        }
        fail("doubleValue");
    }
    if (kind == "stringValue") {
        if (!v.is_string()) {
            fail("stringValue");
        }
        return Value{fromUtf8(v.get<std::string>())};
    }
    if (kind == "bytesValue") {
        if (!v.is_string()) {
            fail("bytesValue");
        }
        return Value{QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>()))};
    }
    if (kind == "timestampValue") {
        if (!v.is_string()) {
            fail("timestampValue");
        }
        const auto ts = Timestamp::fromRfc3339(fromUtf8(v.get<std::string>()));
        if (!ts) {
            fail("timestampValue");
        }
        return Value{*ts};
    }
    if (kind == "geoPointValue") {
        if (!v.is_object()) {
            fail("geoPointValue");
        }
        // A missing latitude or longitude reads as 0.0 instead of failing; a present non-number
        // fails.
        const auto lat = v.value("latitude", json(0.0));
        const auto lng = v.value("longitude", json(0.0));
        if (!lat.is_number() || !lng.is_number()) {
            fail("geoPointValue");
        }
        return Value{GeoPoint{lat.get<double>(), lng.get<double>()}};
    }
    if (kind == "referenceValue") {
        if (!v.is_string()) {
            fail("referenceValue");
        }
        // Only references inside this database convert. The result is the name minus "<root>/", so
        // ".../documents/users/abc" gives "users/abc".
        const QString name = fromUtf8(v.get<std::string>());
        const QString prefix = documentsRoot + QLatin1Char('/');
        if (!name.startsWith(prefix)) {
            fail("referenceValue outside this database");
        }
        return Value{Reference{name.mid(prefix.size())}};
    }
    if (kind == "arrayValue") {
        if (!v.is_object()) {
            fail("arrayValue");
        }
        ValueList list;
        if (v.contains("values")) {
            const auto& values = v.at("values");
            if (!values.is_array()) {
                fail("arrayValue.values");
            }
            for (const auto& item : values) {
                list.push_back(valueFromRestAt(item, documentsRoot, depth + 1));
            }
        }
        return Value{std::move(list)};
    }
    if (kind == "mapValue") {
        if (!v.is_object()) {
            fail("mapValue");
        }
        return Value{v.contains("fields") ? fieldsFromRestAt(v.at("fields"), documentsRoot, depth + 1)
                                          : ValueMap{}};
    }
    fail("unknown kind " + kind);
}

} // namespace

// Segments that are plain identifiers stay bare. Any other segment is wrapped in backticks, with
// backslashes and backticks escaped, so "a.my-key" gives "a.`my-key`". Splitting on every dot
// means a key cannot name a field whose own name contains a dot.
QString quoteFieldPath(const QString& dottedKey) {
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    QStringList parts;
    for (const QString& segment : dottedKey.split(QLatin1Char('.'))) {
        if (simple.match(segment).hasMatch()) {
            parts << segment;
        } else {
            QString escaped = segment;
            escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"))
                .replace(QLatin1String("`"), QLatin1String("\\`"));
            parts << QLatin1Char('`') + escaped + QLatin1Char('`');
        }
    }
    return parts.join(QLatin1Char('.'));
}

// Reverses quoteFieldPath: dots split only outside backticks, and inside them a backslash takes
// the next character literally, so "a.`b.c`" gives [a, b.c]. A final backslash with nothing after
// it stays as text, an unclosed backtick runs to the end, and an empty string gives one empty
// part.
QStringList splitFieldPath(const QString& fieldPath) {
    QStringList parts;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < fieldPath.size(); ++i) {
        const QChar c = fieldPath.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < fieldPath.size()) {
                current += fieldPath.at(++i);
            } else if (c == QLatin1Char('`')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('`')) {
            quoted = true;
        } else if (c == QLatin1Char('.')) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    parts << current;
    return parts;
}

} // namespace solvane::firebase
