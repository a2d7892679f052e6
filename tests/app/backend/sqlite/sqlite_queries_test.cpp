/*
 * Checks the chat store's queries against a fresh database in a temporary application-data folder.
 * Each fixture test initializes the manager, seeds rows through the manager or with raw SQL on its
 * connection, then reads back through the manager or through a separate connection via countOf.
 * The cases cover list order and filtering with literal search, text round trips, insert ids under
 * interleaved tasks, star toggling, answer updates, all-or-nothing chat deletion, and calls made
 * with no open database. Two fixture-free tests cover the quote-doubling helper and date parsing.
 */
#include "store_fixture.h"

#include "backend/sqlite/sqlite_queries.h"

#include <QTimeZone>
#include <gmock/gmock.h>

using store_test::awaitTask;

namespace {

class SqliteQueriesTest : public store_test::StoreFixture {
protected:
    // The base SetUp has to run first: it points the application-data folder at the temporary
    // directory and resets the manager, so initialize creates its database there. db then keeps
    // that open connection for raw statements.
    void SetUp() override {
        StoreFixture::SetUp();
        awaitTask(SQLiteManager::initialize());
        db = SQLiteManager::database();
    }
    // Runs a raw statement on the manager's own connection and waits for it, so the seeded rows
    // are in place before the next manager call.
    void exec(const QString& sql, const QVariantList& params = {}) { awaitTask(db->execute(sql, params)); }
    // Reduces getAllChats to ids in returned order, so one equality checks both which chats are
    // listed and their order.
    std::vector<qint64> chatIds(int starredOnly, const QString& search) {
        std::vector<qint64> ids;
        for (const auto& row : awaitTask(manager.getAllChats(starredOnly, search))) {
            ids.push_back(row.id());
        }
        return ids;
    }

    SQLiteManager& manager = SQLiteManager::instance();
    // Shared with the manager, so raw statements and manager calls see the same data; db->path()
    // lets countOf open a second connection to the same file.
    std::shared_ptr<SqliteDatabase> db;
};

// One text with single and double quotes, %, _, a newline, an emoji and right-to-left script, used
// to check that values are stored and read back unchanged.
const QString kAwkward = QString::fromUtf8("O'Brien's 100% a_b \"q\"\nline two 😀 مرحبا بالعالم");

TEST_F(SqliteQueriesTest, GetAllChatsFiltersAndOrders) {
    // created_at is fixed for every row; only id, title, updated_at and is_starred vary per case.
    const QString insert = "INSERT INTO chats (id, title, created_at, updated_at, is_starred) VALUES (?, ?, "
                           "'2025-01-01 00:00:00', ?, ?);";
    exec(insert, {1, "Hello world", "2025-03-01 10:00:00", 0});
    exec(insert, {2, "hello AGAIN", "2025-03-02 10:00:00", 1});
    exec(insert, {3, "100% sure", QVariant(), 1}); // never changed: listed last
    exec(insert, {4, "a_c and abc", "2025-02-01 10:00:00", 0});
    exec(insert, {5, QVariant(), "2025-04-01 10:00:00", 1}); // no title: never listed
    exec(insert, {6, "abc only", "2025-01-15 10:00:00", 0});
    exec(insert, {7, "C:\\temp 1000", "2024-12-01 10:00:00", 0});

    struct Case {
        int starredOnly;
        QString search;
        std::vector<qint64> ids;
    };
    // Ids are in list order: newest updated_at first (2 on 03-02, 1 on 03-01, 4 on 02-01, 6 on
    // 01-15, 7 in 2024), then 3 with its NULL updated_at. ASCII case is ignored, so HELLO finds 1
    // and 2. A single backslash finds 7, but no title contains a backslash followed by %, so that
    // case is empty.
    const std::vector<Case> cases = {
        {0, "", {2, 1, 4, 6, 7, 3}},
        {1, "", {2, 3}},
        {0, "HELLO", {2, 1}},
        {1, "hello", {2}},
        // What the user types is matched as written: "%", "_" and the escape character itself
        // are no wildcards ("100%" must not match "1000", "a_c" must not match "abc").
        {0, "100%", {3}},
        {0, "%", {3}},
        {0, "a_c", {4}},
        {0, "_", {4}},
        {0, "\\", {7}},
        {0, "\\%", {}},
        {0, "missing", {}},
    };
    for (const Case& c : cases) {
        // The streamed filter and search name the failing case in the output.
        EXPECT_EQ(chatIds(c.starredOnly, c.search), c.ids)
            << c.starredOnly << " '" << c.search.toStdString() << "'";
    }
    // Besides ids, the row accessors: a NULL updated_at comes back as nullopt rather than an empty
    // string, and createdAt is the stored text as written.
    const auto rows = awaitTask(manager.getAllChats(0, "sure"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title(), "100% sure");
    EXPECT_EQ(rows[0].createdAt(), "2025-01-01 00:00:00");
    EXPECT_EQ(rows[0].updatedAt(), std::nullopt);
    EXPECT_EQ(rows[0].isStarred(), 1);
}

TEST_F(SqliteQueriesTest, NewChatReadsUnstarredAndTextsRoundTrip) {
    // A new chat takes the given id, a placeholder title, is_starred 0 and no updated_at; its
    // created_at comes from the database in a form parseSqliteDate accepts.
    awaitTask(manager.createChat(1735689600000LL));
    auto rows = awaitTask(manager.getAllChats(0, ""));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id(), 1735689600000LL);
    EXPECT_EQ(rows[0].title(), "New Workspace Session...");
    EXPECT_EQ(rows[0].isStarred(), 0);
    EXPECT_EQ(rows[0].updatedAt(), std::nullopt);
    EXPECT_TRUE(parseSqliteDate(rows[0].createdAt()).has_value());

    // kAwkward goes through every text-bearing call: title, prompt text and response text. The
    // media path adds a space and a quote.
    awaitTask(manager.updateChatTitle(1735689600000LL, kAwkward));
    const qint64 promptId = awaitTask(manager.savePrompt(1735689600000LL, "/a b/c'd.png", kAwkward));
    awaitTask(manager.saveAiResponse(promptId, 1735689600000LL, "model/x", "safe"));
    awaitTask(manager.updateAiResponse(promptId, "model/x", kAwkward, "success", "safe", "text", ""));

    // A search containing % and _ still finds the title, because those characters are matched as
    // written.
    rows = awaitTask(manager.getAllChats(0, "100% a_b"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title(), kAwkward);
    const auto answers = awaitTask(manager.getResponsesByChat(1735689600000LL));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].promptText(), kAwkward);
    EXPECT_EQ(answers[0].responseText(), kAwkward);
    EXPECT_EQ(answers[0].modelName(), "model/x");
    // Columns without a typed accessor are read by name through value().
    EXPECT_EQ(answers[0].value("prompt_id").toLongLong(), promptId);
    EXPECT_EQ(answers[0].value("response_type").toString(), "text");
    EXPECT_EQ(answers[0].value("privacy_status").toString(), "safe");
    EXPECT_EQ(answers[0].value("model_variant").toString(), "");
    // The raw check doubles the quote, as sqlSafe does, to confirm the path was stored exactly as
    // given.
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM prompts WHERE media_paths = '/a b/c''d.png';"), 1);
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM ai_responses WHERE status = 'success';"), 1);
}

TEST_F(SqliteQueriesTest, SavePromptReturnsItsOwnIdWithAnotherInsertInBetween) {
    awaitTask(manager.createChat(7));
    // An earlier prompt makes the new prompt's id differ from the first answer id, so a mixed-up
    // id fails the comparison.
    exec("INSERT INTO prompts (chat_id, prompt_text) VALUES (7, 'older');");
    // Both are issued before either is awaited, so the answer insert runs right after the
    // prompt's on the worker.
    auto prompt = manager.savePrompt(7, "", "mine");
    // This answer belongs to the earlier prompt; all it contributes is a second insert queued
    // right behind the prompt's.
    auto other = manager.saveAiResponse(1, 7, "m", "safe");
    const qint64 id = awaitTask(std::move(prompt));
    awaitTask(std::move(other));
    // countOf returns the first column of the first row, here the id of the prompt stored as
    // "mine".
    EXPECT_EQ(id, countOf(db->path(), "SELECT id FROM prompts WHERE prompt_text = 'mine';"));
    // The connection's last insert is now the answer's row, which is why the id is taken with
    // the insert itself.
    const auto last = awaitTask(manager.getLastInsertId());
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].id(), countOf(db->path(), "SELECT id FROM ai_responses;"));
}

// Toggling the star also moves updated_at forward, so the chat rises above one with a later stored
// change.
TEST_F(SqliteQueriesTest, ToggleStarredFlipsAndMovesTheChatToTheTop) {
    exec("INSERT INTO chats (id, title, created_at, updated_at) VALUES (1, 'a', '2025-01-01 00:00:00', "
         "'2030-01-01 00:00:00');");
    awaitTask(manager.createChat(2));
    // Chat 2 is pushed back to 2000 and chat 1 set to 2020, so chat 2 starts below chat 1 and only
    // the toggle can lift it.
    exec("UPDATE chats SET updated_at = '2000-01-01 00:00:00' WHERE id = 2;");
    exec("UPDATE chats SET updated_at = '2020-01-01 00:00:00' WHERE id = 1;");
    for (qint64 expected : {1, 0}) {
        awaitTask(manager.toggleStarred(2));
        const auto rows = awaitTask(manager.getAllChats(0, ""));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].id(), 2);
        EXPECT_EQ(rows[0].isStarred(), expected);
        // Chat 2 is set back to 2000 so the next toggle has to lift it again instead of relying on
        // the previous one.
        exec("UPDATE chats SET updated_at = '2000-01-01 00:00:00' WHERE id = 2;");
    }
}

TEST_F(SqliteQueriesTest, AnswersUpdateByPairAndReadOldestFirstThroughTheirPrompt) {
    awaitTask(manager.createChat(9));
    const qint64 p1 = awaitTask(manager.savePrompt(9, "", "first"));
    const qint64 p2 = awaitTask(manager.savePrompt(9, "", "second"));
    // Answers are saved out of prompt order; the list must follow the dates set below, not
    // insertion.
    awaitTask(manager.saveAiResponse(p2, 9, "m", "safe"));
    awaitTask(manager.saveAiResponse(p1, 9, "m", "not_safe"));
    awaitTask(manager.saveAiResponse(p1, 9, "n", "safe"));
    awaitTask(manager.saveAiResponse(999, 9, "m", "safe")); // its prompt is missing: left out
    // p2's answer is made newer than all the others; the orphan answer for 999 gets the older date
    // too, but it stays out because it has no prompt to join through.
    exec("UPDATE ai_responses SET created_at = '2025-01-02 00:00:00' WHERE prompt_id = ?;", {p2});
    exec("UPDATE ai_responses SET created_at = '2025-01-01 00:00:00' WHERE prompt_id <> ?;", {p2});

    // A pair without a row changes nothing and reports nothing.
    awaitTask(manager.updateAiResponse(p2, "absent", "x", "error", "safe", "error", ""));
    // A zero count also shows that saveAiResponse leaves status NULL until an update fills it.
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM ai_responses WHERE status IS NOT NULL;"), 0);

    // The update matches the pair (p1, "m") only, so the "n" answer to the same prompt keeps the
    // loading type it was saved with.
    awaitTask(manager.updateAiResponse(p1, "m", "answer", "success", "safe", "text", "file.png"));
    const auto rows = awaitTask(manager.getResponsesByChat(9));
    // p1's two answers share a date, and the expected m-before-n order matches the order they were
    // inserted.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].promptText(), "first");
    EXPECT_EQ(rows[0].modelName(), "m");
    EXPECT_EQ(rows[0].responseText(), "answer");
    EXPECT_EQ(rows[0].value("media_url").toString(), "file.png");
    EXPECT_EQ(rows[1].modelName(), "n");
    EXPECT_EQ(rows[1].value("response_type").toString(), "loading");
    EXPECT_EQ(rows[2].promptText(), "second");
    // A chat with no answers yields an empty list, not an error.
    EXPECT_TRUE(awaitTask(manager.getResponsesByChat(10)).empty());
}

TEST_F(SqliteQueriesTest, DeleteChatTakesItsPromptsAnswersAndMaskedValuesAllOrNothing) {
    for (qint64 chat : {3, 4}) {
        awaitTask(manager.createChat(chat));
        const qint64 p = awaitTask(manager.savePrompt(chat, "", "q"));
        awaitTask(manager.saveAiResponse(p, chat, "m", "safe"));
    }
    // Without the masked-values table (no masked send yet) the delete works as well.
    awaitTask(manager.deleteChat(4));
    // The table is made here with one row for chat 3 and one for chat 5, so the delete must remove
    // only its own chat's values.
    exec("CREATE TABLE mask_map (chat_id INTEGER NOT NULL, placeholder TEXT NOT NULL, value TEXT NOT NULL);");
    exec("INSERT INTO mask_map VALUES (3, '[EMAIL_1]', 'a@b.c'), (5, '[EMAIL_1]', 'x@y.z');");

    // A refusal on the last statement rolls back the ones before it.
    exec("CREATE TRIGGER keep BEFORE DELETE ON chats BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    // The trigger refuses the chat row, which is deleted last; the throw plus the intact prompt,
    // answer and masked value show the whole delete was undone.
    EXPECT_THROW(awaitTask(manager.deleteChat(3)), SqliteError);
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM prompts WHERE chat_id = 3;"), 1);
    EXPECT_EQ(awaitTask(manager.getResponsesByChat(3)).size(), 1u);
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM mask_map WHERE chat_id = 3;"), 1);
    exec("DROP TRIGGER keep;");

    // With the trigger gone the same delete succeeds and removes prompts, answers and chat 3's
    // masked value.
    awaitTask(manager.deleteChat(3));
    EXPECT_TRUE(awaitTask(manager.getAllChats(0, "")).empty());
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM prompts;"), 0);
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM ai_responses;"), 0);
    EXPECT_EQ(countOf(db->path(), "SELECT count(*) FROM mask_map;"), 1) << "another chat's values stay";
}

TEST_F(SqliteQueriesTest, OperationsFailWhileNoDatabaseIsOpen) {
    // With the database closed, a read and a write both throw SqliteError instead of returning
    // empty results.
    SQLiteManager::closeDatabase();
    EXPECT_THROW(awaitTask(manager.getAllChats(0, "")), SqliteError);
    EXPECT_THROW(awaitTask(manager.createChat(1)), SqliteError);
}

TEST(SqlTextTest, SqlSafeDoublesSingleQuotes) {
    // Only single quotes change; each becomes two, so "it's" turns into "it''s".
    EXPECT_EQ(sqlSafe("it's 'x'"), "it''s ''x''");
    EXPECT_EQ(sqlSafe("plain"), "plain");
}

TEST(SqlTextTest, ParseSqliteDate) {
    // Builds each expected moment in UTC; the parser's result has to equal it as an instant.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
    };
    struct Case {
        std::optional<QString> text;
        std::optional<QDateTime> moment;
    };
    // Surrounding whitespace is trimmed, Z and +hh:mm are honoured (10:00 at +02:00 is 08:00 UTC),
    // .25 becomes 250 ms, seconds may be omitted and the compact form is accepted. Null, blank,
    // words and out-of-range month or hour give nullopt.
    const std::vector<Case> cases = {
        {"2025-01-31 10:00:00", utc(2025, 1, 31, 10, 0, 0)},
        {"  2025-01-31 10:00:00\n", utc(2025, 1, 31, 10, 0, 0)},
        {"2025-01-31T10:00:00Z", utc(2025, 1, 31, 10, 0, 0)},
        {"2025-01-31T10:00:00+02:00", utc(2025, 1, 31, 8, 0, 0)},
        {"2025-01-31T10:00:00.25", utc(2025, 1, 31, 10, 0, 0, 250)},
        {"2025-01-31T10:00", utc(2025, 1, 31, 10, 0, 0)},
        {"20250131T100000", utc(2025, 1, 31, 10, 0, 0)},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"yesterday", std::nullopt},
        {"2025-13-01 10:00:00", std::nullopt},
        {"2025-01-31 25:00:00", std::nullopt},
        {"2025-01-31T10:00:00-05:00",
         std::nullopt}, // no "+": a "Z" is appended, which cannot follow an offset
    };
    for (const Case& c : cases) {
        const auto got = parseSqliteDate(c.text);
        // ASSERT stops at a presence mismatch so the value is never dereferenced when one side is
        // empty.
        ASSERT_EQ(got.has_value(), c.moment.has_value()) << c.text.value_or("<none>").toStdString();
        if (got) {
            // QDateTime equality compares instants, so a result in local time still equals the UTC
            // moment; the next check fixes that the result is expressed in local time.
            EXPECT_EQ(*got, *c.moment) << c.text->toStdString();
            EXPECT_EQ(got->timeSpec(), Qt::LocalTime);
        }
    }
}

} // namespace
