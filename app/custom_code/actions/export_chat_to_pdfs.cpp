/*
 * Exports one stored chat as PDF files, one per provider. It reads the chat's prompt and response
 * rows, groups them by the provider prefix of each row's model name (in order of first
 * appearance), and turns each group into a document of labelled prompts and responses. The
 * pdf_export helpers convert text into PDF elements: sanitize maps symbols to ASCII,
 * renderMarkdown handles each line, addPara splits long paragraphs, and inlineSpans marks bold and
 * code runs. Each document is written into its own folder under the chat's folder. On success the
 * chat folder is returned; any failure is logged and gives an empty path.
 */
#include "custom_code/actions/export_chat_to_pdfs.h"

#include "backend/sqlite/sqlite_manager.h"
#include "custom_code/actions/solvane_media.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace solvane {

namespace pdf_export {

namespace {

const QColor kLabelColor(0x37, 0x47, 0x4F);
const QColor kResponseLabelColor(0x15, 0x65, 0xC0);
const QColor kRowRuleColor(0xE0, 0xE0, 0xE0);
const QColor kMarkdownRuleColor(0xBD, 0xBD, 0xBD);
const QColor kCodeBandColor(0xEE, 0xEE, 0xEE);
const QColor kHeaderProviderColor(0x61, 0x61, 0x61);

constexpr double kBodySize = 11;
// Paragraphs longer than kPieceLength are cut into pieces. A cut at the last space is kept only
// when it leaves at least kShortestPiece characters; otherwise the cut falls exactly at
// kPieceLength.
constexpr int kPieceLength = 1200;
constexpr int kShortestPiece = 800;

// Drops trailing whitespace as isEcmaWhiteSpace defines it; an all-whitespace line becomes empty.
QString trimEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isEcmaWhiteSpace(text.at(end - 1).unicode())) {
        --end;
    }
    return text.left(end);
}

QString trimStart(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && isEcmaWhiteSpace(text.at(start).unicode())) {
        ++start;
    }
    return text.mid(start);
}

pdf::Element heading(const QString& text, double size) {
    return pdf::text({pdf::Span{text, size, true}}, dirFor(text));
}

} // namespace

// Takes the part before the first '/' or, failing that, before the first '_', but only when it is
// not at index 0; no id counts as "General". For example, "foo/bar" gives "foo", "foo_bar" gives
// "foo", and "/x" stays "/x".
QString providerOf(const std::optional<QString>& modelId) {
    const QString id = modelId.value_or(QStringLiteral("General"));
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (slash >= 1) {
        return id.left(slash);
    }
    const qsizetype underscore = id.indexOf(QLatin1Char('_'));
    if (underscore >= 1) {
        return id.left(underscore);
    }
    return id;
}

// Known slugs map to fixed display names. Any other slug gets its first letter uppercased ("foo"
// gives "Foo"), and an empty slug stays empty.
QString displayProvider(const QString& provider) {
    static const QHash<QString, QString> names = {
        {"anthropic", "Anthropic"}, {"openai", "OpenAI"},
        {"google", "Google"},       {"meta-llama", "Meta"},
        {"mistralai", "Mistral"},   {"deepseek", "DeepSeek"},
        {"cohere", "Cohere"},       {"perplexity", "Perplexity"},
        {"qwen", "Qwen"},           {"x-ai", "xAI"},
        {"nvidia", "NVIDIA"},       {"microsoft", "Microsoft"},
        {"minimax", "MiniMax"},     {"moonshotai", "Moonshot"},
        {"xiaomi", "Xiaomi"},       {"z-ai", "Z-AI"},
    };
    const auto it = names.constFind(provider);
    if (it != names.constEnd()) {
        return *it;
    }
    if (provider.isEmpty()) {
        return provider;
    }
    return provider.left(1).toUpper() + provider.mid(1);
}

// Only ASCII letters, digits, '_', '-' and whitespace survive, so "é" also becomes "_". For
// example, "Q&A: notes" gives "Q_A_ notes".
QString safeName(const QString& text) {
    // Code unit by code unit, as the pattern "[^\w\s\-]" without the Unicode flag matches: a
    // character outside the BMP becomes two "_".
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool word =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!word && u != '-' && !isEcmaWhiteSpace(u)) {
            c = QLatin1Char('_');
        }
    }
    return trimWs(out);
}

// Replacements run in list order over the whole text, and U+FE0F is removed entirely.
QString sanitize(const QString& text) {
    static const QList<std::pair<QString, QString>> symbols = {
        {QString(QChar(0x2713)), "[x]"}, {QString(QChar(0x2714)), "[x]"}, {QString(QChar(0x2717)), "[ ]"},
        {QString(QChar(0x2192)), "->"},  {QString(QChar(0x2190)), "<-"},  {QString(QChar(0x2260)), "!="},
        {QString(QChar(0x2264)), "<="},  {QString(QChar(0x2265)), ">="},  {QString(QChar(0x26A0)), "[!]"},
        {QString(QChar(0x2011)), "-"},   {QString(QChar(0x2248)), "~"},   {QString(QChar(0x2018)), "'"},
        {QString(QChar(0x2019)), "'"},   {QString(QChar(0x201C)), "\""},  {QString(QChar(0x201D)), "\""},
        {QString(QChar(0x2013)), "-"},   {QString(QChar(0x2014)), "--"},  {QString(QChar(0x2026)), "..."},
        {QString(QChar(0xFE0F)), ""},
    };
    QString out = text;
    for (const auto& [symbol, replacement] : symbols) {
        out.replace(symbol, replacement);
    }
    return out;
}

// Checks the Arabic, Arabic Supplement and Arabic Extended-A blocks; one such code unit anywhere
// makes dirFor choose right-to-left for the whole text.
bool hasArabic(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF)) {
            return true;
        }
    }
    return false;
}

pdf::Direction dirFor(const QString& text) {
    return hasArabic(text) ? pdf::Direction::RightToLeft : pdf::Direction::LeftToRight;
}

void addCodeLine(std::vector<pdf::Element>& elements, const QString& line) {
    // An empty code line is given one space, so its band still holds text.
    const QString shown = line.isEmpty() ? QStringLiteral(" ") : line;
    elements.push_back(pdf::band(kCodeBandColor, QMarginsF(8, 2, 8, 2), pdf::text({pdf::Span{shown, 9.5}})));
}

// "**x**" becomes a bold span and "`x`" a span in the label colour, with the markers stripped.
// Text between matches stays plain. For example, "a **b** `c`" gives "a ", bold "b", " ", coloured
// "c". An unclosed marker, or a '*' inside bold, does not match and is kept as plain text.
QList<pdf::Span> inlineSpans(const QString& text, double size) {
    static const QRegularExpression marked = ecma(QStringLiteral("(\\*\\*[^*]+\\*\\*|`[^`]+`)"));
    QList<pdf::Span> spans;
    qsizetype last = 0;
    auto plain = [&](qsizetype from, qsizetype to) {
        if (to > from) {
            spans.append(pdf::Span{text.mid(from, to - from), size});
        }
    };
    auto it = marked.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        plain(last, m.capturedStart());
        const QString found = m.captured();
        if (found.startsWith(QLatin1String("**"))) {
            spans.append(pdf::Span{found.mid(2, found.size() - 4), size, true});
        } else {
            spans.append(pdf::Span{found.mid(1, found.size() - 2), size, false, kLabelColor});
        }
        last = m.capturedEnd();
    }
    plain(last, text.size());
    return spans;
}

// Whitespace-only text adds nothing. The bullet goes only before the first piece, and each piece
// gets its own direction.
void addPara(std::vector<pdf::Element>& elements, const QString& text, double size, double indent,
             const QString& bullet) {
    if (trimWs(text).isEmpty()) {
        return;
    }
    // Cut where the rest begins, not by copying the rest: a paragraph of one long line would
    // otherwise be copied once for every piece.
    QStringList pieces;
    qsizetype start = 0;
    while (text.size() - start > kPieceLength) {
        // Searches backwards from index kPieceLength of the rest; no space gives -1, which falls
        // back to a hard cut. For example, for a 3000-character rest whose last space before 1200
        // is at 1100, the piece is 1100 characters long; a space at 500 would give a hard 1200
        // cut.
        qsizetype cut = QStringView(text).sliced(start).lastIndexOf(QLatin1Char(' '), kPieceLength);
        if (cut < kShortestPiece) {
            cut = kPieceLength;
        }
        pieces << text.mid(start, cut);
        start += cut;
        // The whitespace at the cut is skipped, so the next piece does not start with it.
        while (start < text.size() && isEcmaWhiteSpace(text.at(start).unicode())) {
            ++start;
        }
    }
    pieces << text.mid(start);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        elements.push_back(
            pdf::padded(QMarginsF(indent, 0, 0, 3),
                        pdf::text(inlineSpans(i == 0 ? bullet + piece : piece, size), dirFor(piece))));
    }
}

// Works line by line. Matching uses the fully trimmed line, but code lines keep their leading
// indentation. A fence that is never closed leaves the rest of the text as code.
void renderMarkdown(std::vector<pdf::Element>& elements, const QString& text) {
    static const QRegularExpression ruleLine = ecma(QStringLiteral("^(---+|\\*\\*\\*+)$"));
    static const QRegularExpression numbered = ecma(QStringLiteral("^\\d+\\.\\s"));
    bool inCode = false;
    for (const QString& line : sanitize(text).split(QLatin1Char('\n'))) {
        const QString r = trimEnd(line);
        const QString s = trimStart(r);
        if (s.startsWith(QLatin1String("```"))) {
            inCode = !inCode;
            elements.push_back(pdf::gap(inCode ? 6 : 8));
        } else if (inCode) {
            addCodeLine(elements, r);
        } else if (s.isEmpty()) {
            elements.push_back(pdf::gap(6));
        } else if (s.startsWith(QLatin1String("### "))) {
            elements.push_back(pdf::gap(6));
            elements.push_back(heading(s.mid(4), 12));
            elements.push_back(pdf::gap(3));
        } else if (s.startsWith(QLatin1String("## "))) {
            elements.push_back(pdf::gap(8));
            elements.push_back(heading(s.mid(3), 13.5));
            elements.push_back(pdf::gap(4));
        } else if (s.startsWith(QLatin1String("# "))) {
            elements.push_back(pdf::gap(10));
            elements.push_back(heading(s.mid(2), 15));
            elements.push_back(pdf::gap(4));
        } else if (ruleLine.match(s).hasMatch()) {
            elements.push_back(pdf::gap(4));
            elements.push_back(pdf::rule(kMarkdownRuleColor, 0.5));
            elements.push_back(pdf::gap(4));
        } else if (s.startsWith(QLatin1String("- ")) || s.startsWith(QLatin1String("* "))) {
            addPara(elements, s.mid(2), kBodySize, 12, QStringLiteral("-  "));
        } else if (const QRegularExpressionMatch m = numbered.match(s); m.hasMatch()) {
            // The match includes the '.' and one whitespace character, so two are dropped. For
            // example, "12. Item" matches "12. " (length 4), which gives the digits "12", the text
            // "Item" and the bullet "12.  ".
            const QString digits = s.left(m.capturedLength() - 2);
            addPara(elements, s.mid(m.capturedEnd()), kBodySize, 12, digits + QStringLiteral(".  "));
        } else {
            addPara(elements, s, kBodySize);
        }
    }
}

} // namespace pdf_export

namespace {

using namespace pdf_export;

// A4 portrait with 2 cm margins, in points.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 56.69;

// A missing asset throws, which aborts the whole export at its final catch.
QByteArray readAsset(const QString& key) {
    QFile file(KnownFolders::assets() + QLatin1Char('/') + key);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("cannot read " + key + ": " + file.errorString()).toStdString());
    }
    return file.readAll();
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(("cannot create folder " + folder).toStdString());
    }
}

// Rows keep the order in which the query returned them.
struct ProviderGroup {
    QString provider;
    std::vector<GetResponsesByChatRow> rows;
};

pdf::Element label(const QString& text, const QColor& color) {
    return pdf::text({pdf::Span{text, 10, true, color}});
}

// For each row: the prompt label and text, then a response label from the row's model name (or the
// group's provider when there is none), made safe and uppercased, then the response, a rule and a
// gap.
std::vector<pdf::Element> groupElements(const ProviderGroup& group) {
    std::vector<pdf::Element> elements;
    for (const GetResponsesByChatRow& row : group.rows) {
        elements.push_back(label(QStringLiteral("PROMPT"), kLabelColor));
        elements.push_back(pdf::gap(4));
        renderMarkdown(elements, row.promptText().value_or(QString()));
        elements.push_back(pdf::gap(10));
        const QString model = row.modelName().value_or(group.provider);
        elements.push_back(
            label(safeName(model).toUpper() + QStringLiteral(" RESPONSE"), kResponseLabelColor));
        elements.push_back(pdf::gap(4));
        renderMarkdown(elements, row.responseText().value_or(QString()));
        elements.push_back(pdf::gap(12));
        elements.push_back(pdf::rule(kRowRuleColor));
        elements.push_back(pdf::gap(16));
    }
    return elements;
}

} // namespace

// Returns the chat folder when every file is written. It returns an empty string when the chat has
// no rows, or when any step throws; in that case folders and files already written are left in
// place.
QCoro::Task<QString> exportChatToPdfs(qint64 chatId, QString title) {
    try {
        const std::vector<GetResponsesByChatRow> rows =
            co_await SQLiteManager::instance().getResponsesByChat(chatId);
        if (rows.empty()) {
            co_return QString();
        }

        pdf::PageTheme theme;
        theme.pageSize = QSizeF(kPageWidth, kPageHeight);
        theme.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
        theme.regularFont = readAsset(QStringLiteral("assets/fonts/NotoNaskhArabic-Regular.ttf"));
        theme.boldFont = readAsset(QStringLiteral("assets/fonts/NotoNaskhArabic-Bold.ttf"));
        // The Arabic typeface has no Latin letters; its Latin companion draws them.
        theme.companionRegularFont = readAsset(QStringLiteral("assets/fonts/NotoSans-Regular.ttf"));
        theme.companionBoldFont = readAsset(QStringLiteral("assets/fonts/NotoSans-Bold.ttf"));

        std::vector<ProviderGroup> groups;
        for (const GetResponsesByChatRow& row : rows) {
            const QString provider = providerOf(row.modelName());
            // A linear search keeps the groups in first-appearance order.
            auto it = std::find_if(groups.begin(), groups.end(),
                                   [&](const ProviderGroup& g) { return g.provider == provider; });
            if (it == groups.end()) {
                groups.push_back(ProviderGroup{provider, {}});
                it = std::prev(groups.end());
            }
            it->rows.push_back(row);
        }

        // An empty title falls back to "Chat", and the same safe title names every folder and file
        // below.
        const QString safeTitle = safeName(title.isEmpty() ? QStringLiteral("Chat") : title);
        const QString base = solvaneUserFolder(QStringLiteral("SOLVANE Prompt PDFs"));
        // The layout is "<base>/<title> - solvane/<Provider> - <title>/<Provider> - <title>.pdf".
        // For example, title "Trip plan" with slug "foo" gives ".../Trip plan - solvane/Foo - Trip
        // plan/Foo - Trip plan.pdf".
        const QString chatFolder = base + QLatin1Char('/') + safeTitle + QStringLiteral(" - solvane");
        makeFolder(chatFolder);

        for (const ProviderGroup& group : groups) {
            const QString display = displayProvider(group.provider);
            const QString safeDisplay = safeName(display);
            const QString folder =
                chatFolder + QLatin1Char('/') + safeDisplay + QStringLiteral(" - ") + safeTitle;
            makeFolder(folder);

            pdf::PdfDocument document(theme);
            pdf::MultiPage page;
            page.elements = groupElements(group);
            // The header captures safeTitle and display by reference; this holds because the
            // document is saved within this same loop pass. The page number is ignored.
            page.header = [&](int) {
                const QString heading = safeTitle + QStringLiteral(" - SOLVANE");
                return pdf::padded(
                    QMarginsF(0, 0, 0, 12),
                    pdf::row(pdf::text({pdf::Span{heading, 16, true}}, dirFor(safeTitle)),
                             pdf::text({pdf::Span{display, 12, false, kHeaderProviderColor}})));
            };
            document.addPage(std::move(page));
            const QByteArray bytes = document.save();
            const QString file = folder + QLatin1Char('/') + safeDisplay + QStringLiteral(" - ") + safeTitle +
                                 QStringLiteral(".pdf");
            try {
                // A write failure is rethrown with the file's path added, so the log names the
                // file.
                writeFileWhole(file, bytes);
            } catch (const std::exception& e) {
                throw std::runtime_error(("cannot write " + file + ": ").toStdString() + e.what());
            }
        }
        co_return chatFolder;
    } catch (...) {
        logLine(QStringLiteral("PDF export failed: ") + currentExceptionText());
    }
    co_return QString();
}

} // namespace solvane
