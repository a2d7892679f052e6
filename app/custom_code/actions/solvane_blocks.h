#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include <qcoro/qcorotask.h>

class SqliteDatabase;

// What one answer carries besides its visible text: the editor model's fact edits and its
// proposed chat title.
struct SolvaneBlocks {
    QString text;      // the visible answer, blocks removed, trailing white space trimmed
    QStringList facts; // fact-edit lines of every facts block, trimmed, non-empty, in order
    QString title;     // the first title block's content, trimmed; "" when none
};

SolvaneBlocks extractSolvaneBlocks(const QString& answer);

// Compiles the patterns of cleanFactText and cleanChatTitle on a worker thread, once per
// process; a model call starts this early so that its first answer does not pay for it on the
// UI thread.
void precompileSolvaneBlockPatterns();

// One line of a facts block read as an edit: "DELETE #id", "UPDATE #id: text" or "ADD: text",
// in any case, after bullets and white space, "#" optional.
struct FactEdit {
    enum class Kind { None, Delete, Update, Add };
    Kind kind = Kind::None;
    QString id;   // the digits (Delete, Update)
    QString text; // everything after the colon and the white space behind it (Update, Add)
};
FactEdit readFactEdit(const QString& line);

// Fact text as stored: white space runs folded to one space, trimmed, at most 300 units.
QString cleanFactText(const QString& text);
// A proposed title as stored: one line, quotes and bold marks stripped, at most 60 units
// plus "…"; "" when nothing is left.
QString cleanChatTitle(const QString& proposed);

// Applies at most 12 fact edits to the project; only offered ids may be updated or deleted.
// Never throws; failures are logged per line.
QCoro::Task<> applyFactEdits(QSet<qint64> offeredIds, QStringList lines, qint64 projectId);
QCoro::Task<> applyFactEdits(QSet<qint64> offeredIds, QStringList lines, qint64 projectId,
                             std::shared_ptr<SqliteDatabase> database);

// Stores the proposed title only while the chat still bears the send's first title.
QCoro::Task<> applyChatTitle(qint64 chatId, QString fallbackTitle, QString proposedTitle);
QCoro::Task<> applyChatTitle(qint64 chatId, QString fallbackTitle, QString proposedTitle,
                             std::shared_ptr<SqliteDatabase> database);
