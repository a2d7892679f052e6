#include "custom_code/functions/markdown_html.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace solvane;

namespace {

qsizetype cellsOf(const QString& html) {
    return html.count(QLatin1String("</td>")) + html.count(QLatin1String("</th>"));
}

// Unescaped pipes of every line (lines end at LF, CR LF or CR).
qsizetype mostPipesInALine(const QString& text) {
    qsizetype most = 0;
    for (const QString& line : text.split(QRegularExpression("\r\n|\r|\n"))) {
        qsizetype pipes = 0;
        qsizetype backslashes = 0;
        for (QChar c : line) {
            pipes += c == '|' && backslashes % 2 == 0 ? 1 : 0;
            backslashes = c == '\\' ? backslashes + 1 : 0;
        }
        most = std::max(most, pipes);
    }
    return most;
}

// Whether `bounded` is `text` with backslashes put in front of some of its pipes, and nothing
// else changed.
bool onlyPipesEscaped(const QString& text, const QString& bounded) {
    qsizetype i = 0;
    for (qsizetype j = 0; j < text.size(); ++j, ++i) {
        if (i + 1 < bounded.size() && bounded.at(i) == '\\' && bounded.at(i + 1) == '|' &&
            text.at(j) == '|') {
            ++i;
        }
        if (i >= bounded.size() || bounded.at(i) != text.at(j)) {
            return false;
        }
    }
    return i == bounded.size();
}

QString table(int width, int rows, const QString& row, const QString& prefix = QString(),
              const QString& lineEnd = "\n") {
    QString t = prefix + QString("|h").repeated(width) + "|" + lineEnd + prefix +
                QString("|-").repeated(width) + "|" + lineEnd;
    for (int r = 0; r < rows; ++r) {
        t += prefix + row + lineEnd;
    }
    return t;
}

// The markdown library pads every row to the header's width and works on a row in time that
// grows with the square of its cells: the tables that make it do either without bound.
TEST(MarkdownTables, TheLibrarysTableWorkStaysWithinTheText) {
    struct Case {
        const char* name;
        QString markdown;
    };
    const std::vector<Case> cases = {
        {"wide header over one-cell rows", table(300, 300, "|b")},
        {"wide header over rows without bars", table(400, 400, "b")},
        {"wide header over blank-looking rows", table(600, 200, "| |")},
        {"in a quote", table(300, 300, "|b", "> ")},
        {"in a list item", "- item\n" + table(300, 300, "|b", "  ")},
        {"after a paragraph", "Some text\nmore text\n" + table(300, 300, "b")},
        {"with CR LF line ends", table(300, 300, "|b", "", "\r\n")},
        {"with CR line ends", table(300, 300, "|b", "", "\r")},
        {"delimiter without outer bars", QString("h|").repeated(300) + "h\n" + QString("-|").repeated(300) +
                                             "-\n" + QString("b\n").repeated(300)},
        {"one wide row under a narrow header", table(2, 1, QString("|b").repeated(20000))},
        {"a header of many cells", QString("|a").repeated(20000) + "\n|---|\n|b|\n"},
        {"escaped and doubly escaped bars", table(2, 2, QString("\\|x\\\\|y").repeated(5000))},
        {"many delimiter rows", QString("|h|h|\n" + QString("|-").repeated(300) + "\n").repeated(50)},
    };
    for (const Case& c : cases) {
        const QString html = gfmToHtml(c.markdown);
        EXPECT_LE(cellsOf(html), kTableCellsPerChar * c.markdown.size()) << c.name;
        const QString bounded = boundTableWork(c.markdown);
        EXPECT_LE(mostPipesInALine(bounded), kTableRowPipes) << c.name;
        EXPECT_TRUE(onlyPipesEscaped(c.markdown, bounded)) << c.name;
    }
}

// Tables of every ordinary shape, and text around them, go to the library as they are.
TEST(MarkdownTables, OrdinaryTextIsLeftAsItIs) {
    QRandomGenerator rng(2024);
    const QStringList prefixes = {"", "> ", "  ", "- ", "1. ", "> > "};
    const QStringList words = {
        "a",          "**b**", "`c\\|d`", "\\|", "[l](u)", "\u0645\u0631\u062d\u0628\u0627",
        "\U0001F600", "~x~",   ":",       "-",   "x\\|y"};
    for (int n = 0; n < 300; ++n) {
        QString doc;
        for (int block = rng.bounded(1, 6); block > 0; --block) {
            const QString prefix = prefixes.at(rng.bounded(int(prefixes.size())));
            const QString lineEnd = rng.bounded(6) == 0 ? "\r\n" : "\n";
            switch (rng.bounded(3)) {
            case 0: { // a table whose rows hold at least half of its columns, and at most two more
                const int width =
                    rng.bounded(10) == 0 ? rng.bounded(100, kTableDelimiterPipes) : rng.bounded(1, 12);
                doc += prefix + QString("| head ").repeated(width) + "|" + lineEnd;
                doc += prefix + QString(rng.bounded(2) ? "|:---:" : "| --- ").repeated(width) + "|" + lineEnd;
                for (int r = rng.bounded(30); r > 0; --r) {
                    QString row = prefix;
                    for (int k = rng.bounded(width / 2 + 1, width + 3); k > 0; --k) {
                        row += "| " + words.at(rng.bounded(int(words.size()))) + " ";
                    }
                    doc += row + lineEnd;
                }
                break;
            }
            case 1: // a paragraph, its lines with any number of bars
                for (int l = rng.bounded(1, 4); l > 0; --l) {
                    doc += prefix +
                           QString("w|").repeated(rng.bounded(2) ? rng.bounded(5) : rng.bounded(1000)) +
                           "end" + lineEnd;
                }
                break;
            default: // code, with lines that look like delimiter rows and rows
                doc += "```" + lineEnd + QString("|-").repeated(rng.bounded(kTableDelimiterPipes)) + lineEnd +
                       QString("x|").repeated(rng.bounded(kTableRowPipes)) + lineEnd + "```" + lineEnd;
                break;
            }
            doc += lineEnd;
        }
        EXPECT_EQ(boundTableWork(doc), doc) << doc.left(300).toStdString();
    }
    // The widest table kept: as many columns as a delimiter row keeps pipes, plus one.
    const QString widest = QString("h|").repeated(kTableDelimiterPipes) + "h\n" +
                           QString("-|").repeated(kTableDelimiterPipes) + "-\n" +
                           QString("b|").repeated(kTableDelimiterPipes) + "b\n";
    EXPECT_EQ(boundTableWork(widest), widest);
    EXPECT_EQ(gfmToHtml(widest).count("</th>"), kTableDelimiterPipes + 1);
}

TEST(MarkdownTables, BoundedTablesReadAsBefore) {
    // Cells beyond the header's width were never shown.
    const QString head = "| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 ";
    EXPECT_EQ(gfmToHtml(head + QString("| x ").repeated(2000) + "|\n"), gfmToHtml(head + "|\n"));
    // Bars kept from making cells are shown as bars.
    const QString bars = QString("w|").repeated(1000) + "end";
    const QString html = gfmToHtml("---\n" + bars + "\n");
    EXPECT_TRUE(html.contains(bars)) << html.left(200).toStdString();
    EXPECT_FALSE(html.contains('\\'));
    // A table that would fill out too many cells reads as its text.
    const QString wide = table(300, 300, "|b");
    const QString asText = gfmToHtml(wide);
    EXPECT_FALSE(asText.contains("<table"));
    EXPECT_TRUE(asText.contains(QString("|h").repeated(300) + "|"));
    EXPECT_EQ(asText.count("|b"), 300);
}

} // namespace
