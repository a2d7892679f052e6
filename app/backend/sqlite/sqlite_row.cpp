/*
 * Wraps one SQLite result row as a column list shared across rows plus a value list matched by
 * position, and reads values by column name. Every lookup goes through indexOf, which scans only
 * as far as both lists reach, so a value past the last name can never be read. The typed reads
 * accept a value only when its QVariant holds exactly qint64 or QString, and report a missing
 * column, none or a wrong type through SqliteRowError.
 */
#include "backend/sqlite/sqlite_row.h"

namespace {

// A default-constructed row has no column list, so columns() returns this shared empty list to
// keep handing out a reference.
const QStringList& emptyColumns() {
    static const QStringList none;
    return none;
}

bool isInteger(const QVariant& v) {
    // Only qint64 passes: a QVariant holding int reports "int" and is rejected, as can happen with
    // rows built from a QVariantMap.
    return v.typeId() == QMetaType::LongLong;
}
bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

QString describe(const QVariant& v) {
    if (!v.isValid()) {
        return QStringLiteral("none");
    }
    // Names the held type in error messages, for example "double" for a real or "QByteArray" for a
    // blob.
    return QString::fromLatin1(v.metaType().name());
}

} // namespace

SqliteRow::SqliteRow(std::shared_ptr<const QStringList> columns, QVariantList values)
    : columns_(std::move(columns))
    , values_(std::move(values)) {}

// QMap::keys() and QMap::values() both run in ascending key order, so names and values stay
// paired, sorted by column name.
SqliteRow::SqliteRow(const QVariantMap& data)
    : columns_(std::make_shared<const QStringList>(data.keys()))
    , values_(data.values()) {}

QVariantMap SqliteRow::data() const {
    QVariantMap map;
    const QStringList& names = columns();
    for (qsizetype i = 0; i < names.size() && i < values_.size(); ++i) {
        // If a name appears twice, the later value overwrites the earlier one in the map.
        map.insert(names[i], values_[i]);
    }
    return map;
}

const QStringList& SqliteRow::columns() const {
    return columns_ ? *columns_ : emptyColumns();
}

int SqliteRow::indexOf(const QString& column) const {
    const QStringList& names = columns();
    // Returns the first matching position; the name is compared exactly, including case.
    for (qsizetype i = 0; i < names.size() && i < values_.size(); ++i) {
        if (names[i] == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QVariant SqliteRow::value(const QString& column) const {
    const int i = indexOf(column);
    return i < 0 ? QVariant() : values_[i];
}

qint64 SqliteRow::requiredInt(const QString& column) const {
    const int i = indexOf(column);
    if (i < 0) {
        throw SqliteRowError(("column " + column + " is missing").toStdString());
    }
    // A none value is an invalid QVariant, which also fails here and is reported as "... but
    // none".
    if (!isInteger(values_[i])) {
        throw SqliteRowError(
            ("column " + column + " is not an integer but " + describe(values_[i])).toStdString());
    }
    return values_[i].toLongLong();
}

QString SqliteRow::requiredText(const QString& column) const {
    const int i = indexOf(column);
    if (i < 0) {
        throw SqliteRowError(("column " + column + " is missing").toStdString());
    }
    if (!isText(values_[i])) {
        throw SqliteRowError(
            ("column " + column + " is not a text but " + describe(values_[i])).toStdString());
    }
    return values_[i].toString();
}

std::optional<qint64> SqliteRow::optionalInt(const QString& column) const {
    const QVariant v = value(column);
    // value() gives an invalid QVariant both for a missing column and for none, so both come back
    // as std::nullopt.
    if (!v.isValid()) {
        return std::nullopt;
    }
    if (!isInteger(v)) {
        throw SqliteRowError(("column " + column + " is not an integer but " + describe(v)).toStdString());
    }
    return v.toLongLong();
}

std::optional<QString> SqliteRow::optionalText(const QString& column) const {
    const QVariant v = value(column);
    if (!v.isValid()) {
        return std::nullopt;
    }
    if (!isText(v)) {
        throw SqliteRowError(("column " + column + " is not a text but " + describe(v)).toStdString());
    }
    return v.toString();
}
