#pragma once

// A temporary application-data folder with the manager reset around each test, and small
// helpers to look into a database file directly.

#include "await_task.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace store_test {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(appData.isValid());
        solvane::KnownFolders::setApplicationDataOverride(appData.path());
        SQLiteManager::resetForTests();
    }
    void TearDown() override {
        SQLiteManager::resetForTests();
        solvane::KnownFolders::setApplicationDataOverride(QString());
        solvane::KnownFolders::setAssetsOverride(QString());
    }

    QString databasesDir() const { return appData.filePath("databases"); }
    QString dbFile(const QString& name) const { return databasesDir() + "/" + name + ".db"; }

    // Runs one statement on the file at `path` through a connection of its own.
    std::vector<SqliteRow> rowsOf(const QString& path, const QString& sql) {
        auto db = awaitTask(SqliteDatabase::open(path));
        return awaitTask(db->query(sql));
    }
    qint64 countOf(const QString& path, const QString& sql) {
        return rowsOf(path, sql).at(0).values().at(0).toLongLong();
    }

    // Makes a seed asset from SQL text and points the assets folder at it.
    void useSeed(const QString& sql) {
        const QString dir = seedDir.filePath("assets/sqlite_db_files");
        QDir().mkpath(dir);
        const QString path = dir + "/solvane_local.db";
        QFile::remove(path);
        auto db = awaitTask(SqliteDatabase::open(path, SqliteDatabase::OpenMode::ReadWriteCreate));
        for (const QString& statement : sql.split(";", Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty()) {
                awaitTask(db->execute(statement));
            }
        }
        solvane::KnownFolders::setAssetsOverride(seedDir.path());
    }

    QTemporaryDir appData;
    QTemporaryDir seedDir;
    solvane::LogCapture log;
};

} // namespace store_test
