#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "backend/sqlite/sqlite_database.h"

#include <QCoroTask>

// Prompts as users write them: English and Arabic mixed, with private values in the forms
// people actually type.
namespace engine_fixture {

inline const QString kPromptContract = QString::fromUtf8(
    "Draft a short reply to Sara.Ali@Example.com about the contract. Her mobile is 050 123 4567 "
    "and the office line is +971 4 123 4567.\n"
    "الرجاء كتابة الرد باللغة العربية أيضاً، وأرسل نسخة إلى sara.ali@example.com");
inline const QString kPromptPayment =
    QString::fromUtf8("دفعت الفاتورة بالبطاقة 4111 1111 1111 1111 من حساب GB82 WEST 1234 5698 7654 32 TODAY. "
                      "Emirates ID: 784-1990-1234567-6. هل هذا صحيح؟");
inline const QString kPromptNames = QString::fromUtf8(
    "Meeting notes: Sara Al Mansouri met Omar; later SARA called. مع سارة، ومع عمر في دبي.");

// A database file of its own for one test, with the chat, project and fact tables the engine
// writes to.
inline std::shared_ptr<SqliteDatabase> openScratchDatabase(const QTemporaryDir& dir) {
    auto db = QCoro::waitFor(SqliteDatabase::open(dir.filePath(QStringLiteral("engine.db")),
                                                  SqliteDatabase::OpenMode::ReadWriteCreate));
    const QStringList schema = {
        "CREATE TABLE chats (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, created_at TEXT, updated_at "
        "TEXT, "
        "is_starred INTEGER NOT NULL DEFAULT 0);",
        "CREATE TABLE projects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, updated_at TEXT);",
        "CREATE TABLE project_facts (id INTEGER PRIMARY KEY AUTOINCREMENT, project_id INTEGER NOT NULL, "
        "fact_text TEXT NOT NULL, edited_by_user INTEGER NOT NULL DEFAULT 0, created_at TEXT, updated_at "
        "TEXT);",
    };
    for (const QString& sql : schema) {
        QCoro::waitFor(db->execute(sql));
    }
    return db;
}

} // namespace engine_fixture

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join("\", \"").prepend('"').append('"').toStdString() << ']';
}
