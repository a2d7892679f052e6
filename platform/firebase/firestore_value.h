#pragma once
// Firestore's typed values as the client hands them out, and their REST v1 JSON form
// ({"stringValue": ...}, {"integerValue": "12"}, ...). Integers travel as decimal text so
// 64-bit values stay exact; timestamps carry up to nine fraction digits.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace solvane::firebase {

struct Timestamp {
    qint64 seconds = 0;
    qint32 nanos = 0; // 0 .. 999'999'999

    static Timestamp fromDateTime(const QDateTime& dateTime);
    QDateTime toDateTime() const; // UTC, millisecond precision
    // RFC 3339 in UTC, "Z" suffix, fraction digits only as many as needed (up to nine).
    QString toRfc3339() const;
    // Accepts "Z" or a numeric offset and 0..9 fraction digits; nullopt when malformed.
    static std::optional<Timestamp> fromRfc3339(const QString& text);

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

struct GeoPoint {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A document reference by its path inside the database ("users/abc").
struct Reference {
    QString path;
    friend bool operator==(const Reference&, const Reference&) = default;
};

struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<QString, Value>;

struct Value {
    // QDateTime is accepted for writes (stored as a timestamp); reads give Timestamp.
    using Data = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, Timestamp, GeoPoint,
                              Reference, QDateTime, ValueList, ValueMap>;
    Data data;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b)
        : data(b) {}
    Value(int i)
        : data(static_cast<qint64>(i)) {}
    Value(qint64 i)
        : data(i) {}
    Value(double d)
        : data(d) {}
    Value(const char* s)
        : data(QString::fromUtf8(s)) {}
    Value(QString s)
        : data(std::move(s)) {}
    Value(QByteArray b)
        : data(std::move(b)) {}
    Value(Timestamp t)
        : data(t) {}
    Value(GeoPoint g)
        : data(g) {}
    Value(Reference r)
        : data(std::move(r)) {}
    Value(QDateTime d)
        : data(std::move(d)) {}
    Value(ValueList l)
        : data(std::move(l)) {}
    Value(ValueMap m)
        : data(std::move(m)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(data); }
    template <typename T> bool is() const { return std::holds_alternative<T>(data); }
    template <typename T> const T* get() const { return std::get_if<T>(&data); }
    template <typename T> T* get() { return std::get_if<T>(&data); }

    friend bool operator==(const Value&, const Value&) = default;
};

// Thrown when a REST value or document is not of the documented shape.
class ValueFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `documentsRoot` is "projects/<p>/databases/(default)/documents"; references are written
// with it in front and read back relative to it.
nlohmann::json valueToRest(const Value& value, const QString& documentsRoot);
Value valueFromRest(const nlohmann::json& rest, const QString& documentsRoot);
nlohmann::json fieldsToRest(const ValueMap& fields, const QString& documentsRoot);
ValueMap fieldsFromRest(const nlohmann::json& fields, const QString& documentsRoot);

// Field paths of an update mask: dotted keys name nested fields; a segment that is not a
// plain identifier is quoted with back-ticks.
QString quoteFieldPath(const QString& dottedKey);
QStringList splitFieldPath(const QString& fieldPath); // inverse of quoteFieldPath

} // namespace solvane::firebase
