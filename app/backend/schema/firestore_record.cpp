/*
 * Implements the record base, which holds a reference and converted data, renders both as text,
 * hashes by path and reads single fields under fixed type rules. Every reader goes through
 * field(), which treats an absent key and a null value alike. The reader then returns the value,
 * converts a compatible number or timestamp, or throws RecordError naming the field and the
 * document path. describeValue walks a value recursively to build the text that toString shows.
 */
#include "backend/schema/firestore_record.h"

#include <QHash>
#include <QStringList>

#include <cmath>

using solvane::plugins::FirestoreList;

FirestoreRecord::FirestoreRecord(DocumentReference reference, FirestoreData data)
    : m_reference(std::move(reference))
    , m_data(std::move(data)) {}

// Texts are shown unquoted and byte arrays by size only. A list holding 1 and "a" gives "[1, a]".
// The final branch takes the remaining alternative as a key-to-value map, visited in the map's own
// iteration order.
QString describeValue(const FirestoreValue& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QStringLiteral("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? QStringLiteral("true") : QStringLiteral("false");
            } else if constexpr (std::is_same_v<T, qint64>) {
                return QString::number(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return QString::number(v);
            } else if constexpr (std::is_same_v<T, QString>) {
                return v;
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return QStringLiteral("<%1 bytes>").arg(v.size());
            } else if constexpr (std::is_same_v<T, solvane::firebase::Timestamp>) {
                return v.toRfc3339();
            } else if constexpr (std::is_same_v<T, solvane::firebase::GeoPoint>) {
                return QStringLiteral("GeoPoint(%1, %2)").arg(v.latitude).arg(v.longitude);
            } else if constexpr (std::is_same_v<T, solvane::firebase::Reference>) {
                return v.path;
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                // Local date-times print in ISO form with milliseconds, e.g.
                // "2024-01-02T03:04:05.000".
                return v.toString(Qt::ISODateWithMs);
            } else if constexpr (std::is_same_v<T, FirestoreList>) {
                QStringList items;
                for (const auto& item : v) {
                    items << describeValue(item);
                }
                return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
            } else {
                QStringList items;
                for (const auto& [key, item] : v) {
                    items << key + QStringLiteral(": ") + describeValue(item);
                }
                return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
            }
        },
        value.data);
}

QString FirestoreRecord::toString() const {
    // Wrapping m_data as a single FirestoreValue prints the whole document through describeValue
    // as "{key: value, ...}".
    return recordTypeName() + QStringLiteral("(reference: ") + m_reference.path() +
           QStringLiteral(", data: ") + describeValue(FirestoreValue(m_data)) + QLatin1Char(')');
}

size_t FirestoreRecord::hashCode() const {
    // Hashing only the path matches operator==, which also ignores the data. Records of different
    // types at the same path share a hash but are not equal.
    return qHash(m_reference.path());
}

// The returned pointer refers into m_data, so it is usable only while the record lives.
const FirestoreValue* FirestoreRecord::field(const QString& key) const {
    const auto it = m_data.find(key);
    if (it == m_data.end() || it->second.isNull()) {
        return nullptr;
    }
    return &it->second;
}

namespace {
// Being [[noreturn]] lets each reader end on this call without a return statement. The message
// reads like: Field "plan" of companies/x is not a text.
[[noreturn]] void wrongType(const DocumentReference& ref, const QString& key, const char* wanted) {
    throw RecordError(
        QStringLiteral("Field \"%1\" of %2 is not %3").arg(key, ref.path(), QLatin1String(wanted)));
}
} // namespace

std::optional<QString> FirestoreRecord::readText(const QString& key) const {
    const FirestoreValue* v = field(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* s = v->get<QString>()) {
        return *s;
    }
    wrongType(m_reference, key, "a text");
}

std::optional<double> FirestoreRecord::readDouble(const QString& key) const {
    const FirestoreValue* v = field(key);
    if (!v) {
        return std::nullopt;
    }
    // An integer is widened, so a stored 3 reads as 3.0. Integers above 2^53 lose precision in the
    // conversion.
    if (const auto* d = v->get<double>()) {
        return *d;
    }
    if (const auto* i = v->get<qint64>()) {
        return static_cast<double>(*i);
    }
    wrongType(m_reference, key, "a number");
}

std::optional<qint64> FirestoreRecord::readInt(const QString& key) const {
    const FirestoreValue* v = field(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* i = v->get<qint64>()) {
        return *i;
    }
    // A double is accepted only if it is finite, has no fraction and has a magnitude below 9.2e18,
    // which keeps the cast inside qint64's range (about 9.22e18). So 42.0 gives 42, while 42.5,
    // NaN and 1e19 all throw.
    if (const auto* d = v->get<double>();
        d && std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.2e18) {
        return static_cast<qint64>(*d);
    }
    wrongType(m_reference, key, "an integer");
}

std::optional<bool> FirestoreRecord::readBool(const QString& key) const {
    const FirestoreValue* v = field(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* b = v->get<bool>()) {
        return *b;
    }
    wrongType(m_reference, key, "a boolean");
}

std::optional<QDateTime> FirestoreRecord::readDateTime(const QString& key) const {
    const FirestoreValue* v = field(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* d = v->get<QDateTime>()) {
        return *d;
    }
    // A timestamp is converted to local time, the same form mapFromFirestore produces for
    // timestamps.
    if (const auto* ts = v->get<solvane::firebase::Timestamp>()) {
        return ts->toDateTime().toLocalTime();
    }
    wrongType(m_reference, key, "a date-time");
}
