// The workspace walk: a member of a company whose key is set signs up, chooses three platforms
// and a model in the picker, drops a small text file on the work area, sends, watches three
// windows go from thinking to done with their answers rendered, sends again and pages back to
// the earlier answer, copies an answer and starts a new session.

#include "journey_support.h"

#include "app_state.h"
#include "components/prompt_window/answer_markdown_view.h"
#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "firebase/app.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/multi_prompt_workspace/workspace_prompt_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSet>

namespace solvane::journey {
namespace {

class WorkspaceWalk : public JourneyTest {
protected:
    // Drags a file from the desktop and drops it on the work area.
    void dropOnWorkArea(MultiPromptWorkspaceWidget* workspace, const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QWidget* area = workspace->workArea();
        const QPointF at = QPointF(area->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &drop);
    }

    ::testing::AssertionResult typePrompt(const QString& text) {
        auto* field = qobject_cast<QPlainTextEdit*>(waitFor(QStringLiteral("ck3sla98")));
        if (!field) {
            return ::testing::AssertionFailure() << "no prompt field";
        }
        QTest::mouseClick(field->viewport(), Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, text);
        return ::testing::AssertionSuccess();
    }

    static QList<PromptWindowWidget*> windows(MultiPromptWorkspaceWidget* workspace) {
        return workspace->strip()->windows();
    }
    static bool allDone(MultiPromptWorkspaceWidget* workspace, int count, int exchanges) {
        const QList<PromptWindowWidget*> shown = windows(workspace);
        if (shown.size() != count) {
            return false;
        }
        for (PromptWindowWidget* window : shown) {
            if (window->inputs().status != QStringLiteral("done") ||
                window->inputs().exchanges.value_or(QStringList()).size() != exchanges ||
                window->answerView()->toPlainText().trimmed().isEmpty()) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(WorkspaceWalk, SendToThreeModelsPageBackCopyAndStartANewSession) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitForLocation(QStringLiteral("/")));
    const JourneyUser mona = newUser();
    ASSERT_TRUE(setCompanyKey(mona));
    ASSERT_TRUE(signUpAndVerify(mona));
    auto* workspace = waitForPage<MultiPromptWorkspaceWidget>();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->pageOpenFinished(); }, kPatience));

    // Three platforms, and for Claude another model from its picker.
    for (const char* title : {"Claude", "Gemini", "ChatGpt"}) {
        ASSERT_TRUE(click(QString::fromLatin1(title)));
    }
    ASSERT_TRUE(click(QStringLiteral("Choose Claude model")));
    ASSERT_TRUE(click(QStringLiteral("Anthropic: Claude 3.5 Haiku")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find(QStringLiteral("Anthropic: Claude 3.5 Haiku")) == nullptr; }, kPatience))
        << "the picker closes after the pick";

    // A small text file dropped from the desktop.
    const QString notes = home.filePath(QStringLiteral("budget notes.txt"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Rome 1200, Lisbon 950, Istanbul 800.");
    }
    dropOnWorkArea(workspace, notes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->promptBar()->thumbnails().size() == 1; }, kPatience));

    // Send: three windows appear thinking and end done, each answer rendered.
    QSet<QString> seenThinking;
    QObject watch;
    QObject::connect(&FFAppState::instance(), &FFAppState::changed, &watch, [&] {
        for (const WorkspaceWindow& window : FFAppState::instance().workspaceWindows) {
            if (window.value(QStringLiteral("status")).toString() == QStringLiteral("thinking")) {
                seenThinking.insert(window.value(QStringLiteral("model")).toString());
            }
        }
    });
    ASSERT_TRUE(typePrompt(QStringLiteral("Which city fits the budget in the notes?")));
    ASSERT_TRUE(click(QStringLiteral("Send")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone(workspace, 3, 1); }, kPatience));
    EXPECT_EQ(seenThinking.size(), 3);
    EXPECT_TRUE(seenThinking.contains(QStringLiteral("anthropic/claude-3.5-haiku")));
    EXPECT_TRUE(workspace->promptBar()->thumbnails().isEmpty()) << "the sent file left the prompt bar";
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(find(QStringLiteral("ck3sla98")))->toPlainText().isEmpty());
    const QString firstAnswer = windows(workspace).front()->answerView()->toPlainText();
    // Each answer takes the focus (its text can be selected with the keys) and is named by its model.
    QSet<QString> answerNames;
    for (PromptWindowWidget* window : windows(workspace)) {
        const QString name =
            QAccessible::queryAccessibleInterface(window->answerView())->text(QAccessible::Name);
        EXPECT_EQ(name, window->titleText());
        answerNames.insert(name);
    }
    EXPECT_EQ(answerNames.size(), 3) << "one name per model";

    // A second prompt; then the first window pages back to the earlier exchange.
    ASSERT_TRUE(typePrompt(QStringLiteral("And for a week?")));
    ASSERT_TRUE(click(QStringLiteral("Send")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone(workspace, 3, 2); }, kPatience));
    PromptWindowWidget* first = windows(workspace).front();
    EXPECT_EQ(first->counterText(), QStringLiteral("2/2"));
    ASSERT_TRUE(click(QStringLiteral("Older answer")));
    EXPECT_EQ(first->counterText(), QStringLiteral("1/2"));
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_EQ(first->answerView()->toPlainText(), firstAnswer);

    // Copy the answer shown.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(click(QStringLiteral("Copy Text")));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Copied")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Which city fits the budget")));

    // New Session: the strip empties; the next send opens a new chat.
    const qint64 chat = FFAppState::instance().currentChatId;
    ASSERT_TRUE(click(QStringLiteral("New Session")));
    EXPECT_TRUE(windows(workspace).isEmpty());
    EXPECT_EQ(FFAppState::instance().currentChatId, 0);
    ASSERT_TRUE(typePrompt(QStringLiteral("A fresh start")));
    ASSERT_TRUE(click(QStringLiteral("Send")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone(workspace, 3, 1); }, kPatience));
    EXPECT_NE(FFAppState::instance().currentChatId, chat);
}

} // namespace
} // namespace solvane::journey
