/*
 * Checks Masker, which swaps private values in text (e-mail addresses, phone numbers, cards,
 * IBANs, Emirates IDs and listed mask words) for numbered placeholders such as [EMAIL_1] and puts
 * them back with restore. Values written in different forms share one key from keyFor, so they
 * share one placeholder, and restore gives back the first written form. Table-driven cases build a
 * fresh Masker per row, so numbering restarts at 1 for each row. The MaskerStore fixture points
 * preferences at a temporary directory, turns masking on and opens a scratch database with chats 1
 * and 2. loadMasker then reads a chat's stored placeholders and mask words, save writes the
 * unsaved ones, and loadMasker returns no value while masking is off.
 */
#include "custom_code/actions/masker.h"
#include "custom_code/functions/engine_text.h"
#include "engine_fixture.h"

#include "app_state.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using engine_fixture::kPromptContract;
using engine_fixture::kPromptNames;
using engine_fixture::kPromptPayment;

namespace {

// One row of the first table: words go to the constructor as mask words, input is masked, masked
// is the exact expected result, and name labels a failing row.
struct MaskCase {
    const char* name;
    QStringList words;
    QString input;
    QString masked;
};

TEST(Masker, MasksEachKindAsWritten) {
    // Placeholders are numbered in order of first appearance in the text, not in list order. In
    // the mask-word row, "sara al mansouri" takes the longer listed word as NAME_1 while "SARA"
    // and "(Sara)" share NAME_2. "Sarah", "Sara_x" and "3Sara" stay because a letter, underscore
    // or digit touches the word, and the blank and repeated list entries add no placeholder. The
    // local and +971 forms of one mobile number get different keys, so they are numbered 1 and 2.
    const std::vector<MaskCase> cases = {
        {"empty", {}, "", ""},
        {"nothing private",
         {},
         QString::fromUtf8("مرحبا، كيف حالك؟ Call me at noon."),
         QString::fromUtf8("مرحبا، كيف حالك؟ Call me at noon.")},
        {"one address in two letter cases",
         {},
         "Mail Sara.Ali@Example.com or sara.ali@example.com",
         "Mail [EMAIL_1] or [EMAIL_1]"},
        {"one phone with and without spaces",
         {},
         "+44 20 7946 0958 or +442079460958",
         "[PHONE_1] or [PHONE_1]"},
        {"UAE mobile local and international differ",
         {},
         "050 123 4567 / +971 50 123 4567",
         "[PHONE_1] / [PHONE_2]"},
        {"card in groups with spaces and hyphens",
         {},
         "4111 1111 1111 1111 and 4111-1111-1111-1111",
         "[CARD_1] and [CARD_1]"},
        {"card failing Luhn", {}, "4111 1111 1111 1112", "4111 1111 1111 1112"},
        {"IBAN cut back before capitals",
         {},
         "Pay GB82 WEST 1234 5698 7654 32 TODAY please",
         "Pay [IBAN_1] TODAY please"},
        {"IBAN with spaces and without",
         {},
         "GB82WEST12345698765432 = GB82 WEST 1234 5698 7654 32",
         "[IBAN_1] = [IBAN_1]"},
        {"IBAN without a valid prefix",
         {},
         "Pay GB00 WEST 1234 5698 7654 32 TODAY",
         "Pay GB00 WEST 1234 5698 7654 32 TODAY"},
        {"seven digits after plus", {}, "code +1234567 here", "code +1234567 here"},
        {"eight digits after plus", {}, "code +12345678 here", "code [PHONE_1] here"},
        {"Emirates ID beats card", {}, "ID 784-1990-1234567-6.", "ID [EMIRATES_ID_1]."},
        {"mask words at word boundaries",
         {"Sara", "Sara Al Mansouri", " ", "Sara"},
         "sara al mansouri met SARA; Sarah, Sara_x, 3Sara and (Sara).",
         "[NAME_1] met [NAME_2]; Sarah, Sara_x, 3Sara and ([NAME_2])."},
        {"Arabic mask word",
         {QString::fromUtf8("سارة")},
         QString::fromUtf8("مع سارة، مسارة"),
         QString::fromUtf8("مع [NAME_1]، مسارة")},
        {"mask word with pattern characters", {"a.b (c)"}, "x a.b (c) y axb (c)", "x [NAME_1] y axb (c)"},
        {"lone surrogate does not stop masking",
         {},
         QString("x") + QChar(0xD800) + " a@b.co",
         QString("x") + QChar(0xFFFD) + " [EMAIL_1]"},
    };
    // Each row gets its own Masker so counters and stored values never leak from one row into the
    // next.
    for (const MaskCase& c : cases) {
        Masker masker(7, c.words);
        EXPECT_EQ(masker.mask(c.input), c.masked) << c.name;
        // Text that comes back unchanged must leave used() empty: a value is only recorded when a
        // placeholder is actually written.
        if (c.input == c.masked) {
            EXPECT_TRUE(masker.used().isEmpty()) << c.name;
        }
    }
}

// restore stores the spelling seen first for a key, so a later spelling in other letter cases
// restores to that first one.
TEST(Masker, RestoresFirstWrittenFormAndLeavesUnknownPlaceholders) {
    Masker masker(7, {});
    const QString masked = masker.mask("Sara.Ali@Example.com, SARA.ALI@EXAMPLE.COM");
    EXPECT_EQ(masked, "[EMAIL_1], [EMAIL_1]");
    EXPECT_EQ(masker.restore(masked), "Sara.Ali@Example.com, Sara.Ali@Example.com");
    // A known placeholder is restored whether or not either bracket carries a backslash, and the
    // backslashes go with it. An unknown one such as [EMAIL_9] stays exactly as written,
    // backslashes included.
    EXPECT_EQ(masker.restore(R"(Write to \[EMAIL_1\] or \[EMAIL_9\] or [EMAIL_9] or [EMAIL_1\])"),
              R"(Write to Sara.Ali@Example.com or \[EMAIL_9\] or [EMAIL_9] or Sara.Ali@Example.com)");
    // A Masker that has masked nothing knows no placeholder, so restore leaves even a well-formed
    // one alone.
    EXPECT_EQ(Masker(7, {}).restore("[EMAIL_1]"), "[EMAIL_1]");
}

// What restore gives back is what the placeholder pattern finds, in any text around placeholders:
// an optional backslash, "[", an upper-case name ending in "_", digits, an optional backslash,
// "]"; known placeholders become their values, every other text stays. Generated texts of the
// characters that matter (brackets, backslashes, names, digits, Arabic) against the pattern.
TEST(Masker, RestoresWhatThePlaceholderPatternFindsAndNothingElse) {
    // One mask word, one address and one phone give exactly three known placeholders to mix into
    // the random texts.
    Masker masker(7, {QStringLiteral("Fatima")});
    const QString masked = masker.mask(QStringLiteral("Fatima, a@b.co, +971 50 123 4567"));
    // Stops before the loop if any of the three values went unmasked, since the comparison below
    // would then test fewer known keys.
    ASSERT_EQ(masker.values().size(), 3) << masked.toStdString();
    // Reference pattern: optional backslash, "[", a name of capitals and underscores ending in "_"
    // plus digits, optional backslash, "]". Group 1 is the bare name, so "[_1]" does not match but
    // "[NAME__1]" does.
    const QRegularExpression pattern(QStringLiteral(R"(\\?\[([A-Z_]+_\d+)\\?\])"));
    // Rebuilds the text match by match. Text between matches is copied as is, and each match is
    // looked up by its bracketed name with the backslashes dropped. Unknown matches are copied
    // whole.
    const auto byPattern = [&](const QString& text) {
        QString out;
        qsizetype pos = 0;
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(text).mid(pos, m.capturedStart(0) - pos);
            const QString key = QLatin1Char('[') + m.captured(1) + QLatin1Char(']');
            // Uses values() as the only source of truth, so this oracle and restore agree only if
            // restore consults nothing else.
            out += masker.values().contains(key) ? masker.values().value(key) : m.captured(0);
            pos = m.capturedEnd(0);
        }
        out += QStringView(text).mid(pos);
        return out;
    };
    // Pieces are chosen so that joining them can form, split or escape placeholders. For example
    // "[" + "NAME_" + "12" + "]" makes an unknown [NAME_12], and "\\[" before a known key makes an
    // escaped one.
    const QStringList pieces =
        masker.values().keys() + QStringList{"[",     "]",          "\\",    "\\[",  "]\\",      "NAME_",
                                             "_",     "PHONE",      "12",    "x",    " ",        "é",
                                             "مرحبا", "[EMAIL_99]", "[A_1]", "[_1]", "[NAME__1]"};
    // A fixed seed makes the same 5000 texts come up on every run, so a failure can be repeated.
    std::mt19937 random(20261214);
    for (int round = 0; round < 5000; ++round) {
        QString text;
        // Each text joins one to twelve pieces picked uniformly from the list.
        for (int n = std::uniform_int_distribution<int>(1, 12)(random); n > 0; --n) {
            text += pieces.at(std::uniform_int_distribution<qsizetype>(0, pieces.size() - 1)(random));
        }
        // ASSERT ends the loop at the first mismatch and prints the text that caused it.
        ASSERT_EQ(masker.restore(text), byPattern(text)) << text.toStdString();
    }
}

// Values written in other common forms: each row failed (went out unmasked, or masked an
// ordinary text) before these forms were handled. "restored" is what restore gives back for
// the masked text (empty: the input itself).
struct FormCase {
    // Like MaskCase, plus an expected restore result.
    const char* name;
    QStringList words;
    QString input;
    QString masked;
    // Left null by default; the loop treats a null value as "restore must give back the input", so
    // an empty but non-null string would be compared literally.
    QString restored = {};
};

// U+00A0 no-break space and U+202F narrow no-break space, used as separators that must count like
// ordinary spaces.
const QString nbsp = QString(QChar(0x00A0));
const QString nnbsp = QString(QChar(0x202F));

TEST(Masker, FindsValuesInOtherCommonForms) {
    // Restored values show the first-form rule across scripts and layouts. The Arabic-Indic phone
    // is written first, so the later Latin-digit copy restores in Arabic-Indic digits, and "(04)
    // 123 4567" and "04-123-4567" share one key and both restore to the parenthesised form. In
    // "Amex 3782 822463 10005 3" the 4-6-5 grouping holds 15 digits, and the lone trailing digit
    // stays outside the card. In "overlapping words", "Ann Marie Lou" runs into "Louise" and fails
    // its word end, so "Marie" is matched instead.
    const std::vector<FormCase> cases = {
        // a card beside a short number
        {"card then expiry", {}, "Card 4111 1111 1111 1111 12/27 thanks", "Card [CARD_1] 12/27 thanks"},
        {"unbroken card then expiry", {}, "4111111111111111 12/27", "[CARD_1] 12/27"},
        {"quantity then card", {}, "qty 2 4111-1111-1111-1111", "qty 2 [CARD_1]"},
        {"4-6-5 card then a digit", {}, "Amex 3782 822463 10005 3", "Amex [CARD_1] 3"},
        {"not a card: Luhn fails in every layout",
         {},
         "ref 1234 5678 9012 3456 7 boxes",
         "ref 1234 5678 9012 3456 7 boxes"},
        {"not a card: a 0 cannot start a card",
         {},
         "Order 2024 0001 0002 0003 12",
         "Order 2024 0001 0002 0003 12"},
        {"not a card: date and time", {}, "on 12/27 at 10 30", "on 12/27 at 10 30"},
        // no-break spaces and Arabic-Indic digits
        {"phone with no-break spaces", {}, "+971" + nbsp + "50" + nbsp + "123" + nbsp + "4567", "[PHONE_1]"},
        {"Emirates ID with no-break spaces",
         {},
         "784" + nbsp + "1990" + nbsp + "1234567" + nbsp + "6",
         "[EMIRATES_ID_1]"},
        {"card with narrow no-break spaces",
         {},
         "4111" + nnbsp + "1111" + nnbsp + "1111" + nnbsp + "1111",
         "[CARD_1]"},
        {"IBAN with no-break spaces",
         {},
         "GB82" + nbsp + "WEST" + nbsp + "1234" + nbsp + "5698" + nbsp + "7654" + nbsp + "32",
         "[IBAN_1]"},
        {"Arabic-Indic phone is the same phone",
         {},
         QString::fromUtf8("٠٥٠ ١٢٣ ٤٥٦٧ أو 050 123 4567"),
         QString::fromUtf8("[PHONE_1] أو [PHONE_1]"),
         QString::fromUtf8("٠٥٠ ١٢٣ ٤٥٦٧ أو ٠٥٠ ١٢٣ ٤٥٦٧")},
        {"Extended Arabic-Indic phone",
         {},
         QString::fromUtf8("تماس: ۰۵۰۱۲۳۴۵۶۷"),
         QString::fromUtf8("تماس: [PHONE_1]")},
        {"Arabic-Indic Emirates ID", {}, QString::fromUtf8("٧٨٤-١٩٩٠-١٢٣٤٥٦٧-٦"), "[EMIRATES_ID_1]"},
        {"Arabic-Indic card", {}, QString::fromUtf8("٤١١١ ١١١١ ١١١١ ١١١١"), "[CARD_1]"},
        {"IBAN with Arabic-Indic digits", {}, QString::fromUtf8("AE٠٧٠٣٣١٢٣٤٥٦٧٨٩٠١٢٣٤٥٦"), "[IBAN_1]"},
        {"not private: Arabic-Indic counts and dates",
         {},
         QString::fromUtf8("عندي ٣ أطفال و١٢٠ كتابا، الموعد ١٤/١٢/٢٠٢٦"),
         QString::fromUtf8("عندي ٣ أطفال و١٢٠ كتابا، الموعد ١٤/١٢/٢٠٢٦")},
        // IBAN in lower case
        {"lower-case IBAN", {}, "iban gb82 west 1234 5698 7654 32 thanks", "iban [IBAN_1] thanks"},
        {"lower and upper case are one IBAN",
         {},
         "ae070331234567890123456 / AE07 0331 2345 6789 0123 456",
         "[IBAN_1] / [IBAN_1]",
         "ae070331234567890123456 / ae070331234567890123456"},
        {"IBAN after a code and words",
         {},
         "Ref AB12 for GB82 WEST 1234 5698 7654 32",
         "Ref AB12 for [IBAN_1]"},
        {"two IBANs in one run", {}, "GB82WEST12345698765432 AE070331234567890123456", "[IBAN_1] [IBAN_2]"},
        {"addresses side by side",
         {},
         "a@b.co,c.d@e.org;x@y @@me@site.io",
         "[EMAIL_1],[EMAIL_2];x@y @@[EMAIL_3]"},
        {"not an IBAN: checksum passes, no such country",
         {},
         "zz41 abcd 1234 5678 efgh",
         "zz41 abcd 1234 5678 efgh"},
        {"not an IBAN: checksum passes, wrong length", {}, "gb71abcd1234567890ef", "gb71abcd1234567890ef"},
        {"not an IBAN: words",
         {},
         "the model ab12 said hello to everyone here",
         "the model ab12 said hello to everyone here"},
        // UAE numbers with parentheses or dots
        {"area code in parentheses",
         {},
         "call (04) 123 4567 or 04-123-4567",
         "call [PHONE_1] or [PHONE_1]",
         "call (04) 123 4567 or (04) 123 4567"},
        {"mobile code in parentheses", {}, "(050) 123-4567", "[PHONE_1]"},
        {"international with code in parentheses", {}, "+971 (50) 123 4567", "[PHONE_1]"},
        {"dotted local", {}, "04.123.4567 / 050.123.4567", "[PHONE_1] / [PHONE_2]"},
        {"dotted international", {}, "+971.50.123.4567", "[PHONE_1]"},
        {"not a phone: dotted date and time",
         {},
         "on 04.12.2024 at 10.30, 04.12.2024 1pm",
         "on 04.12.2024 at 10.30, 04.12.2024 1pm"},
        {"not a phone: small numbers", {}, "(2) 123 4567 items, price 0.5", "(2) 123 4567 items, price 0.5"},
        // Arabic mask words with a clitic prefix, diacritics or tatweel
        // with a clitic before the article the word is the adjective "pleasing" ("والسارة"),
        // no name; after the article alone it is the word the user listed
        {"clitic prefixes",
         {QString::fromUtf8("سارة")},
         QString::fromUtf8("وسارة فسارة بسارة لسارة كسارة السارة والسارة وبسارة للسارة"),
         QString::fromUtf8("و[NAME_1] ف[NAME_1] ب[NAME_1] ل[NAME_1] ك[NAME_1] ال[NAME_1] والسارة "
                           "وب[NAME_1] للسارة")},
        {"diacritics and tatweel",
         {QString::fromUtf8("سارة")},
         QString::fromUtf8("سارة سَارَة ســارة وَسَارَةٌ"),
         QString::fromUtf8("[NAME_1] [NAME_1] [NAME_1] وَ[NAME_1]"),
         QString::fromUtf8("سارة سارة سارة وَسارة")},
        {"word with the article",
         {QString::fromUtf8("المنصوري")},
         QString::fromUtf8("والمنصوري وبالمنصوري"),
         QString::fromUtf8("و[NAME_1] وب[NAME_1]")},
        {"not a prefix: other letters glued on",
         {QString::fromUtf8("سارة"), QString::fromUtf8("عمر")},
         QString::fromUtf8("مسارة يعمر سارةكم"),
         QString::fromUtf8("مسارة يعمر سارةكم")},
        {"Arabic clitic on a Latin name",
         {"Sara"},
         QString::fromUtf8("وSara"),
         QString::fromUtf8("و[NAME_1]")},
        // final sigma: one name in capitals and in small letters
        {"Greek name in two cases",
         {QString::fromUtf8("νικος")},
         QString::fromUtf8("ΝΙΚΟΣ and νικος"),
         "[NAME_1] and [NAME_1]",
         QString::fromUtf8("ΝΙΚΟΣ and ΝΙΚΟΣ")},
        // one pass over all words: a longer word that fails its end falls back to a shorter one
        {"overlapping words",
         {"Marie Claire", "Marie", "Ann Marie Lou"},
         "Ann Marie Claire; Ann Marie Louise",
         "Ann [NAME_1]; Ann [NAME_2] Louise"},
    };
    // Each row checks three things: the masked text, its round trip through restore, and that
    // unchanged text records no placeholder.
    for (const FormCase& c : cases) {
        Masker masker(7, c.words);
        const QString masked = masker.mask(c.input);
        EXPECT_EQ(masked, c.masked) << c.name;
        // Restoring the masked text must give the input back unless the row names a different
        // first written form.
        EXPECT_EQ(masker.restore(masked), c.restored.isNull() ? c.input : c.restored) << c.name;
        if (c.input == c.masked) {
            EXPECT_TRUE(masker.used().isEmpty()) << c.name;
        }
    }
}

TEST(Masker, PlaceholderShapedTextComesBackAsWritten) {
    // The two addExisting calls stand for placeholders already stored for this chat, so EMAIL_1
    // and PHONE_2 are taken.
    Masker masker(7, {"Omar"});
    masker.addExisting("[EMAIL_1]", "real@example.com");
    masker.addExisting("[PHONE_2]", "+44 20 7946 0958");
    const QString prompt =
        R"(Why does [EMAIL_1] show, and \[PHONE_2\]? Omar wrote [NAME_1]. Mail new@example.com)";
    const QString masked = masker.mask(prompt);
    // Placeholder-shaped text in the prompt, escaped or not and whether it names a stored key or
    // not, becomes TEXT_n so a later restore cannot swap it for a stored value. The new address
    // continues at EMAIL_2 because EMAIL_1 is stored.
    EXPECT_EQ(masked, "Why does [TEXT_1] show, and [TEXT_2]? [NAME_1] wrote [TEXT_3]. Mail [EMAIL_2]");
    // The model quotes the prompt and uses the chat's own placeholders.
    EXPECT_EQ(
        masker.restore(
            "[TEXT_1], [TEXT_2] and [TEXT_3] are placeholders; [NAME_1] at [EMAIL_2] or [EMAIL_1]"),
        R"([EMAIL_1], \[PHONE_2\] and [NAME_1] are placeholders; Omar at new@example.com or real@example.com)");
    // The same text in the next send's history gets the same placeholders.
    EXPECT_EQ(masker.mask(prompt), masked);
    // Bracketed text of other shapes is ordinary text.
    const QString plain = "See [1], [Note_1], [EMAIL] and [email_1].";
    // Brackets that do not fit the placeholder shape (digits only, a mixed-case or lower-case
    // name, no number) are left as plain text and get no TEXT placeholder.
    EXPECT_EQ(masker.mask(plain), plain);
}

TEST(Masker, KeepsByteOrderMarks) {
    // U+FEFF must survive at the start of the text both when something is masked and when nothing
    // is.
    const QString bom(QChar(0xFEFF));
    Masker masker(7, {"Omar"});
    EXPECT_EQ(masker.mask(bom + "Omar: a@b.co"), bom + "[NAME_1]: [EMAIL_1]");
    EXPECT_EQ(masker.mask(bom + "nothing here"), bom + "nothing here");
    EXPECT_EQ(masker.restore(bom + "[EMAIL_1]"), bom + "a@b.co");
    // The same mark in its UTF-8 bytes, for the JSON entry point, which works on byte strings.
    const std::string bomUtf8 = "\xEF\xBB\xBF";
    EXPECT_EQ(masker.maskContent(nlohmann::ordered_json(bomUtf8 + "mail a@b.co")),
              bomUtf8 + "mail [EMAIL_1]");
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    parts.push_back({{"type", "text"}, {"text", bomUtf8 + "Omar"}});
    // Inside a content array the mark is kept on the text part as well.
    EXPECT_EQ(masker.maskContent(parts)[0]["text"], bomUtf8 + "[NAME_1]");
    // Decoding drops only a leading mark, so a second one behind it is the one at risk; both
    // entry points keep every mark, whether the rest of the text is valid UTF-8 or not.
    const std::vector<std::pair<std::string, std::string>> marks = {
        {bomUtf8 + bomUtf8 + "Omar", bomUtf8 + bomUtf8 + "[NAME_1]"},
        {bomUtf8 + bomUtf8 + std::string("\0", 1), bomUtf8 + bomUtf8 + std::string("\0", 1)},
        {bomUtf8 + bomUtf8 + "Omar \xFF", bomUtf8 + bomUtf8 + "[NAME_1] \xEF\xBF\xBD"},
        {bomUtf8 + bomUtf8 + bomUtf8 + "\xC0 a@b.co", bomUtf8 + bomUtf8 + bomUtf8 + "\xEF\xBF\xBD [EMAIL_1]"},
    };
    // Every pair runs through both entry points, each with a fresh Masker so numbering starts at
    // 1. The invalid bytes 0xFF and 0xC0 come out as U+FFFD, encoded as EF BF BD, and the NUL byte
    // passes through unchanged.
    for (const auto& [in, out] : marks) {
        Masker fresh(7, {"Omar"});
        EXPECT_EQ(fresh.maskContent(nlohmann::ordered_json(in)).get<std::string>(), out);
        Masker other(7, {"Omar"});
        EXPECT_EQ(other.mask(solvane::engine_text::fromUtf8(in)).toStdString(), out);
    }
}

TEST(Masker, KeysFollowFullLowerCaseAndFoldedForms) {
    struct K {
        const char* kind;
        QString a;
        QString b;
    };
    const std::vector<K> same = {
        {"NAME", QString::fromUtf8("ΟΔΟΣ"), QString::fromUtf8("οδος")},
        {"NAME", QString::fromUtf8("سَارة"), QString::fromUtf8("سارة")},
        {"NAME", "Sara" + nbsp + "Ali", "sara ali"},
        {"EMAIL", "Sara@Example.COM", "sara@example.com"},
        {"IBAN", "gb82" + nbsp + "west", "GB82WEST"},
        {"IBAN", QString::fromUtf8("AE٠٧"), "AE07"},
        {"PHONE", QString::fromUtf8("٠٥٠ ١٢٣"), "050123"},
        {"CARD", QString::fromUtf8("۴۱۱۱"), "4111"},
    };
    // Each pair differs only in letter case, final sigma, diacritics, no-break spaces, separators
    // or digit script, and must map to one key.
    for (const K& k : same) {
        EXPECT_EQ(Masker::keyFor(k.kind, k.a), Masker::keyFor(k.kind, k.b))
            << k.kind << " " << k.a.toStdString();
    }
    // A key is the kind, a colon, and the value's normalised form: here the full lower-case form.
    EXPECT_EQ(Masker::keyFor("NAME", QString::fromUtf8("ΟΔΟΣ")), QString::fromUtf8("NAME:οδος"));
    // TEXT keys keep the placeholder text itself, so two different placeholder-shaped texts never
    // merge.
    EXPECT_NE(Masker::keyFor("TEXT", "[EMAIL_1]"), Masker::keyFor("TEXT", "[PHONE_1]"));
    // digits keeps only digits, mapping both Arabic-Indic sets to ASCII: 10 + 10 + 2 digits give
    // this 22-character string.
    EXPECT_EQ(Masker::digits(QString::fromUtf8("٠١٢٣٤٥٦٧٨٩ ۰۱۲۳۴۵۶۷۸۹ 0-9")), "0123456789012345678909");
}

TEST(Masker, NumberingContinuesAfterStoredPlaceholders) {
    Masker masker(7, {});
    // Stored placeholders are added out of order; each kind's counter becomes the highest number
    // seen, so EMAIL ends at 2 and EMIRATES_ID at 3.
    masker.addExisting("[EMAIL_2]", "old@example.com");
    masker.addExisting("[EMAIL_1]", "first@example.com");
    masker.addExisting("[EMIRATES_ID_3]", "784-1990-1234567-6");
    // An empty value and a name without brackets are dropped, so EMAIL_4 and EMAIL_5 do not raise
    // the counter.
    masker.addExisting("[EMAIL_4]", "");    // no value: ignored
    masker.addExisting("EMAIL_5", "x@y.z"); // not a placeholder: ignored
    EXPECT_EQ(masker.counters().value("EMAIL"), 2);
    EXPECT_EQ(masker.counters().value("EMIRATES_ID"), 3);
    // Values given to addExisting count as already saved.
    EXPECT_TRUE(masker.unsaved().isEmpty());
    EXPECT_EQ(masker.mask("new@example.com, OLD@example.com, 784199012345676"),
              "[EMAIL_3], [EMAIL_2], [EMIRATES_ID_3]");
    // unsaved() lists only placeholders created by mask since loading; used() lists every
    // placeholder written, in order of appearance.
    EXPECT_EQ(masker.unsaved(), QStringList({"[EMAIL_3]"}));
    EXPECT_EQ(masker.used(), QStringList({"[EMAIL_3]", "[EMAIL_2]", "[EMIRATES_ID_3]"}));
}

// A name written half in each script is a name of its own: stored with the chat, a later send
// finds it again in any of its spellings under the same placeholder.
TEST(Masker, StoredNamesWrittenHalfInEachScriptKeepTheirPlaceholder) {
    const QStringList words = {"Fatima Al Zaabi", QString::fromUtf8("فاطمة الزعابي")};
    Masker first(7, words);
    // The name written half in Latin and half in Arabic script is matched as a name of its own and
    // gets NAME_1 ahead of the full Latin name.
    EXPECT_EQ(first.mask(QString::fromUtf8("Fatima الزعابي and Fatima Al Zaabi")), "[NAME_1] and [NAME_2]");
    Masker next(7, words);
    // Copies every stored value into a new Masker, as a later send of the same chat would load
    // them.
    for (auto it = first.values().cbegin(); it != first.values().cend(); ++it) {
        next.addExisting(it.key(), it.value());
    }
    // Doubled spaces and capitals still reach the stored key for NAME_1, while the all-Arabic form
    // is new and continues at NAME_3.
    EXPECT_EQ(next.mask(QString::fromUtf8("FATIMA  الزعابي, فاطمة الزعابي")), "[NAME_1], [NAME_3]");
}

TEST(Masker, ValidatorsFollowTheirChecksums) {
    struct V {
        // Each case calls a static validator through a plain function pointer, so all three share
        // one signature.
        bool (*test)(const QString&);
        const char* text;
        bool ok;
    };
    // cardOk needs a passing Luhn check and enough digits: twelve are too few. ibanOk needs a
    // valid check value and length and rejects hyphens. intlPhoneOk accepts 8 to 15 digits after
    // the plus: 7 and 16 fail.
    const std::vector<V> cases = {
        {&Masker::cardOk, "4111 1111 1111 1111", true},
        {&Masker::cardOk, "4111111111111112", false},
        {&Masker::cardOk, "5500-0055-5555-5559", true},
        {&Masker::cardOk, "411111111111", false},
        {&Masker::ibanOk, "gb82 west 1234 5698 7654 32", true},
        {&Masker::ibanOk, "AE070331234567890123456", true},
        {&Masker::ibanOk, "GB00WEST12345698765432", false},
        {&Masker::ibanOk, "GB82-WEST12345698765432", false},
        {&Masker::ibanOk, "GB82WEST1234", false},
        {&Masker::intlPhoneOk, "+1 234 567", false},
        {&Masker::intlPhoneOk, "+1 234 5678", true},
        {&Masker::intlPhoneOk, "+123456789012345", true},
        {&Masker::intlPhoneOk, "+1234567890123456", false},
    };
    for (const V& c : cases) {
        EXPECT_EQ(c.test(c.text), c.ok) << c.text;
    }
    EXPECT_EQ(Masker::keyFor("IBAN", "gb82 west"), "IBAN:GB82WEST");
    // A phone key keeps every digit, including the 0 in parentheses, and drops the plus sign,
    // spaces, brackets and hyphens.
    EXPECT_EQ(Masker::keyFor("PHONE", "+971 (0) 50-1"), "PHONE:9710501");
    EXPECT_EQ(Masker::keyFor("NAME", "Sara"), "NAME:sara");
}

TEST(Masker, MixedPromptsKeepPlaceholdersAcrossTexts) {
    // One Masker masks all three fixture prompts, so placeholders and counters carry across them
    // as in one chat.
    Masker masker(7, {"Sara Al Mansouri", "Omar", QString::fromUtf8("سارة")});
    const QString contract = masker.mask(kPromptContract);
    EXPECT_FALSE(contract.contains("example.com", Qt::CaseInsensitive));
    EXPECT_FALSE(contract.contains("123 4567"));
    // The contract's address appears twice in different letter cases and both copies take EMAIL_1.
    EXPECT_EQ(contract.count("[EMAIL_1]"), 2);
    const QString payment = masker.mask(kPromptPayment);
    EXPECT_TRUE(payment.contains("[CARD_1]"));
    EXPECT_TRUE(payment.contains("[IBAN_1] TODAY"));
    EXPECT_TRUE(payment.contains("[EMIRATES_ID_1]"));
    const QString names = masker.mask(kPromptNames);
    // Only listed words are masked: "SARA" alone and the Arabic spelling of Omar are not in the
    // list and stay.
    EXPECT_EQ(names,
              QString::fromUtf8("Meeting notes: [NAME_1] met [NAME_2]; later SARA called. مع [NAME_3]، "
                                "ومع عمر في دبي."));
    // An answer that quotes the values comes back whole, and masking it again (as history of
    // the next send) gives the same placeholders.
    const QString restored = masker.restore(contract + "\n" + payment + "\n" + names);
    // The contract ends with a lower-case copy of the address, which restores to its first written
    // form; everything else comes back unchanged.
    EXPECT_EQ(restored, kPromptContract.left(kPromptContract.indexOf("sara.ali")) + "Sara.Ali@Example.com\n" +
                            kPromptPayment + "\n" + kPromptNames);
    // Masking restored text again reproduces the same placeholders, which keeps history stable
    // across sends.
    EXPECT_EQ(masker.mask(masker.restore(payment)), payment);
}

TEST(Masker, MasksOnlyTextPartsOfContent) {
    Masker masker(7, {});
    // Only an object with type "text" and a text field is masked. The image URL, the bare string
    // inside the array and the text part without text must come back equal to the input.
    nlohmann::ordered_json content = nlohmann::ordered_json::array();
    content.push_back({{"type", "text"}, {"text", "mail a@b.co"}});
    content.push_back({{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,a@b.co"}}}});
    content.push_back("a@b.co");
    content.push_back({{"type", "text"}});
    const auto masked = masker.maskContent(content);
    ASSERT_EQ(masked.size(), 4u);
    EXPECT_EQ(masked[0]["text"], "mail [EMAIL_1]");
    EXPECT_EQ(masked[1], content[1]);
    EXPECT_EQ(masked[2], content[2]);
    EXPECT_EQ(masked[3], content[3]);
    // A bare string is masked as a whole and reuses EMAIL_1 because the key is already known;
    // other JSON values pass through unchanged.
    EXPECT_EQ(masker.maskContent(nlohmann::ordered_json("x a@b.co")), "x [EMAIL_1]");
    EXPECT_EQ(masker.maskContent(nlohmann::ordered_json(5)), 5);
}

TEST(Masker, StampNoteCountsUnmaskedAttachments) {
    Masker masker(7, {});
    struct N {
        qsizetype count;
        QString paths;
        QString note;
    };
    // Paths are newline-separated, trimmed and blank lines skipped. Extensions are compared
    // case-insensitively, so ".txt" and ".JSON" count as masked while ".png", ".pdf" and a file
    // without an extension count as not masked. The noun is singular for one attachment.
    const std::vector<N> cases = {
        {0, "", " - Masked: 0"},
        {0, "/m/notes.txt\n/m/photo.png", " - Masked: 0 (1 attachment not masked)"},
        {3, " /m/photo.png \n\n/m/report.pdf\n/m/data.JSON", " - Masked: 3 (2 attachments not masked)"},
        {1, "/m/noextension", " - Masked: 1 (1 attachment not masked)"},
    };
    for (const N& c : cases) {
        EXPECT_EQ(maskStampNote(&masker, c.count, c.paths), c.note) << c.paths.toStdString();
    }
    // Without a masker there is no masking, so no note at all.
    EXPECT_EQ(maskStampNote(nullptr, 4, "/m/photo.png"), "");
}

class MaskerStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Preferences go to a file in the temporary directory so the suite never writes to the
        // user's own settings.
        solvane::Preferences::instance().setFilePathForTests(dir.filePath("prefs.json"));
        FFAppState::instance().resetToDefaultsForTests();
        // loadMasker returns no value while masking is off, so every test in this fixture starts
        // with it on.
        FFAppState::instance().setMaskingEnabled(true);
        db = engine_fixture::openScratchDatabase(dir);
        // Two chats exist so stored placeholders can be tied to a chat id and removed with it.
        QCoro::waitFor(db->execute("INSERT INTO chats (id, title) VALUES (1, 'a'), (2, 'b');"));
    }
    // Turns masking off again so later suites see it off.
    void TearDown() override { FFAppState::instance().setMaskingEnabled(false); }

    QTemporaryDir dir;
    std::shared_ptr<SqliteDatabase> db;
};

TEST_F(MaskerStore, SavedPlaceholdersComeBackAndDeletedChatsAreCleared) {
    // mask_words is created only if absent; COLLATE NOCASE with UNIQUE keeps one row per word
    // regardless of case.
    QCoro::waitFor(
        db->execute("CREATE TABLE IF NOT EXISTS mask_words (id INTEGER PRIMARY KEY AUTOINCREMENT, word "
                    "TEXT NOT NULL UNIQUE COLLATE NOCASE);"));
    QCoro::waitFor(db->execute("INSERT INTO mask_words (word) VALUES ('Omar'), ('  ');"));
    {
        auto masker = QCoro::waitFor(loadMasker(1, db));
        ASSERT_TRUE(masker.has_value());
        // The blank word is dropped on load, leaving only "Omar".
        EXPECT_EQ(masker->words(), QStringList({"Omar"}));
        EXPECT_EQ(masker->mask("omar: a@b.co, c@d.co"), "[NAME_1]: [EMAIL_1], [EMAIL_2]");
        // save writes the unsaved placeholders, after which none are pending.
        QCoro::waitFor(masker->save());
        EXPECT_TRUE(masker->unsaved().isEmpty());
        // Chat 2 gets its own numbering and its own stored value, which its deletion should
        // remove.
        auto other = QCoro::waitFor(loadMasker(2, db));
        other->mask("x@y.co");
        QCoro::waitFor(other->save());
    }
    QCoro::waitFor(db->execute("DELETE FROM chats WHERE id = 2;"));
    auto again = QCoro::waitFor(loadMasker(1, db));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->mask("new@e.co and C@D.CO"), "[EMAIL_3] and [EMAIL_2]");
    // The stored form is the spelling first masked, here the lower-case "omar".
    EXPECT_EQ(again->restore("[NAME_1]"), "omar");
    // Deleting chat 2 must also leave no mask_map rows for it.
    const auto rows = QCoro::waitFor(db->query("SELECT chat_id FROM mask_map WHERE chat_id = 2;"));
    EXPECT_TRUE(rows.empty());
}

TEST_F(MaskerStore, FailuresAreLoggedAndKeepMasking) {
    solvane::LogCapture log;
    // A missing database still yields a working Masker; the failure is only logged.
    auto broken = QCoro::waitFor(loadMasker(1, nullptr));
    ASSERT_TRUE(broken.has_value());
    EXPECT_TRUE(log.contains("fireParallel masking: load failed: "));
    EXPECT_EQ(broken->mask("a@b.co"), "[EMAIL_1]");
    QCoro::waitFor(broken->save());
    EXPECT_TRUE(log.contains("fireParallel masking: save failed: "));
    // A failed save keeps the placeholder pending so a later save can write it.
    EXPECT_EQ(broken->unsaved(), QStringList({"[EMAIL_1]"})); // tried again by the next save

    FFAppState::instance().setMaskingEnabled(false);
    // With masking off both calls return no value, with and without a database argument.
    EXPECT_FALSE(QCoro::waitFor(loadMasker(1, db)).has_value());
    EXPECT_FALSE(QCoro::waitFor(loadMasker(1)).has_value());
}

} // namespace
