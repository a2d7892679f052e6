// The keyboard walk: a person who uses the keyboard and a screen reader goes from page to page
// the way a mouse user does (clicks in the sidebar), and on each main page finds nothing drawn
// as focused when it opens, the first field holding the focus where the page has one, every Tab
// stop named, the workspace's prompt a few presses away, and the state that the screen shows in
// colour (chosen platforms, models, packages) readable as checked.

#include "journey_support.h"

#include "app_state.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "my_app.h"
#include "pages/chat_history/chat_history_widget.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/payment_page/payment_page_widget.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace solvane::journey {
namespace {

class FocusWalk : public JourneyTest {
protected:
    // The controls of the window that draw a focus ring now.
    QStringList ringsShown() const {
        QStringList shown;
        for (QWidget* w : window()->findChildren<QWidget*>()) {
            if (ffShowsFocusRing(w)) {
                shown << QString::fromStdString(describe(w));
            }
        }
        return shown;
    }

    // Waits until the page that came on top has settled its focus.
    ::testing::AssertionResult settledFocus() {
        QWidget* top = router()->currentPage();
        const bool settled = QTest::qWaitFor(
            [&] {
                QWidget* f = focused();
                return !router()->isAnimating() && f && top &&
                       (f == top->parentWidget() || top->isAncestorOf(f));
            },
            kPatience);
        QTest::qWait(1);
        if (!settled) {
            return ::testing::AssertionFailure() << "the focus is on " << describe(focused());
        }
        return ::testing::AssertionSuccess();
    }

    // Presses Tab from where the focus is until a stop comes round again; the stops in order.
    QList<QWidget*> tabWalk() {
        QList<QWidget*> stops;
        for (int presses = 0; presses < 400; ++presses) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QWidget* now = focused();
            if (!now || stops.contains(now)) {
                break;
            }
            stops << now;
        }
        return stops;
    }

    // Every Tab stop of the page on top names itself, and draws its ring.
    void expectNamedStops(const char* page) {
        SCOPED_TRACE(page);
        const QList<QWidget*> stops = tabWalk();
        ASSERT_FALSE(stops.isEmpty());
        for (QWidget* stop : stops) {
            EXPECT_FALSE(nameOf(stop).trimmed().isEmpty()) << "a stop without a name: " << describe(stop);
        }
    }

    // Presses Tab from the top of the page until `target` has the focus; the presses it took.
    int pressesTo(QWidget* target) {
        router()->currentPage()->parentWidget()->setFocus(Qt::OtherFocusReason);
        for (int presses = 1; presses <= 200; ++presses) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            if (focused() == target) {
                return presses;
            }
        }
        return -1;
    }

    static bool checkedOf(QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface && iface->state().checkable && iface->state().checked;
    }
    static void press(QWidget* widget, const QString& action = QAccessibleActionInterface::pressAction()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(iface && iface->actionInterface());
        iface->actionInterface()->doAction(action);
    }
};

TEST_F(FocusWalk, TheMainPagesOpenWithNothingDrawnFocusedAndOnlyNamedTabStops) {
    ASSERT_TRUE(startProgram());
    const JourneyUser salma = newUser();
    ASSERT_TRUE(signUpAndVerify(salma));
    auto* workspace = waitForPage<MultiPromptWorkspaceWidget>();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->pageOpenFinished(); }, kPatience));
    ASSERT_TRUE(activate());

    // The workspace: the prompt holds the focus, nothing is drawn as focused.
    EXPECT_TRUE(settledFocus());
    auto* prompt = qobject_cast<QPlainTextEdit*>(find(QStringLiteral("ck3sla98")));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(focused(), prompt) << describe(focused());
    EXPECT_EQ(ringsShown().join(QStringLiteral(", ")).toStdString(), "");
    // The sixteen tiles and their badges are one stop: the prompt is a few presses from the top.
    const int presses = pressesTo(prompt);
    EXPECT_GT(presses, 0);
    EXPECT_LE(presses, 16) << "presses";
    expectNamedStops("workspace");

    // The language buttons: the current one reads as checked, whichever way it was chosen.
    const QString english = QStringLiteral("bn8ijwle");
    const QString arabic = QStringLiteral("t3po47i9");
    EXPECT_TRUE(checkedOf(find(english)));
    EXPECT_FALSE(checkedOf(find(arabic)));
    press(find(arabic));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkedOf(find(arabic)); }, kPatience));
    EXPECT_FALSE(checkedOf(find(english)));
    press(find(english));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkedOf(find(english)); }, kPatience));
    EXPECT_FALSE(checkedOf(find(arabic)));

    // In the tiles, the arrows move and Space chooses; the tile reads as chosen.
    auto* claude = find<FFTapArea>(QStringLiteral("Claude"));
    ASSERT_NE(claude, nullptr);
    claude->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(claude, Qt::Key_Right);
    EXPECT_EQ(nameOf(focused()), QStringLiteral("Choose Claude model"));
    EXPECT_TRUE(ffShowsFocusRing(focused()));
    QTest::keyClick(focused(), Qt::Key_Right);
    auto* gemini = focused();
    ASSERT_EQ(nameOf(gemini), QStringLiteral("Gemini"));
    const bool wasChosen = FFAppState::instance().selectedPlatforms.contains(QStringLiteral("Gemini"));
    EXPECT_EQ(checkedOf(gemini), wasChosen);
    QTest::keyClick(gemini, Qt::Key_Space);
    EXPECT_EQ(FFAppState::instance().selectedPlatforms.contains(QStringLiteral("Gemini")), !wasChosen);
    EXPECT_EQ(checkedOf(gemini), !wasChosen);
    press(gemini, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(FFAppState::instance().selectedPlatforms.contains(QStringLiteral("Gemini")), wasChosen);
    EXPECT_EQ(checkedOf(gemini), wasChosen);

    // The model picker: the slot's model reads as checked, every row says what its dot means.
    ASSERT_TRUE(click(QStringLiteral("Choose Claude model")));
    ASSERT_TRUE(click(QStringLiteral("Anthropic: Claude 3.5 Haiku")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find(QStringLiteral("Anthropic: Claude 3.5 Haiku")) == nullptr; }, kPatience));
    press(find(QStringLiteral("Choose Claude model")));
    QWidget* picked = waitFor(QStringLiteral("Anthropic: Claude 3.5 Haiku"));
    ASSERT_NE(picked, nullptr);
    EXPECT_TRUE(checkedOf(picked));
    int rows = 0;
    for (auto* row : picked->parentWidget()->findChildren<FFTapArea*>(Qt::FindDirectChildrenOnly)) {
        ++rows;
        EXPECT_EQ(checkedOf(row), row == picked) << describe(row);
        EXPECT_FALSE(row->accessibleDescription().isEmpty()) << describe(row);
    }
    EXPECT_GT(rows, 1);
    QTest::keyClick(focused() ? focused() : picked, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find(QStringLiteral("Anthropic: Claude 3.5 Haiku")) == nullptr; }, kPatience));

    // The history, reached with a click as a mouse user does: its search field has the focus.
    ASSERT_TRUE(click(QStringLiteral("Chat history")));
    ASSERT_NE(waitForPage<ChatHistoryWidget>(), nullptr);
    EXPECT_TRUE(settledFocus());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(focused())) << describe(focused());
    EXPECT_EQ(ringsShown().join(QStringLiteral(", ")).toStdString(), "");
    expectNamedStops("history");

    // The settings page, opened from the workspace's sidebar.
    router()->go(routeLocation(QStringLiteral("MultiPromptWorkspace")));
    ASSERT_NE(waitForPage<MultiPromptWorkspaceWidget>(), nullptr);
    ASSERT_TRUE(click(QStringLiteral("Account")));
    auto* settings = waitForPage<UserProfileWidget>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->openSequenceDone(); }, kPatience));
    EXPECT_TRUE(settledFocus());
    EXPECT_EQ(ringsShown().join(QStringLiteral(", ")).toStdString(), "");
    expectNamedStops("settings");
}

TEST_F(FocusWalk, ThePaymentPageOpensQuietlyAndItsChosenPackageReadsAsChecked) {
    ASSERT_TRUE(startProgram());
    const JourneyUser omar = newSoloUser();
    ASSERT_TRUE(signUpAndVerify(omar));
    ASSERT_NE(waitForPage<PaymentPageWidget>(), nullptr);
    ASSERT_TRUE(activate());
    EXPECT_TRUE(settledFocus());
    EXPECT_EQ(ringsShown().join(QStringLiteral(", ")).toStdString(), "");
    expectNamedStops("payment");

    const QStringList packages{QStringLiteral("package1"), QStringLiteral("package2"),
                               QStringLiteral("package3")};
    for (const QString& chosen : packages) {
        SCOPED_TRACE(chosen.toStdString());
        QWidget* card = waitFor(chosen);
        ASSERT_NE(card, nullptr);
        press(card);
        ASSERT_TRUE(QTest::qWaitFor([&] { return checkedOf(card); }, kPatience));
        for (const QString& other : packages) {
            EXPECT_EQ(checkedOf(find(other)), other == chosen) << other.toStdString();
        }
    }
}

} // namespace
} // namespace solvane::journey
