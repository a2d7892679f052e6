#include "store_fixture.h"

#include "backend/sqlite/sqlite_queries.h"

#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>

#include <sys/stat.h>

using store_test::awaitTask;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class SQLiteManagerTest : public store_test::StoreFixture {};

mode_t fileMode(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

std::vector<std::string> schemaLines(const solvane::LogCapture& log) {
    std::vector<std::string> out;
    for (const QString& line : log.lines().filter("SOLVANE schema")) {
        out.push_back(line.toStdString());
    }
    return out;
}

TEST_F(SQLiteManagerTest, DatabaseIsUnsetBeforeTheFirstOpen) {
    EXPECT_THROW(SQLiteManager::database(), SqliteError);
}

// First start seeds the shared file and the schema step adds its tables once; a second start
// opens the same file and changes nothing. (SQLite creates sqlite_sequence together with the
// first AUTOINCREMENT table, so it is always listed.)
TEST_F(SQLiteManagerTest, FirstAndSecondStart) {
    awaitTask(SQLiteManager::initialize());
    const QString shared = dbFile("solvane_local");
    EXPECT_EQ(SQLiteManager::database()->path(), shared);
    EXPECT_EQ(fileMode(shared), 0600u);
    EXPECT_THAT(schemaLines(log),
                ElementsAre("SOLVANE schema OK: ai_responses, chats, project_facts, projects, "
                            "prompts, sqlite_sequence, user_memory | chats.project_id=true"));
    EXPECT_EQ(
        countOf(shared, "SELECT count(*) FROM user_memory WHERE id = 1 AND enabled = 0 AND about_me = '';"),
        1);
    EXPECT_EQ(countOf(shared, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_project_facts_project';"),
              1);
    EXPECT_EQ(countOf(shared, "SELECT count(*) FROM pragma_table_info('chats') WHERE name = 'project_id';"),
              1);
    EXPECT_FALSE(QFile::exists(shared + ".seeding"));

    auto db = SQLiteManager::database();
    awaitTask(db->execute("UPDATE user_memory SET enabled = 1, about_me = 'me' WHERE id = 1;"));
    awaitTask(db->execute("INSERT INTO projects (name) VALUES ('p');"));
    db.reset();

    // A new process: the file is opened unchanged.
    SQLiteManager::resetForTests();
    log.clear();
    awaitTask(SQLiteManager::initialize());
    EXPECT_THAT(schemaLines(log),
                ElementsAre("SOLVANE schema OK: ai_responses, chats, project_facts, projects, "
                            "prompts, sqlite_sequence, user_memory | chats.project_id=true"));
    EXPECT_EQ(countOf(shared, "SELECT count(*) FROM user_memory WHERE enabled = 1 AND about_me = 'me';"), 1);
    EXPECT_EQ(countOf(shared, "SELECT count(*) FROM projects;"), 1);
    EXPECT_EQ(countOf(shared, "SELECT count(*) FROM pragma_table_info('chats') WHERE name = 'project_id';"),
              1);
}

// Each user gets a fresh copy of the seed; users never see each other's or the shared rows,
// and reopening a user's file copies nothing.
TEST_F(SQLiteManagerTest, UsersAreIsolated) {
    awaitTask(SQLiteManager::initialize());
    awaitTask(SQLiteManager::instance().createChat(1));

    awaitTask(openUserDatabase("userA"));
    EXPECT_EQ(SQLiteManager::database()->path(), dbFile("solvane_userA"));
    EXPECT_EQ(fileMode(dbFile("solvane_userA")), 0600u);
    EXPECT_TRUE(awaitTask(SQLiteManager::instance().getAllChats(0, "")).empty());
    awaitTask(SQLiteManager::instance().createChat(2));

    awaitTask(openUserDatabase("userB"));
    EXPECT_TRUE(awaitTask(SQLiteManager::instance().getAllChats(0, "")).empty());

    awaitTask(openUserDatabase("userA"));
    const auto chats = awaitTask(SQLiteManager::instance().getAllChats(0, ""));
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].id(), 2);
    EXPECT_EQ(countOf(dbFile("solvane_local"), "SELECT count(*) FROM chats;"), 1);
    EXPECT_FALSE(log.contains("openUserDatabase failed"));

    // An empty id leaves the open database as it is.
    awaitTask(openUserDatabase(""));
    EXPECT_EQ(SQLiteManager::database()->path(), dbFile("solvane_userA"));
}

// A user id never becomes a path outside the databases folder: anything but letters, digits,
// "-" and "_" (or too long) is refused, logged, and the shared database is opened instead.
TEST_F(SQLiteManagerTest, UnsafeUserIdsFallBackToTheSharedDatabase) {
    awaitTask(SQLiteManager::initialize());
    const QStringList ids = {"../escape", "a/b", "a\\b", "a b", "ü", "x.db", "a\n", QString(129, 'x')};
    for (const QString& uid : ids) {
        log.clear();
        awaitTask(openUserDatabase(uid));
        EXPECT_EQ(SQLiteManager::database()->path(), dbFile("solvane_local")) << uid.toStdString();
        EXPECT_THAT(log.lines().join("\n").toStdString(),
                    HasSubstr("openUserDatabase failed: invalid user id"));
    }
    EXPECT_EQ(QDir(databasesDir()).entryList(QDir::Files), QStringList{"solvane_local.db"});
    EXPECT_FALSE(QFile::exists(appData.filePath("escape.db")));
    awaitTask(openUserDatabase(QString(128, 'x')));
    EXPECT_EQ(SQLiteManager::database()->path(), dbFile("solvane_" + QString(128, 'x')));
}

TEST_F(SQLiteManagerTest, UserFileThatCannotBeCreatedFallsBackAndIsLogged) {
    awaitTask(SQLiteManager::initialize());
    // A folder where the temporary seed file would go makes the copy fail.
    ASSERT_TRUE(QDir().mkpath(dbFile("solvane_blocked") + ".seeding"));
    awaitTask(openUserDatabase("blocked"));
    EXPECT_EQ(SQLiteManager::database()->path(), dbFile("solvane_local"));
    const QStringList failures = log.lines().filter("openUserDatabase failed: ");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_THAT(failures[0].toStdString(), HasSubstr("cannot create"));
    EXPECT_FALSE(QFile::exists(dbFile("solvane_blocked")));
}

TEST_F(SQLiteManagerTest, UnusableFolderFailsTheStart) {
    QFile file(appData.filePath("not-a-folder"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    solvane::KnownFolders::setApplicationDataOverride(file.fileName());
    EXPECT_THROW(awaitTask(SQLiteManager::initialize()), SqliteError);
    EXPECT_THROW(SQLiteManager::database(), SqliteError);
}

// The seed copy appears whole or not at all: an interrupted copy leaves no database file, and
// the next open (also over a leftover temporary file) seeds a complete one.
TEST_F(SQLiteManagerTest, InterruptedSeedCopyIsRecovered) {
    SQLiteManager::setSeedWriteObserverForTests([](qint64 written) {
        if (written > 0) {
            throw std::runtime_error("power cut");
        }
    });
    EXPECT_THROW(awaitTask(SQLiteManager::initialize()), std::runtime_error);
    EXPECT_FALSE(QFile::exists(dbFile("solvane_local")));

    // What a crash half-way would have left behind.
    QFile partial(dbFile("solvane_local") + ".seeding");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("SQLite format 3\0half", 20);
    partial.close();

    SQLiteManager::setSeedWriteObserverForTests(nullptr);
    awaitTask(SQLiteManager::initialize());
    EXPECT_THAT(schemaLines(log), ElementsAre(HasSubstr("SOLVANE schema OK: ")));
    EXPECT_EQ(
        countOf(dbFile("solvane_local"), "SELECT count(*) FROM sqlite_master WHERE name = 'ai_responses';"),
        1);
    EXPECT_EQ(fileMode(dbFile("solvane_local")), 0600u);
}

TEST_F(SQLiteManagerTest, SeedThatAlreadyHasTheProjectColumn) {
    useSeed(
        "CREATE TABLE chats (id INTEGER PRIMARY KEY, title TEXT, created_at TEXT NOT NULL, updated_at TEXT, "
        "is_starred INTEGER NOT NULL DEFAULT 0, project_id INTEGER);");
    awaitTask(SQLiteManager::initialize());
    EXPECT_THAT(
        schemaLines(log),
        ElementsAre("SOLVANE schema OK: chats, project_facts, projects, sqlite_sequence, user_memory | "
                    "chats.project_id=true"));
    EXPECT_EQ(countOf(dbFile("solvane_local"),
                      "SELECT count(*) FROM pragma_table_info('chats') WHERE name = 'project_id';"),
              1);
}

// A seed without chats and a garbage file each end the schema step with one FAILED line; the
// database stays open and in use.
TEST_F(SQLiteManagerTest, BrokenDatabasesLogOneSchemaFailure) {
    useSeed("CREATE TABLE prompts (id INTEGER PRIMARY KEY);");
    awaitTask(SQLiteManager::initialize());
    EXPECT_THAT(schemaLines(log), ElementsAre(HasSubstr("SOLVANE schema FAILED: no such table: chats")));
    EXPECT_NO_THROW(SQLiteManager::database());
    EXPECT_EQ(countOf(dbFile("solvane_local"), "SELECT count(*) FROM user_memory;"), 1);

    QDir().mkpath(databasesDir());
    QFile garbage(dbFile("solvane_garbage"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'g'));
    garbage.close();
    log.clear();
    awaitTask(openUserDatabase("garbage"));
    EXPECT_THAT(schemaLines(log), ElementsAre(HasSubstr("SOLVANE schema FAILED: file is not a database")));
    EXPECT_EQ(SQLiteManager::database()->path(), dbFile("solvane_garbage"));
}

// A send keeps the handle it started with: after another user's file is opened, its writes
// still land in the first user's file.
TEST_F(SQLiteManagerTest, HeldHandleOutlivesASwitchOfUser) {
    awaitTask(SQLiteManager::initialize());
    awaitTask(openUserDatabase("first"));
    std::shared_ptr<SqliteDatabase> held = SQLiteManager::database();

    awaitTask(openUserDatabase("second"));
    awaitTask(solvane::sqlite_queries::createChat(held, 42));
    const qint64 promptId = awaitTask(solvane::sqlite_queries::savePrompt(held, 42, "", "hello"));
    awaitTask(solvane::sqlite_queries::saveAiResponse(held, promptId, 42, "m", "safe"));

    EXPECT_EQ(countOf(dbFile("solvane_first"), "SELECT count(*) FROM ai_responses WHERE chat_id = 42;"), 1);
    EXPECT_EQ(countOf(dbFile("solvane_second"), "SELECT count(*) FROM chats;"), 0);
    EXPECT_EQ(SQLiteManager::database()->path(), dbFile("solvane_second"));
}

} // namespace
