// The masker's promise as properties over generated contexts (see mask_contexts.h): whatever
// stands before or after a valid value or a mask word, the value is masked whole and the text
// around it stays unless it is itself a value. The seed is fixed; the fuzz target
// fuzz_mask_contexts draws far more cases.
//
// Each test prints the cases it ran and, per kind and context family, how many failed, with
// one failing text of each.
#include "corpus_text.h"
#include "custom_code/actions/masker.h"
#include "mask_contexts.h"
#include "mask_corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

using corpus_text::visible;
using mask_contexts::Case;

namespace {

constexpr std::uint64_t kSeed = 0xB0A4D5u;

struct Failures {
    int cases = 0;
    int failed = 0;
    QString example;
};

// Masks every case with a masker of the shared mask words and returns how many failed.
int runCases(const std::vector<Case>& cases) {
    const Masker built(7, mask_contexts::maskWords());
    std::map<QString, Failures> byGroup; // "KIND / side family"
    int failed = 0;
    for (const Case& c : cases) {
        Masker masker = built;
        const QString text = c.text();
        const QString masked = masker.mask(text);
        const mask_contexts::Verdict verdict = mask_contexts::judge(c, masked, masker.values());
        const bool ok = verdict.valueMasked && verdict.contextKept && masker.restore(masked) == text;
        const QString group =
            c.kind + (c.checkPrefix ? " / before: " + c.prefix.family : " / after: " + c.suffix.family);
        Failures& f = byGroup[group];
        ++f.cases;
        if (!ok) {
            ++failed;
            ++f.failed;
            if (f.example.isEmpty()) {
                f.example = (verdict.why.isEmpty() ? QStringLiteral("restore differs") : verdict.why) +
                            QStringLiteral("\n      in:  ") + visible(text) +
                            QStringLiteral("\n      out: ") + visible(masked);
            }
        }
    }
    std::cout << cases.size() << " cases, " << failed << " failed\n";
    for (const auto& [group, f] : byGroup) {
        if (f.failed > 0) {
            std::cout << "  " << group.toStdString() << ": " << f.failed << " of " << f.cases << "\n      "
                      << f.example.toStdString() << "\n";
        }
    }
    std::cout << std::flush;
    return failed;
}

TEST(MaskContexts, ValuesAreMaskedWhereverTheyStart) {
    const std::vector<Case> cases = mask_contexts::valueCases(kSeed, 6);
    ASSERT_GT(cases.size(), 5000u);
    EXPECT_EQ(runCases(cases), 0);
}

// A local number whose seven digits start with 971 holds a reading of a number with a bare
// country code from its second group. After it, a list number of any length stays: read with
// the local number's end as that other number, it would be masked too. Before a number with a
// bare country code laid out as such numbers are, a short number that reads with it as a local
// number may go with it (either may be the number).
TEST(MaskContexts, ACountryCodeInsideALocalNumberTakesNoNeighbour) {
    corpus_text::Rng rng(kSeed);
    const std::vector<QString> codes = {"50", "52", "54", "55", "56", "58", "2", "3", "4", "6", "7", "9"};
    const auto side = [](const QString& family, const QString& text) {
        return mask_contexts::Side{family, {{text}}};
    };
    std::vector<Case> cases;
    for (const QString& code : codes) {
        for (const QString& layout : {QString("0%1 971 %2"), QString("0%1 971 %2 %3")}) {
            for (int length = 1; length <= 6; ++length) {
                for (const QString end : {"", ".", ")", ":"}) {
                    for (const QString joiner : {" ", "-"}) {
                        const QString value = layout.contains("%3")
                                                  ? layout.arg(code, rng.digits(2), rng.digits(2))
                                                  : layout.arg(code, rng.digits(4));
                        cases.push_back(Case{"PHONE_UAE", value, side("space", ""),
                                             side("list-number", joiner + rng.digits(length) + end), false});
                    }
                }
            }
        }
        for (const QString& before : codes) {
            for (const QString& layout : {QString("971 %1 %2 %3"), QString("971 %1 %2 %3 %4")}) {
                const QString subscriber = rng.digitsNoLeadingZero(7);
                const QString value =
                    layout.contains("%4")
                        ? layout.arg(code, subscriber.left(3), subscriber.mid(3, 2), subscriber.mid(5))
                        : layout.arg(code, subscriber.left(3), subscriber.mid(3));
                cases.push_back(
                    Case{"PHONE_UAE", value, side("number", "0" + before + " "), side("space", ""), true});
            }
        }
    }
    EXPECT_EQ(runCases(cases), 0);
}

// An Emirates ID, a card or an IBAN with an inner group that starts with "00" and a country
// code holds a reading of an international number from that group, which runs on past the
// value's end. What stands after the value across one space (a month and year, a date, a time,
// a short number) stays: read with the value's last groups as that number, it would be masked
// too.
TEST(MaskContexts, AnInnerGroupStartingWithDoubleZeroTakesNoNeighbour) {
    corpus_text::Rng rng(kSeed);
    const auto side = [](const QString& family, const QString& text) {
        return mask_contexts::Side{family, {{text}}};
    };
    // The digit that makes `body` pass the Luhn test.
    const auto luhnCompleted = [](const QString& body) {
        for (char d = '0'; d <= '9'; ++d) {
            if (corpus_text::luhnOk(body + QChar(d))) {
                return body + QChar(d);
            }
        }
        return QString();
    };
    const std::vector<QString> codes = {"1", "7", "20", "33", "44", "49", "62", "91", "880", "966"};
    const std::vector<QString> after = {"12/27", "3/28",  "14/12/26", "14/12/2026", "19:30",
                                        "1234",  "56789", "2026",     "12",         "007"};
    std::vector<Case> cases;
    for (const QString& code : codes) {
        for (const QString& sep : {QString("-"), QString(" ")}) {
            // 784, the year, seven digits from "00" and the code, the check digit.
            const QString seven = ("00" + code + rng.digits(5)).left(7);
            const QString id = luhnCompleted("784" + QString::number(1970 + rng.below(50)) + seven);
            // Cards of 4-4-4-4 and 4-6-5 with the "00" group second or third.
            const QString visa =
                luhnCompleted("4" + rng.digits(7) + ("00" + code + rng.digits(4)).left(4) + rng.digits(3));
            const QString amex =
                luhnCompleted("37" + rng.digits(2) + ("00" + code + rng.digits(4)).left(6) + rng.digits(4));
            const QString gb = corpus_text::ibanWithCheck(
                "GB", "NWBK" + rng.digits(4) + ("00" + code + rng.digits(4)).left(4) + rng.digits(6));
            const std::vector<std::pair<QString, QString>> values = {
                {"EMIRATES_ID", id.left(3) + sep + id.mid(3, 4) + sep + id.mid(7, 7) + sep + id.mid(14)},
                {"CARD", visa.left(4) + sep + visa.mid(4, 4) + sep + visa.mid(8, 4) + sep + visa.mid(12)},
                {"CARD", amex.left(4) + sep + amex.mid(4, 6) + sep + amex.mid(10)},
                {"IBAN", gb.left(4) + " " + gb.mid(4, 4) + " " + gb.mid(8, 4) + " " + gb.mid(12, 4) + " " +
                             gb.mid(16, 4) + " " + gb.mid(20)},
            };
            for (const auto& [kind, value] : values) {
                for (const QString& neighbour : after) {
                    for (const QString end : {"", ".", ")"}) {
                        cases.push_back(Case{kind, value, side("space", "Ref: "),
                                             side("neighbour", " " + neighbour + end), false});
                    }
                }
            }
        }
    }
    EXPECT_EQ(runCases(cases), 0);
}

TEST(MaskContexts, MaskWordsAreMaskedWhereverTheyStand) {
    const std::vector<Case> cases = mask_contexts::wordCases(kSeed);
    ASSERT_GT(cases.size(), 5000u);
    EXPECT_EQ(runCases(cases), 0);
}

// A name the user listed in both scripts, written with its parts from either.
TEST(MaskContexts, NamesWrittenHalfInEachScriptAreMasked) {
    const std::vector<Case> cases = mask_contexts::mixedScriptCases(kSeed);
    ASSERT_GT(cases.size(), 1000u);
    EXPECT_EQ(runCases(cases), 0);
}

// Ordinary text that holds the letters of a listed word goes out as written: the letters across
// a space the word does not have, a plural in small letters, a set expression, an accusative.
TEST(MaskContexts, OrdinaryTextHoldingAMaskWordStays) {
    const std::vector<mask_contexts::OrdinaryCase> cases = mask_contexts::ordinaryCases(kSeed);
    const Masker built(7, mask_contexts::ordinaryMaskWords());
    std::map<QString, Failures> byFamily;
    int failed = 0;
    for (const mask_contexts::OrdinaryCase& c : cases) {
        Masker masker = built;
        const QString masked = masker.mask(c.text);
        std::vector<bool> replaced;
        const bool aligned = mask_corpus::replacedUnits(c.text, masked, masker.values(), replaced);
        const bool kept = aligned && std::none_of(replaced.begin() + c.from, replaced.begin() + c.to,
                                                  [](bool r) { return r; });
        Failures& f = byFamily[c.family];
        ++f.cases;
        if (!kept || masker.restore(masked) != c.text) {
            ++failed;
            ++f.failed;
            if (f.example.isEmpty()) {
                f.example = c.word + QStringLiteral("\n      in:  ") + visible(c.text) +
                            QStringLiteral("\n      out: ") + visible(masked);
            }
        }
    }
    std::cout << cases.size() << " cases, " << failed << " failed\n";
    for (const auto& [family, f] : byFamily) {
        std::cout << "  " << family.toStdString() << ": " << f.failed << " of " << f.cases << " failed"
                  << (f.example.isEmpty() ? "" : "\n      " + f.example.toStdString()) << "\n";
    }
    std::cout << std::flush;
    EXPECT_GT(byFamily["split"].cases, 300);
    EXPECT_GT(byFamily["plural"].cases, 10);
    EXPECT_GT(byFamily["expression"].cases, 20);
    EXPECT_EQ(failed, 0);
}

// The judge itself: a masker that replaces exactly the value passes, one that misses the
// value's last four letters or digits, or takes the context's own text with it, or replaces
// nothing fails.
TEST(MaskContexts, TheJudgeTellsFaultsApart) {
    std::vector<Case> cases = mask_contexts::valueCases(kSeed, 1);
    const std::vector<Case> words = mask_contexts::wordCases(kSeed);
    cases.insert(cases.end(), words.begin(), words.begin() + 400);
    const auto replace = [](const Case& c, qsizetype from, qsizetype to) {
        const QString text = c.text();
        QHash<QString, QString> values;
        values.insert("[X_1]", text.mid(from, to - from));
        return std::make_pair(text.left(from) + "[X_1]" + text.mid(to), values);
    };
    int exact = 0;
    int longer = 0;
    int missed = 0;
    int withText = 0;
    int tooMuch = 0;
    int nothing = 0;
    int bracketed = 0;
    int bracketTaken = 0;
    for (const Case& c : cases) {
        const qsizetype start = c.prefix.text().size();
        const qsizetype end = start + c.value.size();
        const auto [m1, v1] = replace(c, start, end);
        const mask_contexts::Verdict good = mask_contexts::judge(c, m1, v1);
        exact += good.valueMasked && good.contextKept ? 1 : 0;
        // All of the value but its last four letters or digits.
        qsizetype cut = end;
        for (int significant = 0; cut > start && significant < 4; --cut) {
            significant += c.text().at(cut - 1).isLetterOrNumber() ? 1 : 0;
        }
        if (cut > start) {
            ++longer;
            const auto [m2, v2] = replace(c, start, cut);
            missed += mask_contexts::judge(c, m2, v2).valueMasked ? 0 : 1;
        }
        // A prefix of words apart from the value: its letters must stay.
        const QString before = c.prefix.text();
        if (std::any_of(before.begin(), before.end(), [](QChar ch) { return ch.isLetter(); }) &&
            c.prefix.family != "value" && !before.isEmpty() && before.back().isSpace()) {
            ++withText;
            const auto [m3, v3] = replace(c, 0, end);
            tooMuch += mask_contexts::judge(c, m3, v3).contextKept ? 0 : 1;
        }
        nothing += mask_contexts::judge(c, c.text(), {}).valueMasked ? 0 : 1;
        // The bracket or quote before the value taken in with it.
        if (c.prefix.family == "bracket") {
            ++bracketed;
            qsizetype open = start - 1;
            while (open > 0 && !QStringView(u"([«\"").contains(c.text().at(open))) {
                --open;
            }
            const auto [m4, v4] = replace(c, open, end);
            bracketTaken += mask_contexts::judge(c, m4, v4).contextKept ? 0 : 1;
        }
    }
    const int n = int(cases.size());
    EXPECT_EQ(exact, n);
    EXPECT_EQ(nothing, n);
    EXPECT_EQ(missed, longer);
    EXPECT_GT(withText, 100);
    EXPECT_EQ(tooMuch, withText);
    EXPECT_GT(bracketed, 10);
    EXPECT_EQ(bracketTaken, bracketed);
}

// The judge on digits after an international number: what may be its end wrapped onto the
// next line (or read on across one separator) may go with it, up to fifteen digits with its
// "00" not counted; digits that go on into a time, a date or an amount of their own, or stand
// after a loose gap, may not.
TEST(MaskContexts, TheJudgeTellsAWrappedEndFromANeighbour) {
    struct JudgeCase {
        QString value;
        QString after;
        qsizetype taken; // characters of `after` the stand-in masker replaces with the value
        bool allowed;
    };
    const std::vector<JudgeCase> cases = {
        {"+49 30 70510805", "\n1", 2, true},          {"0049 30 70510805", "-\n12", 4, true},
        {"+49 30 70510805", " 12", 3, true},          {"+49 30 70510805", "\n17:57", 3, false},
        {"+49 30 70510805", "-\n3 915,00", 3, false}, {"+49 30 70510805", " 12/27", 3, false},
        {"+49 30 70510805", "  1", 3, false},
    };
    for (const JudgeCase& j : cases) {
        const Case c{"PHONE_INTL", j.value, mask_contexts::Side{"space", {}},
                     mask_contexts::Side{"neighbour", {{j.after}}}};
        QHash<QString, QString> values;
        values.insert("[X_1]", j.value + j.after.left(j.taken));
        const QString masked = "[X_1]" + j.after.mid(j.taken);
        const mask_contexts::Verdict verdict = mask_contexts::judge(c, masked, values);
        EXPECT_TRUE(verdict.valueMasked) << visible(j.value + j.after).toStdString();
        EXPECT_EQ(verdict.contextKept, j.allowed) << visible(j.value + j.after).toStdString();
    }
}

} // namespace
