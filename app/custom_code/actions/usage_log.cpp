/*
 * Turns a provider's usage JSON into one usage_log row and writes it to SQLite. usageRowFor reads
 * cost and token counts whatever their JSON type, stamps the row with local-time texts from a
 * clock that tests can replace, and builds the INSERT together with a log line. logUsage prepares
 * the table before every insert (create it, add prompt_id to older tables, add the month and brand
 * index). It catches any failure and turns it into a log line.
 */
#include "custom_code/actions/usage_log.h"

#include "backend/sqlite/sqlite_database.h"
#include "custom_code/actions/engine_database.h"
#include "custom_code/functions/engine_text.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"

#include <QDateTime>
#include <QHash>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// A function-local static, so the clock exists on first use; it stays empty until
// setUsageClockForTests installs one.
std::function<qint64()>& usageClock() {
    static std::function<qint64()> clock;
    return clock;
}

// Uses the test clock when one is set, and otherwise the system clock in microseconds since the
// epoch.
qint64 nowMicros() {
    if (usageClock()) {
        return usageClock()();
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Zero-pads to two digits: 7 gives "07", 12 gives "12".
QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QString brandOf(const QString& modelId) {
    static const QHash<QString, QString> brands = {{"anthropic", "Claude"},      {"google", "Gemini"},
                                                   {"openai", "ChatGPT"},        {"x-ai", "Grok"},
                                                   {"perplexity", "Perplexity"}, {"meta-llama", "Meta"},
                                                   {"deepseek", "DeepSeek"},     {"qwen", "Qwen"},
                                                   {"moonshotai", "Kimi"},       {"mistralai", "Mistral"},
                                                   {"minimax", "MiniMax"},       {"xiaomi", "MiMo"},
                                                   {"microsoft", "Copilot"},     {"z-ai", "GLM"},
                                                   {"zhipuai", "GLM"},           {"nvidia", "Nemotron"},
                                                   {"cohere", "Cohere"}};
    // The lookup key is whatever platformOf returns; a key missing from the table is returned
    // unchanged as the brand.
    const QString prefix = platformOf(modelId);
    return brands.value(prefix, prefix);
}

qint64 usageInt(const ordered_json& value) {
    if (value.is_number_integer()) {
        // An unsigned value above INT64_MAX would wrap when read as int64, so it raises instead;
        // for example 2^63 throws.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            throw std::runtime_error("usage number out of range");
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // Truncates toward zero, so 12.9 gives 12 and -3.7 gives -3. 2^63 is excluded because it
        // does not fit in qint64, while -2^63 does fit.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
            throw std::runtime_error("usage number cannot be read as an integer");
        }
        return static_cast<qint64>(d);
    }
    if (value.is_string()) {
        bool ok = false;
        // A numeric string such as " 42 " gives 42. Unparsable strings, and also null, booleans,
        // arrays and objects, give 0 rather than raising.
        const qint64 v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    return 0;
}

// Any JSON number is read as a double, a string is parsed after trimming, and everything else
// gives 0.0.
double usageDouble(const ordered_json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        bool ok = false;
        const double v = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    }
    return 0.0;
}

UsageStamp usageStampFor(qint64 micros) {
    // C++ division truncates toward zero, so a negative input leaves a negative remainder. For
    // example, -1500 gives ms -1 and us -500, which becomes ms -2 and us 500; ms*1000+us stays
    // equal to micros, with us in 0..999.
    qint64 ms = micros / 1000;
    qint64 us = micros % 1000;
    if (us < 0) {
        us += 1000;
        ms -= 1;
    }
    // All texts follow the machine's local time zone, so day and month are local calendar dates.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDate d = local.date();
    const QTime t = local.time();
    UsageStamp s;
    const QString year = QString::number(d.year());
    s.day = year + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day());
    s.month = year + QLatin1Char('-') + two(d.month());
    // For example, local 02:05:09.123 with us 456 gives "...T02:05:09.123456"; the year is padded
    // to four digits here.
    s.createdAt = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                      .arg(d.year(), 4, 10, QLatin1Char('0'))
                      .arg(two(d.month()), two(d.day()), two(t.hour()), two(t.minute()), two(t.second()))
                      .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // Microseconds are appended only when nonzero, so createdAt carries either 3 or 6 fraction
    // digits.
    if (us != 0) {
        s.createdAt += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
    }
    return s;
}

void setUsageClockForTests(std::function<qint64()> microsSinceEpoch) {
    usageClock() = std::move(microsSinceEpoch);
}

UsageStamp usageStampNow() {
    return usageStampFor(nowMicros());
}

QCoro::Task<> ensureUsageLogTable(std::shared_ptr<SqliteDatabase> database) {
    if (!database) {
        throw std::runtime_error("database not open");
    }
    co_await database->execute(
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS usage_log (id INTEGER PRIMARY KEY AUTOINCREMENT, prompt_id "
            "INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, day TEXT NOT NULL, month TEXT NOT "
            "NULL, model_id TEXT NOT NULL, brand TEXT NOT NULL, cost REAL NOT NULL DEFAULT 0, "
            "prompt_tokens INTEGER NOT NULL DEFAULT 0, completion_tokens INTEGER NOT NULL DEFAULT 0, "
            "cached_tokens INTEGER NOT NULL DEFAULT 0, cache_write_tokens INTEGER NOT NULL DEFAULT "
            "0);"),
        {});
}

QCoro::Task<> ensureUsagePromptIdColumn(std::shared_ptr<SqliteDatabase> database) {
    if (!database) {
        throw std::runtime_error("database not open");
    }
    const auto columns = co_await database->query(QStringLiteral("PRAGMA table_info(usage_log);"), {});
    for (const auto& row : columns) {
        if (row.value(QStringLiteral("name")).toString() == QLatin1String("prompt_id")) {
            co_return;
        }
    }
    try {
        co_await database->execute(
            QStringLiteral("ALTER TABLE usage_log ADD COLUMN prompt_id INTEGER NOT NULL DEFAULT 0;"), {});
    } catch (...) {
        // Another call of the same send may have added the column meanwhile.
    }
}

// A non-object usage returns before any database is looked up. A null database is passed on and
// fails inside the other overload's try, where the failure is logged.
QCoro::Task<> logUsage(QString modelId, ordered_json usage, qint64 promptId) {
    if (!usage.is_object()) {
        co_return;
    }
    std::shared_ptr<SqliteDatabase> database = currentDatabaseOrNone();
    co_await logUsage(std::move(modelId), std::move(usage), promptId, std::move(database));
}

std::optional<UsageLogEntry> usageRowFor(const QString& modelId, const ordered_json& usage, qint64 promptId) {
    if (!usage.is_object()) {
        return std::nullopt;
    }
    // A missing key yields a null JSON value, which usageInt and usageDouble read as 0.
    const auto field = [&usage](const char* key) {
        const auto it = usage.find(key);
        return it == usage.end() ? ordered_json() : *it;
    };
    const double cost = usageDouble(field("cost"));
    const qint64 prompt = usageInt(field("prompt_tokens"));
    const qint64 completion = usageInt(field("completion_tokens"));
    qint64 cached = 0;
    qint64 cacheWrite = 0;
    // Cached and cache-write counts come only from a nested prompt_tokens_details object;
    // otherwise both stay 0.
    const ordered_json details = field("prompt_tokens_details");
    if (details.is_object()) {
        const auto c = details.find("cached_tokens");
        const auto w = details.find("cache_write_tokens");
        cached = usageInt(c == details.end() ? ordered_json() : *c);
        cacheWrite = usageInt(w == details.end() ? ordered_json() : *w);
    }
    // !(cost > 0) is also true for a NaN or negative cost. The row is dropped only when both token
    // counts are 0 as well, so cost 0 with completion 5 is kept, while cached tokens alone do not
    // keep a row.
    if (!(cost > 0) && prompt == 0 && completion == 0) {
        return std::nullopt;
    }
    // The stamp records when the row is built, which can be before it is written.
    const UsageStamp stamp = usageStampFor(nowMicros());
    UsageLogEntry row;
    row.insert.sql = QStringLiteral(
        "INSERT INTO usage_log (prompt_id, created_at, day, month, model_id, brand, cost, "
        "prompt_tokens, completion_tokens, cached_tokens, cache_write_tokens) VALUES (?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?);");
    // The order of these parameters must match the column list of the INSERT above.
    row.insert.params =
        QVariantList{promptId, stamp.createdAt, stamp.day,  stamp.month, modelId,   brandOf(modelId),
                     cost,     prompt,          completion, cached,      cacheWrite};
    row.logText = QStringLiteral("SOLVANE usage: ") + modelId + QStringLiteral(" $") +
                  solvane::engine_text::doubleText(cost) + QStringLiteral(" in=") + QString::number(prompt) +
                  QStringLiteral(" out=") + QString::number(completion) + QStringLiteral(" cached=") +
                  QString::number(cached);
    return row;
}

// Every step is a no-op when already done, which is why it can run before each insert. The table
// must exist before the column check and before the index on month and brand.
QCoro::Task<> prepareUsageTable(std::shared_ptr<SqliteDatabase> database) {
    co_await ensureUsageLogTable(database);
    co_await ensureUsagePromptIdColumn(database);
    co_await database->execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_usage_log_month ON usage_log (month, brand);"), {});
}

QCoro::Task<> logUsage(QString modelId, ordered_json usage, qint64 promptId,
                       std::shared_ptr<SqliteDatabase> database) {
    // This overload can be called directly, so it repeats the non-object check.
    if (!usage.is_object()) {
        co_return;
    }
    // The error is kept and logged after the try, so the task completes normally and the row is
    // dropped.
    std::exception_ptr failure;
    try {
        // Unreadable numbers raised by usageRowFor land in the catch below, just like database
        // errors.
        const std::optional<UsageLogEntry> row = usageRowFor(modelId, usage, promptId);
        if (!row) {
            co_return;
        }
        co_await prepareUsageTable(database);
        co_await database->execute(row->insert.sql, row->insert.params);
        // The log line is written only after the insert has succeeded.
        solvane::logLine(row->logText);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        solvane::logLine(QStringLiteral("SOLVANE usage log failed: ") + solvane::exceptionText(failure));
    }
}
