#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <stdexcept>

// One result row: column name (as SQLite reports it) -> value. Values are qint64 (integer),
// double (real), QString (text), QByteArray (blob) or an invalid QVariant (none). Rows of one
// result share their column list.
class SqliteRow {
public:
    SqliteRow() = default;
    SqliteRow(std::shared_ptr<const QStringList> columns, QVariantList values);
    explicit SqliteRow(const QVariantMap& data);

    // The row as a map from column name to value.
    QVariantMap data() const;
    const QStringList& columns() const;
    const QVariantList& values() const { return values_; }

    bool contains(const QString& column) const { return indexOf(column) >= 0; }
    // The column's value; an invalid QVariant when the column is missing or none.
    QVariant value(const QString& column) const;

    // Typed reads. A required read throws SqliteRowError when the column is missing, none or of
    // another type; an optional read gives std::nullopt for a missing column or none and throws
    // for another type.
    qint64 requiredInt(const QString& column) const;
    QString requiredText(const QString& column) const;
    std::optional<qint64> optionalInt(const QString& column) const;
    std::optional<QString> optionalText(const QString& column) const;

private:
    int indexOf(const QString& column) const;

    std::shared_ptr<const QStringList> columns_;
    QVariantList values_;
};

class SqliteRowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A row of getAllChats.
class GetAllChatsRow : public SqliteRow {
public:
    using SqliteRow::SqliteRow;
    explicit GetAllChatsRow(SqliteRow row)
        : SqliteRow(std::move(row)) {}

    qint64 id() const { return requiredInt(QStringLiteral("id")); }
    std::optional<QString> title() const { return optionalText(QStringLiteral("title")); }
    QString createdAt() const { return requiredText(QStringLiteral("created_at")); }
    std::optional<QString> updatedAt() const { return optionalText(QStringLiteral("updated_at")); }
    qint64 isStarred() const { return requiredInt(QStringLiteral("is_starred")); }
};

// A row of getResponsesByChat; its other columns (id, prompt_id, model_variant, response_type,
// media_url, privacy_status, created_at) are read by name.
class GetResponsesByChatRow : public SqliteRow {
public:
    using SqliteRow::SqliteRow;
    explicit GetResponsesByChatRow(SqliteRow row)
        : SqliteRow(std::move(row)) {}

    std::optional<QString> modelName() const { return optionalText(QStringLiteral("model_name")); }
    std::optional<QString> promptText() const { return optionalText(QStringLiteral("prompt_text")); }
    std::optional<QString> responseText() const { return optionalText(QStringLiteral("response_text")); }
};

// The row of getLastInsertId.
class GetLastInsertIdRow : public SqliteRow {
public:
    using SqliteRow::SqliteRow;
    explicit GetLastInsertIdRow(SqliteRow row)
        : SqliteRow(std::move(row)) {}

    qint64 id() const { return requiredInt(QStringLiteral("id")); }
};
