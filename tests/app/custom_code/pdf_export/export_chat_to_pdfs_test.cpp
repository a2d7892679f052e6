/*
 * Drives the chat export end to end against a real database in temporary folders. The fixture
 * points the known application-data and Documents folders at fresh temporary directories, opens
 * the database, and stores prompts with answers through `answer`. The tests then call the export
 * and read the written PDFs back as text through the pdf_test helpers. They check the folder
 * layout (one chat folder named after the cleaned title, one subfolder and PDF per provider), the
 * order of prompts and answers, page breaking with a header, overwriting on a second export, and
 * that each failure shown returns an empty path and logs one line.
 */
#include "pdf_test_support.h"

#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/export_chat_to_pdfs.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

// Temporary application-data and Documents folders with the seeded database.
class ExportChatTest : public ::testing::Test {
protected:
    // The folder overrides are set before the database is initialized, so anything initialize
    // derives from the known folders points into this test's temporary directories.
    void SetUp() override {
        ASSERT_TRUE(appData.isValid());
        ASSERT_TRUE(documents.isValid());
        solvane::KnownFolders::setApplicationDataOverride(appData.path());
        solvane::KnownFolders::setDocumentsOverride(documents.path());
        SQLiteManager::resetForTests();
        QCoro::waitFor(SQLiteManager::initialize());
        db = SQLiteManager::database();
    }
    void TearDown() override {
        // The fixture's own hold on the database is released before the manager is reset. The
        // assets override is cleared here as well, which also covers a test that stops before
        // clearing it itself.
        db.reset();
        SQLiteManager::resetForTests();
        solvane::KnownFolders::setApplicationDataOverride(QString());
        solvane::KnownFolders::setDocumentsOverride(QString());
        solvane::KnownFolders::setAssetsOverride(QString());
    }

    // One prompt with its answer, stored after the ones before it.
    void answer(qint64 chatId, const QString& prompt, const QVariant& model, const QVariant& text) {
        // The prompt row is stored first because the answer row refers to it by prompt_id.
        const qint64 promptId =
            QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), prompt));
        // created_at is a fixed day plus `++clock` seconds: the first answer lands at 1 second,
        // the next at 2, and so on, so every answer is strictly later than the one before it. A
        // null QVariant for model or text stores no value; the "No model" case below relies on
        // this to be filed under General.
        QCoro::waitFor(db->execute("INSERT INTO ai_responses (prompt_id, chat_id, model_name, response_text, "
                                   "response_type, created_at) "
                                   "VALUES (?, ?, ?, ?, 'text', datetime('2026-01-01', ? || ' seconds'))",
                                   {promptId, chatId, model, text, ++clock}));
    }

    // Blocks on the coroutine. The result is the chat folder's path, or an empty string when
    // nothing was exported.
    QString exportChat(qint64 chatId, const QString& title) {
        return QCoro::waitFor(solvane::exportChatToPdfs(chatId, title));
    }

    // Every chat folder is created under this folder inside Documents.
    QString base() const { return documents.filePath("SOLVANE Prompt PDFs"); }

    QTemporaryDir appData;
    QTemporaryDir documents;
    std::shared_ptr<SqliteDatabase> db;
    // Seconds added to created_at, counted across all answers of one test.
    int clock = 0;
};

// A chat with no rows is not a failure. The export returns an empty path, creates no base folder
// and logs nothing.
TEST_F(ExportChatTest, ChatWithoutAnswersWritesNothing) {
    solvane::LogCapture log;
    EXPECT_EQ(exportChat(404, "Empty"), "");
    EXPECT_FALSE(QFileInfo::exists(base()));
    EXPECT_TRUE(log.lines().isEmpty());
}

// The two Anthropic models share one file. The null model goes to General. "mistral_large" has no
// slash, so its provider is the text before the underscore, "mistral", which is shown as
// "Mistral".
TEST_F(ExportChatTest, OneFilePerProviderWithPromptsAndAnswersInOrder) {
    const qint64 chat = 1765700000001;
    answer(chat, "First **question**", "anthropic/claude-3.5-sonnet",
           QString::fromUtf8("Claude 3.5 - 10:00 - ✓ ZDR\n\n# Plan\n- step one\n```\nlet x = 1;\n```"));
    answer(chat, "To GPT", "openai/gpt-4o", "GPT answer");
    answer(chat, "Second question", "anthropic/claude-3-haiku", QString::fromUtf8("Haiku - ✗ ZDR"));
    answer(chat, "No model", QVariant(), "General answer");
    answer(chat, "Underscore model", "mistral_large", QVariant());
    const QString title = "Plan: Q1/Q2";

    const QString folder = exportChat(chat, title);
    // safeName turns ':' and '/' into '_', giving "Plan_ Q1_Q2", and " - solvane" is appended for
    // the chat folder.
    EXPECT_EQ(folder, base() + "/Plan_ Q1_Q2 - solvane");
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Anthropic - Plan_ Q1_Q2", "General - Plan_ Q1_Q2", "Mistral - Plan_ Q1_Q2",
                           "OpenAI - Plan_ Q1_Q2"}));

    const QString anthropic = folder + "/Anthropic - Plan_ Q1_Q2/Anthropic - Plan_ Q1_Q2.pdf";
    ASSERT_TRUE(QFileInfo::exists(anthropic));
    // A4 is 595.28 x 841.89 points, which pdfinfo rounds to 595 x 842.
    EXPECT_EQ(pdf_test::pdfInfo(anthropic, "Page size"), "595 x 842 pts (A4)");
    const QString text = pdf_test::pdfText(anthropic);
    EXPECT_TRUE(text.contains("Plan_ Q1_Q2 - SOLVANE") && text.contains("Anthropic")) << text.toStdString();
    // Markdown is stripped: the bold markers are dropped, "# Plan" becomes "Plan", and the fenced
    // line is kept. ✓ and ✗ are sanitized to "[x]" and "[ ]". The response label is the model id
    // passed through safeName and upper-cased: "anthropic/claude-3.5-sonnet" becomes
    // "ANTHROPIC_CLAUDE-3_5-SONNET".
    const QStringList inOrder = {"PROMPT",
                                 "First question",
                                 "ANTHROPIC_CLAUDE-3_5-SONNET RESPONSE",
                                 "Claude 3.5 - 10:00 - [x] ZDR",
                                 "Plan",
                                 "- step one",
                                 "let x = 1;",
                                 "PROMPT",
                                 "Second question",
                                 "ANTHROPIC_CLAUDE-3-HAIKU RESPONSE",
                                 "Haiku - [ ] ZDR"};
    qsizetype at = -1;
    for (const QString& piece : inOrder) {
        // Each search starts one past the previous hit, so indexOf returns -1 for a piece that is
        // missing or only appears earlier, and the assertion then fails.
        const qsizetype next = text.indexOf(piece, at + 1);
        ASSERT_GT(next, at) << piece.toStdString() << " in " << text.toStdString();
        at = next;
    }
    // The GPT answer belongs only in the OpenAI file.
    EXPECT_FALSE(text.contains("GPT answer"));
    EXPECT_FALSE(text.contains("**"));
    EXPECT_FALSE(text.contains("```"));

    const QString general = pdf_test::pdfText(folder + "/General - Plan_ Q1_Q2/General - Plan_ Q1_Q2.pdf");
    EXPECT_TRUE(general.contains("GENERAL RESPONSE")) << general.toStdString();
    EXPECT_TRUE(general.contains("General answer"));
    const QString mistral = pdf_test::pdfText(folder + "/Mistral - Plan_ Q1_Q2/Mistral - Plan_ Q1_Q2.pdf");
    // The label comes from the model id. The prompt is still written even though its answer text
    // is null.
    EXPECT_TRUE(mistral.contains("MISTRAL_LARGE RESPONSE")) << mistral.toStdString();
    EXPECT_TRUE(mistral.contains("Underscore model"));
}

TEST_F(ExportChatTest, EmptyAndArabicTitles) {
    answer(1, "Hello", "openai/gpt-4o", "Hi");
    // An empty title falls back to "Chat" for both the folder and the header.
    EXPECT_EQ(exportChat(1, ""), base() + "/Chat - solvane");
    const QString chatPdf = base() + "/Chat - solvane/OpenAI - Chat/OpenAI - Chat.pdf";
    EXPECT_TRUE(pdf_test::pdfText(chatPdf).contains("Chat - SOLVANE"));

    answer(2, QString::fromUtf8("سؤال بالعربية"), "openai/gpt-4o",
           QString::fromUtf8("جواب **مهم** بالعربية"));
    // safeName replaces each Arabic letter with '_' and keeps the space: 3 letters, a space, then
    // 5 letters give "___ _____".
    EXPECT_EQ(exportChat(2, QString::fromUtf8("خطة العمل")), base() + "/___ _____ - solvane");
    const QString arabicPdf = base() + "/___ _____ - solvane/OpenAI - ___ _____/OpenAI - ___ _____.pdf";
    const QString text = pdf_test::pdfText(arabicPdf);
    EXPECT_TRUE(text.contains("___ _____ - SOLVANE")) << text.toStdString();
    // The Arabic words must come back intact, and the answer's bold markers must not split "مهم".
    for (const char* word : {"سؤال", "بالعربية", "جواب", "مهم"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " in " << text.toStdString();
    }
}

TEST_F(ExportChatTest, LongAnswerRunsOverPagesWithHeaderOnEach) {
    QStringList paragraphs;
    // The numbers are zero-padded to three digits, so `left(13)` ("Paragraph 001") is unique to
    // each paragraph and "Paragraph 1" cannot match inside "Paragraph 10".
    for (int i = 1; i <= 150; ++i) {
        paragraphs << QStringLiteral("Paragraph %1 with some words to wrap across the line.")
                          .arg(i, 3, 10, QChar('0'));
    }
    answer(7, "Write a lot", "google/gemini-pro", paragraphs.join("\n\n"));
    const QString pdf = exportChat(7, "Long") + "/Google - Long/Google - Long.pdf";
    const int pages = pdf_test::pageCount(pdf);
    EXPECT_GE(pages, 3);
    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString page = pdf_test::pdfText(pdf, p);
        // Every page must carry the title header and the provider, not only the first page.
        EXPECT_TRUE(page.contains("Long - SOLVANE") && page.contains("Google")) << p;
        all += page;
    }
    qsizetype at = -1;
    for (const QString& paragraph : paragraphs) {
        // The paragraphs are checked across the joined pages in order. A paragraph lost or
        // repeated at a page break would break the rising index.
        const qsizetype next = all.indexOf(paragraph.left(13), at + 1);
        ASSERT_GT(next, at) << paragraph.toStdString();
        at = next;
    }
}

TEST_F(ExportChatTest, ExportingAgainOverwritesAndLeavesGoneProvidersAlone) {
    answer(3, "Q", "openai/gpt-4o", "first version");
    answer(3, "Q", "x-ai/grok-2", "grok answer");
    const QString folder = exportChat(3, "Again");
    const QString openai = folder + "/OpenAI - Again/OpenAI - Again.pdf";
    const QString xai = folder + "/xAI - Again/xAI - Again.pdf";
    ASSERT_TRUE(pdf_test::pdfText(openai).contains("first version"));
    ASSERT_TRUE(QFileInfo::exists(xai));

    QCoro::waitFor(db->execute(
        "UPDATE ai_responses SET response_text = 'second version' WHERE model_name = ?", {"openai/gpt-4o"}));
    QCoro::waitFor(db->execute("DELETE FROM ai_responses WHERE model_name = ?", {"x-ai/grok-2"}));
    // Exporting again under the same title reuses the same folder.
    EXPECT_EQ(exportChat(3, "Again"), folder);
    const QString text = pdf_test::pdfText(openai);
    EXPECT_TRUE(text.contains("second version"));
    EXPECT_FALSE(text.contains("first version"));
    // The xAI file from the first export is left in place, even though its rows are now gone.
    EXPECT_TRUE(pdf_test::pdfText(xai).contains("grok answer"));
    // Only the PDF remains in the folder, with no second copy beside it.
    EXPECT_EQ(QDir(folder + "/OpenAI - Again").entryList(QDir::Files), QStringList({"OpenAI - Again.pdf"}));
}

TEST_F(ExportChatTest, FailureIsLoggedAndKeepsWhatWasWritten) {
    answer(5, "Fine", "openai/gpt-4o", "written first");
    // The Anthropic answer is an open code fence holding one 40000-character line. It becomes a
    // code band taller than a page.
    answer(5, "Too long", "anthropic/claude", "```\n" + QString(40000, 'x'));
    answer(5, "Never reached", "google/gemini", "never");
    solvane::LogCapture log;
    // The OpenAI file is written before the Anthropic one fails, although "OpenAI" sorts after
    // "Anthropic". The export stops at that failure, so no Google folder is made.
    EXPECT_EQ(exportChat(5, "Broken"), "");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("PDF export failed: an element is taller than a page ("))
        << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].endsWith(" points, 40000 characters)")) << log.lines()[0].toStdString();
    // The log gives the height and character count of the element but not its text.
    EXPECT_FALSE(log.lines()[0].contains("xxx")); // the answer's text stays out of the log
    const QString folder = base() + "/Broken - solvane";
    EXPECT_TRUE(pdf_test::pdfText(folder + "/OpenAI - Broken/OpenAI - Broken.pdf").contains("written first"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/Anthropic - Broken/Anthropic - Broken.pdf"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/Google - Broken"));
}

TEST_F(ExportChatTest, MissingFontOrUnwritableDocumentsFails) {
    answer(6, "Q", "openai/gpt-4o", "A");
    QTemporaryDir noAssets;
    // Pointing the assets at an empty folder makes the font read fail.
    solvane::KnownFolders::setAssetsOverride(noAssets.path());
    {
        solvane::LogCapture log;
        EXPECT_EQ(exportChat(6, "Fonts"), "");
        EXPECT_EQ(
            log.lines(),
            QStringList({"PDF export failed: cannot read assets/fonts/NotoNaskhArabic-Regular.ttf: No such "
                         "file or directory"}));
        // The fonts are read before any folder is created, so a missing font leaves Documents
        // untouched.
        EXPECT_FALSE(QFileInfo::exists(base()));
    }
    solvane::KnownFolders::setAssetsOverride(QString());

    // The chat folder's name is taken by a file.
    ASSERT_TRUE(QDir().mkpath(base()));
    // A plain file at the chat folder's path makes the folder creation fail.
    QFile blocker(base() + "/Taken - solvane");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    solvane::LogCapture log;
    EXPECT_EQ(exportChat(6, "Taken"), "");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("PDF export failed: cannot create folder"))
        << log.lines()[0].toStdString();

    // The PDF's own path is taken by a folder: the write fails, the folder is left as it was.
    const QString pdfPath = base() + "/Written - solvane/OpenAI - Written/OpenAI - Written.pdf";
    ASSERT_TRUE(QDir().mkpath(pdfPath));
    EXPECT_EQ(exportChat(6, "Written"), "");
    // The same capture keeps collecting, so this failure is its second line.
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[1],
              "PDF export failed: cannot write " + pdfPath + ": Filename refers to a directory");
    EXPECT_TRUE(QFileInfo(pdfPath).isDir());
}

TEST_F(ExportChatTest, NoOpenDatabaseFails) {
    answer(8, "Q", "openai/gpt-4o", "A");
    // Both the fixture's pointer and the manager's database are released, so the export has no
    // open database to query.
    db.reset();
    SQLiteManager::closeDatabase();
    solvane::LogCapture log;
    EXPECT_EQ(exportChat(8, "Closed"), "");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("PDF export failed: ")) << log.lines()[0].toStdString();
    // The failure comes before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(base()));
}

} // namespace
