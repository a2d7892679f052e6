#include "custom_code/actions/table_files.h"

#include "custom_code/actions/solvane_media.h"
#include "custom_code/functions/engine_text.h"
#include "custom_code/functions/markdown_html.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <stdexcept>

using solvane::engine_text::isWs;
using solvane::engine_text::leftUnits;
using solvane::engine_text::safePathComponent;
using solvane::engine_text::wellFormed;

namespace {

const QRegularExpression& reBoldLine() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(^\*\*([^*]+)\*\*:?$)"));
    return re;
}
// A plain number (sign, digits with optional thousands commas, fraction, exponent, percent):
// such cells stay as they are even when they begin with a sign.
const QRegularExpression& reNumber() {
    static const QRegularExpression re =
        solvane::ecma(QStringLiteral(R"(^[+\-]?(?:\d{1,3}(?:,\d{3})+|\d+)?(?:\.\d+)?(?:[eE][+\-]?\d+)?%?$)"));
    return re;
}

bool hasDigit(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            return true;
        }
    }
    return false;
}

// The separator pattern "^\s*\|?[\s:\-|]+\|?\s*$" accepts exactly the non-empty lines made
// only of white space, ":", "-" and "|" (its optional parts take characters of the same set).
// Checked as that one scan: the pattern itself backtracks quadratically on a long run of
// spaces followed by another character, and answers are scanned on the UI thread.
bool isSeparatorRow(const QString& line) {
    bool dash = false;
    for (QChar c : line) {
        const char16_t u = c.unicode();
        if (u == '-') {
            dash = true;
        } else if (u != ':' && u != '|' && !isWs(c)) {
            return false;
        }
    }
    return dash;
}

bool isLineTerminator(QChar c) {
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x2028 || u == 0x2029;
}

// The heading pattern "^#{1,6}\s+(.*)$", as one scan (the pattern backtracks quadratically
// when the text after a long run of spaces holds a line break): one to six "#", white space,
// then group 1 is what follows the whole white-space run, provided it holds no line break
// (a shorter run would only put more in front of that same line break).
std::optional<QString> headingText(const QString& line) {
    qsizetype hashes = 0;
    while (hashes < line.size() && line.at(hashes) == QLatin1Char('#')) {
        ++hashes;
    }
    if (hashes < 1 || hashes > 6 || hashes >= line.size() || !isWs(line.at(hashes))) {
        return std::nullopt;
    }
    qsizetype start = hashes;
    while (start < line.size() && isWs(line.at(start))) {
        ++start;
    }
    for (qsizetype k = start; k < line.size(); ++k) {
        if (isLineTerminator(line.at(k))) {
            return std::nullopt;
        }
    }
    return line.mid(start);
}

bool isBlank(const QString& s) {
    for (QChar c : s) {
        if (!isWs(c)) {
            return false;
        }
    }
    return true;
}

QString trimStart(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && isWs(s.at(i))) {
        ++i;
    }
    return s.mid(i);
}

} // namespace

QString stripCodeFences(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inFence = false;
    for (QString& line : lines) {
        if (trimStart(line).startsWith(QLatin1String("```"))) {
            inFence = !inFence;
            line.clear();
        } else if (inFence) {
            line.clear();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

bool isAsciiWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

bool isStarOrUnderscore(QChar c) {
    return c == QLatin1Char('*') || c == QLatin1Char('_');
}

} // namespace

// The three cell patterns are simple enough that one left-to-right pass gives exactly the
// result of replacing every match (each pattern can match at a position in one way only);
// a table of many cells runs them thousands of times, where a regex call costs far more.

namespace {

// The first position at or after `from` that holds `c`, for positions that never go back:
// a search that found nothing, or found a place still ahead, answers the next call as well,
// so a cell is read once however many links in it stay unclosed.
class NextOf {
public:
    NextOf(QStringView text, QChar c)
        : text_(text)
        , c_(c) {}

    qsizetype at(qsizetype from) {
        if (from < searchedFrom_ || (found_ >= 0 && found_ < from)) {
            searchedFrom_ = from;
            found_ = text_.indexOf(c_, from);
        }
        return found_;
    }

private:
    QStringView text_;
    QChar c_;
    qsizetype searchedFrom_ = std::numeric_limits<qsizetype>::max();
    qsizetype found_ = -1;
};

} // namespace

QString replaceLinks(const QString& t) {
    // \[([^\]]*)\]\([^)]*\)  ->  $1
    // At an opening bracket the link text runs to the first "]" after it, and the target from
    // the "(" right behind that to the first ")"; each of the three searches only moves on.
    NextOf open(t, QLatin1Char('['));
    NextOf close(t, QLatin1Char(']'));
    NextOf end(t, QLatin1Char(')'));
    QString out;
    qsizetype pos = 0;
    for (qsizetype i = open.at(0); i >= 0;) {
        const qsizetype textEnd = close.at(i + 1);
        if (textEnd < 0) {
            break;
        }
        const qsizetype targetEnd =
            textEnd + 1 < t.size() && t.at(textEnd + 1) == QLatin1Char('(') ? end.at(textEnd + 2) : -1;
        if (targetEnd < 0) {
            i = open.at(i + 1);
            continue;
        }
        out.append(QStringView(t).mid(pos, i - pos));
        out.append(QStringView(t).mid(i + 1, textEnd - i - 1));
        pos = targetEnd + 1;
        i = open.at(pos);
    }
    if (pos == 0) {
        return t;
    }
    out.append(QStringView(t).mid(pos));
    return out;
}

QString removeBoldMarks(const QString& t) {
    // \*\*|__  ->  ""
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (i + 1 < t.size() && isStarOrUnderscore(t.at(i)) && t.at(i + 1) == t.at(i)) {
            ++i;
            continue;
        }
        out.append(t.at(i));
    }
    return out;
}

QString replaceItalics(const QString& t) {
    // (?<!\w)[*_]([^*_]+)[*_](?!\w)  ->  $1
    QString out;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!isStarOrUnderscore(t.at(i)) || (i > 0 && isAsciiWord(t.at(i - 1)))) {
            continue;
        }
        qsizetype j = i + 1;
        while (j < t.size() && !isStarOrUnderscore(t.at(j))) {
            ++j;
        }
        if (j >= t.size() || j == i + 1 || (j + 1 < t.size() && isAsciiWord(t.at(j + 1)))) {
            continue;
        }
        out.append(QStringView(t).mid(pos, i - pos));
        out.append(QStringView(t).mid(i + 1, j - i - 1));
        pos = j + 1;
        i = j;
    }
    if (pos == 0) {
        return t;
    }
    out.append(QStringView(t).mid(pos));
    return out;
}

QString cleanCell(const QString& cell) {
    // Most cells carry no markup at all.
    bool markup = false;
    for (QChar c : cell) {
        const char16_t u = c.unicode();
        if (u == '[' || u == '*' || u == '_' || u == '`') {
            markup = true;
            break;
        }
    }
    if (!markup) {
        return cell;
    }
    QString t = replaceItalics(removeBoldMarks(replaceLinks(cell)));
    t.remove(QLatin1Char('`'));
    return t;
}

QStringList splitRow(const QString& line) {
    // An escaped bar ("\|") stays a plain bar inside its cell; the rare line that has one
    // takes the copying path.
    const bool escaped = line.contains(QLatin1String("\\|"));
    QString work;
    if (escaped) {
        work = line;
        work.replace(QLatin1String("\\|"), QString(QChar(0)));
    }
    const QStringView view = escaped ? QStringView(work) : QStringView(line);
    QList<QStringView> pieces = view.split(QLatin1Char('|'));
    const auto blank = [](QStringView v) {
        for (QChar c : v) {
            if (!isWs(c)) {
                return false;
            }
        }
        return true;
    };
    qsizetype first = 0;
    qsizetype last = pieces.size();
    if (last > first && blank(pieces.at(first))) {
        ++first;
    }
    if (last > first && blank(pieces.at(last - 1))) {
        --last;
    }
    QStringList cells;
    cells.reserve(last - first);
    for (qsizetype k = first; k < last; ++k) {
        QStringView piece = pieces.at(k);
        while (!piece.isEmpty() && isWs(piece.front())) {
            piece = piece.mid(1);
        }
        while (!piece.isEmpty() && isWs(piece.back())) {
            piece.chop(1);
        }
        QString cell = piece.toString();
        if (escaped) {
            cell.replace(QChar(0), QLatin1Char('|'));
        }
        cells.append(cleanCell(cell));
    }
    return cells;
}

QList<TableLoc> findAllTables(const QStringList& lines) {
    QList<TableLoc> tables;
    qsizetype i = 0;
    while (i + 1 < lines.size()) {
        if (!(lines.at(i).contains(QLatin1Char('|')) && isSeparatorRow(lines.at(i + 1)) &&
              !splitRow(lines.at(i)).isEmpty())) {
            ++i;
            continue;
        }
        TableLoc table;
        table.headerIndex = i;
        qsizetype j = i + 2;
        while (j < lines.size()) {
            const QString& line = lines.at(j);
            if (!line.contains(QLatin1Char('|')) || isBlank(line)) {
                break;
            }
            if (j + 1 < lines.size() && isSeparatorRow(lines.at(j + 1))) {
                break;
            }
            table.dataRows.append(line);
            ++j;
        }
        tables.append(std::move(table));
        i = j;
    }
    return tables;
}

QString csvEscape(const QString& cell) {
    QString t = cell;
    // A cell that a spreadsheet would run as a formula is kept as text by a leading
    // apostrophe; numbers with a sign and cells of only hyphens ("-" for none) stay as they are.
    // Judged on the cell exactly as it is written: cleaning can leave white space in front
    // (`\t=1+2` in backticks), and spreadsheets also start a formula after a tab or a
    // carriage return.
    if (!t.isEmpty()) {
        const QChar first = t.at(0);
        if ((first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
             first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r')) &&
            !(reNumber().match(t).hasMatch() && hasDigit(t)) && !(t.count(QLatin1Char('-')) == t.size())) {
            t.prepend(QLatin1Char('\''));
        }
    }
    bool quote = false;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (u == ',' || u == '"' || u == '\n' || u == '\r') {
            quote = true;
            break;
        }
    }
    if (quote) {
        t.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}

std::optional<QString> tableToCsv(const QStringList& lines, const TableLoc& table) {
    const QStringList header = splitRow(lines.at(table.headerIndex));
    if (header.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype width = header.size();
    QString csv(QChar(0xFEFF));
    const auto appendRow = [&csv, width](const QStringList& cells) {
        for (qsizetype k = 0; k < width; ++k) {
            if (k > 0) {
                csv.append(QLatin1Char(','));
            }
            if (k < cells.size()) {
                csv.append(csvEscape(cells.at(k)));
            }
        }
        csv.append(QLatin1Char('\n'));
    };
    appendRow(header);
    for (const QString& row : table.dataRows) {
        const QStringList cells = splitRow(row);
        if (!cells.isEmpty()) {
            appendRow(cells);
        }
    }
    return csv;
}

QString safeName(const QString& text, qsizetype maxLen) {
    // Character by character (every UTF-16 unit that is not an ASCII word character, white
    // space or a hyphen becomes "_"), so nothing of a name can act as a path element.
    QString out;
    out.reserve(text.size());
    bool lastWs = false;
    QString replaced = text;
    for (QChar& c : replaced) {
        const char16_t u = c.unicode();
        const bool word =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (!word && !isWs(c) && u != '-') {
            c = QLatin1Char('_');
        }
    }
    replaced = solvane::trimWs(replaced);
    for (QChar c : replaced) {
        if (isWs(c)) {
            if (!lastWs) {
                out.append(QLatin1Char(' '));
            }
            lastWs = true;
        } else {
            out.append(c);
            lastWs = false;
        }
    }
    if (out.size() > maxLen) {
        out = solvane::trimWs(leftUnits(out, maxLen));
    }
    if (out.isEmpty()) {
        return QStringLiteral("Table");
    }
    return safePathComponent(out);
}

QString titleAbove(const QStringList& lines, qsizetype headerIndex) {
    for (qsizetype k = headerIndex - 1; k >= 0; --k) {
        if (isBlank(lines.at(k))) {
            continue;
        }
        const QString line = solvane::trimWs(lines.at(k));
        QString title;
        if (const auto h = headingText(line)) {
            title = *h;
        } else if (const auto b = reBoldLine().match(line); b.hasMatch()) {
            title = b.captured(1);
        } else {
            return QString();
        }
        return safeName(title, 60);
    }
    return QString();
}

QString uniqueFile(const QString& folder, const QString& title, QSet<QString>& usedNames) {
    QString name = title;
    for (int n = 2; usedNames.contains(name.toLower()) ||
                    QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral(".csv"));
         ++n) {
        name = title + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    }
    usedNames.insert(name.toLower());
    return folder + QLatin1Char('/') + name + QStringLiteral(".csv");
}

QList<PendingFile> pendingTableFiles(const QString& answer) {
    const QStringList lines = stripCodeFences(wellFormed(answer)).split(QLatin1Char('\n'));
    const QList<TableLoc> tables = findAllTables(lines);
    QList<PendingFile> pending;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const TableLoc& table = tables.at(i);
        const qsizetype width = splitRow(lines.at(table.headerIndex)).size();
        if (width == 0) {
            continue;
        }
        QString title = titleAbove(lines, table.headerIndex);
        if (title.isEmpty()) {
            title = QStringLiteral("Table ") + QString::number(i + 1);
        }
        qsizetype chars = lines.at(table.headerIndex).size() + lines.at(table.headerIndex + 1).size() + 2;
        for (const QString& row : table.dataRows) {
            chars += row.size() + 1;
        }
        const qsizetype cells = width * (table.dataRows.size() + 1);
        if (cells > solvane::kTableCellsPerChar * chars) {
            pending.append(
                PendingFile{title, QString(),
                            QStringLiteral("too large: %1 cells from %2 characters (rows filled out to "
                                           "%3 columns)")
                                .arg(cells)
                                .arg(chars)
                                .arg(width)});
            continue;
        }
        auto csv = tableToCsv(lines, table);
        if (!csv) {
            continue;
        }
        pending.append(PendingFile{title, std::move(*csv), QString()});
    }
    return pending;
}

namespace {

void logTableFailure(const QString& title, const QString& error) {
    solvane::logLine(QStringLiteral("saveGeneratedTableFile: table \"") + title +
                     QStringLiteral("\" failed: ") + error);
}

} // namespace

QString saveGeneratedTableFileNow(const QString& answer, const QString& modelLabel,
                                  const QString& promptLabel) {
    if (solvane::trimWs(answer).isEmpty() || solvane::trimWs(promptLabel).isEmpty()) {
        return QString();
    }
    QString folder;
    QList<PendingFile> pending;
    try {
        pending = pendingTableFiles(answer);
        const bool anyToWrite = std::any_of(pending.cbegin(), pending.cend(),
                                            [](const PendingFile& file) { return file.refusal.isEmpty(); });
        if (!anyToWrite) {
            for (const PendingFile& file : pending) {
                logTableFailure(file.title, file.refusal);
            }
            return QString();
        }
        const QString model = solvane::trimWs(modelLabel).isEmpty() ? QStringLiteral("Model") : modelLabel;
        folder = solvaneUserFolder(QStringLiteral("SOLVANE files")) + QLatin1Char('/') +
                 safeName(promptLabel) + QLatin1Char('/') + safeName(model);
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error(("cannot create folder " + folder).toStdString());
        }
    } catch (const std::exception& e) {
        solvane::logLine(QStringLiteral("saveGeneratedTableFile failed: ") + QString::fromUtf8(e.what()));
        return QString();
    }
    QSet<QString> usedNames;
    QString first;
    for (const PendingFile& file : pending) {
        if (!file.refusal.isEmpty()) {
            logTableFailure(file.title, file.refusal);
            continue;
        }
        try {
            const QString path = uniqueFile(folder, file.title, usedNames);
            writeFileWhole(path, file.csv.toUtf8());
            if (first.isEmpty()) {
                first = path;
            }
        } catch (const std::exception& e) {
            logTableFailure(file.title, QString::fromUtf8(e.what()));
        }
    }
    return first;
}

QCoro::Task<QString> saveGeneratedTableFile(QString answer, QString modelLabel, QString promptLabel) {
    co_return saveGeneratedTableFileNow(answer, modelLabel, promptLabel);
}
