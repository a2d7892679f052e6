/*
 * Checks how an answer message becomes clipboard content and how that content is written.
 * answerClipboardContent splits an optional bold question and a stamp line that directly follows
 * it from the body, producing heading, body, plain text and HTML. copyAnswerToClipboard sends the
 * rich content to the native extensions plugin over an in-process messenger. When that write
 * errors or is not implemented, it falls back to a plain-text writer that tests can replace. The
 * fixture registers the real plugin and seeds the clipboard with "before", so a write that never
 * happened can be detected.
 */
#include "custom_code/actions/copy_answer_to_clipboard.h"
#include "fake_registrar.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "plugins/native_extensions/native_extensions_client.h"
#include "plugins/native_extensions/native_extensions_plugin.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace solvane;
using namespace solvane::engine;
using namespace solvane::plugins;

namespace {

// A stamp line in the shape the splitter recognises: fields separated by " - ", with a two-digit
// hour. The one-digit case below is not a stamp.
const QString kStamp = QStringLiteral("GPT-4o - 09:05 - 13-12-2026 - ZDR \u2713 - openai");

TEST(AnswerClipboardContent, SplitsHeadingStampAndBody) {
    struct Case {
        const char* name;
        QString message;
        QString heading;
        QString body;
        QString plain;
        QString html; // empty: not checked here
    };
    // Where a heading exists, the plain text is heading, a blank line, then body. The stamp is
    // dropped only when it directly follows the question. A question spanning a blank line is not
    // a heading, so the whole message stays in the body. A blank question is removed but gives no
    // heading.
    const std::vector<Case> cases = {
        {"full exchange", "**What is X?**\n\n" + kStamp + "\n\nX is *y*.", "What is X?", "X is *y*.",
         "What is X?\n\nX is *y*.",
         "<html><body><p><strong>What is X?</strong></p><p>X is <em>y</em>.</p>\n</body></html>"},
        {"body after a stamp, no question", "Claude - 10:30 - 01-02-2026 - ZDR \u2717\n\nBody", "", "Body",
         "Body", "<html><body><p>Body</p>\n</body></html>"},
        {"body alone", "Just text\n\nMore", "", "Just text\n\nMore", "Just text\n\nMore", ""},
        {"question over several paragraphs", "**Part one\n\npart two**\n\n" + kStamp + "\n\nanswer", "",
         "**Part one\n\npart two**\n\n" + kStamp + "\n\nanswer",
         "**Part one\n\npart two**\n\n" + kStamp + "\n\nanswer", ""},
        {"blank question is consumed", "**   **\n\n" + kStamp + "\n\nBody", "", "Body", "Body",
         "<html><body><p>Body</p>\n</body></html>"},
        {"four asterisks stay in the body", "****\n\nBody", "", "****\n\nBody", "****\n\nBody", ""},
        {"question only", "  **Only question?**  ", "Only question?", "", "Only question?\n\n",
         "<html><body><p><strong>Only question?</strong></p></body></html>"},
        {"markup in the question", "**a < b & c > d**\n\nBody", "a < b & c > d", "Body",
         "a < b & c > d\n\nBody",
         "<html><body><p><strong>a &lt; b &amp; c &gt; d</strong></p><p>Body</p>\n</body></html>"},
        {"one-digit hour is no stamp", "**Q**\n\nGPT - 9:05 - 13-12-2026 - ZDR \u2713\n\nBody", "Q",
         "GPT - 9:05 - 13-12-2026 - ZDR \u2713\n\nBody", "Q\n\nGPT - 9:05 - 13-12-2026 - ZDR \u2713\n\nBody",
         ""},
        {"stamp only at the body start", "**Q**\n\nBody\n\n" + kStamp, "Q", "Body\n\n" + kStamp,
         "Q\n\nBody\n\n" + kStamp, ""},
        {"blank lines of spaces separate", "**Q**\n  \t\n \nPara one\n   \n\n\nPara two\nsame para", "Q",
         "Para one\n\nPara two\nsame para", "Q\n\nPara one\n\nPara two\nsame para", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = answerClipboardContent(c.message);
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(content->heading, c.heading);
        EXPECT_EQ(content->body, c.body);
        EXPECT_EQ(content->plainText, c.plain);
        // Every HTML result is wrapped in html and body tags, and it contains a strong tag exactly
        // when a heading was found.
        EXPECT_TRUE(content->html.startsWith(QLatin1String("<html><body>")));
        EXPECT_TRUE(content->html.endsWith(QLatin1String("</body></html>")));
        EXPECT_EQ(content->html.contains(QLatin1String("<strong>")), !c.heading.isEmpty());
        // The stamp reaches the HTML only when it stayed in the body.
        EXPECT_EQ(content->html.contains(QLatin1String("ZDR")), c.body.contains(QLatin1String("ZDR")));
        if (!c.html.isEmpty()) {
            EXPECT_EQ(content->html, c.html);
        }
    }
    // A missing message produces no content. So does one made only of white space, including the
    // no-break space and the byte-order mark.
    EXPECT_FALSE(answerClipboardContent(std::nullopt).has_value());
    EXPECT_FALSE(answerClipboardContent(QStringLiteral(" \n\t\u00a0\ufeff ")).has_value());
}

TEST(AnswerClipboardContent, BodyIsGitHubFlavoredAndInert) {
    // The body is rendered as GitHub-flavoured Markdown: the table, the strikethrough and the bare
    // link become HTML. The raw script tag and the javascript: link target do not reach the
    // output.
    const auto content = answerClipboardContent(
        QStringLiteral("**Q**\n\n| a | b |\n|---|---|\n| 1 | ~~2~~ |\n\nSee https://solvane.com\n\n"
                       "<script>alert(1)</script>\n\n[x](javascript:alert(1))"));
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(content->html.contains(QLatin1String("<table>")));
    EXPECT_TRUE(content->html.contains(QLatin1String("<del>2</del>")));
    EXPECT_TRUE(content->html.contains(QLatin1String("<a href=\"https://solvane.com\">")));
    EXPECT_FALSE(content->html.contains(QLatin1String("<script")));
    EXPECT_FALSE(content->html.contains(QLatin1String("javascript:")));
}

using solvane::testing::FakeRegistrar;

// The real plugin on an in-process messenger; the offscreen platform's clipboard works within
// the process.
class CopyAnswerTest : public ::testing::Test {
protected:
    // Registers the real plugin on the host side, then puts a known text on the clipboard.
    void SetUp() override {
        setAppMessenger(&messenger.app());
        RegisterNativeExtensionsPlugin(&registrar);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        // Restores the default plain writer that some tests replace.
        setPlainClipboardWriterForTests({});
        setAppMessenger(nullptr);
    }
    void failRichWrites() {
        // Replaces the plugin's handler on the same channel, so every rich write errors and each
        // attempt is counted.
        MethodChannel(messenger.host(), kNativeExtensionsChannel)
            .setMethodCallHandler([this](const MethodCall&, std::unique_ptr<MethodResult> result) {
                ++richCalls;
                result->error("clipboard-failed", "the clipboard is busy");
            });
    }
    static const QMimeData* clipboard() { return QGuiApplication::clipboard()->mimeData(); }

    InProcessMessenger messenger;
    // Declared after messenger, so messenger is constructed first and messenger.host() is valid
    // when the registrar is initialised.
    FakeRegistrar registrar{kNativeExtensionsPluginName, messenger.host()};
    int richCalls = 0;
};

} // namespace

TEST_F(CopyAnswerTest, WritesHtmlAndPlainTextAsOneItem) {
    // The heading's markup is escaped in the HTML. The body's Markdown is rendered in the HTML but
    // kept exactly as written in the plain text.
    const QString message = "**Why <b>?**\n\n" + kStamp + "\n\n# Title\n\nSome **bold** text.";
    ASSERT_TRUE(QCoro::waitFor(copyAnswerToClipboard(message)));
    const QMimeData* held = clipboard();
    ASSERT_TRUE(held->hasHtml());
    EXPECT_EQ(held->html(), "<html><body><p><strong>Why &lt;b&gt;?</strong></p><h1>Title</h1>\n"
                            "<p>Some <strong>bold</strong> text.</p>\n</body></html>");
    EXPECT_EQ(held->text(), "Why <b>?\n\n# Title\n\nSome **bold** text.");
}

TEST_F(CopyAnswerTest, EmptyMessageLeavesTheClipboardAlone) {
    bool plainCalled = false;
    // Blank input returns false before any write, so this writer is never reached.
    setPlainClipboardWriterForTests([&](const QString&) { return plainCalled = true; });
    EXPECT_FALSE(QCoro::waitFor(copyAnswerToClipboard(std::nullopt)));
    EXPECT_FALSE(QCoro::waitFor(copyAnswerToClipboard(QStringLiteral("  \n\n  "))));
    EXPECT_FALSE(plainCalled);
    EXPECT_FALSE(clipboard()->hasHtml());
    EXPECT_EQ(clipboard()->text(), "before");
}

TEST_F(CopyAnswerTest, FailedRichWriteFallsBackToPlainText) {
    // Cleared first, so the missing HTML afterwards shows that the failed rich write left none
    // behind.
    QGuiApplication::clipboard()->clear();
    failRichWrites();
    ASSERT_TRUE(QCoro::waitFor(copyAnswerToClipboard("**Q**\n\n" + kStamp + "\n\nBody")));
    // One rich attempt; after its error the plain text is written through the default writer.
    EXPECT_EQ(richCalls, 1);
    EXPECT_FALSE(clipboard()->hasHtml());
    EXPECT_EQ(clipboard()->text(), "Q\n\nBody");

    // A platform without the plugin answers "not implemented": the plain text still arrives.
    MethodChannel(messenger.host(), kNativeExtensionsChannel).setMethodCallHandler({});
    ASSERT_TRUE(QCoro::waitFor(copyAnswerToClipboard(QStringLiteral("Only a body"))));
    EXPECT_EQ(clipboard()->text(), "Only a body");
}

// The plain writer is called once, with the split text. It reports failure after the rich write
// has also failed, so the result is false and the clipboard keeps "before".
TEST_F(CopyAnswerTest, FalseOnlyWhenBothWritesFail) {
    failRichWrites();
    QStringList plainWrites;
    setPlainClipboardWriterForTests([&](const QString& text) {
        plainWrites.append(text);
        return false;
    });
    EXPECT_FALSE(QCoro::waitFor(copyAnswerToClipboard(QStringLiteral("**Q**\n\nBody"))));
    EXPECT_EQ(plainWrites, QStringList{QStringLiteral("Q\n\nBody")});
    EXPECT_EQ(clipboard()->text(), "before");
}

TEST_F(CopyAnswerTest, PluginRefusesBadArguments) {
    // Calls the plugin directly. A missing text argument and a non-string text are both argument
    // errors that write nothing. A method the plugin does not handle answers "not implemented".
    const MethodReply missing = QCoro::waitFor(NativeExtensionsClient::invoke(
        kWriteClipboardMethod, EncodableMap{{EncodableValue("html"), EncodableValue("x")}}));
    EXPECT_EQ(missing.kind, MethodReply::Kind::Error);
    EXPECT_EQ(missing.code, "argument-error");
    const MethodReply notText = QCoro::waitFor(NativeExtensionsClient::invoke(
        kWriteClipboardMethod, EncodableMap{{EncodableValue("html"), EncodableValue("x")},
                                            {EncodableValue("text"), EncodableValue(3)}}));
    EXPECT_EQ(notText.code, "argument-error");
    EXPECT_EQ(clipboard()->text(), "before");
    EXPECT_EQ(QCoro::waitFor(NativeExtensionsClient::invoke("readClipboard")).kind,
              MethodReply::Kind::NotImplemented);
}
