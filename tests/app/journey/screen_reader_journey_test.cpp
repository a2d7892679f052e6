// The screen-reader walk: a new user who uses only the keyboard and hears the program through a
// screen reader (what AT-SPI hands one: the focused object's name, role, value and states, and
// the notifications shown) signs up, verifies the address, sends a prompt, reads an answer line by
// line with the caret and follows its link, stars the chat in the history and opens the settings. On every
// page they are told which page it is; every control the keys reach is named by what it is (never by a
// placeholder), drawn as focused, and reads its value or checked state; what arrives (answers) is said; a
// control they switch keeps the focus. A person on their own finds the chosen package read as the chosen one
// and hears the note with the checkout address when no browser opens, the note brought into view.

#include "journey_support.h"
#include "notification_watch.h"

#include "app_state.h"
#include "components/prompt_window/answer_markdown_view.h"
#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "my_app.h"
#include "pages/chat_history/chat_history_widget.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/payment_page/payment_page_widget.h"
#include "pages/user_profile/user_profile_widget.h"
#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace solvane::journey {
namespace {

// What the platform's bridge hands a screen reader while the keys move through a text: the caret
// moved (to an offset), the selection changed.
class CaretEvents {
public:
    CaretEvents() {
        setFFAccessibilityObserverForTests([this](QAccessibleEvent* event) {
            if (event->type() == QAccessible::TextCaretMoved) {
                moves_.append(
                    {event->object(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition()});
            } else if (event->type() == QAccessible::TextSelectionChanged) {
                ++selections_;
            }
        });
    }
    ~CaretEvents() { setFFAccessibilityObserverForTests({}); }
    CaretEvents(const CaretEvents&) = delete;
    CaretEvents& operator=(const CaretEvents&) = delete;

    // The offsets the caret moved to in `object`, in order, since the last take.
    QList<int> take(QObject* object) {
        QList<int> moves;
        for (const auto& [at, offset] : std::as_const(moves_)) {
            if (at == object) {
                moves << offset;
            }
        }
        moves_.clear();
        return moves;
    }
    int selectionChanges() const { return selections_; }

private:
    QList<std::pair<QObject*, int>> moves_;
    int selections_ = 0;
};

class ScreenReaderWalk : public JourneyTest {
protected:
    solvane::testing::NotificationWatch notifications;

    static QAccessibleInterface* accessibleOf(QWidget* widget) {
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }

    // Waits until the page that came on top has put the focus somewhere inside it.
    ::testing::AssertionResult settledFocus() {
        const bool settled = QTest::qWaitFor(
            [&] {
                QWidget* top = router()->currentPage();
                QWidget* f = focused();
                return !router()->isAnimating() && f && top && (f == top || top->isAncestorOf(f));
            },
            kPatience);
        QTest::qWait(1);
        if (!settled) {
            return ::testing::AssertionFailure() << "the focus is on " << describe(focused());
        }
        return ::testing::AssertionSuccess();
    }

    // Which page a screen reader says the person is on: the name of the pane the focus is in (the
    // focused page itself, or the page around the focused field).
    QString pageHeard() const {
        for (QWidget* w = focused(); w; w = w->parentWidget()) {
            QAccessibleInterface* iface = accessibleOf(w);
            if (iface && iface->role() == QAccessible::Pane && !iface->text(QAccessible::Name).isEmpty()) {
                return iface->text(QAccessible::Name);
            }
        }
        return QString();
    }

    // What a person hears and sees at the control the keys reached: a name that is not the
    // placeholder, a role that says what it is, and the ring.
    void expectReadableStop(QWidget* stop) {
        SCOPED_TRACE(describe(stop));
        ASSERT_NE(stop, nullptr);
        QAccessibleInterface* iface = accessibleOf(stop);
        ASSERT_NE(iface, nullptr);
        const QString name = iface->text(QAccessible::Name).trimmed();
        EXPECT_FALSE(name.isEmpty()) << "no name";
        QString placeholder;
        if (auto* line = qobject_cast<QLineEdit*>(stop)) {
            placeholder = line->placeholderText();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(stop)) {
            placeholder = plain->placeholderText();
        }
        EXPECT_TRUE(placeholder.isEmpty() || name != placeholder.trimmed()) << "named by its placeholder";
        EXPECT_NE(iface->role(), QAccessible::Client);
        EXPECT_NE(iface->role(), QAccessible::Pane);
        EXPECT_TRUE(ffShowsFocusRing(stop)) << "not drawn as focused";
        // Drawn visibly different: the part of the window it covers (a field's box around its
        // editor) with the focus and without.
        QWidget* look = stop;
        if (auto* field = qobject_cast<FFTextField*>(
                stop->parentWidget() ? stop->parentWidget()->parentWidget() : nullptr);
            field && field->editor() == stop) {
            look = field->box();
        }
        const QRect shown = look->visibleRegion().boundingRect();
        if (shown.width() < 4 || shown.height() < 4) {
            return;
        }
        const QRect area(look->mapTo(window(), shown.topLeft()), shown.size());
        const QImage focusedLook = window()->grab(area).toImage();
        stop->clearFocus();
        const QImage plainLook = window()->grab(area).toImage();
        QTest::keyClick(window(), Qt::Key_Shift); // back as the keys bring it
        stop->setFocus(Qt::TabFocusReason);
        int changed = 0;
        for (int y = 0; y < focusedLook.height(); ++y) {
            for (int x = 0; x < focusedLook.width(); ++x) {
                changed += focusedLook.pixel(x, y) != plainLook.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_GE(changed, shown.width() + shown.height()) << "drawn the same with and without the focus";
    }

    // Tab until the control named `name` (or with that object name) has the focus; every stop on
    // the way must read well. False when a round ends without it.
    ::testing::AssertionResult tabTo(const QString& name, Qt::Key key = Qt::Key_Tab) {
        QList<QWidget*> seen;
        for (int presses = 0; presses < 200; ++presses) {
            QTest::keyClick(focused() ? focused() : window(), key);
            QWidget* now = focused();
            if (!now) {
                return ::testing::AssertionFailure() << "the focus went nowhere";
            }
            expectReadableStop(now);
            if (nameOf(now) == name || now->objectName() == name) {
                return ::testing::AssertionSuccess();
            }
            if (seen.contains(now)) {
                break;
            }
            seen << now;
        }
        return ::testing::AssertionFailure() << "Tab never reached " << name.toStdString();
    }

    static void press(Qt::Key key = Qt::Key_Space) { QTest::keyClick(focused(), key); }

    ::testing::AssertionResult heard(const QString& text) {
        if (QTest::qWaitFor([&] { return notifications.said().contains(text); }, kPatience)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "never said: " << text.toStdString()
               << "; said: " << notifications.shown().join(QStringLiteral(" | ")).toStdString();
    }
};

TEST_F(ScreenReaderWalk, ANewUserSignsUpSendsStarsAndOpensTheSettingsByKeyboardAlone) {
    ASSERT_TRUE(startProgram());
    ASSERT_NE(waitForPage<Auth3CreateWidget>(), nullptr);
    ASSERT_TRUE(activate());
    const JourneyUser lina = newUser();
    ASSERT_TRUE(setCompanyKey(lina));

    // The create-account page: its name is heard, the first field has the focus.
    ASSERT_TRUE(settledFocus());
    EXPECT_EQ(pageHeard(), QStringLiteral("Create an account"));
    QTest::keyClicks(focused(), lina.name);
    EXPECT_EQ(nameOf(focused()), QStringLiteral("Full Name"));

    // The country chooser: named "Country", typing searches, Return chooses; its choice is its
    // value and its text, and the focus is back on it.
    ASSERT_TRUE(tabTo(QStringLiteral("k0x9c5a4")));
    QWidget* country = focused();
    EXPECT_EQ(nameOf(country), QStringLiteral("Country"));
    QTest::keyClicks(focused(), QStringLiteral("qat"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == country; }, kPatience)) << describe(focused());
    QAccessibleInterface* chooser = accessibleOf(country);
    EXPECT_EQ(chooser->role(), QAccessible::ComboBox);
    EXPECT_EQ(chooser->text(QAccessible::Value), QStringLiteral("Qatar"));
    EXPECT_NE(chooser->textInterface(), nullptr) << "the choice is on no interface a screen reader reads";
    if (chooser->textInterface()) {
        EXPECT_EQ(chooser->textInterface()->text(0, -1), QStringLiteral("Qatar"));
    }
    EXPECT_NE(chooser->valueInterface(), nullptr);
    if (chooser->valueInterface()) {
        EXPECT_EQ(chooser->valueInterface()->currentValue().toInt(), 3) << "Qatar is the third country";
    }
    EXPECT_TRUE(ffShowsFocusRing(country));

    ASSERT_TRUE(tabTo(QStringLiteral("Email")));
    QTest::keyClicks(focused(), lina.email);
    ASSERT_TRUE(tabTo(QStringLiteral("Password")));
    QTest::keyClicks(focused(), lina.password);
    ASSERT_TRUE(tabTo(QStringLiteral("Confirm Password")));
    QTest::keyClicks(focused(), lina.password);
    ASSERT_TRUE(tabTo(QStringLiteral("Create Account")));
    press();

    // The verification page has no field: the page itself has the focus and says what it is.
    ASSERT_TRUE(waitForLocation(QStringLiteral("/auth3Verifyemail")));
    ASSERT_TRUE(settledFocus());
    EXPECT_EQ(pageHeard(), QStringLiteral("Check Your Email"));
    EXPECT_EQ(nameOf(focused()), QStringLiteral("Check Your Email")) << describe(focused());
    ASSERT_TRUE(verifyAddressThroughMail(lina.email));
    ASSERT_TRUE(tabTo(QStringLiteral("Continue")));
    press();
    ASSERT_TRUE(waitForHandOver(lina.gateTarget));

    // The workspace: its name, the prompt field (named, not by its invitation) has the focus.
    auto* workspace = waitForPage<MultiPromptWorkspaceWidget>();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->pageOpenFinished(); }, kPatience));
    ASSERT_TRUE(settledFocus());
    EXPECT_EQ(pageHeard(), QStringLiteral("Multi-Prompt Workspace"));
    auto* prompt = qobject_cast<QPlainTextEdit*>(focused());
    ASSERT_NE(prompt, nullptr) << describe(focused());
    EXPECT_NE(nameOf(prompt), prompt->placeholderText());

    // Two platforms chosen with Space read as checked; the tiles are one Tab stop walked with
    // the arrows (each tile, then its model badge). The prompt is sent with the send button.
    ASSERT_TRUE(tabTo(QStringLiteral("Claude"), Qt::Key_Backtab));
    for (const char* platform : {"Claude", "Gemini"}) {
        ASSERT_EQ(nameOf(focused()), QString::fromLatin1(platform));
        press();
        QAccessibleInterface* tile = accessibleOf(focused());
        EXPECT_EQ(tile->role(), QAccessible::CheckBox);
        EXPECT_TRUE(tile->state().checked) << describe(focused());
        EXPECT_EQ(nameOf(focused()), QString::fromLatin1(platform)) << "the focus stays on the tile";
        EXPECT_TRUE(ffShowsFocusRing(focused()));
        press(Qt::Key_Right); // the tile's model badge
        expectReadableStop(focused());
        press(Qt::Key_Right); // the next tile
    }
    prompt->setFocus(Qt::OtherFocusReason);
    const QString plans = QStringLiteral("https://plans.example.com/compare");
    QTest::keyClicks(prompt,
                     QStringLiteral("Compare these in one line, as [the plans page](%1) does.").arg(plans));
    ASSERT_TRUE(tabTo(QStringLiteral("Send")));
    press();
    // The answers arrive unseen by a screen reader but for what it is told.
    ASSERT_TRUE(heard(QStringLiteral("All 2 answers are in.")));
    for (const WorkspaceWindow& record : FFAppState::instance().workspaceWindows) {
        EXPECT_TRUE(heard(record.value(QStringLiteral("name")).toString()));
    }

    // The first answer, read with the caret as a screen reader reads it: at each caret move the
    // line the caret is on. From its start to its end, line after line, that is the whole text.
    AnswerMarkdownView* answer = workspace->strip()->windows().value(0)->answerView();
    ASSERT_NE(answer, nullptr);
    ASSERT_TRUE(tabTo(accessibleOf(answer)->text(QAccessible::Name)));
    ASSERT_EQ(focused(), answer) << describe(focused());
    QAccessibleTextInterface* text = accessibleOf(answer)->textInterface();
    ASSERT_NE(text, nullptr);
    CaretEvents caret;
    press(Qt::Key_End);
    EXPECT_EQ(caret.take(answer), QList<int>{text->characterCount()}) << "End goes to the end";
    press(Qt::Key_Home);
    EXPECT_EQ(caret.take(answer), QList<int>{0}) << "Home goes to the start";
    int start = 0;
    int end = 0;
    QString read = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    for (int line = 0; line < 200; ++line) {
        press(Qt::Key_Down);
        const QList<int> moved = caret.take(answer);
        if (moved.isEmpty()) {
            break; // the last line
        }
        const QString heardLine = text->textAtOffset(moved.last(), QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(start, read.size()) << "line " << line << " follows the one before";
        read += heardLine;
    }
    EXPECT_EQ(read, answer->toPlainText());
    EXPECT_EQ(caret.selectionChanges(), 0) << "moving the caret selects nothing";

    // Back at the start, word by word to the link: a screen reader finds it as a hyperlink of the
    // text, a link named by its words, with its target, and Enter follows it.
    press(Qt::Key_Home);
    (void)caret.take(answer);
    QAccessibleInterface* link = nullptr;
    for (int word = 0; word < 100 && link == nullptr; ++word) {
        QTest::keyClick(answer, Qt::Key_Right, Qt::ControlModifier);
        const QList<int> moved = caret.take(answer);
        ASSERT_FALSE(moved.isEmpty()) << "the caret stopped before the link";
        for (int i = 0; i < accessibleOf(answer)->childCount(); ++i) {
            QAccessibleInterface* child = accessibleOf(answer)->child(i);
            QAccessibleHyperlinkInterface* hyperlink = child ? child->hyperlinkInterface() : nullptr;
            if (hyperlink && hyperlink->startIndex() <= moved.last() &&
                moved.last() < hyperlink->endIndex()) {
                link = child;
            }
        }
    }
    ASSERT_NE(link, nullptr) << "no link at the caret";
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("the plans page"));
    EXPECT_EQ(link->hyperlinkInterface()->anchorTarget(), plans);
    int runStart = 0;
    int runEnd = 0;
    EXPECT_TRUE(
        text->attributes(answer->cursorPosition(), &runStart, &runEnd).contains("text-underline-style"))
        << "the link's words are set apart from the text around them";
    const qsizetype visits = browserVisits().size();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browserVisits().size() > visits; }, kPatience));
    EXPECT_EQ(browserVisits().last().url, QUrl(plans));

    // The history, reached with the keys: its search field is named, and the star keeps the
    // focus when the list reloads and the chat moves.
    prompt->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(tabTo(QStringLiteral("Chat history"), Qt::Key_Backtab));
    press();
    auto* history = waitForPage<ChatHistoryWidget>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(settledFocus());
    EXPECT_EQ(pageHeard(), QStringLiteral("Chat History"));
    EXPECT_EQ(nameOf(focused()), QStringLiteral("Search chats"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->chats().size() == 1; }, kPatience));
    ASSERT_TRUE(tabTo(QStringLiteral("historyCardStar")));
    QAccessibleInterface* star = accessibleOf(focused());
    EXPECT_EQ(star->role(), QAccessible::CheckBox);
    EXPECT_FALSE(star->state().checked);
    press();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return history->chats().size() == 1 && history->chats()[0].isStarred == 1; }, kPatience));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return focused() && focused()->objectName() == QStringLiteral("historyCardStar"); }, kPatience))
        << "after Space on the star the focus is on " << describe(focused());
    EXPECT_TRUE(accessibleOf(focused())->state().checked);
    EXPECT_TRUE(ffShowsFocusRing(focused()));

    // The settings page: no field to focus, so the page says what it is; the name field of the
    // profile, once editing, is named by what it holds.
    ASSERT_TRUE(tabTo(QStringLiteral("Settings")));
    press();
    auto* settings = waitForPage<UserProfileWidget>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->openSequenceDone(); }, kPatience));
    ASSERT_TRUE(settledFocus());
    EXPECT_EQ(pageHeard(), QStringLiteral("Account Settings"));
    EXPECT_EQ(nameOf(focused()), QStringLiteral("Account Settings")) << describe(focused());
    ASSERT_TRUE(tabTo(QStringLiteral("Edit Profile")));
    press();
    ASSERT_TRUE(tabTo(QStringLiteral("Full Name")));
    ASSERT_TRUE(tabTo(QStringLiteral("b19ija15")));
    EXPECT_EQ(nameOf(focused()), QStringLiteral("Country")) << "named by what it holds, not \"Select...\"";
    ASSERT_TRUE(tabTo(QStringLiteral("Cancel Edit")));
    press();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return nameOf(focused()) == QStringLiteral("Edit Profile"); }, kPatience))
        << "after Cancel Edit the focus is on " << describe(focused());
}

TEST_F(ScreenReaderWalk, APersonOnTheirOwnHearsTheChosenPackageAndTheCheckoutNote) {
    ASSERT_TRUE(startProgram());
    const JourneyUser omar = newSoloUser();
    ASSERT_TRUE(signUpAndVerify(omar));
    ASSERT_NE(waitForPage<PaymentPageWidget>(), nullptr);
    ASSERT_TRUE(activate());
    ASSERT_TRUE(settledFocus());
    EXPECT_EQ(pageHeard(), QStringLiteral("Payment"));

    // The packages are one choice of three: each reads as a radio button, the chosen one checked.
    ASSERT_TRUE(tabTo(QStringLiteral("package2")));
    press();
    QAccessibleInterface* popular = accessibleOf(focused());
    EXPECT_EQ(popular->role(), QAccessible::RadioButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popular->state().checked; }, kPatience));
    EXPECT_EQ(focused()->objectName(), QStringLiteral("package2"));
    EXPECT_FALSE(accessibleOf(find(QStringLiteral("package1")))->state().checked);

    // No browser starts: the note with the address comes into view and is said.
    setBrowserStarts(false);
    ASSERT_TRUE(tabTo(QStringLiteral("wb9ghutb")));
    press();
    QWidget* note = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (note = find(QStringLiteral("checkoutLinkNote"))) != nullptr; },
                                kPatience));
    // Whole, in view: its message and the address to copy.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return note->visibleRegion().boundingRect() == note->rect(); }, kPatience))
        << "in view: " << note->visibleRegion().boundingRect().height() << " of " << note->height() << " px";
    auto* message = qobject_cast<QLabel*>(find(QStringLiteral("checkoutLinkMessage")));
    ASSERT_NE(message, nullptr);
    ASSERT_FALSE(message->text().isEmpty());
    EXPECT_TRUE(heard(message->text()));
}

} // namespace
} // namespace solvane::journey
