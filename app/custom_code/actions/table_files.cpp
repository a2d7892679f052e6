#include "custom_code/actions/table_files.h"

#include "custom_code/actions/solvane_media.h"
#include "custom_code/functions/engine_text.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

using solvane::engine_text::isWs;
using solvane::engine_text::leftUnits;
using solvane::engine_text::safePathComponent;
using solvane::engine_text::wellFormed;

namespace {

const QRegularExpression& reSeparator() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(^\s*\|?[\s:\-|]+\|?\s*$)"));
    return re;
}
const QRegularExpression& reHeading() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(^#{1,6}\s+(.*)$)"));
    return re;
}
const QRegularExpression& reBoldLine() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(^\*\*([^*]+)\*\*:?$)"));
    return re;
}
const QRegularExpression& reLink() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))"));
    return re;
}
const QRegularExpression& reBold() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(\*\*|__)"));
    return re;
}
const QRegularExpression& reItalic() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"((?<!\w)[*_]([^*_]+)[*_](?!\w))"));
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

bool isSeparatorRow(const QString& line) {
    return line.contains(QLatin1Char('-')) && reSeparator().match(line).hasMatch();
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

// Replaces every match by its first group.
QString keepGroup(const QString& text, const QRegularExpression& re) {
    auto it = re.globalMatch(text);
    if (!it.hasNext()) {
        return text;
    }
    QString out;
    qsizetype pos = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        out.append(QStringView(text).mid(pos, m.capturedStart(0) - pos));
        out.append(m.capturedView(1));
        pos = m.capturedEnd(0);
    }
    out.append(QStringView(text).mid(pos));
    return out;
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

QString cleanCell(const QString& cell) {
    QString t = cell;
    if (t.contains(QLatin1Char('['))) {
        t = keepGroup(t, reLink());
    }
    if (t.contains(QLatin1String("**")) || t.contains(QLatin1String("__"))) {
        t.remove(reBold());
    }
    if (t.contains(QLatin1Char('*')) || t.contains(QLatin1Char('_'))) {
        t = keepGroup(t, reItalic());
    }
    t.remove(QLatin1Char('`'));
    return t;
}

QStringList splitRow(const QString& line) {
    QString t = line;
    t.replace(QLatin1String("\\|"), QString(QChar(0)));
    QStringList pieces = t.split(QLatin1Char('|'));
    if (!pieces.isEmpty() && isBlank(pieces.first())) {
        pieces.removeFirst();
    }
    if (!pieces.isEmpty() && isBlank(pieces.last())) {
        pieces.removeLast();
    }
    QStringList cells;
    cells.reserve(pieces.size());
    for (QString& piece : pieces) {
        piece.replace(QChar(0), QLatin1Char('|'));
        cells.append(cleanCell(solvane::trimWs(piece)));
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
    if (!t.isEmpty()) {
        const QChar first = t.at(0);
        if ((first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
             first == QLatin1Char('@')) &&
            !(reNumber().match(t).hasMatch() && hasDigit(t)) && !(t.count(QLatin1Char('-')) == t.size())) {
            t.prepend(QLatin1Char('\''));
        }
    }
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r'))) {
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
        if (const auto h = reHeading().match(line); h.hasMatch()) {
            title = h.captured(1);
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
        auto csv = tableToCsv(lines, tables.at(i));
        if (!csv) {
            continue;
        }
        QString title = titleAbove(lines, tables.at(i).headerIndex);
        if (title.isEmpty()) {
            title = QStringLiteral("Table ") + QString::number(i + 1);
        }
        pending.append(PendingFile{title, std::move(*csv)});
    }
    return pending;
}

QString saveGeneratedTableFileNow(const QString& answer, const QString& modelLabel,
                                  const QString& promptLabel) {
    if (solvane::trimWs(answer).isEmpty() || solvane::trimWs(promptLabel).isEmpty()) {
        return QString();
    }
    QString folder;
    QList<PendingFile> pending;
    try {
        pending = pendingTableFiles(answer);
        if (pending.isEmpty()) {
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
        try {
            const QString path = uniqueFile(folder, file.title, usedNames);
            writeFileWhole(path, file.csv.toUtf8());
            if (first.isEmpty()) {
                first = path;
            }
        } catch (const std::exception& e) {
            solvane::logLine(QStringLiteral("saveGeneratedTableFile: table \"") + file.title +
                             QStringLiteral("\" failed: ") + QString::fromUtf8(e.what()));
        }
    }
    return first;
}

QCoro::Task<QString> saveGeneratedTableFile(QString answer, QString modelLabel, QString promptLabel) {
    co_return saveGeneratedTableFileNow(answer, modelLabel, promptLabel);
}
