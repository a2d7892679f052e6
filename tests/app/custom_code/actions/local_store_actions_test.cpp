/*
 * Runs the local-store custom actions for projects, project facts, chat tagging, user memory and
 * mask words against a real SQLite database set up by the fixture. Each test starts with default
 * app state, a freshly initialized database and an empty log. Raw SQL and row counts then show
 * what each action wrote. The checks cover trimming and blank input, how loaded lists are ordered,
 * failures that are logged rather than thrown (setMemoryEnabled is the exception), and mirroring
 * into FFAppState with a single changed signal.
 */
#include "../../backend/sqlite/store_fixture.h"

#include "app_state.h"
#include "custom_code/actions/mask_word_actions.h"
#include "custom_code/actions/memory_actions.h"
#include "custom_code/actions/project_actions.h"

#include <QSignalSpy>
#include <gmock/gmock.h>

using store_test::awaitTask;

namespace {

class LocalStoreActionsTest : public store_test::StoreFixture {
protected:
    // App state is reset before the database is initialized so that no earlier test leaks into
    // this one. The log is cleared after initialization so that only lines from the test itself
    // are counted.
    void SetUp() override {
        StoreFixture::SetUp();
        FFAppState::instance().resetToDefaultsForTests();
        awaitTask(SQLiteManager::initialize());
        db = SQLiteManager::database();
        log.clear();
    }
    void exec(const QString& sql, const QVariantList& params = {}) { awaitTask(db->execute(sql, params)); }
    // Runs a single-value count query against the database file at db->path().
    qint64 count(const QString& sql) { return countOf(db->path(), sql); }
    // Every project's timestamp in the past, so that a change shows as a move to the top.
    void ageProjects() { exec("UPDATE projects SET updated_at = '2000-01-01 00:00:00';"); }
    // Project ids in the order loadProfileProjects returns them. Tests use it to see which project
    // moved to the top.
    std::vector<qint64> projectOrder() {
        std::vector<qint64> ids;
        for (const QVariantMap& p : awaitTask(loadProfileProjects())) {
            ids.push_back(p.value("id").toLongLong());
        }
        return ids;
    }

    std::shared_ptr<SqliteDatabase> db;
};

// Before any database is open, every guarded action logs one line and returns its neutral
// value; setMemoryEnabled lets the error through.
TEST_F(LocalStoreActionsTest, WithoutADatabaseGuardedActionsLogAndReturnNeutral) {
    // Both the manager and the fixture drop the database, so no action can reach one.
    SQLiteManager::resetForTests();
    db.reset();
    // The writers also answer false, so the settings page can tell the user the save failed.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<bool>()>>> writers = {
        {"createProject", [] { return createProject("p"); }},
        {"renameProject", [] { return renameProject(1, "p"); }},
        {"deleteProject", [] { return deleteProject(1); }},
        {"clearProjectFacts", [] { return clearProjectFacts(1); }},
        {"saveProjectFact", [] { return saveProjectFact(0, 1, "f"); }},
        {"deleteProjectFact", [] { return deleteProjectFact(1, 1); }},
        {"saveUserMemory", [] { return saveUserMemory(true, "x"); }},
        {"addMaskWord", [] { return addMaskWord("w"); }},
        {"removeMaskWord", [] { return removeMaskWord("w"); }},
    };
    // stored starts out true, so EXPECT_FALSE proves that the action itself answered false. Each
    // failure must be logged as exactly one line that names the action, and must not throw.
    for (const auto& [name, run] : writers) {
        log.clear();
        bool stored = true;
        EXPECT_NO_THROW(stored = awaitTask(run())) << name;
        EXPECT_FALSE(stored) << name;
        EXPECT_EQ(log.lines(), QStringList{QString(name) + " failed: the local database is not open"})
            << name;
    }
    const std::vector<std::pair<const char*, std::function<QCoro::Task<void>()>>> actions = {
        {"setChatProject", [] { return setChatProject(1, 1); }},
        {"loadUserMemory", [] { return loadUserMemory(); }},
    };
    for (const auto& [name, run] : actions) {
        log.clear();
        EXPECT_NO_THROW(awaitTask(run())) << name;
        EXPECT_EQ(log.lines(), QStringList{QString(name) + " failed: the local database is not open"})
            << name;
    }
    log.clear();
    // The loaders answer with empty lists and log one line each.
    EXPECT_TRUE(awaitTask(loadProfileProjects()).isEmpty());
    EXPECT_TRUE(awaitTask(loadMaskWords()).isEmpty());
    EXPECT_EQ(log.lines(), (QStringList{"loadProfileProjects failed: the local database is not open",
                                        "loadMaskWords failed: the local database is not open"}));
    // setMemoryEnabled throws SqliteError instead of logging, and memoryEnabled keeps its default
    // of false.
    EXPECT_THROW(awaitTask(setMemoryEnabled(true)), SqliteError);
    EXPECT_FALSE(FFAppState::instance().memoryEnabled);
}

TEST_F(LocalStoreActionsTest, ProjectNamesAreTrimmedAndBlankNamesDoNothing) {
    // A blank name returns true but inserts no row.
    EXPECT_TRUE(awaitTask(createProject("  \t "))) << "a blank name is no failure";
    EXPECT_EQ(count("SELECT count(*) FROM projects;"), 0);
    // Quotes, percent, underscore, emoji and Arabic all survive intact, while the surrounding
    // spaces and newline are trimmed. The two "Same" projects both get stored, since names are not
    // unique: 3 rows in all.
    awaitTask(createProject(QString::fromUtf8("  Résumé's 100%_x 😀 مشروع\n")));
    EXPECT_TRUE(awaitTask(createProject("Same")));
    EXPECT_TRUE(awaitTask(createProject("Same")));
    EXPECT_EQ(count("SELECT count(*) FROM projects;"), 3);

    ageProjects();
    // Project 1, the Unicode one, keeps its name because the new name is blank. Project 2, the
    // first "Same", becomes "Renamed".
    awaitTask(renameProject(1, "   "));
    awaitTask(renameProject(2, "  Renamed  "));
    const auto projects = awaitTask(loadProfileProjects());
    ASSERT_EQ(projects.size(), 3);
    QStringList names;
    for (const QVariantMap& p : projects) {
        names.append(p.value("name").toString());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Renamed", QString::fromUtf8("Résumé's 100%_x 😀 مشروع"), "Same"}));
    // Renaming leaves updated_at as it was.
    EXPECT_EQ(count("SELECT count(*) FROM projects WHERE updated_at = '2000-01-01 00:00:00';"), 3);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(LocalStoreActionsTest, FactsAreTheUsersAndMoveTheirProjectToTheTop) {
    awaitTask(createProject("a"));
    awaitTask(createProject("b"));
    // A proposed fact with edited_by_user 0, inserted directly, gets id 1 in project 1.
    exec("INSERT INTO project_facts (project_id, fact_text, edited_by_user) VALUES (1, 'proposed', 0);");
    ageProjects();

    // Fact id 0 inserts a new fact: the text is trimmed to 'mine' and marked as the user's.
    // Project 1 is touched, so it comes first even though both projects were aged.
    awaitTask(saveProjectFact(0, 1, "  mine  "));
    EXPECT_EQ(count("SELECT count(*) FROM project_facts WHERE fact_text = 'mine' AND edited_by_user = 1;"),
              1);
    EXPECT_EQ(projectOrder(), (std::vector<qint64>{1, 2}));

    ageProjects();
    // Fact 1 is rewritten and marked as the user's. The project passed in, 2, is the one that
    // moves to the top, giving the order {2, 1}.
    awaitTask(saveProjectFact(1, 2, "changed"));
    EXPECT_EQ(count("SELECT count(*) FROM project_facts WHERE id = 1 AND fact_text = 'changed' AND "
                    "edited_by_user = 1;"),
              1);
    EXPECT_EQ(projectOrder(), (std::vector<qint64>{2, 1}));

    // A blank text changes nothing, not even the project's timestamp.
    ageProjects();
    awaitTask(saveProjectFact(0, 1, " \n "));
    awaitTask(saveProjectFact(1, 1, ""));
    EXPECT_EQ(count("SELECT count(*) FROM project_facts;"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM projects WHERE updated_at = '2000-01-01 00:00:00';"), 2);

    // Deleting a fact touches project 1, which comes first again.
    awaitTask(deleteProjectFact(1, 1));
    EXPECT_EQ(count("SELECT count(*) FROM project_facts;"), 1);
    EXPECT_EQ(projectOrder().front(), 1);

    ageProjects();
    // The remaining fact, 'mine', was in project 1. Clearing removes it and leaves both timestamps
    // aged.
    awaitTask(clearProjectFacts(1));
    EXPECT_EQ(count("SELECT count(*) FROM project_facts;"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM projects WHERE updated_at = '2000-01-01 00:00:00';"), 2);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(LocalStoreActionsTest, ProfileProjectsCarryFactsAndChatsInOrder) {
    awaitTask(createProject("p1"));
    awaitTask(createProject("p2"));
    // Project 1 has two facts with different updated_at values, and project 2 has one.
    exec("INSERT INTO project_facts (project_id, fact_text, edited_by_user, updated_at) VALUES "
         "(1, 'old', 0, '2025-01-01 00:00:00'), (1, 'new', 1, '2025-02-01 00:00:00'), (2, 'other', 0, "
         "'2025-01-01 00:00:00');");
    // Chat 10 has a padded title, 11 a blank title with a newer updated_at, 12 a NULL title, and
    // 13 is never tagged.
    exec("INSERT INTO chats (id, title, created_at, updated_at) VALUES "
         "(10, '  spaced  ', '2025-01-01 00:00:00', NULL), (11, '   ', '2025-01-01 00:00:00', '2025-03-01 "
         "00:00:00'), "
         "(12, NULL, '2025-02-01 00:00:00', NULL), (13, 'untagged', '2025-05-01 00:00:00', NULL);");
    ageProjects();
    awaitTask(setChatProject(10, 1));
    awaitTask(setChatProject(11, 1));
    awaitTask(setChatProject(12, 1));
    // p1 comes back first even though p2's 2001 stamp is later than the aged 2000, so tagging its
    // chats moved p1 up.
    awaitTask(setChatProject(13, 0)); // no project: nothing happens
    exec("UPDATE projects SET updated_at = '2001-01-01 00:00:00' WHERE id = 2;");

    const auto projects = awaitTask(loadProfileProjects());
    ASSERT_EQ(projects.size(), 2);
    const QVariantMap& p1 = projects[0];
    EXPECT_EQ(p1.value("id").toLongLong(), 1);
    EXPECT_EQ(p1.value("name").toString(), "p1");
    EXPECT_EQ(p1.value("factCount").toInt(), 2);
    // Facts come newest first: id 2 ('new', February) before id 1 ('old', January).
    EXPECT_EQ(
        p1.value("facts").toList(),
        (QVariantList{QVariantMap{{"id", qlonglong(2)}, {"text", "new"}, {"editedByUser", qlonglong(1)}},
                      QVariantMap{{"id", qlonglong(1)}, {"text", "old"}, {"editedByUser", qlonglong(0)}}}));
    EXPECT_EQ(p1.value("chatCount").toInt(), 3);
    // Chat 11 (updated in March) comes before 12 (created in February) and 10 (created in
    // January), so a missing updated_at falls back to created_at. Blank and NULL titles show as
    // "Untitled chat", and other titles are trimmed.
    EXPECT_EQ(p1.value("chats").toList(),
              (QVariantList{QVariantMap{{"id", qlonglong(11)}, {"title", "Untitled chat"}},
                            QVariantMap{{"id", qlonglong(12)}, {"title", "Untitled chat"}},
                            QVariantMap{{"id", qlonglong(10)}, {"title", "spaced"}}}));
    EXPECT_EQ(projects[1].value("factCount").toInt(), 1);
    EXPECT_EQ(projects[1].value("chatCount").toInt(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM chats WHERE id = 13 AND project_id IS NULL;"), 1);

    // Without the chats' project column, projects still come with their facts.
    exec("ALTER TABLE chats DROP COLUMN project_id;");
    // The chats query fails and is logged once. Facts still load, and chats come back as an empty
    // list with a count of 0.
    const auto degraded = awaitTask(loadProfileProjects());
    ASSERT_EQ(degraded.size(), 2);
    EXPECT_EQ(degraded[0].value("factCount").toInt(), 2);
    EXPECT_EQ(degraded[0].value("chatCount").toInt(), 0);
    EXPECT_TRUE(degraded[0].value("chats").toList().isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines()[0].startsWith("loadProfileProjects: chats query failed: no such column: project_id"));
}

TEST_F(LocalStoreActionsTest, DeleteProjectRunsItsStepsInOrder) {
    awaitTask(createProject("keep"));
    awaitTask(createProject("gone"));
    // Project 2 gets a fact and chat 1. The fact saved to project 1 must survive the deletion.
    awaitTask(saveProjectFact(0, 2, "fact"));
    awaitTask(saveProjectFact(0, 1, "kept fact"));
    exec("INSERT INTO chats (id, title, created_at) VALUES (1, 'c', '2025-01-01 00:00:00');");
    awaitTask(setChatProject(1, 2));

    // A failure at the second step leaves the first one done and the project in place.
    exec("CREATE TRIGGER block BEFORE UPDATE ON chats BEGIN SELECT RAISE(ABORT, 'blocked'); END;");
    // Clearing the facts succeeds, then the trigger aborts the chat update. The error is logged,
    // project 2's fact is gone, and its row remains.
    awaitTask(deleteProject(2));
    EXPECT_THAT(log.lines().join("\n").toStdString(), ::testing::HasSubstr("deleteProject failed: blocked"));
    EXPECT_EQ(count("SELECT count(*) FROM project_facts WHERE project_id = 2;"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM projects WHERE id = 2;"), 1);

    exec("DROP TRIGGER block;");
    // With the trigger gone, the chat is unlinked, the project is removed, and project 1's fact
    // stays.
    awaitTask(deleteProject(2));
    EXPECT_EQ(count("SELECT count(*) FROM projects;"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM chats WHERE id = 1 AND project_id IS NULL;"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM project_facts;"), 1);
    const auto projects = awaitTask(loadProfileProjects());
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0].value("chatCount").toInt(), 0);
}

TEST_F(LocalStoreActionsTest, LoadUserMemoryMirrorsTheRowInOneUpdate) {
    FFAppState& state = FFAppState::instance();
    struct Case {
        QVariant enabled; // invalid: no row at all
        QString aboutMe;
        bool expectEnabled;
    };
    // Only enabled = 1 turns memory on, so 2 reads as off. With no row at all, memory is off and
    // aboutMe is empty.
    const std::vector<Case> cases = {
        {qlonglong(1), QString::fromUtf8("I'm 100% me 😀"), true},
        {qlonglong(0), "off", false},
        {qlonglong(2), "two", false},
        {QVariant(), "", false},
    };
    for (const Case& c : cases) {
        exec("DELETE FROM user_memory;");
        if (c.enabled.isValid()) {
            exec("INSERT INTO user_memory (id, enabled, about_me) VALUES (1, ?, ?);", {c.enabled, c.aboutMe});
        }
        // The state is seeded opposite to the expected values and with stale text, so both fields
        // must be written, and exactly one changed signal must follow.
        state.memoryEnabled = !c.expectEnabled;
        state.aboutMe = "stale";
        QSignalSpy changed(&state, &FFAppState::changed);
        awaitTask(loadUserMemory());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(state.memoryEnabled, c.expectEnabled) << c.enabled.toString().toStdString();
        EXPECT_EQ(state.aboutMe, c.aboutMe);
    }
}

TEST_F(LocalStoreActionsTest, SavingMemoryStoresTrimmedAndMirrorsOnlyOnSuccess) {
    FFAppState& state = FFAppState::instance();
    QSignalSpy changed(&state, &FFAppState::changed);
    // The text is stored trimmed with enabled = 1, and the state is mirrored with a single signal.
    awaitTask(saveUserMemory(true, "  about me  \n"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(state.memoryEnabled);
    EXPECT_EQ(state.aboutMe, "about me");
    EXPECT_EQ(count("SELECT count(*) FROM user_memory WHERE enabled = 1 AND about_me = 'about me';"), 1);

    // setMemoryEnabled stores the switch alone and leaves the app state to its caller.
    awaitTask(setMemoryEnabled(false));
    EXPECT_EQ(count("SELECT count(*) FROM user_memory WHERE enabled = 0 AND about_me = 'about me';"), 1);
    EXPECT_TRUE(state.memoryEnabled);
    EXPECT_EQ(changed.count(), 1);

    // With the table dropped, the save and the load each log a failure with code 1. Neither emits
    // changed, and the mirrored state keeps its old values.
    exec("DROP TABLE user_memory;");
    awaitTask(saveUserMemory(false, "other"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(state.memoryEnabled);
    EXPECT_EQ(state.aboutMe, "about me");
    awaitTask(loadUserMemory());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(log.lines(), (QStringList{"saveUserMemory failed: no such table: user_memory (code 1)",
                                        "loadUserMemory failed: no such table: user_memory (code 1)"}));
    // setMemoryEnabled lets the same error through as SqliteError.
    EXPECT_THROW(awaitTask(setMemoryEnabled(true)), SqliteError);
}

TEST_F(LocalStoreActionsTest, MaskWordsAreTrimmedUniqueAndSortedIgnoringCase) {
    // A blank word ends the action before any statement: the table is not even created.
    awaitTask(addMaskWord("   "));
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'mask_words';"), 0);
    // Removing from a missing table is a logged failure.
    awaitTask(removeMaskWord("x"));
    EXPECT_EQ(log.lines(), QStringList{"removeMaskWord failed: no such table: mask_words (code 1)"});
    log.clear();

    const QString awkward = QString::fromUtf8("O'Neil 50%_off 😀 سري");
    // "SECRET" is rejected as a duplicate of "Secret" because the comparison ignores case. The
    // first spelling is kept, trimmed.
    for (const QString& w : {QString("  Secret  "), QString("beta"), QString("SECRET"), QString("Alpha"),
                             awkward, QString("gamma")}) {
        awaitTask(addMaskWord(w));
    }
    // Sorting ignores case, so "beta" comes after "Alpha", and the O of O'Neil places it between
    // "gamma" and "Secret".
    EXPECT_EQ(awaitTask(loadMaskWords()), (QStringList{"Alpha", "beta", "gamma", awkward, "Secret"}));
    // Removal trims and ignores case, so "  secret " removes "Secret".
    awaitTask(removeMaskWord("  secret "));
    awaitTask(removeMaskWord(awkward));
    EXPECT_EQ(awaitTask(loadMaskWords()), (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
