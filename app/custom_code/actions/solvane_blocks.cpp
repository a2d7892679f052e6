/*
 * Reads the control blocks a model answer may carry and applies them. extractSolvaneBlocks pulls
 * out the lines of every <solvane_facts> block and the first <solvane_title>, and leaves the
 * visible text. readFactEdit parses one fact line as DELETE, UPDATE or ADD, and applyFactEdits and
 * applyChatTitle write the results to the project_facts and chats tables. Block and fact-line
 * parsing are hand-written scans; only the two white-space patterns used by the clean functions
 * remain regexes, and precompileSolvaneBlockPatterns optimizes them once on the work pool.
 */
#include "custom_code/actions/solvane_blocks.h"

#include "backend/sqlite/sqlite_database.h"
#include "custom_code/actions/engine_database.h"
#include "custom_code/functions/engine_text.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/work_pool.h"

#include <QRegularExpression>

#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using solvane::engine_text::isWs;
using solvane::engine_text::leftUnits;
using solvane::engine_text::wellFormed;

namespace {

// Function-local statics are built on first call, once per process, and shared by cleanFactText,
// cleanChatTitle and the precompile task.
const QRegularExpression& reWsRun() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(\s+)"));
    return re;
}
const QRegularExpression& reLineBreaks() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"([\r\n]+)"));
    return re;
}

// Only trailing characters that isWs accepts are cut; leading white space stays.
QString trimEnd(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && isWs(s.at(end - 1))) {
        --end;
    }
    return s.left(end);
}

// One block "<tag>...</tag>" as the pattern "<tag>([\s\S]*?)(?:</tag>|$)" (tags in any case)
// finds it: its content runs to the first closing tag after it, or to the end of the text.
struct Block {
    // start is the index of the opening tag and end the index just past the closing tag, or the
    // text size when the block is unclosed; the content lies between contentStart and contentEnd.
    qsizetype start;
    qsizetype contentStart;
    qsizetype contentEnd;
    qsizetype end;
};

// The blocks of a text, in order; each search goes on from where the previous one stopped, so
// the text is read once (the pattern, which took one engine step per character of a block,
// stopped matching at all once a block passed the engine's ten million steps).
std::vector<Block> blocksOf(QStringView text, QLatin1String open, QLatin1String close) {
    std::vector<Block> blocks;
    for (qsizetype from = 0;;) {
        // Example with open "<x>" and close "</x>": "a<x>b</x>c<x>d" gives {1,4,5,9}, then an
        // unclosed {10,13,14,14}.
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0) {
            break;
        }
        const qsizetype contentStart = start + open.size();
        const qsizetype closing = text.indexOf(close, contentStart, Qt::CaseInsensitive);
        if (closing < 0) {
            // An unclosed block swallows the rest of the text, so the search ends here.
            blocks.push_back(Block{start, contentStart, text.size(), text.size()});
            break;
        }
        blocks.push_back(Block{start, contentStart, closing, closing + close.size()});
        from = closing + close.size();
    }
    return blocks;
}

// Copies the text between blocks; for example "a<x>b</x>c" gives "ac".
QString withoutBlocks(const QString& text, const std::vector<Block>& blocks) {
    if (blocks.empty()) {
        return text;
    }
    QString out;
    qsizetype pos = 0;
    for (const Block& block : blocks) {
        out.append(QStringView(text).mid(pos, block.start - pos));
        pos = block.end;
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

// An empty or overflowing digit string gives 0, which is then looked up in offeredIds like any
// other id.
qint64 idOf(const QString& digits) {
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    return ok ? id : 0;
}

// Accepts white space, ASCII and curly double and single quotes, and '*'; only cleanChatTitle uses
// it.
bool isQuoteOrWs(QChar c) {
    const char16_t u = c.unicode();
    return isWs(c) || u == '"' || u == '\'' || u == 0x201C || u == 0x201D || u == 0x2018 || u == 0x2019 ||
           u == '*';
}

// The ECMAScript white-space set is the set that "\s" covers in the patterns that readFactEdit
// reads by hand.
bool isEcmaWs(QChar c) {
    return solvane::isEcmaWhiteSpace(c.unicode());
}

// The characters that '.' does not match in those patterns, so a captured text can never run
// across a line.
bool isLineTerminator(QChar c) {
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x2028 || u == 0x2029;
}

qsizetype skipWs(const QString& s, qsizetype i) {
    while (i < s.size() && isEcmaWs(s.at(i))) {
        ++i;
    }
    return i;
}

// Whether `word` (upper-case ASCII letters) stands at s[i], in any case.
bool keywordAt(const QString& s, qsizetype i, QLatin1String word) {
    // The length check comes first, so s.at never reads past the end. Adding 'a'-'A' gives the
    // lower-case letter only for A to Z, which is why word must be upper-case letters.
    if (s.size() - i < word.size()) {
        return false;
    }
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t u = s.at(i + k).unicode();
        if (u != char16_t(word.at(k).unicode()) && u != char16_t(word.at(k).unicode() + ('a' - 'A'))) {
            return false;
        }
    }
    return true;
}

// "\s*#?\s*(\d+)" from s[i]: where the digits start and end, or none.
std::optional<std::pair<qsizetype, qsizetype>> idAt(const QString& s, qsizetype i) {
    // Example: "  # 42x" from 0 gives (4,6). Nothing is checked after the digits; each caller
    // tests what follows.
    i = skipWs(s, i);
    if (i < s.size() && s.at(i) == QLatin1Char('#')) {
        i = skipWs(s, i + 1);
    }
    qsizetype end = i;
    while (end < s.size() && s.at(end).unicode() >= '0' && s.at(end).unicode() <= '9') {
        ++end;
    }
    if (end == i) {
        return std::nullopt;
    }
    return std::make_pair(i, end);
}

// "\s*:\s*(.+)$" from s[i]: group 1, or none. The white space after the colon is taken
// whole unless the group would then be empty; then it gives its last character back.
std::optional<QString> textAfterColon(const QString& s, qsizetype i) {
    // Emulates the regex's backtracking. Without the multiline flag, $ is the end of input. If
    // everything after the colon is white space, "\s*" gives back its last character so that (.+)
    // matches that one character, unless there was none or it is a line terminator. For example,
    // "ADD:  " yields " ".
    i = skipWs(s, i);
    if (i >= s.size() || s.at(i) != QLatin1Char(':')) {
        return std::nullopt;
    }
    const qsizetype afterColon = i + 1;
    qsizetype start = skipWs(s, afterColon);
    if (start == s.size()) {
        if (start == afterColon || isLineTerminator(s.at(start - 1))) {
            return std::nullopt;
        }
        --start;
    }
    // '.' cannot match a line terminator and $ is only the end of input, so any terminator after
    // start makes the whole pattern fail.
    for (qsizetype k = start; k < s.size(); ++k) {
        if (isLineTerminator(s.at(k))) {
            return std::nullopt;
        }
    }
    return s.mid(start);
}

} // namespace

// Example: "- update #3: Likes tea" skips "- ", matches UPDATE in any case, finds id "3" at
// (10,11) and the text "Likes tea". The keyword may touch the digits ("DELETE5"); a line that fits
// none of the three shapes returns the edit as default-constructed.
FactEdit readFactEdit(const QString& line) {
    // The patterns "^[-*\s]*DELETE\s*#?\s*(\d+)\s*$", "^[-*\s]*UPDATE\s*#?\s*(\d+)\s*:\s*(.+)$" and
    // "^[-*\s]*ADD\s*:\s*(.+)$" (any case) read in one pass: between their parts stand characters
    // the next part cannot begin with, so each part takes what it can and nothing is tried
    // twice. As patterns they went back over a long run of white space once for every
    // character of it.
    qsizetype i = 0;
    while (i < line.size() &&
           (line.at(i) == QLatin1Char('-') || line.at(i) == QLatin1Char('*') || isEcmaWs(line.at(i)))) {
        ++i;
    }
    FactEdit edit;
    if (keywordAt(line, i, QLatin1String("DELETE"))) {
        const auto id = idAt(line, i + 6);
        // DELETE allows only white space after the digits, so "DELETE 12 now" gives no edit.
        if (id && skipWs(line, id->second) == line.size()) {
            edit.kind = FactEdit::Kind::Delete;
            edit.id = line.mid(id->first, id->second - id->first);
        }
    } else if (keywordAt(line, i, QLatin1String("UPDATE"))) {
        const auto id = idAt(line, i + 6);
        if (id) {
            if (auto text = textAfterColon(line, id->second)) {
                edit.kind = FactEdit::Kind::Update;
                edit.id = line.mid(id->first, id->second - id->first);
                edit.text = std::move(*text);
            }
        }
    } else if (keywordAt(line, i, QLatin1String("ADD"))) {
        if (auto text = textAfterColon(line, i + 3)) {
            edit.kind = FactEdit::Kind::Add;
            edit.text = std::move(*text);
        }
    }
    return edit;
}

SolvaneBlocks extractSolvaneBlocks(const QString& answer) {
    SolvaneBlocks out;
    // Facts blocks are cut out before titles are searched, so a title tag inside a facts block is
    // never taken as the title.
    const QString text = wellFormed(answer);
    const std::vector<Block> facts =
        blocksOf(text, QLatin1String("<solvane_facts>"), QLatin1String("</solvane_facts>"));
    for (const Block& block : facts) {
        const auto pieces = QStringView(text)
                                .mid(block.contentStart, block.contentEnd - block.contentStart)
                                .split(QLatin1Char('\n'));
        // Every facts block contributes its lines, each trimmed, with blank lines dropped.
        for (const QStringView piece : pieces) {
            const QString line = solvane::trimWs(piece.toString());
            if (!line.isEmpty()) {
                out.facts.append(line);
            }
        }
    }
    const QString withoutFacts = withoutBlocks(text, facts);
    const std::vector<Block> titles =
        blocksOf(withoutFacts, QLatin1String("<solvane_title>"), QLatin1String("</solvane_title>"));
    // Only the first title block supplies the title, but every title block is removed from the
    // visible text.
    if (!titles.empty()) {
        const Block& first = titles.front();
        out.title =
            solvane::trimWs(withoutFacts.mid(first.contentStart, first.contentEnd - first.contentStart));
    }
    out.text = trimEnd(withoutBlocks(withoutFacts, titles));
    return out;
}

void precompileSolvaneBlockPatterns() {
    static std::once_flag once;
    // call_once makes repeated calls start at most one task.
    std::call_once(once, [] {
        // A pattern compiles under its own lock, so a match on the UI thread meanwhile just waits.
        solvane::startOnWorkPool(
            [] {
                reWsRun().optimize();
                reLineBreaks().optimize();
            },
            solvane::WorkOrder::Prompt);
    });
}

// Runs of white space become one space, and the text is cut to 300 units with leftUnits and
// trimmed again, since the cut can end on a space. For example "a\n\n b" gives "a b".
QString cleanFactText(const QString& text) {
    QString t = solvane::trimWs(QString(text).replace(reWsRun(), QStringLiteral(" ")));
    if (t.size() > 300) {
        t = solvane::trimWs(leftUnits(t, 300));
    }
    return t;
}

// Removes leading quotes, white space and '#' and trailing quotes, white space and '.'; for
// example "\"# My Trip.\"" gives "My Trip". Past 60 units the title is cut and U+2026 is appended.
QString cleanChatTitle(const QString& proposed) {
    QString t = solvane::trimWs(wellFormed(proposed).replace(reLineBreaks(), QStringLiteral(" ")));
    qsizetype start = 0;
    while (start < t.size() && (isQuoteOrWs(t.at(start)) || t.at(start) == QLatin1Char('#'))) {
        ++start;
    }
    qsizetype end = t.size();
    while (end > start && (isQuoteOrWs(t.at(end - 1)) || t.at(end - 1) == QLatin1Char('.'))) {
        --end;
    }
    t = solvane::trimWs(t.mid(start, end - start));
    if (t.size() > 60) {
        t = solvane::trimWs(leftUnits(t, 60)) + QChar(0x2026);
    }
    return t;
}

// Checks the same early exits as the overload it calls, so no database handle is fetched when
// there is nothing to do.
QCoro::Task<> applyFactEdits(QSet<qint64> offeredIds, QStringList lines, qint64 projectId) {
    if (projectId <= 0 || lines.isEmpty()) {
        co_return;
    }
    std::shared_ptr<SqliteDatabase> database = currentDatabaseOrNone();
    co_await applyFactEdits(std::move(offeredIds), std::move(lines), projectId, std::move(database));
}

QCoro::Task<> applyFactEdits(QSet<qint64> offeredIds, QStringList lines, qint64 projectId,
                             std::shared_ptr<SqliteDatabase> database) {
    if (projectId <= 0 || lines.isEmpty()) {
        co_return;
    }
    int changes = 0;
    for (const QString& raw : lines) {
        // Counts only writes that ran: lines that parse to nothing, name an id that was not
        // offered or repeat a stored fact do not count. With 20 new ADD lines, only the first 12
        // are inserted.
        if (changes >= 12) {
            break;
        }
        const QString line = solvane::trimWs(wellFormed(raw));
        std::exception_ptr failure;
        try {
            const FactEdit edit = readFactEdit(line);
            if (edit.kind == FactEdit::Kind::Delete) {
                const qint64 id = idOf(edit.id);
                // Only ids listed in offeredIds are touched, and the statement also requires
                // project_id to match, so a fact of another project is left alone.
                if (offeredIds.contains(id)) {
                    if (!database) {
                        throw std::runtime_error("database not open");
                    }
                    QVariantList params{id, projectId};
                    co_await database->execute(
                        QStringLiteral("DELETE FROM project_facts WHERE id = ? AND project_id = ?;"),
                        std::move(params));
                    ++changes;
                }
            } else if (edit.kind == FactEdit::Kind::Update) {
                const qint64 id = idOf(edit.id);
                const QString text = cleanFactText(edit.text);
                // An AI update clears edited_by_user back to 0, and a text that cleans to empty
                // skips the line.
                if (offeredIds.contains(id) && !text.isEmpty()) {
                    if (!database) {
                        throw std::runtime_error("database not open");
                    }
                    QVariantList params{text, id, projectId};
                    co_await database->execute(
                        QStringLiteral(
                            "UPDATE project_facts SET fact_text = ?, edited_by_user = 0, updated_at = "
                            "CURRENT_TIMESTAMP WHERE id = ? AND project_id = ?;"),
                        std::move(params));
                    ++changes;
                }
            } else if (edit.kind == FactEdit::Kind::Add) {
                const QString text = cleanFactText(edit.text);
                if (!text.isEmpty()) {
                    if (!database) {
                        throw std::runtime_error("database not open");
                    }
                    QVariantList params{projectId, text};
                    // The duplicate check compares lower(fact_text) with lower(text) inside the
                    // project; when a match exists, nothing is inserted and nothing is counted.
                    const auto existing = co_await database->query(
                        QStringLiteral(
                            "SELECT id FROM project_facts WHERE project_id = ? AND lower(fact_text) = "
                            "lower(?) LIMIT 1;"),
                        std::move(params));
                    if (existing.empty()) {
                        QVariantList insertParams{projectId, text};
                        co_await database->execute(
                            QStringLiteral(
                                "INSERT INTO project_facts (project_id, fact_text, edited_by_user, "
                                "created_at, updated_at) VALUES (?, ?, 0, CURRENT_TIMESTAMP, "
                                "CURRENT_TIMESTAMP);"),
                            std::move(insertParams));
                        ++changes;
                    }
                }
            }
        } catch (...) {
            // The error is kept and logged with the raw line after the handler; the loop then goes
            // on with the next line.
            failure = std::current_exception();
        }
        if (failure) {
            solvane::logLine(QStringLiteral("v35 fact edit failed for \"") + raw + QStringLiteral("\": ") +
                             solvane::exceptionText(failure));
        }
    }
    // One touch covers every change in the batch. database is non-null here, since changes grows
    // only after a write through it.
    if (changes > 0) {
        try {
            QVariantList params{projectId};
            co_await database->execute(
                QStringLiteral("UPDATE projects SET updated_at = CURRENT_TIMESTAMP WHERE id = ?;"),
                std::move(params));
        } catch (...) {
            // The facts are stored; a stale project timestamp is harmless.
        }
        solvane::logLine(QStringLiteral("v35: applied ") + QString::number(changes) +
                         QStringLiteral(" fact change(s) to project ") + QString::number(projectId));
    }
}

// Fetches the current database, which may be none, and hands it to the overload below.
QCoro::Task<> applyChatTitle(qint64 chatId, QString fallbackTitle, QString proposedTitle) {
    std::shared_ptr<SqliteDatabase> database = currentDatabaseOrNone();
    co_await applyChatTitle(chatId, std::move(fallbackTitle), std::move(proposedTitle), std::move(database));
}

QCoro::Task<> applyChatTitle(qint64 chatId, QString fallbackTitle, QString proposedTitle,
                             std::shared_ptr<SqliteDatabase> database) {
    // A title that cleans to empty returns without checking or touching the database.
    const QString title = cleanChatTitle(proposedTitle);
    if (title.isEmpty()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (!database) {
            throw std::runtime_error("database not open");
        }
        QVariantList params{title, chatId, fallbackTitle};
        // Matches only while the chat's title still equals fallbackTitle; a chat whose title
        // differs keeps it, and no error is raised.
        co_await database->execute(
            QStringLiteral(
                "UPDATE chats SET title = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND title = ?;"),
            std::move(params));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        solvane::logLine(QStringLiteral("v35 chat title failed: ") + solvane::exceptionText(failure));
    }
}
