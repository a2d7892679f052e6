/*
 * Runs the chat, prompt and answer statements on a database handle passed in by the caller and
 * turns the rows it gets back into typed rows. Each query keeps its statement text in a static
 * built on first use, binds every value as a parameter, and awaits one of the handle's calls:
 * query, queryLarge, execute, insert or transaction. The two statement builders give back the text
 * and parameters without running them. The helpers after the namespace escape search text for
 * LIKE, double single quotes, and turn stored timestamps into local date-times.
 */
#include "backend/sqlite/sqlite_queries.h"

#include "flutter_flow/text_util.h"

#include <QRegularExpression>
#include <QTimeZone>

// Statement texts and parameter lists are built in named locals before each co_await: GCC 12
// mishandles temporaries (braced lists in particular) inside a co_await expression.

namespace solvane::sqlite_queries {

namespace {

// Moves each SqliteRow into the Row constructor, so the input rows are left moved-from. Reserving
// first means the output vector never reallocates during the loop.
template <typename Row> std::vector<Row> wrapRows(std::vector<SqliteRow>&& rows) {
    std::vector<Row> out;
    out.reserve(rows.size());
    for (SqliteRow& row : rows) {
        out.emplace_back(std::move(row));
    }
    return out;
}

} // namespace

QCoro::Task<std::vector<GetAllChatsRow>> getAllChats(std::shared_ptr<SqliteDatabase> db, int starredOnly,
                                                     QString searchText) {
    static const QString sql =
        QStringLiteral("SELECT id, title, created_at, updated_at, is_starred FROM chats "
                       "WHERE (? = 0 OR is_starred = 1) AND title LIKE ? ESCAPE '\\' "
                       "ORDER BY updated_at DESC;");
    // starredOnly fills the "? = 0" test: 0 gives all chats and any other value gives only starred
    // ones. A search for "50%" binds "%50\%%", so the percent sign is matched literally.
    const QVariantList params{starredOnly, likeContainsPattern(searchText)};
    auto rows = co_await db->query(sql, params);
    co_return wrapRows<GetAllChatsRow>(std::move(rows));
}

namespace {

// A chat's answers with their prompt's text (the chat id bound), in no order yet.
const QString& chatAnswersSelect() {
    // The text ends in a space because callers append ORDER BY or UNION ALL straight after the
    // last placeholder.
    static const QString sql = QStringLiteral(
        "SELECT ai_responses.id AS id, ai_responses.prompt_id AS prompt_id, "
        "ai_responses.model_name AS model_name, ai_responses.model_variant AS model_variant, "
        "ai_responses.response_text AS response_text, ai_responses.response_type AS response_type, "
        "ai_responses.media_url AS media_url, ai_responses.privacy_status AS privacy_status, "
        "prompts.prompt_text AS prompt_text, ai_responses.created_at AS created_at "
        "FROM ai_responses INNER JOIN prompts ON ai_responses.prompt_id = prompts.id "
        "WHERE ai_responses.chat_id = ? ");
    return sql;
}

} // namespace

QCoro::Task<std::vector<GetResponsesByChatRow>> getResponsesByChat(std::shared_ptr<SqliteDatabase> db,
                                                                   qint64 chatId) {
    // The static is built once from the shared select plus a tie-break on id, so answers created
    // in the same second keep their insert order.
    static const QString sql =
        chatAnswersSelect() + QStringLiteral("ORDER BY ai_responses.created_at ASC, ai_responses.id ASC;");
    const QVariantList params{chatId};
    auto rows = co_await db->queryLarge(sql, params);
    co_return wrapRows<GetResponsesByChatRow>(std::move(rows));
}

QCoro::Task<std::vector<GetResponsesByChatRow>> getChatForWorkspace(std::shared_ptr<SqliteDatabase> db,
                                                                    qint64 chatId) {
    // One statement, so that a send storing its rows meanwhile is seen wholly or not at all. The
    // chat's row is joined to the rest so that an existing chat with nothing in it still gives a
    // row. The prompts without answers are found through the chat's answers (indexed by chat).
    static const QString sql =
        QStringLiteral("SELECT found.* FROM chats LEFT JOIN (") + chatAnswersSelect() +
        QStringLiteral("UNION ALL "
                       "SELECT NULL, prompts.id, NULL, NULL, NULL, NULL, NULL, NULL, prompts.prompt_text, "
                       "prompts.created_at FROM prompts WHERE prompts.chat_id = ? AND prompts.id NOT IN "
                       "(SELECT prompt_id FROM ai_responses WHERE chat_id = ?)"
                       ") AS found ON 1 = 1 WHERE chats.id = ? "
                       "ORDER BY found.created_at ASC, found.prompt_id ASC, found.id ASC;");
    // The four values fill the placeholders in text order: the answers' chat_id, the prompts'
    // chat_id, the subquery's chat_id, then chats.id. Because of ON 1 = 1, every found row
    // attaches to the chat row, and the LEFT JOIN leaves one all-null row when nothing is found.
    const QVariantList params{chatId, chatId, chatId, chatId};
    auto rows = co_await db->queryLarge(sql, params);
    co_return wrapRows<GetResponsesByChatRow>(std::move(rows));
}

QCoro::Task<std::vector<GetLastInsertIdRow>> getLastInsertId(std::shared_ptr<SqliteDatabase> db) {
    // Runs as a separate statement. Any insert made on the connection before it runs changes the
    // result, which is why savePrompt gets its id from insert instead.
    static const QString sql = QStringLiteral("SELECT last_insert_rowid() AS id;\n");
    auto rows = co_await db->query(sql);
    co_return wrapRows<GetLastInsertIdRow>(std::move(rows));
}

QCoro::Task<void> createChat(std::shared_ptr<SqliteDatabase> db, qint64 chatId) {
    static const QString sql =
        QStringLiteral("INSERT INTO chats (id, title, created_at) VALUES (?, ?, CURRENT_TIMESTAMP);");
    // The id comes from the caller and is not generated; every new chat starts with the same fixed
    // title.
    const QVariantList params{chatId, QStringLiteral("New Workspace Session...")};
    co_await db->execute(sql, params);
}

QCoro::Task<qint64> savePrompt(std::shared_ptr<SqliteDatabase> db, qint64 chatId, QString mediaPaths,
                               QString promptText) {
    static const QString sql = QStringLiteral("INSERT INTO prompts (chat_id, prompt_text, media_paths, "
                                              "created_at) VALUES (?, ?, ?, CURRENT_TIMESTAMP);");
    // The bound order follows the column list, so promptText comes before mediaPaths even though
    // the parameters are declared the other way round.
    const QVariantList params{chatId, promptText, mediaPaths};
    const qint64 id = co_await db->insert(sql, params);
    co_return id;
}

SqliteStatement saveAiResponseStatement(qint64 promptId, qint64 chatId, QString modelName,
                                        QString privacyStatus) {
    // Only four values are bound. model_variant, response_text and media_url start as empty text,
    // and response_type starts as 'loading'.
    static const QString sql = QStringLiteral("INSERT INTO ai_responses (prompt_id, chat_id, model_name, "
                                              "model_variant, response_text, response_type, "
                                              "media_url, privacy_status, created_at) VALUES (?, ?, ?, '', "
                                              "'', 'loading', '', ?, CURRENT_TIMESTAMP);");
    return SqliteStatement{sql, QVariantList{promptId, chatId, modelName, privacyStatus}};
}

QCoro::Task<void> saveAiResponse(std::shared_ptr<SqliteDatabase> db, qint64 promptId, qint64 chatId,
                                 QString modelName, QString privacyStatus) {
    // The returned statement is a local that is never used again, so its text and parameters are
    // moved into execute.
    SqliteStatement insert = saveAiResponseStatement(promptId, chatId, modelName, privacyStatus);
    co_await db->execute(std::move(insert.sql), std::move(insert.params));
}

SqliteStatement updateAiResponseStatement(qint64 promptId, QString modelName, QString responseText,
                                          QString status, QString privacyStatus, QString responseType,
                                          QString mediaUrl) {
    static const QString sql = QStringLiteral(
        "UPDATE ai_responses SET response_text = ?, status = ?, privacy_status = ?, response_type = ?, "
        "media_url = ? WHERE prompt_id = ? AND model_name = ?;");
    // The five SET values come first, then the two WHERE values. Every row with this prompt and
    // model name is updated, and if no row matches, the statement changes nothing.
    return SqliteStatement{
        sql, QVariantList{responseText, status, privacyStatus, responseType, mediaUrl, promptId, modelName}};
}

QCoro::Task<void> updateAiResponse(std::shared_ptr<SqliteDatabase> db, qint64 promptId, QString modelName,
                                   QString responseText, QString status, QString privacyStatus,
                                   QString responseType, QString mediaUrl) {
    const SqliteStatement statement = updateAiResponseStatement(promptId, modelName, responseText, status,
                                                                privacyStatus, responseType, mediaUrl);
    co_await db->execute(statement.sql, statement.params);
}

QCoro::Task<void> toggleStarred(std::shared_ptr<SqliteDatabase> db, qint64 chatId) {
    // Any stored value other than 1, including NULL, becomes 1, because NULL = 1 is not true and
    // falls through to ELSE.
    static const QString sql =
        QStringLiteral("UPDATE chats SET is_starred = CASE WHEN is_starred = 1 THEN 0 ELSE 1 END, "
                       "updated_at = CURRENT_TIMESTAMP WHERE id = ?;");
    const QVariantList params{chatId};
    co_await db->execute(sql, params);
}

QCoro::Task<void> deleteChat(std::shared_ptr<SqliteDatabase> db, qint64 chatId) {
    // The masked values of the chat are personal data of the user: they go with the chat. The
    // table exists only once a send with masking created it.
    static const QString maskMapSql =
        QStringLiteral("SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name = 'mask_map';");
    // A DELETE on a table that does not exist is an SQL error and would fail the whole
    // transaction, so the table's presence is checked first.
    const auto found = co_await db->query(maskMapSql);
    // An empty result or a count of 0 leaves hasMaskMap false.
    const bool hasMaskMap = !found.empty() && found.front().value(QStringLiteral("n")).toLongLong() > 0;

    // Each statement has a single placeholder, so they all share this one list.
    const QVariantList params{chatId};
    std::vector<SqliteStatement> statements;
    // The chat row is deleted last, after every row that refers to it by chat_id.
    statements.push_back({QStringLiteral("DELETE FROM ai_responses WHERE chat_id = ?;"), params});
    statements.push_back({QStringLiteral("DELETE FROM prompts WHERE chat_id = ?;"), params});
    if (hasMaskMap) {
        statements.push_back({QStringLiteral("DELETE FROM mask_map WHERE chat_id = ?;"), params});
    }
    statements.push_back({QStringLiteral("DELETE FROM chats WHERE id = ?;"), params});
    co_await db->transaction(std::move(statements));
}

QCoro::Task<void> updateChatTitle(std::shared_ptr<SqliteDatabase> db, qint64 chatId, QString title) {
    static const QString sql =
        QStringLiteral("UPDATE chats SET title = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?;");
    const QVariantList params{title, chatId};
    co_await db->execute(sql, params);
}

QString likeContainsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        // The backslash is escaped too because it is the ESCAPE character. For example, "a_b"
        // becomes "a\_b" and "a\b" becomes "a\\b".
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    // Empty text gives "%%", which matches every non-null title.
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace solvane::sqlite_queries

QString sqlSafe(const QString& text) {
    QString out = text;
    // For example, it's becomes it''s. No other character is changed.
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return out;
}

std::optional<QDateTime> parseSqliteDate(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QString value = solvane::trimWs(*text);
    // Text that is blank after trimWs gives none.
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // SQLite's CURRENT_TIMESTAMP text has the form "YYYY-MM-DD HH:MM:SS" in UTC with no zone mark,
    // so appending Z makes it read as UTC. The pattern accepts a Z placed directly after the
    // seconds.
    if (!value.endsWith(QLatin1Char('Z')) && !value.contains(QLatin1Char('+'))) {
        value += QLatin1Char('Z');
    }
    // ISO 8601: date; optionally a time after "T" or a blank with optional fractional seconds,
    // and after the time optionally "Z" or a numeric offset.
    static const QRegularExpression iso(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = iso.match(value);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // A group that did not take part in the match reads as 0, so a date alone means midnight and a
    // missing seconds part means :00.
    auto number = [&m](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int millis = 0;
    if (m.hasCaptured(7)) {
        // The fraction is padded or cut to three digits: "5" gives 500 ms and "123456" gives 123
        // ms.
        const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
        millis = fraction.toInt();
    }
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    const QTime time(hour, minute, second, millis);
    // Out-of-range parts, such as month 13 or hour 24, make QDate or QTime invalid, and the text
    // gives none.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    QDateTime utc(date, time, QTimeZone::utc());
    // Group 9 is the offset's sign and is captured only for a numeric offset. A Z leaves the time
    // as UTC.
    if (m.hasCaptured(9)) {
        // "+02:30" gives (2*60+30)*60 = 9000 seconds. Subtracting it turns a time of 10:00 in that
        // zone into 07:30 UTC, and a "-" sign adds the offset instead.
        const int offsetSeconds = (number(10) * 60 + number(11)) * 60;
        if (number(10) > 23 || number(11) > 59) {
            return std::nullopt;
        }
        utc = utc.addSecs(m.captured(9) == QLatin1String("-") ? offsetSeconds : -offsetSeconds);
    }
    // The UTC instant is returned in the system's local time zone.
    return utc.toLocalTime();
}
