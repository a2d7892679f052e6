#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// A markdown table inside an answer: the index of its header line and its raw data rows.
struct TableLoc {
    qsizetype headerIndex = 0;
    QStringList dataRows;
};

// One table ready to be written: a title that is safe as a file name, and its CSV text; or,
// when the table is refused, why (its CSV text is then empty).
struct PendingFile {
    QString title;
    QString csv;
    QString refusal;
};

// Saves every markdown table of the answer as CSV under
// Documents/SOLVANE files/<prompt label>/<model label>/ and returns the first file's path,
// or "" when no file was written. Never throws.
QCoro::Task<QString> saveGeneratedTableFile(QString answer, QString modelLabel, QString promptLabel);
QString saveGeneratedTableFileNow(const QString& answer, const QString& modelLabel,
                                  const QString& promptLabel);

// The tables of an answer as pending files, in order (the scan without any file work). Short
// rows are filled out to the header's width, so a wide header over many short rows would make a
// CSV text of their product: a table whose CSV would hold more than solvane::kTableCellsPerChar
// (markdown_html.h) cells per character of the table's lines is refused instead.
QList<PendingFile> pendingTableFiles(const QString& answer);

QString stripCodeFences(const QString& text);
QList<TableLoc> findAllTables(const QStringList& lines);
std::optional<QString> tableToCsv(const QStringList& lines, const TableLoc& table);
QString titleAbove(const QStringList& lines, qsizetype headerIndex);
QStringList splitRow(const QString& line);
QString cleanCell(const QString& cell);
// The three steps of cleanCell: link -> its text, bold marks removed, italic span -> its text.
QString replaceLinks(const QString& text);
QString removeBoldMarks(const QString& text);
QString replaceItalics(const QString& text);
QString csvEscape(const QString& cell);
QString safeName(const QString& text, qsizetype maxLen = 80);
// folder + "/" + a free name for title (" (2)", " (3)", ... when taken), recorded in usedNames.
QString uniqueFile(const QString& folder, const QString& title, QSet<QString>& usedNames);
