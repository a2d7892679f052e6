// Ordinary text goes out as written: English and Arabic prose, mail and chat (ordinary_text/)
// masked with the given names most common in the UAE as mask words must lose at most a few
// words to placeholders beyond what the masking rules ask. The test prints the count by word;
// `bench_over_masking` prints the same for any text files and word list.
#include "custom_code/actions/masker.h"
#include "over_masking.h"

#include <QDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

QStringList ordinaryTexts() {
    const QDir dir(QStringLiteral(OVER_MASKING_TEXT_DIR));
    QStringList paths;
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        if (name != QLatin1String("uae_given_names.txt")) {
            paths << dir.filePath(name);
        }
    }
    return over_masking::readParagraphs(paths);
}

over_masking::MaskFn realMasker(const QStringList& words) {
    const Masker built(7, words);
    return [built](const QString& text) {
        Masker masker = built;
        const QString masked = masker.mask(text);
        return std::make_pair(masked, masker.values());
    };
}

TEST(OverMasking, OrdinaryTextLosesFewWordsBeyondTheRules) {
    const QStringList words =
        over_masking::readList(QStringLiteral(OVER_MASKING_TEXT_DIR "/uae_given_names.txt"));
    const QStringList texts = ordinaryTexts();
    ASSERT_GT(words.size(), 80);
    ASSERT_GT(texts.size(), 100);
    const over_masking::Report report = over_masking::measure(texts, words, realMasker(words));
    std::cout << report.summary(int(words.size())).toStdString() << std::flush;
    EXPECT_EQ(report.unaligned, 0);
    EXPECT_GT(report.withinRules, 0);
    // The article forms are counted apart: a listed word after the article alone is masked as
    // a family name wherever no expression or noun explains it.
    EXPECT_LT(report.beyondCount(), 10);
}

// The measure itself: placeholders that a plain rule explains are within the rules, the others
// are counted by the word written, the article forms apart; a masked text that is not the text
// with placeholders is not counted.
TEST(OverMasking, TheMeasureCountsWhatNoRuleExplains) {
    const QStringList words = {"Mark", u8("أمل")};
    const over_masking::MaskFn fake = [](const QString& text) {
        QHash<QString, QString> values;
        if (text == "Mark marks") {
            values.insert("[NAME_1]", "Mark");
            return std::make_pair(QStringLiteral("[NAME_1] [NAME_1]s"), values);
        }
        if (text == u8("أمل والأمل الأمل")) {
            values.insert("[NAME_1]", u8("أمل"));
            return std::make_pair(u8("[NAME_1] وال[NAME_1] ال[NAME_1]"), values);
        }
        if (text == "call 050 123 4567 at 9") {
            values.insert("[PHONE_1]", "050 123 4567");
            values.insert("[PHONE_2]", "9");
            return std::make_pair(QStringLiteral("call [PHONE_1] at [PHONE_2]"), values);
        }
        return std::make_pair(QStringLiteral("changed"), values);
    };
    const over_masking::Report report = over_masking::measure(
        {"Mark marks", u8("أمل والأمل الأمل"), "call 050 123 4567 at 9", "ordinary"}, words, fake);
    EXPECT_EQ(report.placeholders, 7);
    EXPECT_EQ(report.withinRules, 3);
    EXPECT_EQ(report.beyond, (std::map<QString, int>{{"marks", 1}, {u8("والأمل"), 1}, {"9", 1}}));
    EXPECT_EQ(report.articleForm, (std::map<QString, int>{{u8("الأمل"), 1}}));
    EXPECT_EQ(report.unaligned, 1);
}

} // namespace
