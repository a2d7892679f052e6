// The settings walk: a member of a company opens the settings page from the workspace, edits
// the profile's name and country and finds them kept when the page is opened again, adds a
// mask word, turns memory on and writes the text about themselves, creates a project in the
// workspace's New project sheet and sees it in the projects panel, sends a prompt, comes back to
// find the project (and adds a fact to it), the usage of the send in the usage table, and
// everything set before still there; then logs out with the page's button.

#include "journey_support.h"

#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "custom_code/widgets/usage_table.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>

namespace solvane::journey {
namespace {

class SettingsWalk : public JourneyTest {
protected:
    // Opens the settings page from the workspace's sidebar and waits until it has loaded what it
    // shows (memory, projects, mask words).
    UserProfileWidget* openSettings() {
        if (!click(QStringLiteral("Account"))) {
            return nullptr;
        }
        auto* settings = waitForPage<UserProfileWidget>();
        if (settings && !QTest::qWaitFor([&] { return settings->openSequenceDone(); }, kPatience)) {
            return nullptr;
        }
        return settings;
    }

    // Opens the drop-down and picks the option with that label from its menu.
    ::testing::AssertionResult choose(const QString& dropDownName, const QString& option) {
        auto* dropDown = qobject_cast<FFDropDownView*>(waitFor(dropDownName));
        if (!dropDown) {
            return ::testing::AssertionFailure() << "no drop-down \"" << dropDownName.toStdString() << "\"";
        }
        QTest::mouseClick(dropDown, Qt::LeftButton, {}, dropDown->rect().center());
        if (!QTest::qWaitFor([&] { return dropDown->menu() && dropDown->menu()->isVisible(); }, kPatience)) {
            return ::testing::AssertionFailure() << "the drop-down's menu did not open";
        }
        FFDropDownMenu* menu = dropDown->menu();
        const qsizetype at = menu->visibleLabels().indexOf(option);
        if (at < 0) {
            return ::testing::AssertionFailure() << "the menu has no \"" << option.toStdString() << "\"";
        }
        menu->list()->scrollTo(menu->list()->model()->index(int(at), 0));
        QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, {}, menu->entryRect(int(at)).center());
        if (!QTest::qWaitFor([&] { return !dropDown->menu() && dropDown->shownText() == option; },
                             kPatience)) {
            return ::testing::AssertionFailure()
                   << "the drop-down shows \"" << dropDown->shownText().toStdString() << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    QString labelText(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("(not shown)");
    }
};

TEST_F(SettingsWalk, ProfileMaskMemoryProjectsUsageAndLogOut) {
    ASSERT_TRUE(startProgram());
    const JourneyUser mona = newUser();
    ASSERT_TRUE(setCompanyKey(mona));
    ASSERT_TRUE(signUpAndVerify(mona));
    ASSERT_NE(waitForPage<MultiPromptWorkspaceWidget>(), nullptr);

    // The profile: a new name and a country, saved.
    UserProfileWidget* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(labelText(QStringLiteral("profileName")), mona.name);
    EXPECT_EQ(labelText(QStringLiteral("profileEmail")), mona.email);
    ASSERT_TRUE(click(QStringLiteral("Edit Profile")));
    const QString newName = QStringLiteral("Mona Haddad-Khoury");
    ASSERT_TRUE(type(QStringLiteral("04m7p3oj"), newName));
    ASSERT_TRUE(choose(QStringLiteral("b19ija15"), QStringLiteral("Jordan")));
    ASSERT_TRUE(click(QStringLiteral("Save Profile")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return labelText(QStringLiteral("profileName")) == newName; }, kPatience))
        << "the name shown is \"" << labelText(QStringLiteral("profileName")).toStdString() << "\"";
    EXPECT_EQ(labelText(QStringLiteral("profileCountry")), QStringLiteral("Jordan"));
    EXPECT_EQ(find(QStringLiteral("Save Profile")), nullptr) << "the card left edit mode";

    // A mask word, typed with spaces around it.
    ASSERT_TRUE(type(QStringLiteral("qplkzag1"), QStringLiteral("  Project Falcon ")));
    ASSERT_TRUE(click(QStringLiteral("g6rxdbo5")));
    ASSERT_NE(waitFor(QStringLiteral("Remove Project Falcon")), nullptr);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(find(QStringLiteral("qplkzag1")))->text().isEmpty());

    // Memory on: the text about the user appears, read-only until Edit; Save stores it.
    EXPECT_EQ(find(QStringLiteral("f8fovkq1")), nullptr) << "no about-me text while memory is off";
    EXPECT_EQ(find(QStringLiteral("projectsCard")), nullptr);
    ASSERT_TRUE(click(QStringLiteral("Get To Know Me")));
    auto* aboutMe = qobject_cast<QPlainTextEdit*>(waitFor(QStringLiteral("f8fovkq1")));
    ASSERT_NE(aboutMe, nullptr);
    EXPECT_TRUE(aboutMe->isReadOnly());
    ASSERT_NE(find(QStringLiteral("projectsCard")), nullptr) << "the projects card shows with memory on";
    ASSERT_TRUE(click(QStringLiteral("2je16an6")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !aboutMe->isReadOnly(); }, kPatience));
    const QString about = QStringLiteral("I run the finance team in Amman; answer with tables.");
    ASSERT_TRUE(type(QStringLiteral("f8fovkq1"), about));
    ASSERT_TRUE(click(QStringLiteral("q1wrz1vc")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return aboutMe->isReadOnly(); }, kPatience)) << "Save ends the editing";

    // Back in the workspace: the projects panel (memory is on) and a project from its sheet.
    ASSERT_TRUE(click(QStringLiteral("solvane Workspace")));
    auto* workspace = waitForPage<MultiPromptWorkspaceWidget>();
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(click(QStringLiteral("Menu")));
    ASSERT_TRUE(click(QStringLiteral("g5fuabww")));
    const QString project = QStringLiteral("Budget 2027");
    ASSERT_TRUE(type(QStringLiteral("97jz1en2"), project));
    ASSERT_TRUE(click(QStringLiteral("i7jzxg1k")));
    ASSERT_NE(waitFor(project), nullptr) << "the new project is in the projects panel";
    EXPECT_EQ(find(QStringLiteral("97jz1en2")), nullptr) << "the sheet closed";

    // A send, which the usage table counts.
    ASSERT_TRUE(click(QStringLiteral("ChatGpt")));
    ASSERT_TRUE(type(QStringLiteral("ck3sla98"), QStringLiteral("Three lines on the 2027 budget")));
    ASSERT_TRUE(click(QStringLiteral("Send")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<PromptWindowWidget*> windows = workspace->strip()->windows();
            return windows.size() == 1 && windows.front()->inputs().status == QStringLiteral("done");
        },
        kPatience));

    // Back in settings: everything set before is there, the project can take a fact, and the
    // usage shows the send.
    settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(labelText(QStringLiteral("profileName")), newName);
    EXPECT_EQ(labelText(QStringLiteral("profileCountry")), QStringLiteral("Jordan"));
    EXPECT_NE(waitFor(QStringLiteral("Remove Project Falcon")), nullptr);
    aboutMe = qobject_cast<QPlainTextEdit*>(waitFor(QStringLiteral("f8fovkq1")));
    ASSERT_NE(aboutMe, nullptr) << "memory stays on";
    EXPECT_EQ(aboutMe->toPlainText(), about);

    ASSERT_TRUE(waitForText(QStringLiteral("0facts")));
    ASSERT_TRUE(click(project));
    ASSERT_TRUE(click(QStringLiteral("Add Facts")));
    const QString fact = QStringLiteral("The 2027 budget is capped at 2.4 million AED.");
    ASSERT_TRUE(type(QStringLiteral("gik8hdf5"), fact));
    ASSERT_TRUE(click(QStringLiteral("sheetSave")));
    ASSERT_TRUE(waitForText(fact));
    EXPECT_TRUE(showsText(QStringLiteral("1facts")));

    UsageTable* usage = settings->usageTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !usage->state().loading; }, kPatience));
    const QList<QStringList> lines = usage->shownLines();
    ASSERT_EQ(lines.size(), 3) << "heading, the one brand that answered, totals; shown: "
                               << usage->messageText().toStdString();
    EXPECT_EQ(lines.at(0), (QStringList{"AI", "Last prompt", "Today", "This month"}));
    EXPECT_FALSE(lines.at(1).at(0).isEmpty());
    EXPECT_EQ(lines.at(2).at(0), QStringLiteral("Total"));
    for (int cell = 1; cell < 4; ++cell) {
        EXPECT_NE(lines.at(2).at(cell), QStringLiteral("$0.00"))
            << "the send cost something, column " << cell;
        EXPECT_EQ(lines.at(2).at(cell), lines.at(1).at(cell)) << "one brand makes the total, column " << cell;
    }
    EXPECT_TRUE(usage->footerText().startsWith(QStringLiteral("Costs as charged by OpenRouter, counted on "
                                                              "this computer since ")));

    // "No" keeps the user signed in; "Yes" logs out.
    ASSERT_TRUE(click(QStringLiteral("Log Out")));
    ASSERT_TRUE(click(QStringLiteral("No")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("No")) == nullptr; }, kPatience));
    EXPECT_EQ(router()->location(), QStringLiteral("/userProfile"));
    ASSERT_TRUE(logOut());
}

} // namespace
} // namespace solvane::journey
