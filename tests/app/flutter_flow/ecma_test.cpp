/*
 * Tests solvane::ecma, which builds a QRegularExpression from an ECMAScript pattern and
 * EcmaOptions, and also tests trimWs. Each table row gives a pattern, its options, a subject,
 * whether it should match and the expected first match. The loop runs every row under a
 * SCOPED_TRACE with the row's name. Patterns that cannot be translated come back as an invalid
 * expression rather than throwing.
 */
#include "flutter_flow/text_util.h"

#include <gtest/gtest.h>

using solvane::ecma;
using solvane::EcmaOptions;

namespace {

struct EcmaCase {
    const char* name;
    QString pattern;
    EcmaOptions opts;
    QString subject;
    bool matches;
    // Rows that expect no match leave firstMatch empty, since the loop never reads it for them.
    QString firstMatch; // checked when matches
};

const EcmaOptions kPlain{};
// Going by how the rows use them, the three bools are ignore-case, unicode and multiline, in that
// order; kPlain leaves all three false.
const EcmaOptions kI{true, false, false};
const EcmaOptions kU{false, true, false};
const EcmaOptions kIU{true, true, false};
const EcmaOptions kM{false, false, true};

} // namespace

TEST(Ecma, TranslatesEcmaScriptSemantics) {
    const std::vector<EcmaCase> cases = {
        // \s is ECMAScript's white space: no-break space, ideographic space, BOM, line separator.
        {"s_nbsp", QStringLiteral("a\\sb"), kPlain, QStringLiteral("a\u00A0b"), true,
         QStringLiteral("a\u00A0b")},
        {"s_ideographic", QStringLiteral("\\s+"), kPlain, QStringLiteral("x\u3000\uFEFFy"), true,
         QStringLiteral("\u3000\uFEFF")},
        {"s_in_class", QStringLiteral("[\\s,]+"), kPlain, QStringLiteral("a\u2028,\u00A0b"), true,
         QStringLiteral("\u2028,\u00A0")},
        {"S_not_bom", QStringLiteral("^\\S+$"), kPlain, QStringLiteral("ab\uFEFF"), false, {}},
        {"S_in_class", QStringLiteral("[\\S]+"), kPlain, QStringLiteral("\u00A0ab\u2003"), true,
         QStringLiteral("ab")},
        {"s_not_next_line", QStringLiteral("\\s"), kPlain, QStringLiteral("\u0085"), false, {}},
        // '.' stops at every line terminator, not only \n.
        {"dot_cr", QStringLiteral("a.b"), kPlain, QStringLiteral("a\rb"), false, {}},
        {"dot_ls", QStringLiteral("a.b"), kPlain, QStringLiteral("a\u2029b"), false, {}},
        {"dot_other", QStringLiteral("a.b"), kPlain, QStringLiteral("a\u00E9b"), true,
         QStringLiteral("a\u00E9b")},
        // '$' without multiline is the very end, not before a final newline.
        {"dollar_end", QStringLiteral("abc$"), kPlain, QStringLiteral("abc\n"), false, {}},
        {"dollar_multiline", QStringLiteral("^b$"), kM, QStringLiteral("a\r\nb\u2028c"), true,
         QStringLiteral("b")},
        {"caret_not_multiline", QStringLiteral("^b"), kPlain, QStringLiteral("a\nb"), false, {}},
        // Lookbehind, positive and negative.
        {"lookbehind", QStringLiteral("(?<=\\$)\\d+"), kPlain, QStringLiteral("cost $42"), true,
         QStringLiteral("42")},
        {"neg_lookbehind", QStringLiteral("(?<![\\w.])\\d+"), kPlain, QStringLiteral("v1.5 7"), true,
         QStringLiteral("7")},
        // \d and \w stay ASCII even in unicode mode.
        {"d_ascii", QStringLiteral("\\d"), kU, QStringLiteral("\u0663"), false, {}},
        {"w_ascii", QStringLiteral("^\\w+$"), kU, QStringLiteral("caf\u00E9"), false, {}},
        // Case-insensitive, ASCII and beyond.
        {"ignore_case", QStringLiteral("hello"), kI, QStringLiteral("HeLLo"), true, QStringLiteral("HeLLo")},
        {"ignore_case_greek", QStringLiteral("\u03C3"), kIU, QStringLiteral("\u03A3"), true,
         QStringLiteral("\u03A3")},
        // Unicode letter and number classes, long names and scripts.
        {"p_L", QStringLiteral("\\p{L}+"), kU, QStringLiteral("1 \u0645\u0631\u062D\u0628\u0627!"), true,
         QStringLiteral("\u0645\u0631\u062D\u0628\u0627")},
        {"p_Letter", QStringLiteral("\\p{Letter}+"), kU, QStringLiteral("--\u00C9t\u00E9--"), true,
         QStringLiteral("\u00C9t\u00E9")},
        {"p_N", QStringLiteral("\\p{N}+"), kU, QStringLiteral("x\u0661\u0662y"), true,
         QStringLiteral("\u0661\u0662")},
        {"p_script", QStringLiteral("\\p{Script=Arabic}+"), kU, QStringLiteral("ab\u0633\u0644\u0627\u0645"),
         true, QStringLiteral("\u0633\u0644\u0627\u0645")},
        {"P_negated", QStringLiteral("[\\P{L}]+"), kU, QStringLiteral("ab12cd"), true, QStringLiteral("12")},
        // Escapes of code points, surrogate pairs joined.
        {"u_escape", QStringLiteral("\\u0041\\x42"), kPlain, QStringLiteral("AB"), true,
         QStringLiteral("AB")},
        {"u_pair", QStringLiteral("\\uD83D\\uDE00"), kPlain, QStringLiteral("x\U0001F600"), true,
         QStringLiteral("\U0001F600")},
        {"u_braces", QStringLiteral("\\u{1F600}"), kU, QStringLiteral("\U0001F600"), true,
         QStringLiteral("\U0001F600")},
        // Identity escapes and classes PCRE would read differently.
        {"identity_letter", QStringLiteral("\\e"), kPlain, QStringLiteral("e"), true, QStringLiteral("e")},
        {"bracket_in_class", QStringLiteral("[[]+"), kPlain, QStringLiteral("a[[b"), true,
         QStringLiteral("[[")},
        {"empty_class", QStringLiteral("a[]"), kPlain, QStringLiteral("a]"), false, {}},
        {"any_class", QStringLiteral("a[^]b"), kPlain, QStringLiteral("a\nb"), true, QStringLiteral("a\nb")},
        {"named_group", QStringLiteral("(?<x>a)\\k<x>"), kPlain, QStringLiteral("baa"), true,
         QStringLiteral("aa")},
    };
    for (const EcmaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegularExpression re = ecma(c.pattern, c.opts);
        // The ASSERT stops at the first row whose translation fails and prints both the error and
        // the translated pattern.
        ASSERT_TRUE(re.isValid()) << re.errorString().toStdString() << " / " << re.pattern().toStdString();
        const QRegularExpressionMatch m = re.match(c.subject);
        EXPECT_EQ(m.hasMatch(), c.matches);
        // The first match is checked only when a match was both expected and found, so a wrong
        // match result is not reported a second time as a wrong capture.
        if (c.matches && m.hasMatch()) {
            EXPECT_EQ(m.captured(0), c.firstMatch);
        }
    }
}

TEST(Ecma, UntranslatablePatternIsInvalid) {
    // The three invalid cases are an unclosed class, an unknown property name and a code point
    // above 0x10FFFF, the highest Unicode code point.
    EXPECT_FALSE(ecma(QStringLiteral("[abc")).isValid());
    EXPECT_FALSE(ecma(QStringLiteral("\\p{Foo=Bar}"), kU).isValid());
    EXPECT_FALSE(ecma(QStringLiteral("\\u{110000}"), kU).isValid());
}

TEST(TrimWs, TrimsUnicodeWhiteSpaceAndBom) {
    // Trims a BOM, a no-break space, an ASCII space, an ideographic space and a newline from the
    // two ends.
    EXPECT_EQ(solvane::trimWs(QStringLiteral("\uFEFF\u00A0 hi there\u3000\n")), QStringLiteral("hi there"));
    // A string made only of white space trims to an empty QString.
    EXPECT_EQ(solvane::trimWs(QStringLiteral("\uFEFF\u2028")), QString());
    // A BOM between other characters stays, since only the ends are trimmed.
    EXPECT_EQ(solvane::trimWs(QStringLiteral("a\uFEFFb")), QStringLiteral("a\uFEFFb"));
}
