/*
 * Tests SqliteDatabase, whose execute, insert, update, remove and query return QCoro tasks, along
 * with the typed row classes read from its result maps. Each fixture test opens a fresh file in a
 * temporary directory with ReadWriteCreate and creates table t. Tasks are driven through
 * store_test::awaitTask, so a SqliteError thrown inside a task reaches the test body as an
 * exception.
 */
#include "await_task.h"
#include "backend/sqlite/sqlite_database.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The ids and threads vectors are captured by reference, so they must outlive the task; the test
// awaits every task before they go out of scope.
QCoro::Task<void> insertAndRecord(std::shared_ptr<SqliteDatabase> db, int i, std::vector<qint64>& ids,
                                  std::vector<QThread*>& threads) {
    const QString sql = QString::fromUtf8("INSERT INTO t (v) VALUES (?);");
    const QVariantList params{i};
    const qint64 id = co_await db->insert(sql, params);
    // Records the thread after the co_await, which is the thread the coroutine resumed on.
    threads.push_back(QThread::currentThread());
    ids.push_back(id);
}

class SqliteDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = store_test::awaitTask(
            SqliteDatabase::open(dir.filePath("t.db"), SqliteDatabase::OpenMode::ReadWriteCreate));
        // Column v has no declared type, so SQLite keeps each value's own storage class, which
        // typeof(v) then reports.
        store_test::awaitTask(db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v);"));
    }

    QTemporaryDir dir;
    std::shared_ptr<SqliteDatabase> db;
};

// Every kind of value goes in as a bound parameter and comes back with its type and bytes.
TEST_F(SqliteDatabaseTest, ValuesRoundTripWithTheirTypes) {
    const QString awkward = QString::fromUtf8("it's 100% a_b\n\"x\" 😀 مرحبا");
    struct Case {
        QVariant in;
        QVariant out;
    };
    // Ints and bools come back as qlonglong (true becomes 1), a null QString comes back as empty
    // text, and a nullptr variant comes back as NULL. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold exactly, so it proves integers never pass through a double.
    const std::vector<Case> cases = {
        {QVariant(qlonglong(9007199254740993LL)), QVariant(qlonglong(9007199254740993LL))},
        {QVariant(int(-7)), QVariant(qlonglong(-7))},
        {QVariant(true), QVariant(qlonglong(1))},
        {QVariant(2.5), QVariant(2.5)},
        {QVariant(awkward), QVariant(awkward)},
        {QVariant(QString()), QVariant(QString(""))},
        {QVariant(), QVariant()},
        {QVariant::fromValue(nullptr), QVariant()},
        {QVariant(QByteArray("\x00\x01z", 3)), QVariant(QByteArray("\x00\x01z", 3))},
    };
    for (const Case& c : cases) {
        const qint64 id = store_test::awaitTask(db->insert("INSERT INTO t (v) VALUES (?);", {c.in}));
        const auto rows =
            store_test::awaitTask(db->query("SELECT v, typeof(v) AS kind FROM t WHERE id = ?;", {id}));
        ASSERT_EQ(rows.size(), 1u);
        const QVariant got = rows[0].value("v");
        // On failure, prints the input type name and the SQLite storage class for diagnosis.
        EXPECT_EQ(got.typeId(), c.out.typeId())
            << c.in.typeName() << " " << rows[0].value("kind").toString().toStdString();
        EXPECT_EQ(got, c.out) << c.in.typeName();
    }
    // A text that is empty is stored as text, not as NULL.
    const auto kinds = store_test::awaitTask(db->query("SELECT typeof(v) AS kind FROM t WHERE v = '';"));
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].value("kind").toString(), "text");
}

TEST_F(SqliteDatabaseTest, InsertUpdateAndRemoveReportTheirOwnEffect) {
    // insert returns the new row id: 1 and then 2.
    EXPECT_EQ(store_test::awaitTask(db->insert("INSERT INTO t (v) VALUES (?);", {1})), 1);
    EXPECT_EQ(store_test::awaitTask(db->insert("INSERT INTO t (v) VALUES (?);", {1})), 2);
    // update returns the number of rows changed. Both rows hold 1, so the result is 2; a WHERE
    // that matches nothing gives 0.
    EXPECT_EQ(store_test::awaitTask(db->update("UPDATE t SET v = ? WHERE v = ?;", {5, 1})), 2);
    EXPECT_EQ(store_test::awaitTask(db->update("UPDATE t SET v = 6 WHERE id = ?;", {99})), 0);
    EXPECT_EQ(store_test::awaitTask(db->remove("DELETE FROM t WHERE id = ?;", {1})), 1);
    const auto rows = store_test::awaitTask(db->query("SELECT id, v FROM t;"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns(), QStringList({"id", "v"}));
    // Only row 2 remains, with v now 5, and the columns keep the order of the SELECT.
    EXPECT_EQ(rows[0].data(), (QVariantMap{{"id", qlonglong(2)}, {"v", qlonglong(5)}}));
}

// Bad statements and parameters fail with a SqliteError in the caller, and the connection
// stays usable afterwards.
TEST_F(SqliteDatabaseTest, ErrorsReachTheCaller) {
    struct Case {
        const char* sql;
        QVariantList params;
        const char* message;
    };
    // Each case must throw a SqliteError whose message contains the given text. The checks cover a
    // second statement, a parameter count wrong in either direction, an unbindable list value, and
    // blank SQL.
    const std::vector<Case> cases = {
        {"SELEC 1;", {}, "syntax error"},
        {"SELECT * FROM missing;", {}, "no such table: missing"},
        {"SELECT 1; DROP TABLE t;", {}, "only one statement"},
        {"SELECT ?;", {}, "takes 1 parameters, 0 given"},
        {"SELECT 1;", {QVariant(1)}, "takes 0 parameters, 1 given"},
        {"SELECT ?;", {QVariant(QStringList{"a"})}, "cannot store"},
        {"   ", {}, "no statement"},
    };
    for (const Case& c : cases) {
        try {
            store_test::awaitTask(db->query(c.sql, c.params));
            ADD_FAILURE() << c.sql << " did not fail";
        } catch (const SqliteError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message)) << c.sql;
        }
    }
    // Table t still exists and is empty (so DROP never ran), and the connection still answers
    // queries.
    EXPECT_EQ(store_test::awaitTask(db->query("SELECT count(*) AS n FROM t;"))[0].requiredInt("n"), 0);
}

// The default open mode does not create the file, and the failed open leaves no file behind.
TEST_F(SqliteDatabaseTest, OpeningAMissingFileWithoutCreateFails) {
    EXPECT_THROW(store_test::awaitTask(SqliteDatabase::open(dir.filePath("absent.db"))), SqliteError);
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.db")));
}

// Statements run one at a time in the order they were issued, and every caller resumes on
// its own thread.
TEST_F(SqliteDatabaseTest, StatementsRunInOrderAndResumeOnTheCallingThread) {
    std::vector<qint64> ids;
    std::vector<QThread*> threads;
    std::vector<QCoro::Task<void>> tasks;
    // All 40 tasks are created before any is awaited. Ids 1 to 40 in order then show the inserts
    // ran in issue order, and each thread entry must be the test's own thread.
    for (int i = 0; i < 40; ++i) {
        tasks.push_back(insertAndRecord(db, i, ids, threads));
    }
    for (auto& t : tasks) {
        store_test::awaitTask(std::move(t));
    }
    ASSERT_EQ(ids.size(), 40u);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], qint64(i + 1));
        EXPECT_EQ(threads[i], QThread::currentThread());
    }
}

// A NULL value and a missing column both read as nullopt from optional getters. A required column
// that is missing, or a value of the wrong type (such as the text "1" for is_starred), throws
// SqliteRowError.
TEST(SqliteRowTest, TypedGettersCheckPresenceAndType) {
    const GetAllChatsRow row(QVariantMap{{"id", qlonglong(5)},
                                         {"title", QVariant()},
                                         {"created_at", QString("2025-01-01 10:00:00")},
                                         {"is_starred", QString("1")}});
    EXPECT_EQ(row.id(), 5);
    EXPECT_EQ(row.title(), std::nullopt);
    EXPECT_EQ(row.updatedAt(), std::nullopt);
    EXPECT_EQ(row.createdAt(), "2025-01-01 10:00:00");
    EXPECT_THROW(row.isStarred(), SqliteRowError);
    EXPECT_THROW(GetLastInsertIdRow(QVariantMap{}).id(), SqliteRowError);
    EXPECT_THROW(GetResponsesByChatRow(QVariantMap{{"model_name", qlonglong(1)}}).modelName(),
                 SqliteRowError);
}

} // namespace
