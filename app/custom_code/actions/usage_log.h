#pragma once

#include "backend/sqlite/sqlite_database.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

// The brand a model id is shown and summed under ("anthropic/..." -> "Claude").
QString brandOf(const QString& modelId);

// Numbers of a usage object, whatever JSON type the provider used for them. A number that
// cannot be cut to a 64-bit integer (NaN, infinite, out of range) raises an error.
qint64 usageInt(const nlohmann::ordered_json& value);
double usageDouble(const nlohmann::ordered_json& value);

// The local time texts of a usage row, from microseconds since 1970-01-01 UTC.
struct UsageStamp {
    QString createdAt; // YYYY-MM-DDTHH:MM:SS.mmm[uuu]
    QString day;       // year-MM-dd
    QString month;     // year-MM
};
UsageStamp usageStampFor(qint64 microsSinceEpoch);

// The clock the usage rows are stamped with; tests put in a fixed one (nullptr restores the
// system clock).
void setUsageClockForTests(std::function<qint64()> microsSinceEpoch);

// The stamp of a row written now, by the same clock.
UsageStamp usageStampNow();

// Creates usage_log when it is missing. The one statement of the table: the engine before it
// writes a row and the usage table before it reads, so both always agree on the columns.
QCoro::Task<> ensureUsageLogTable(std::shared_ptr<SqliteDatabase> database);
// Adds prompt_id to a usage_log table created before the column existed.
QCoro::Task<> ensureUsagePromptIdColumn(std::shared_ptr<SqliteDatabase> database);

// Records one model call attempt's usage (a null or non-object usage records nothing).
// Never throws; a failure is logged and the row dropped.
QCoro::Task<> logUsage(QString modelId, nlohmann::ordered_json usage, qint64 promptId);
QCoro::Task<> logUsage(QString modelId, nlohmann::ordered_json usage, qint64 promptId,
                       std::shared_ptr<SqliteDatabase> database);

// The usage row of one attempt, ready to be written (in a transaction with its answer), with
// the log line that tells it was. None when the usage names no cost and no tokens or is not an
// object. Raises an error for numbers that cannot be read (see usageInt).
struct UsageLogEntry {
    SqliteStatement insert;
    QString logText;
};
std::optional<UsageLogEntry> usageRowFor(const QString& modelId, const nlohmann::ordered_json& usage,
                                         qint64 promptId);
// Creates the usage table (and its newer column and index) when the database lacks them.
QCoro::Task<> prepareUsageTable(std::shared_ptr<SqliteDatabase> database);
