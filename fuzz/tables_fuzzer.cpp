// Table extraction from an answer: every CSV file starts with the byte-order mark, every row
// has as many fields as the header, and no field reaches a spreadsheet as a formula (a cell
// beginning with =, +, -, @, tab or carriage return is guarded by an apostrophe, numbers and
// cells of hyphens excepted); a refused table has no CSV text, and one written holds at most the
// cells allowed per character of the answer.
#include "custom_code/actions/table_files.h"
#include "custom_code/functions/markdown_html.h"
#include "fuzz_check.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

// The fields of the CSV text (after the byte-order mark), row by row.
QList<QStringList> readCsv(const QString& csv) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < csv.size() && csv.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    FUZZ_CHECK(!quoted && row.isEmpty() && field.isEmpty()); // the text ends with a line feed
    return rows;
}

bool isGuardedOrSafe(const QString& field) {
    static const QRegularExpression number(
        QStringLiteral(R"(^[+\-]?(?:\d{1,3}(?:,\d{3})+|\d+)?(?:\.\d+)?(?:[eE][+\-]?\d+)?%?$)"));
    if (field.isEmpty()) {
        return true;
    }
    const char16_t first = field.at(0).unicode();
    if (first != '=' && first != '+' && first != '-' && first != '@' && first != '\t' && first != '\r') {
        return true;
    }
    if (field.count(QLatin1Char('-')) == field.size()) {
        return true;
    }
    bool digit = false;
    for (QChar c : field) {
        digit = digit || (c.unicode() >= '0' && c.unicode() <= '9');
    }
    return digit && number.match(field).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = stripCodeFences(answer).split(QLatin1Char('\n'));
    FUZZ_CHECK(lines.size() == answer.split(QLatin1Char('\n')).size());
    qsizetype previous = -1;
    for (const TableLoc& table : findAllTables(lines)) {
        FUZZ_CHECK(table.headerIndex > previous && table.headerIndex + 1 < lines.size());
        previous = table.headerIndex;
    }
    for (const PendingFile& file : pendingTableFiles(answer)) {
        FUZZ_CHECK(!file.title.isEmpty());
        if (!file.refusal.isEmpty()) {
            FUZZ_CHECK(file.csv.isEmpty());
            continue;
        }
        FUZZ_CHECK(file.csv.startsWith(QChar(0xFEFF)));
        const QList<QStringList> rows = readCsv(file.csv.mid(1));
        FUZZ_CHECK(!rows.isEmpty());
        // What is written stays within the cells allowed per character of the answer.
        FUZZ_CHECK(rows.size() * rows.front().size() <= solvane::kTableCellsPerChar * (answer.size() + 2));
        for (const QStringList& row : rows) {
            FUZZ_CHECK(row.size() == rows.front().size());
            for (const QString& field : row) {
                FUZZ_CHECK(isGuardedOrSafe(field));
            }
        }
    }
    return 0;
}
