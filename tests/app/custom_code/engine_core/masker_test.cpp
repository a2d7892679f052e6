#include "custom_code/actions/masker.h"
#include "engine_fixture.h"

#include "app_state.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using engine_fixture::kPromptContract;
using engine_fixture::kPromptNames;
using engine_fixture::kPromptPayment;

namespace {

struct MaskCase {
    const char* name;
    QStringList words;
    QString input;
    QString masked;
};

TEST(Masker, MasksEachKindAsWritten) {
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
         QString::fromUtf8("مع سارة، والسارة"),
         QString::fromUtf8("مع [NAME_1]، والسارة")},
        {"mask word with pattern characters", {"a.b (c)"}, "x a.b (c) y axb (c)", "x [NAME_1] y axb (c)"},
        {"lone surrogate does not stop masking",
         {},
         QString("x") + QChar(0xD800) + " a@b.co",
         QString("x") + QChar(0xFFFD) + " [EMAIL_1]"},
    };
    for (const MaskCase& c : cases) {
        Masker masker(7, c.words);
        EXPECT_EQ(masker.mask(c.input), c.masked) << c.name;
        if (c.input == c.masked) {
            EXPECT_TRUE(masker.used().isEmpty()) << c.name;
        }
    }
}

TEST(Masker, RestoresFirstWrittenFormAndLeavesUnknownPlaceholders) {
    Masker masker(7, {});
    const QString masked = masker.mask("Sara.Ali@Example.com, SARA.ALI@EXAMPLE.COM");
    EXPECT_EQ(masked, "[EMAIL_1], [EMAIL_1]");
    EXPECT_EQ(masker.restore(masked), "Sara.Ali@Example.com, Sara.Ali@Example.com");
    EXPECT_EQ(masker.restore(R"(Write to \[EMAIL_1\] or \[EMAIL_9\] or [EMAIL_9] or [EMAIL_1\])"),
              R"(Write to Sara.Ali@Example.com or \[EMAIL_9\] or [EMAIL_9] or Sara.Ali@Example.com)");
    EXPECT_EQ(Masker(7, {}).restore("[EMAIL_1]"), "[EMAIL_1]");
}

TEST(Masker, NumberingContinuesAfterStoredPlaceholders) {
    Masker masker(7, {});
    masker.addExisting("[EMAIL_2]", "old@example.com");
    masker.addExisting("[EMAIL_1]", "first@example.com");
    masker.addExisting("[EMIRATES_ID_3]", "784-1990-1234567-6");
    masker.addExisting("[EMAIL_4]", "");    // no value: ignored
    masker.addExisting("EMAIL_5", "x@y.z"); // not a placeholder: ignored
    EXPECT_EQ(masker.counters().value("EMAIL"), 2);
    EXPECT_EQ(masker.counters().value("EMIRATES_ID"), 3);
    EXPECT_TRUE(masker.unsaved().isEmpty());
    EXPECT_EQ(masker.mask("new@example.com, OLD@example.com, 784199012345676"),
              "[EMAIL_3], [EMAIL_2], [EMIRATES_ID_3]");
    EXPECT_EQ(masker.unsaved(), QStringList({"[EMAIL_3]"}));
    EXPECT_EQ(masker.used(), QStringList({"[EMAIL_3]", "[EMAIL_2]", "[EMIRATES_ID_3]"}));
}

TEST(Masker, ValidatorsFollowTheirChecksums) {
    struct V {
        bool (*test)(const QString&);
        const char* text;
        bool ok;
    };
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
    EXPECT_EQ(Masker::keyFor("PHONE", "+971 (0) 50-1"), "PHONE:9710501");
    EXPECT_EQ(Masker::keyFor("NAME", "Sara"), "NAME:sara");
}

TEST(Masker, MixedPromptsKeepPlaceholdersAcrossTexts) {
    Masker masker(7, {"Sara Al Mansouri", "Omar", QString::fromUtf8("سارة")});
    const QString contract = masker.mask(kPromptContract);
    EXPECT_FALSE(contract.contains("example.com", Qt::CaseInsensitive));
    EXPECT_FALSE(contract.contains("123 4567"));
    EXPECT_EQ(contract.count("[EMAIL_1]"), 2);
    const QString payment = masker.mask(kPromptPayment);
    EXPECT_TRUE(payment.contains("[CARD_1]"));
    EXPECT_TRUE(payment.contains("[IBAN_1] TODAY"));
    EXPECT_TRUE(payment.contains("[EMIRATES_ID_1]"));
    const QString names = masker.mask(kPromptNames);
    EXPECT_EQ(names,
              QString::fromUtf8("Meeting notes: [NAME_1] met [NAME_2]; later SARA called. مع [NAME_3]، "
                                "ومع عمر في دبي."));
    // An answer that quotes the values comes back whole, and masking it again (as history of
    // the next send) gives the same placeholders.
    const QString restored = masker.restore(contract + "\n" + payment + "\n" + names);
    EXPECT_EQ(restored, kPromptContract.left(kPromptContract.indexOf("sara.ali")) + "Sara.Ali@Example.com\n" +
                            kPromptPayment + "\n" + kPromptNames);
    EXPECT_EQ(masker.mask(masker.restore(payment)), payment);
}

TEST(Masker, MasksOnlyTextPartsOfContent) {
    Masker masker(7, {});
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
    const std::vector<N> cases = {
        {0, "", " - Masked: 0"},
        {0, "/m/notes.txt\n/m/photo.png", " - Masked: 0 (1 attachment not masked)"},
        {3, " /m/photo.png \n\n/m/report.pdf\n/m/data.JSON", " - Masked: 3 (2 attachments not masked)"},
        {1, "/m/noextension", " - Masked: 1 (1 attachment not masked)"},
    };
    for (const N& c : cases) {
        EXPECT_EQ(maskStampNote(&masker, c.count, c.paths), c.note) << c.paths.toStdString();
    }
    EXPECT_EQ(maskStampNote(nullptr, 4, "/m/photo.png"), "");
}

class MaskerStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        solvane::Preferences::instance().setFilePathForTests(dir.filePath("prefs.json"));
        FFAppState::instance().resetToDefaultsForTests();
        FFAppState::instance().setMaskingEnabled(true);
        db = engine_fixture::openScratchDatabase(dir);
        QCoro::waitFor(db->execute("INSERT INTO chats (id, title) VALUES (1, 'a'), (2, 'b');"));
    }
    void TearDown() override { FFAppState::instance().setMaskingEnabled(false); }

    QTemporaryDir dir;
    std::shared_ptr<SqliteDatabase> db;
};

TEST_F(MaskerStore, SavedPlaceholdersComeBackAndDeletedChatsAreCleared) {
    QCoro::waitFor(
        db->execute("CREATE TABLE IF NOT EXISTS mask_words (id INTEGER PRIMARY KEY AUTOINCREMENT, word "
                    "TEXT NOT NULL UNIQUE COLLATE NOCASE);"));
    QCoro::waitFor(db->execute("INSERT INTO mask_words (word) VALUES ('Omar'), ('  ');"));
    {
        auto masker = QCoro::waitFor(loadMasker(1, db));
        ASSERT_TRUE(masker.has_value());
        EXPECT_EQ(masker->words(), QStringList({"Omar"}));
        EXPECT_EQ(masker->mask("omar: a@b.co, c@d.co"), "[NAME_1]: [EMAIL_1], [EMAIL_2]");
        QCoro::waitFor(masker->save());
        EXPECT_TRUE(masker->unsaved().isEmpty());
        auto other = QCoro::waitFor(loadMasker(2, db));
        other->mask("x@y.co");
        QCoro::waitFor(other->save());
    }
    QCoro::waitFor(db->execute("DELETE FROM chats WHERE id = 2;"));
    auto again = QCoro::waitFor(loadMasker(1, db));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->mask("new@e.co and C@D.CO"), "[EMAIL_3] and [EMAIL_2]");
    EXPECT_EQ(again->restore("[NAME_1]"), "omar");
    const auto rows = QCoro::waitFor(db->query("SELECT chat_id FROM mask_map WHERE chat_id = 2;"));
    EXPECT_TRUE(rows.empty());
}

TEST_F(MaskerStore, FailuresAreLoggedAndKeepMasking) {
    solvane::LogCapture log;
    auto broken = QCoro::waitFor(loadMasker(1, nullptr));
    ASSERT_TRUE(broken.has_value());
    EXPECT_TRUE(log.contains("fireParallel masking: load failed: "));
    EXPECT_EQ(broken->mask("a@b.co"), "[EMAIL_1]");
    QCoro::waitFor(broken->save());
    EXPECT_TRUE(log.contains("fireParallel masking: save failed: "));
    EXPECT_EQ(broken->unsaved(), QStringList({"[EMAIL_1]"})); // tried again by the next save

    FFAppState::instance().setMaskingEnabled(false);
    EXPECT_FALSE(QCoro::waitFor(loadMasker(1, db)).has_value());
    EXPECT_FALSE(QCoro::waitFor(loadMasker(1)).has_value());
}

} // namespace
