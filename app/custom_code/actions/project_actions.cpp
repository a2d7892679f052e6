/*
 * Runs the project actions against the shared SQLite handle, each as a coroutine that binds its
 * parameters by position and awaits execute or query. Every writer that changes facts or a chat's
 * tag then runs kTouchProject, which moves that project up in the updated_at order
 * loadProfileProjects sorts by. loadProfileProjects reads projects, facts and tagged chats as
 * three separate result sets and joins them in memory through hashes keyed by project id.
 */
#include "custom_code/actions/project_actions.h"

#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QHash>

// Statement texts and parameter lists are built in named locals before each co_await: GCC 12
// mishandles temporaries (braced lists in particular) inside a co_await expression.

namespace {

// Writes "<action> failed: <text>" as one log line; every caller invokes it from inside its catch
// (...) block.
void logFailure(const char* action) {
    solvane::logLine(QString::fromLatin1(action) + QStringLiteral(" failed: ") +
                     solvane::currentExceptionText());
}

// instance() is called only for its effect and its result is dropped; the shared handle itself
// comes from database().
std::shared_ptr<SqliteDatabase> openDatabase() {
    SQLiteManager::instance();
    return SQLiteManager::database();
}

// Sets the project's updated_at to now. It runs after each fact or chat-tag write, so
// loadProfileProjects, which sorts by updated_at DESC, lists that project first.
const QString kTouchProject =
    QStringLiteral("UPDATE projects SET updated_at = CURRENT_TIMESTAMP WHERE id = ?;");

} // namespace

// The name is trimmed before the blank check, so "   " gives blankName without opening the
// database. Any exception from opening or inserting is caught, logged as createProject, and falls
// through to failed.
QCoro::Task<ProjectCreation> createProjectWithOutcome(QString name) {
    try {
        const QString trimmed = solvane::trimWs(name);
        if (trimmed.isEmpty()) {
            co_return ProjectCreation::blankName;
        }
        auto db = openDatabase();
        const QString sql = QStringLiteral("INSERT INTO projects (name) VALUES (?);");
        const QVariantList params{trimmed};
        co_await db->execute(sql, params);
        co_return ProjectCreation::created;
    } catch (...) {
        logFailure("createProject");
    }
    co_return ProjectCreation::failed;
}

// blankName counts as success here as well as created; only a database failure gives false.
QCoro::Task<bool> createProject(QString name) {
    const ProjectCreation outcome = co_await createProjectWithOutcome(std::move(name));
    co_return outcome != ProjectCreation::failed;
}

// A blank name returns true without opening the database or running a statement.
QCoro::Task<bool> renameProject(qint64 projectId, QString name) {
    try {
        const QString trimmed = solvane::trimWs(name);
        if (trimmed.isEmpty()) {
            co_return true;
        }
        auto db = openDatabase();
        const QString sql = QStringLiteral("UPDATE projects SET name = ? WHERE id = ?;");
        const QVariantList params{trimmed, projectId};
        co_await db->execute(sql, params);
        co_return true;
    } catch (...) {
        logFailure("renameProject");
    }
    co_return false;
}

// The three statements share one parameter list and run in this order. A failure part-way leaves
// the project row with fewer facts or chats, never facts or chat tags that point at a project row
// already removed.
QCoro::Task<bool> deleteProject(qint64 projectId) {
    try {
        auto db = openDatabase();
        const QVariantList params{projectId};
        const QString deleteFacts = QStringLiteral("DELETE FROM project_facts WHERE project_id = ?;");
        co_await db->execute(deleteFacts, params);
        const QString untagChats = QStringLiteral("UPDATE chats SET project_id = NULL WHERE project_id = ?;");
        co_await db->execute(untagChats, params);
        const QString deleteRow = QStringLiteral("DELETE FROM projects WHERE id = ?;");
        co_await db->execute(deleteRow, params);
        co_return true;
    } catch (...) {
        logFailure("deleteProject");
    }
    co_return false;
}

QCoro::Task<bool> clearProjectFacts(qint64 projectId) {
    try {
        auto db = openDatabase();
        const QString sql = QStringLiteral("DELETE FROM project_facts WHERE project_id = ?;");
        const QVariantList params{projectId};
        co_await db->execute(sql, params);
        co_return true;
    } catch (...) {
        logFailure("clearProjectFacts");
    }
    co_return false;
}

// A factId of 0 or below (for example -1 for a new fact) inserts a row; a positive id replaces the
// text of that row.
QCoro::Task<bool> saveProjectFact(qint64 factId, qint64 projectId, QString text) {
    try {
        const QString trimmed = solvane::trimWs(text);
        if (trimmed.isEmpty()) {
            co_return true;
        }
        auto db = openDatabase();
        if (factId < 1) {
            const QString sql = QStringLiteral(
                "INSERT INTO project_facts (project_id, fact_text, edited_by_user) VALUES (?, ?, 1);");
            const QVariantList params{projectId, trimmed};
            co_await db->execute(sql, params);
        } else {
            const QString sql = QStringLiteral("UPDATE project_facts SET fact_text = ?, edited_by_user = 1, "
                                               "updated_at = CURRENT_TIMESTAMP WHERE id = ?;");
            const QVariantList params{trimmed, factId};
            co_await db->execute(sql, params);
        }
        // Runs only after the insert or update succeeded; if the touch itself throws, the fact
        // change stays stored and false is returned.
        const QVariantList touch{projectId};
        co_await db->execute(kTouchProject, touch);
        co_return true;
    } catch (...) {
        logFailure("saveProjectFact");
    }
    co_return false;
}

// The fact is removed by its id alone, and projectId is used only for the touch.
QCoro::Task<bool> deleteProjectFact(qint64 factId, qint64 projectId) {
    try {
        auto db = openDatabase();
        const QString sql = QStringLiteral("DELETE FROM project_facts WHERE id = ?;");
        const QVariantList params{factId};
        co_await db->execute(sql, params);
        const QVariantList touch{projectId};
        co_await db->execute(kTouchProject, touch);
        co_return true;
    } catch (...) {
        logFailure("deleteProjectFact");
    }
    co_return false;
}

// Returns nothing, so a caller learns of a failure only from the log line.
QCoro::Task<void> setChatProject(qint64 chatId, qint64 projectId) {
    try {
        if (projectId <= 0) {
            co_return;
        }
        auto db = openDatabase();
        const QString sql = QStringLiteral("UPDATE chats SET project_id = ? WHERE id = ?;");
        const QVariantList params{projectId, chatId};
        co_await db->execute(sql, params);
        const QVariantList touch{projectId};
        co_await db->execute(kTouchProject, touch);
    } catch (...) {
        logFailure("setChatProject");
    }
}

QCoro::Task<QList<QVariantMap>> loadProfileProjects() {
    QList<QVariantMap> projects;
    try {
        auto db = openDatabase();
        const QString projectsSql =
            QStringLiteral("SELECT id, name, updated_at FROM projects ORDER BY updated_at DESC;");
        const auto projectRows = co_await db->query(projectsSql);
        const QString factsSql = QStringLiteral(
            "SELECT id, project_id, fact_text, edited_by_user FROM project_facts ORDER BY updated_at DESC;");
        const auto factRows = co_await db->query(factsSql);

        // The chats query has its own try: its failure is logged and the load goes on, while a
        // failure of the first two queries ends the whole load in the outer catch.
        std::vector<SqliteRow> chatRows;
        try {
            const QString chatsSql =
                QStringLiteral("SELECT id, title, project_id FROM chats WHERE project_id IS NOT "
                               "NULL ORDER BY COALESCE(updated_at, created_at) DESC;");
            chatRows = co_await db->query(chatsSql);
        } catch (...) {
            solvane::logLine(QStringLiteral("loadProfileProjects: chats query failed: ") +
                             solvane::currentExceptionText());
            // Leaves chatRows empty whatever the failed assignment left, so every project below
            // gets chatCount 0.
            chatRows.clear();
        }

        // Group by project id, keeping each query's order.
        QHash<qint64, QVariantList> factsByProject;
        for (const SqliteRow& row : factRows) {
            // When row.value gives an invalid QVariant, 0 is stored instead, so "editedByUser"
            // always carries a value.
            const QVariant editedByUser = row.value(QStringLiteral("edited_by_user"));
            factsByProject[row.value(QStringLiteral("project_id")).toLongLong()].append(QVariantMap{
                {QStringLiteral("id"), row.value(QStringLiteral("id"))},
                {QStringLiteral("text"), row.value(QStringLiteral("fact_text")).toString()},
                {QStringLiteral("editedByUser"),
                 editedByUser.isValid() ? editedByUser : QVariant(qlonglong(0))},
            });
        }
        QHash<qint64, QVariantList> chatsByProject;
        for (const SqliteRow& row : chatRows) {
            // A title that is empty after trimming is shown as "Untitled chat".
            QString title = solvane::trimWs(row.value(QStringLiteral("title")).toString());
            if (title.isEmpty()) {
                title = QStringLiteral("Untitled chat");
            }
            chatsByProject[row.value(QStringLiteral("project_id")).toLongLong()].append(QVariantMap{
                {QStringLiteral("id"), row.value(QStringLiteral("id"))},
                {QStringLiteral("title"), title},
            });
        }
        // QHash::value gives an empty list for a project without facts or chats, so its counts are
        // 0. For example, project 7 with two facts and no tagged chats yields factCount 2 and
        // chatCount 0. Facts or chats whose project id matches no listed project are grouped but
        // never read out.
        for (const SqliteRow& row : projectRows) {
            const QVariant id = row.value(QStringLiteral("id"));
            const QVariantList facts = factsByProject.value(id.toLongLong());
            const QVariantList chats = chatsByProject.value(id.toLongLong());
            projects.append(QVariantMap{
                {QStringLiteral("id"), id},
                {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
                {QStringLiteral("factCount"), int(facts.size())},
                {QStringLiteral("facts"), facts},
                {QStringLiteral("chats"), chats},
                {QStringLiteral("chatCount"), int(chats.size())},
            });
        }
    } catch (...) {
        logFailure("loadProfileProjects");
        // Drops any projects appended before the error, so the caller gets either every project or
        // none.
        projects.clear();
    }
    co_return projects;
}
