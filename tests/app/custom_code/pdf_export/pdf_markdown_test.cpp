/*
 * Unit-tests the text helpers behind the chat export: provider and display names, safeName for
 * file names, symbol sanitizing and Arabic detection, inline bold and code spans, the splitting of
 * long paragraphs, and line-by-line Markdown rendering into layout elements. describe turns each
 * Element into one compact line (kind, sizes, colours, padding and nested children), so whole
 * element lists compare as string lists. rendered runs renderMarkdown on a fresh list and
 * describes the result.
 */
#include "pdf_test_support.h"

#include "custom_code/actions/export_chat_to_pdfs.h"

#include <gtest/gtest.h>

using namespace solvane::pdf_export;
using solvane::pdf::Direction;
using solvane::pdf::Element;
using solvane::pdf::Span;

namespace {

QString describeSpans(const QList<Span>& spans) {
    QStringList parts;
    for (const Span& s : spans) {
        // Size, then "bold" if set, then the colour only when it is not black, then the text: for
        // example "11 #37474f 'code'".
        QString part = QString::number(s.size) + (s.bold ? " bold" : "");
        if (s.color != QColor(Qt::black)) {
            part += ' ' + s.color.name();
        }
        parts << part + " '" + s.text + "'";
    }
    return parts.join(" + ");
}

// One compact line per element, so whole element lists compare as text.
QString describe(const Element& e) {
    // Margins are written as left,top,right,bottom, as in "pad 12,0,0,3".
    const auto margins = [](const QMarginsF& m) {
        return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
    };
    switch (e.kind) {
    case Element::Kind::Gap:
        return "gap " + QString::number(e.height);
    case Element::Kind::Rule:
        return "rule " + QString::number(e.thickness) + ' ' + e.color.name();
    case Element::Kind::Text:
        return QString(e.direction == Direction::RightToLeft ? "rtl " : "") + "text " +
               describeSpans(e.spans);
    case Element::Kind::Band:
        // Band and Padded each wrap one child, and Row wraps two; describe reads them by index and
        // recurses.
        return "band " + e.color.name() + ' ' + margins(e.padding) + " [" + describe(e.children.at(0)) + ']';
    case Element::Kind::Padded:
        return "pad " + margins(e.padding) + " [" + describe(e.children.at(0)) + ']';
    case Element::Kind::Row:
        return "row [" + describe(e.children.at(0)) + "] [" + describe(e.children.at(1)) + ']';
    }
    // Only reached if kind holds a value outside the listed cases.
    return {};
}

QStringList rendered(const QString& markdown) {
    std::vector<Element> elements;
    // Elements are appended to the given list, so a fresh list holds just this text's output.
    renderMarkdown(elements, markdown);
    QStringList out;
    for (const Element& e : elements) {
        out << describe(e);
    }
    return out;
}

// The provider is the text before the first '/' when that text is not empty. Otherwise it is the
// text before the first '_' when that is not empty. Otherwise it is the whole id, and no id at all
// gives "General".
TEST(PdfExportNames, ProviderOfModelId) {
    const struct {
        std::optional<QString> id;
        QString provider;
    } cases[] = {
        {"anthropic/claude-3.5-sonnet", "anthropic"},
        {"OpenAI/gpt-4o", "OpenAI"}, // letter case kept
        {"mistral_large/x", "mistral_large"},
        {"mistral_large", "mistral"},
        {"/gpt-4o", "/gpt-4o"}, // leading slash and no underscore: the whole id
        {"/a_b", "/a"},
        {"_x", "_x"},
        {"gpt-4o", "gpt-4o"},
        {"", ""},
        {std::nullopt, "General"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(providerOf(c.id), c.provider) << c.id.value_or("<none>").toStdString();
    }
}

// Known ids match only in lower case, so "OPENAI" stays as it is. Any other id gets its first
// character upper-cased ("mistral" becomes "Mistral", "élan" becomes "Élan"), and '/' has no upper
// case.
TEST(PdfExportNames, DisplayNameOfProvider) {
    const std::pair<QString, QString> cases[] = {
        {"anthropic", "Anthropic"},
        {"openai", "OpenAI"},
        {"google", "Google"},
        {"meta-llama", "Meta"},
        {"mistralai", "Mistral"},
        {"deepseek", "DeepSeek"},
        {"cohere", "Cohere"},
        {"perplexity", "Perplexity"},
        {"qwen", "Qwen"},
        {"x-ai", "xAI"},
        {"nvidia", "NVIDIA"},
        {"microsoft", "Microsoft"},
        {"minimax", "MiniMax"},
        {"moonshotai", "Moonshot"},
        {"xiaomi", "Xiaomi"},
        {"z-ai", "Z-AI"},
        {"OPENAI", "OPENAI"},
        {"Openai", "Openai"},
        {"mistral", "Mistral"},
        {"General", "General"},
        {"/weird", "/weird"},
        {"élan", "Élan"},
        {"", ""},
    };
    for (const auto& [provider, display] : cases) {
        EXPECT_EQ(displayProvider(provider), display) << provider.toStdString();
    }
}

// Outer spaces are trimmed. Then every UTF-16 unit other than ASCII letters, digits, '-', '_',
// space and tab becomes '_': the dots in "../../etc" and each Arabic letter all turn into
// underscores.
TEST(PdfExportNames, SafeName) {
    const std::pair<QString, QString> cases[] = {
        {"anthropic/claude-3.5-sonnet", "anthropic_claude-3_5-sonnet"},
        {"  Plan: Q1/Q2!  ", "Plan_ Q1_Q2_"},
        {"../../etc", "______etc"},
        {QString::fromUtf8("خطة العمل"), "___ _____"},
        {QString::fromUtf8("naïve\tcafé"), "na_ve\tcaf_"},
        {"a\\b", "a_b"},
        {QString::fromUtf8("a😀b"), "a__b"}, // each UTF-16 code unit of the pair
        {"   ", ""},
    };
    for (const auto& [text, safe] : cases) {
        EXPECT_EQ(safeName(text), safe) << text.toStdString();
    }
}

TEST(PdfExportText, SymbolMapAndArabicTest) {
    // Each listed symbol maps to ASCII text. "❤️" loses only its trailing variation selector.
    EXPECT_EQ(sanitize(QString::fromUtf8(
                  "✓ ✔ ✗ → ← ≠ ≤ ≥ ⚠ a‑b ≈ ‘q’ “d” – — … ok❤️")),
              QString::fromUtf8("[x] [x] [ ] -> <- != <= >= [!] a-b ~ 'q' \"d\" - -- ... ok❤"));

    // Arabic means a character in U+0600–06FF, U+0750–077F or U+08A0–08FF. Each range's ends are
    // tested along with neighbours just outside them.
    const std::pair<QString, bool> arabic[] = {
        {"", false},
        {"plain", false},
        {QString::fromUtf8("كلمة"), true},
        {QString(QChar(0x0600)), true},
        {QString(QChar(0x06FF)), true},
        {QString(QChar(0x0750)), true},
        {QString(QChar(0x077F)), true},
        {QString(QChar(0x08A0)), true},
        {QString(QChar(0x08FF)), true},
        {QString(QChar(0x05FF)), false},
        {QString(QChar(0x0780)), false},
        {QString(QChar(0xFE8E)), false}, // a presentation form is not in the tested blocks
    };
    for (const auto& [text, expected] : arabic) {
        EXPECT_EQ(hasArabic(text), expected) << text.toStdString();
        // The direction follows hasArabic for the whole text.
        EXPECT_EQ(dirFor(text), expected ? Direction::RightToLeft : Direction::LeftToRight);
    }
}

TEST(PdfExportText, InlineSpans) {
    // Paired `**` marks make bold and paired backticks make a code span in #37474f at the same
    // size. Markers work inside words ("x**y**z"). In the other shown cases the whole text stays
    // one plain span.
    const std::pair<QString, QString> cases[] = {
        {"**Bold** plain words `code`", "11 bold 'Bold' + 11 ' plain words ' + 11 #37474f 'code'"},
        {"a ** b", "11 'a ** b'"},
        {"one `tick", "11 'one `tick'"},
        {"**a*b** and ``", "11 '**a*b** and ``'"},
        {"x**y**z`w`", "11 'x' + 11 bold 'y' + 11 'z' + 11 #37474f 'w'"},
    };
    for (const auto& [text, spans] : cases) {
        EXPECT_EQ(describeSpans(inlineSpans(text, 11)), spans) << text.toStdString();
    }
    // A code span keeps the size it is given.
    EXPECT_EQ(describeSpans(inlineSpans("`c`", 9)), "9 #37474f 'c'");
}

TEST(PdfExportText, ParagraphPieces) {
    std::vector<Element> none;
    // Whitespace only, including the ideographic space U+3000, adds no element.
    addPara(none, QString::fromUtf8(" \t\u3000"), 11, 12, "-  ");
    EXPECT_TRUE(none.empty());

    const QString noSpaces(3000, 'x');
    std::vector<Element> pieces;
    addPara(pieces, noSpaces, 11, 12, "-  ");
    ASSERT_EQ(pieces.size(), 3u);
    // The 3000 characters are split into pieces of 1200, 1200 and 600. The bullet goes only on the
    // first piece and is not counted in its 1200, and every piece gets a 12-point indent and 3
    // points below.
    EXPECT_EQ(describe(pieces[0]), "pad 12,0,0,3 [text 11 '-  " + QString(1200, 'x') + "']");
    EXPECT_EQ(describe(pieces[1]), "pad 12,0,0,3 [text 11 '" + QString(1200, 'x') + "']");
    EXPECT_EQ(describe(pieces[2]), "pad 12,0,0,3 [text 11 '" + QString(600, 'x') + "']");

    // The last space at or before 1200 is the cut when it is at 800 or later; the spaces after
    // a cut are dropped.
    const QString spaced = QString(1000, 'a') + "   " + QString(400, 'b');
    std::vector<Element> atSpace;
    addPara(atSpace, spaced, 11);
    ASSERT_EQ(atSpace.size(), 2u);
    // The last space at or before 1200 is at index 1002, which is 800 or later, so the cut falls
    // there. The first piece ends with two spaces and the third space is dropped.
    EXPECT_EQ(atSpace[0].plainText(), QString(1000, 'a') + "  ");
    EXPECT_EQ(atSpace[1].plainText(), QString(400, 'b'));

    const QString early = QString(500, 'a') + ' ' + QString(1000, 'b');
    std::vector<Element> hard;
    addPara(hard, early, 11);
    ASSERT_EQ(hard.size(), 2u);
    // The only space is at 500, before 800, so the cut is hard at 1200. That leaves 1501 − 1200 =
    // 301 'b' characters.
    EXPECT_EQ(hard[0].plainText().size(), 1200);
    EXPECT_EQ(hard[1].plainText(), QString(301, 'b'));

    // Direction per piece, without the bullet.
    std::vector<Element> mixed;
    addPara(mixed, QString::fromUtf8("نص عربي"), 11, 12, "1.  ");
    ASSERT_EQ(mixed.size(), 1u);
    // The Arabic text makes the piece right to left even though the bullet "1.  " is Latin.
    EXPECT_EQ(describe(mixed[0]), QString::fromUtf8("pad 12,0,0,3 [rtl text 11 '1.  نص عربي']"));
}

TEST(PdfExportText, MarkdownLines) {
    const struct {
        QString markdown;
        QStringList elements;
    } cases[] = {
        {"# Title", {"gap 10", "text 15 bold 'Title'", "gap 4"}},
        {"## Sub **x**", {"gap 8", "text 13.5 bold 'Sub **x**'", "gap 4"}},
        {"   ### Small  ", {"gap 6", "text 12 bold 'Small'", "gap 3"}},
        {QString::fromUtf8("## عنوان"), {"gap 8", QString::fromUtf8("rtl text 13.5 bold 'عنوان'"), "gap 4"}},
        {"#### Four", {"pad 0,0,0,3 [text 11 '#### Four']"}},
        {"#NoSpace", {"pad 0,0,0,3 [text 11 '#NoSpace']"}},
        {"---", {"gap 4", "rule 0.5 #bdbdbd", "gap 4"}},
        {"*****", {"gap 4", "rule 0.5 #bdbdbd", "gap 4"}},
        {"- - -", {"pad 12,0,0,3 [text 11 '-  - -']"}},
        {"--", {"pad 0,0,0,3 [text 11 '--']"}},
        {"* item `c`", {"pad 12,0,0,3 [text 11 '-  item ' + 11 #37474f 'c']"}},
        {"12.\tTwelve", {"pad 12,0,0,3 [text 11 '12.  Twelve']"}},
        {"1.x", {"pad 0,0,0,3 [text 11 '1.x']"}},
        {"", {"gap 6"}},
        {" \t ", {"gap 6"}},
        {"> quote | cell | [link](u) _it_", {"pad 0,0,0,3 [text 11 '> quote | cell | [link](u) _it_']"}},
        {QString::fromUtf8("Stamp ✓ ZDR ✗"), {"pad 0,0,0,3 [text 11 'Stamp [x] ZDR [ ]']"}},
        {"a\nb", {"pad 0,0,0,3 [text 11 'a']", "pad 0,0,0,3 [text 11 'b']"}},
        {"```python\nx = **1**\n\n    indented  \n```\nafter",
         {"gap 6", "band #eeeeee 8,2,8,2 [text 9.5 'x = **1**']", "band #eeeeee 8,2,8,2 [text 9.5 ' ']",
          "band #eeeeee 8,2,8,2 [text 9.5 '    indented']", "gap 8", "pad 0,0,0,3 [text 11 'after']"}},
        // A fence never closed keeps the rest of the text as code.
        {"```\n# not a heading\n---",
         {"gap 6", "band #eeeeee 8,2,8,2 [text 9.5 '# not a heading']",
          "band #eeeeee 8,2,8,2 [text 9.5 '---']"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rendered(c.markdown), c.elements) << c.markdown.toStdString();
    }
    // The code flag starts afresh with every text.
    std::vector<Element> elements;
    // The open fence gives "gap 6" and one band, with no closing gap. The heading then adds gap,
    // text and gap, five elements in all, with the heading text fourth.
    renderMarkdown(elements, "```\ncode");
    renderMarkdown(elements, "# Heading");
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(describe(elements[3]), "text 15 bold 'Heading'");
}

} // namespace
