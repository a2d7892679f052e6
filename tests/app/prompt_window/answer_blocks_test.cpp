// A long answer is read in pieces; whatever the cut points, its blocks, spans, cells and links
// must be those of the whole text read at once. Markdown is generated from the constructs whose
// ends a cut can miss: fences of every length, character and info string (with lines inside that
// look like fences but do not close them), fences inside fences, lists, quotes, tables, indented
// code and HTML blocks that run across blank lines.

#include "components/prompt_window/answer_blocks.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

using answer_blocks::Answer;

class MarkdownMaker {
public:
    // `html`: raw HTML blocks among the others (a text with them is one kind of text; one
    // without them another). `definitions`: link reference definitions, in quotes and lists too,
    // used by links before them.
    MarkdownMaker(unsigned seed, bool html, bool definitions)
        : random_(seed)
        , html_(html)
        , definitions_(definitions) {}

    QString document(int chars) {
        QString text;
        while (text.size() < chars) {
            text += block(0);
            text += pick({QStringLiteral("\n\n"), QStringLiteral("\n\n"), QStringLiteral("\n"),
                          QStringLiteral("\n\n\n")});
        }
        return text;
    }

private:
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return number(1, 100) <= percent; }
    QString pick(std::initializer_list<QString> options) {
        return *(options.begin() + number(0, int(options.size()) - 1));
    }

    QString words(int count) {
        static const char* const pool[] = {"alpha", "beta",   "gamma",  "delta",  "main", "value",
                                           "total", "return", "python", "sample", "نص",   "عربي"};
        QString text;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                text += QLatin1Char(' ');
            }
            text += QString::fromUtf8(pool[number(0, int(std::size(pool)) - 1)]);
            if (chance(6)) {
                text += QStringLiteral(" `x[%1]`").arg(number(0, 9));
            }
            if (chance(4)) {
                text += QStringLiteral(" [site](https://example.com/%1)").arg(number(0, 99));
            }
            if (chance(4)) {
                text += QStringLiteral(" **bold**");
            }
            if (definitions_ && chance(5)) {
                text += QStringLiteral(" [ref %1]").arg(number(0, 3));
            }
        }
        return text;
    }

    // A line that starts with a letter at the first column: where a naive cut would fall.
    QString paragraph() {
        QString text = words(number(3, 12)).replace(0, 1, QStringLiteral("W"));
        for (int lines = number(0, 2); lines > 0; --lines) {
            text += QLatin1Char('\n') + words(number(2, 8));
        }
        return text + QLatin1Char('\n');
    }

    // The lines of code inside a fence of `fence` (its character repeated): blank lines, lines at
    // the first column, and lines that look like fences but do not close it.
    QString fenceBody(const QString& fence, int indent) {
        const QChar c = fence.at(0);
        const QChar other = c == QLatin1Char('`') ? QLatin1Char('~') : QLatin1Char('`');
        QString body;
        for (int lines = number(1, 8); lines > 0; --lines) {
            switch (number(0, 9)) {
            case 0:
                body += QStringLiteral("\n");
                break;
            case 1:
                body += QStringLiteral("def main():\n    return 1\n");
                break;
            case 2:
                if (fence.size() > 3) {
                    body += QString(fence.size() - 1, c) + QLatin1Char('\n'); // too short to close
                } else {
                    body += QStringLiteral("\n");
                }
                break;
            case 3:
                body += fence + QStringLiteral("python\n"); // an info string: it opens, not closes
                break;
            case 4:
                body += QString(fence.size(), other) + QLatin1Char('\n'); // the other character
                break;
            case 5:
                body += QStringLiteral("    ") + fence + QLatin1Char('\n'); // four spaces in: code
                break;
            case 6:
                body += html_ ? QStringLiteral("<div>\n") : QStringLiteral("   # not a heading\n");
                break;
            default:
                body += words(number(1, 5)) + QLatin1Char('\n');
                break;
            }
        }
        return body.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(indent, QLatin1Char(' ')))
            .chopped(indent);
    }

    QString fenced(int indent) {
        const QChar c = chance(70) ? QLatin1Char('`') : QLatin1Char('~');
        const QString fence(number(3, 7), c);
        const QString pad(indent, QLatin1Char(' '));
        QString info = pick({QString(), QStringLiteral("python"), QStringLiteral("c++ {.numberLines}"),
                             QStringLiteral(" text")});
        if (c == QLatin1Char('~') && chance(30)) {
            info += QStringLiteral("```");
        }
        QString text = pad + QString(number(0, 3), QLatin1Char(' ')) + fence + info + QLatin1Char('\n') +
                       pad + fenceBody(fence, indent);
        if (chance(15)) {
            // A fence inside: its own lines close before the outer one.
            const QString inner(3, c == QLatin1Char('`') && fence.size() > 3 ? c : QLatin1Char('~'));
            text += pad + inner + QStringLiteral("js\n") + pad + QStringLiteral("let a = 1\n\n") + pad +
                    inner + QLatin1Char('\n');
        }
        if (chance(92)) {
            text += pad + QString(number(0, 3), QLatin1Char(' ')) + QString(fence.size() + number(0, 2), c) +
                    pick({QString(), QStringLiteral("  ")}) + QLatin1Char('\n');
        }
        return text;
    }

    QString list(int depth) {
        const bool ordered = chance(40);
        QString text;
        for (int item = 0, items = number(1, 4); item < items; ++item) {
            const QString marker = ordered ? QStringLiteral("%1. ").arg(item + 1) : QStringLiteral("- ");
            const QString pad(marker.size(), QLatin1Char(' '));
            text += marker + words(number(2, 8)) + QLatin1Char('\n');
            if (chance(30)) {
                text += words(2) + QLatin1Char('\n'); // a lazy line
            }
            if (chance(40)) {
                text += QLatin1Char('\n');
            }
            if (chance(30)) {
                text += fenced(int(pad.size()));
            }
            if (chance(25) && depth < 2) {
                QString inner = list(depth + 1);
                text += pad + inner.replace(QLatin1Char('\n'), QLatin1Char('\n') + pad).chopped(pad.size());
            }
            if (chance(30)) {
                text += QLatin1Char('\n') + pad + words(3) + QLatin1Char('\n');
            }
        }
        return text;
    }

    QString quote(int depth) {
        QString inner;
        for (int blocks = number(1, 3); blocks > 0; --blocks) {
            inner += block(depth + 1) + QLatin1Char('\n');
        }
        QString text;
        for (const QString& line : inner.split(QLatin1Char('\n'))) {
            text += (line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line) + QLatin1Char('\n');
        }
        if (chance(20)) {
            text += words(3) + QLatin1Char('\n'); // lazy
        }
        return text;
    }

    QString table() {
        const int columns = number(1, 4);
        QString text = QStringLiteral("|");
        QString rule = QStringLiteral("|");
        for (int c = 0; c < columns; ++c) {
            text += QStringLiteral(" H%1 |").arg(c);
            rule += pick({QStringLiteral("---|"), QStringLiteral(":---:|"), QStringLiteral("--:|")});
        }
        text += QLatin1Char('\n') + rule + QLatin1Char('\n');
        for (int r = number(0, 4); r > 0; --r) {
            text += QStringLiteral("| ") +
                    words(number(1, columns + 1)).replace(QLatin1Char(' '), QStringLiteral(" | ")) +
                    QStringLiteral(" |\n");
        }
        if (chance(20)) {
            text += words(2) + QLatin1Char('\n'); // a row without bars
        }
        return text;
    }

    QString indentedCode() {
        QString text;
        for (int lines = number(1, 6); lines > 0; --lines) {
            text += chance(25) ? QStringLiteral("\n")
                               : QStringLiteral("    ") + words(number(1, 4)) + QLatin1Char('\n');
        }
        return QStringLiteral("    code\n") + text;
    }

    QString html() {
        switch (number(0, 7)) {
        case 0:
            return QStringLiteral("<!-- a note\n\n") + paragraph() + QStringLiteral("\n-->\n");
        case 1:
            return QStringLiteral("<script>\n\n") + paragraph() + QStringLiteral("\n</script>\n");
        case 2:
            return QStringLiteral("<pre>\n\n") + paragraph() + QStringLiteral("```\n\n</pre>\n");
        case 3:
            return QStringLiteral("<div>\n") + paragraph() + QStringLiteral("</div>\n");
        case 4:
            return QStringLiteral("<?php\n\n") + paragraph() + QStringLiteral("?>\n");
        case 5:
            return QStringLiteral("<![CDATA[\n\n") + paragraph() + QStringLiteral("]]>\n");
        case 6:
            return QStringLiteral("<!DOCTYPE html>\n");
        default:
            return QStringLiteral("<span class=\"x\">\n") + paragraph();
        }
    }

    QString block(int depth) {
        switch (number(0, depth > 1 ? 4 : 13)) {
        case 0:
        case 1:
            return paragraph();
        case 2:
            return QStringLiteral("# ") + words(3) + QLatin1Char('\n');
        case 3:
            return fenced(0);
        case 4:
            return words(3) + pick({QStringLiteral("\n===\n"), QStringLiteral("\n---\n")});
        case 5:
            return fenced(0);
        case 6:
            return list(depth);
        case 7:
            return quote(depth);
        case 8:
            return table();
        case 9:
            return indentedCode();
        case 10:
            return html_ ? html() : indentedCode();
        case 11:
            return pick({QStringLiteral("---\n"), QStringLiteral("***\n"), QStringLiteral("- - -\n")});
        case 12:
            if (definitions_) {
                return pick({QString(), QStringLiteral("> "), QStringLiteral("- "), QStringLiteral("1. ")}) +
                       QStringLiteral("[Ref %1]: https://example.com/ref/%1 \"Title\"\n").arg(number(0, 3));
            }
            return paragraph() + fenced(0); // a fence interrupting a paragraph
        default:
            return paragraph() + QStringLiteral("| A | B |\n|---|---|\n| 1 | 2 |\n");
        }
    }

    std::mt19937 random_;
    bool html_;
    bool definitions_;
};

// Where two readings part first, told for a person to find; empty when they are the same.
std::string difference(const Answer& pieces, const Answer& whole) {
    std::ostringstream out;
    if (pieces.text != whole.text) {
        qsizetype at = 0;
        while (at < pieces.text.size() && at < whole.text.size() && pieces.text.at(at) == whole.text.at(at)) {
            ++at;
        }
        out << "texts part at " << at << ": pieces «" << pieces.text.mid(at - 40, 80).toStdString()
            << "» whole «" << whole.text.mid(at - 40, 80).toStdString() << "»";
        return out.str();
    }
    const auto blockFields = [](const answer_blocks::Block& b) {
        return std::tuple(b.start, b.length, b.firstSpan, b.spanCount, b.firstCell, b.number, b.rows,
                          b.columns, b.kind, b.marker, b.level, b.depth, b.quote, b.marginTop, b.marginBottom,
                          b.strong, b.arabic);
    };
    if (pieces.blocks.size() != whole.blocks.size()) {
        out << pieces.blocks.size() << " blocks against " << whole.blocks.size();
        return out.str();
    }
    for (size_t i = 0; i < whole.blocks.size(); ++i) {
        if (blockFields(pieces.blocks[i]) != blockFields(whole.blocks[i])) {
            out << "block " << i << " differs: «"
                << whole.text.mid(whole.blocks[i].start, qMin(80, whole.blocks[i].length)).toStdString()
                << "»";
            return out.str();
        }
    }
    const auto spanFields = [](const answer_blocks::Span& s) {
        return std::tuple(s.start, s.length, s.style, s.link);
    };
    const auto cellFields = [](const answer_blocks::Cell& c) {
        return std::tuple(c.start, c.length, c.firstSpan, c.spanCount, c.align, c.strong, c.arabic, c.header);
    };
    if (!std::equal(pieces.spans.begin(), pieces.spans.end(), whole.spans.begin(), whole.spans.end(),
                    [&](const auto& a, const auto& b) { return spanFields(a) == spanFields(b); })) {
        return "the inline spans differ";
    }
    if (!std::equal(pieces.cells.begin(), pieces.cells.end(), whole.cells.begin(), whole.cells.end(),
                    [&](const auto& a, const auto& b) { return cellFields(a) == cellFields(b); })) {
        return "the table cells differ";
    }
    if (pieces.links != whole.links) {
        return "the links differ";
    }
    return {};
}

constexpr qsizetype kWhole = std::numeric_limits<qsizetype>::max();

} // namespace

TEST(AnswerBlocksTest, PiecesReadAsTheWholeTextWhereverTheyAreCut) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const bool definitions = seed % 7 == 0;
        MarkdownMaker maker(seed, seed % 4 == 0, definitions);
        const QString markdown = maker.document(seed % 3 == 0 ? 12000 : 4000);
        const Answer whole = answer_blocks::splitInPieces(markdown, kWhole);
        for (const qsizetype cut : {200, 300, 500, 1000, 3000}) {
            int read = 0;
            const std::string parted = difference(answer_blocks::splitInPieces(markdown, cut, &read), whole);
            ASSERT_EQ(parted, "") << "seed " << seed << ", pieces of " << cut << " characters, text:\n"
                                  << markdown.toStdString();
            // Pieces indeed, unless definitions reach across the text.
            if (!definitions) {
                EXPECT_GT(read, 1) << "seed " << seed << ", pieces of " << cut;
            }
        }
    }
}

// Long answers at the real piece size: a fence of four backticks holding
// code with a blank line and a line at the first column, and a fence holding a line that looks
// like a fence with an info string, each after more than a piece of paragraphs.
TEST(AnswerBlocksTest, CodeAfterAPieceOfParagraphsStaysCode) {
    QString before;
    while (before.size() < 131066) {
        before += QStringLiteral("Plain words of a long answer that go on and on.\n\n");
    }
    const QString cases[] = {
        before + QStringLiteral("````python\nimport sys\n\ndef main():\n    return 0\n````\n\nAfter.\n"),
        before + QStringLiteral("```\n```python\n\nShown as code.\n```\n\nA paragraph after the fence.\n"),
        before + QStringLiteral("~~~~\n~~~\n\nStill code.\n~~~~\n\nAfter.\n"),
        before + QStringLiteral("<!--\n\nHidden words.\n-->\n\nAfter.\n"),
    };
    for (const QString& markdown : cases) {
        SCOPED_TRACE(markdown.mid(before.size()).toStdString());
        EXPECT_EQ(difference(answer_blocks::split(markdown), answer_blocks::splitInPieces(markdown, kWhole)),
                  "");
    }
}

// An answer's text is the characters written, wherever the parser's nodes begin: a zero-width
// no-break space (the byte order mark's character) at the start of a node's text stays, as it
// does inside one (decoding each node's text as a text of its own dropped it there). Only the
// document's very first one is the parser's to drop.
TEST(AnswerBlocksTest, ZeroWidthNoBreakSpacesStayWhereverANodeBegins) {
    const QString mark(QChar(0xFEFF));
    const struct {
        QString markdown;
        QString text;
    } cases[] = {
        {"a `x`" + mark + "y", "a x" + mark + "y"},
        {"**b**" + mark + "c", "b" + mark + "c"},
        {"First.\n\n" + mark + "Second.", "First." + mark + "Second."},
        {"```\n" + mark + "code\n```", mark + "code"},
        {"in" + mark + "side", "in" + mark + "side"},
        {mark + "Start.", "Start."},
    };
    for (const auto& c : cases) {
        const Answer answer = answer_blocks::split(c.markdown);
        QString text;
        for (const answer_blocks::Block& block : answer.blocks) {
            text += answer.text.mid(block.start, block.length);
        }
        EXPECT_EQ(text, c.text) << c.markdown.toStdString();
    }
}
