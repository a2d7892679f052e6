// The settings page as a person uses it: the real page in a window with the router, the
// application's Firebase stack and the local backend in this process, the user's own local
// database. Controls are found by their text id (objectName) or accessible name and used by
// clicking and typing. A database that cannot be reached stands for every failed save.

#include "user_profile_fixture.h"

#include "flutter_flow/ui/ff_label.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGlyphRun>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

using namespace user_profile_testing;

namespace {

// ---- Frame ----------------------------------------------------------------------------------------

// Which tiles show follows the account type; only an individual user's balance is refreshed.
TEST_F(UserProfilePageTest, TilesAndBalanceRefreshFollowTheAccountType) {
    // One account type per case: the two tiles expected visible or hidden, the text of the type
    // tile, and how many refreshMyBalance calls opening the page makes.
    struct Case {
        const char* type;
        bool moneyTiles;
        QString typeTile;
        size_t refreshes;
    };
    // The empty type leaves account_type out of the document. The type tile then shows a default
    // label and the money tiles show, but no refresh is made, so only an explicit "solvane_solo"
    // refreshes the balance.
    const std::vector<Case> cases = {
        {"solvane_solo", true, QStringLiteral("solvane_solo"), 1},
        {"corp_member", false, QStringLiteral("corp_member"), 0},
        {"corp_admin", false, QStringLiteral("corp_admin"), 0},
        {"", true, QStringLiteral("Solvane Solo"), 0},
    };
    // n gives each case its own email, so each sign-in creates a fresh account and not the
    // previous one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        nlohmann::ordered_json fields = {{"balance", number(1234.5)}, {"monthly_spend", number(3)}};
        // Tests for a non-empty C string; with "" the field is left out, not written empty.
        if (*c.type) {
            fields["account_type"] = text(c.type);
        }
        signIn("user" + std::to_string(++n) + "@solvane.ae", fields);
        // Counted just before the page opens, so the difference counts only the calls opening the
        // page made.
        const size_t before = requestCount(functionPath("refreshMyBalance"));
        UserProfileWidget* page = openSettings();
        ASSERT_TRUE(page);
        EXPECT_EQ(control(QStringLiteral("12uvcf1o"))->isVisible(), c.moneyTiles);
        EXPECT_EQ(control(QStringLiteral("2426hbhy"))->isVisible(), c.moneyTiles);
        const auto* typeTile = control(QStringLiteral("bpoh3uyj"))->findChild<ProfileStatWidget*>();
        ASSERT_TRUE(typeTile);
        EXPECT_EQ(typeTile->shownValue(), c.typeTile);
        const auto* balance = control(QStringLiteral("12uvcf1o"))->findChild<ProfileStatWidget*>();
        // Checked for every case, even where the tile is hidden: 1234.5 reads "$1,234.50", with a
        // thousands separator and two decimals.
        EXPECT_EQ(balance->shownValue(), QStringLiteral("$1,234.50"));
        // The sidebar shows the stored account_type as it is, and is empty when the field is
        // missing.
        EXPECT_EQ(control<QLabel>(QStringLiteral("sidebarType"))->text(), QString::fromLatin1(c.type));
        EXPECT_EQ(requestCount(functionPath("refreshMyBalance")) - before, c.refreshes);
        await(authManager().signOut());
        // Leaving /userProfile makes the next openSettings navigate again, so each case gets a
        // newly built page.
        router->go(QStringLiteral("/"));
    }
}

TEST_F(UserProfilePageTest, SidebarRowsOpenTheirRoutes) {
    signIn("nav@solvane.ae", {{"display_name", text("Layla Haddad")}});
    openSettings();
    // Initials come from the first letters of the two words of the display name.
    EXPECT_EQ(control<QLabel>(QStringLiteral("userInitials"))->text(), QStringLiteral("LH"));
    click(QStringLiteral("yfxmfaei"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == QStringLiteral("/paymentPage"); }, 5000));
    // Payment goes on top of the stack while chat history replaces it (depth 1), so pop returns to
    // settings only in the first case.
    EXPECT_EQ(router->depth(), 2) << "Payment is pushed on top of the settings page";
    router->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == QStringLiteral("/userProfile"); }, 5000));
    // A click during the pop transition could hit the outgoing page, so the next click waits for
    // the animation to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !router->isAnimating(); }, 5000));
    click(QStringLiteral("45mlsmb1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == QStringLiteral("/chatHistory"); }, 5000));
    EXPECT_EQ(router->depth(), 1);
}

// ---- Profile --------------------------------------------------------------------------------------

TEST_F(UserProfilePageTest, ProfileEditKeepsWhatWasTypedAndSaveWritesNameAndCountry) {
    signIn("ed@solvane.ae", {{"display_name", text("Ed")}, {"country", text("Atlantis")}});
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page);
    // The name field exists before editing starts but stays hidden until then.
    EXPECT_FALSE(page->nameField()->isVisible());
    click(QStringLiteral("u29q29pw"));
    ASSERT_TRUE(page->nameField()->isVisible());
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Ed"));
    // A stored country that is not in the list shows the hint.
    ASSERT_TRUE(page->countryDropDown());
    // The stored country is not one of the list's entries, so the drop-down shows its hint and no
    // value.
    EXPECT_TRUE(page->countryDropDown()->showsHint());
    type(control(QStringLiteral("04m7p3oj")), QStringLiteral("Edward"));
    click(QStringLiteral("h6568eq0"));
    EXPECT_FALSE(page->nameField()->isVisible());
    click(QStringLiteral("u29q29pw"));
    // The editor was closed without saving, and reopening it shows the typed "Edward" and not the
    // stored "Ed".
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Edward"));

    // Sets the country through the model's controller, not through the drop-down's popup.
    page->model().countryValueController->setValue(QStringLiteral("Oman"));
    click(QStringLiteral("p9ngoe7y"));
    // The save is asynchronous; editingProfile going false marks it done before the backend
    // document is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->model().editingProfile; }, 5000));
    const auto fields = solvane::local_backend::documentFields(backend.state(), "users/" + uid);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ((*fields)["display_name"], text("Edward"));
    EXPECT_EQ((*fields)["country"], text("Oman"));
    // The header label follows the user document through its own update, so it is polled and not
    // read right away.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return control<QLabel>(QStringLiteral("profileName"))->text() == "Edward"; }, 5000));
}

// A save the store refuses says so and leaves the card in edit mode with the typed name.
TEST_F(UserProfilePageTest, AFailedProfileSaveShowsANoticeAndStaysInEditMode) {
    signIn("fail@solvane.ae", {{"display_name", text("Fay")}});
    UserProfileWidget* page = openSettings();
    click(QStringLiteral("u29q29pw"));
    type(control(QStringLiteral("04m7p3oj")), QStringLiteral("Faye"));
    // The update only changes an existing document; without one it fails.
    solvane::local_backend::deleteDocumentAsBackend(backend.state(), "users/" + uid);
    // Earlier steps may have left notices, and clearing them leaves only the save's notice to
    // compare.
    notices.notices.clear();
    click(QStringLiteral("p9ngoe7y"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't save your profile. Please try again.")});
    EXPECT_TRUE(page->model().editingProfile);
    EXPECT_TRUE(page->nameField()->isVisible());
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Faye"));
}

// While editing, the name and the country stand under labels a sighted person reads, which name
// them for assistive technology too: the label's text is the control's name, and the label says
// it labels that control. Outside the edit both go with their controls.
TEST_F(UserProfilePageTest, EditingShowsLabelsThatNameTheNameAndCountry) {
    signIn("label@solvane.ae", {{"display_name", text("Lina")}});
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page);
    click(QStringLiteral("u29q29pw"));
    ASSERT_TRUE(page->nameField()->isVisible());
    ASSERT_TRUE(page->countryDropDown());
    // The text field's inner editor is the control that carries the accessible name, while the
    // drop-down carries its own.
    const QList<QWidget*> controls{page->nameField()->editor(), page->countryDropDown()};
    for (QWidget* control : controls) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(iface);
        const QString name = iface->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty());
        const QLabel* shown = nullptr;
        // Keeps the last visible label whose buddy is the control; a hidden label with that buddy
        // does not count.
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            if (label->isVisible() && label->buddy() == control) {
                shown = label;
            }
        }
        ASSERT_TRUE(shown) << name.toStdString();
        EXPECT_EQ(shown->text(), name);
        bool labels = false;
        // queryAccessibleInterface takes a non-const object, while the loop's label pointer is
        // const.
        QAccessibleInterface* labelIface = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(shown));
        // Each relation pairs an interface with its kind; one Labelled relation must point at the
        // control itself.
        for (const auto& relation : labelIface->relations(QAccessible::Labelled)) {
            labels = labels || relation.first->object() == control;
        }
        EXPECT_TRUE(labels) << name.toStdString();
    }
    click(QStringLiteral("h6568eq0"));
    // After the edit is cancelled, every label bound to either control must be hidden.
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (label->buddy() == controls.at(0) || label->buddy() == controls.at(1)) {
            EXPECT_FALSE(label->isVisible()) << label->text().toStdString();
        }
    }
}

// ---- Masking --------------------------------------------------------------------------------------

TEST_F(UserProfilePageTest, MaskWordsAreTrimmedUniqueSortedAndRemovable) {
    signIn("mask@solvane.ae", {});
    UserProfileWidget* page = openSettings();
    MaskingCard* card = page->maskingCard();
    auto* field = control(QStringLiteral("qplkzag1"));
    struct Step {
        QString typed;
        QStringList shown;
    };
    // Traced steps: "  zed  " is trimmed to "zed"; "ZED" matches it ignoring case and adds
    // nothing; blanks add nothing; later words enter in sorted order.
    const std::vector<Step> steps = {
        {QStringLiteral("  zed  "), {"zed"}},
        {QStringLiteral("ZED"), {"zed"}}, // already there ignoring case
        {QStringLiteral("   "), {"zed"}},
        {QStringLiteral("Alice"), {"Alice", "zed"}},
        {QStringLiteral("bob"), {"Alice", "bob", "zed"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        type(field, step.typed);
        click(card->addButton());
        // Lets the add finish before the list and the cleared field are read.
        ASSERT_TRUE(idle(card->addButton()));
        EXPECT_EQ(card->shownWords(), step.shown);
        // After every click, even one that added nothing, the field is emptied.
        EXPECT_EQ(card->wordField()->text(), QString());
    }
    // Enter adds nothing; the field takes at most 60 characters.
    type(field, QStringLiteral("carol"));
    QTest::keyClick(field, Qt::Key_Return);
    // Gives any queued handler of the key press time to run before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(card->shownWords().size(), 3);
    type(field, QString(61, QLatin1Char('x')));
    // 61 characters typed and 60 kept shows the field's length limit.
    EXPECT_EQ(card->wordField()->text().size(), 60);

    // The removers follow the shown order, so with "Alice", "bob", "zed" index 1 removes "bob".
    QList<FFTapArea*> removers = card->findChildren<FFTapArea*>(QStringLiteral("removeMaskWord"));
    ASSERT_EQ(removers.size(), 3);
    click(removers[1]); // "bob"
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->shownWords().size() == 2; }, 5000));
    EXPECT_EQ(card->shownWords(), (QStringList{"Alice", "zed"}));
    // Every step here succeeded, so no notice at all was raised.
    EXPECT_TRUE(notices.notices.empty());
}

TEST_F(UserProfilePageTest, TheMaskingSwitchIsRememberedAndAFailedWordSaveIsReported) {
    signIn("switch@solvane.ae", {});
    UserProfileWidget* page = openSettings();
    MaskingCard* card = page->maskingCard();
    EXPECT_FALSE(card->maskingSwitch()->isChecked());
    click(card->maskingSwitch());
    // Read without waiting: one click changes the app state and the stored preference at once.
    EXPECT_TRUE(FFAppState::instance().maskingEnabled());
    EXPECT_EQ(solvane::Preferences::instance().getBool(QStringLiteral("ff_maskingEnabled")), true);

    breakDatabase();
    type(control(QStringLiteral("qplkzag1")), QStringLiteral("Mallory"));
    click(card->addButton());
    ASSERT_TRUE(idle(card->addButton()));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't save the mask word. Please try again.")});
    // After a failed save the word stays in the field, and the second click after mendDatabase
    // saves that same text.
    EXPECT_EQ(card->wordField()->text(), QStringLiteral("Mallory")) << "kept to try again";
    mendDatabase();
    click(card->addButton());
    ASSERT_TRUE(idle(card->addButton()));
    EXPECT_EQ(card->shownWords(), QStringList{"Mallory"});
}

// ---- Memory ---------------------------------------------------------------------------------------

TEST_F(UserProfilePageTest, MemoryShowsTheEditorAndProjectsAndSavesTheTextTrimmed) {
    signIn("mem@solvane.ae", {});
    UserProfileWidget* page = openSettings();
    MemoryCard* card = page->memoryCard();
    EXPECT_FALSE(card->aboutMeField()->isVisible());
    // The projects card is tied to the memory switch and is hidden while memory is off.
    EXPECT_FALSE(page->projectsCard()->isVisible());
    click(card->memorySwitch());
    EXPECT_TRUE(card->aboutMeField()->isVisible());
    EXPECT_TRUE(page->projectsCard()->isVisible());
    // Switching memory on shows the text read-only; only the edit button makes it writable.
    EXPECT_TRUE(card->aboutMeField()->isReadOnly());
    // The enabled flag is written asynchronously, so the stored row is polled until it reads 1.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rows("SELECT enabled FROM user_memory;").front().value("enabled") == 1; }, 5000));

    click(card->editButton());
    ASSERT_TRUE(idle(card->editButton()));
    EXPECT_FALSE(card->aboutMeField()->isReadOnly());
    type(control(QStringLiteral("f8fovkq1")), QStringLiteral("  I build bridges.  "));
    click(card->saveButton());
    ASSERT_TRUE(idle(card->saveButton()));
    EXPECT_TRUE(card->aboutMeField()->isReadOnly());
    EXPECT_EQ(rows("SELECT about_me FROM user_memory;").front().value("about_me").toString(),
              "I build bridges.");
    EXPECT_EQ(FFAppState::instance().aboutMe, QStringLiteral("I build bridges."));

    // Off hides the editor and the projects; nothing stored is touched.
    click(card->memorySwitch());
    EXPECT_FALSE(card->aboutMeField()->isVisible());
    EXPECT_FALSE(page->projectsCard()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rows("SELECT enabled FROM user_memory;").front().value("enabled") == 0; }, 5000));
    // Turning memory off changes only the enabled flag; the saved text stays in the row.
    EXPECT_EQ(rows("SELECT about_me FROM user_memory;").front().value("about_me").toString(),
              "I build bridges.");
}

// A switch whose write failed goes back to what is stored; an editor whose save failed stays open.
TEST_F(UserProfilePageTest, FailedMemoryWritesLeaveTheControlsShowingWhatIsStored) {
    signIn("memfail@solvane.ae", {});
    UserProfileWidget* page = openSettings();
    MemoryCard* card = page->memoryCard();
    click(card->memorySwitch());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rows("SELECT enabled FROM user_memory;").front().value("enabled") == 1; }, 5000));
    click(card->editButton());
    type(control(QStringLiteral("f8fovkq1")), QStringLiteral("draft"));

    breakDatabase();
    click(card->saveButton());
    ASSERT_TRUE(idle(card->saveButton()));
    EXPECT_EQ(noticeTexts(),
              QStringList{QStringLiteral("Couldn't save the text about you. Please try again.")});
    // A failed save keeps the editor writable, with the draft still in it.
    EXPECT_FALSE(card->aboutMeField()->isReadOnly());
    EXPECT_EQ(card->aboutMeField()->text(), QStringLiteral("draft"));

    notices.notices.clear();
    click(card->memorySwitch()); // off, but the write fails
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't change memory. Please try again.")});
    // The failed switch-off leaves the switch on, with memoryEnabled and the editor matching what
    // is stored.
    EXPECT_TRUE(card->memorySwitch()->isChecked());
    EXPECT_TRUE(FFAppState::instance().memoryEnabled);
    EXPECT_TRUE(card->aboutMeField()->isVisible());
    mendDatabase();
    // The stored flag is still 1, since the failed write changed nothing.
    EXPECT_EQ(rows("SELECT enabled FROM user_memory;").front().value("enabled"), 1);
}

// ---- Projects -------------------------------------------------------------------------------------

TEST_F(UserProfilePageTest, ProjectsAndFactsThroughTheCardAndItsSheets) {
    signIn("proj@solvane.ae", {});
    // Memory is switched on before the page opens, so the projects card is visible from the start.
    await(saveUserMemory(true, QString()));
    UserProfileWidget* page = openSettings();
    ProjectsCard* card = page->projectsCard();
    ASSERT_TRUE(card->isVisible());
    click(card->addTestButton());
    ASSERT_TRUE(idle(card->addTestButton()));
    ASSERT_EQ(page->model().profileProjects.size(), 1);
    // The card is found by the project's id from the model, not by its position.
    const qint64 id = page->model().profileProjects[0].value("id").toLongLong();
    FFExpandableCard* project = card->projectCard(id);
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->isExpanded());
    EXPECT_TRUE(project->header()->findChildren<QLabel*>().size() >= 2);
    // The header's second label shows the fact count with no space, as "0facts".
    EXPECT_EQ(project->header()->findChildren<QLabel*>()[1]->text(), QStringLiteral("0facts"));
    click(project->header());
    EXPECT_TRUE(project->isExpanded());

    // Add Facts: the sheet saves on its green box only.
    click(project->findChild<FFButtonWidget*>(QStringLiteral("zy323wd9")));
    // The sheet opens as a layer of the window, so it is searched under the window and not under
    // the card.
    auto* sheet = waitLayer<FacteditsheetABottomWidget>();
    ASSERT_TRUE(sheet);
    auto* factField = sheet->findChild<QLineEdit*>(QStringLiteral("gik8hdf5"));
    ASSERT_TRUE(factField);
    EXPECT_EQ(factField->text(), QString());
    type(factField, QStringLiteral("Uses Qt 6.4"));
    QTest::keyClick(factField, Qt::Key_Return);
    QTest::qWait(50);
    // Enter in the fact field neither saves nor closes the sheet.
    EXPECT_TRUE(sheet->isVisible()) << "Enter saves nothing";

    // A save that fails keeps the sheet open with the text.
    breakDatabase();
    click(sheet->saveArea());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't save the fact. Please try again.")});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(factField->text(), QStringLiteral("Uses Qt 6.4"));
    mendDatabase();
    click(sheet->saveArea());
    // A successful save closes and destroys the sheet, so it is waited for to vanish from the
    // window.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.findChild<FacteditsheetABottomWidget*>() == nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->model().profileProjects[0].value("factCount").toLongLong() == 1; }, 5000));
    EXPECT_EQ(rows("SELECT fact_text FROM project_facts;").front().value("fact_text").toString(),
              "Uses Qt 6.4");
    // The project list is reloaded after the save, so the card is looked up again by id before
    // use.
    project = card->projectCard(id);
    ASSERT_TRUE(project);
    EXPECT_TRUE(project->isExpanded()) << "a reload keeps the card open";

    // Clear Facts: Cancel keeps them, Confirm clears.
    click(project->findChild<FFButtonWidget*>(QStringLiteral("0wtufgl0")));
    answerConfirm(false);
    // Cancel leaves the single stored fact in place.
    EXPECT_EQ(rows("SELECT count(*) AS n FROM project_facts;").front().value("n").toLongLong(), 1);
    project = card->projectCard(id);
    click(project->findChild<FFButtonWidget*>(QStringLiteral("0wtufgl0")));
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->model().profileProjects[0].value("factCount").toLongLong() == 0; }, 5000));

    // Delete Project.
    project = card->projectCard(id);
    click(project->findChild<FFButtonWidget*>(QStringLiteral("jxmlah6g")));
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().profileProjects.isEmpty(); }, 5000));
    // The one notice is the failed fact save's from earlier; the clear and the delete added none.
    EXPECT_EQ(notices.notices.size(), 1u);
}

TEST_F(UserProfilePageTest, RenameSheetRenamesAndAFailedRenameStaysOpen) {
    signIn("rename@solvane.ae", {});
    await(saveUserMemory(true, QString()));
    // The project exists before the page opens, so the page's model lists it at index 0.
    await(createProject(QStringLiteral("Old")));
    UserProfileWidget* page = openSettings();
    const qint64 id = page->model().profileProjects[0].value("id").toLongLong();
    FFExpandableCard* project = page->projectsCard()->projectCard(id);
    click(project->header());
    click(project->findChild<FFButtonWidget*>(QStringLiteral("a26lqvpg")));
    auto* sheet = waitLayer<ProjectnamesheetABottomWidget>();
    ASSERT_TRUE(sheet);
    auto* nameField = sheet->findChild<QLineEdit*>(QStringLiteral("projectName"));
    EXPECT_EQ(nameField->text(), QStringLiteral("Old"));
    // Typed with spaces; the model later shows "New", so the name is trimmed on saving.
    type(nameField, QStringLiteral("  New  "));
    breakDatabase();
    click(sheet->saveArea());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't rename the project. Please try again.")});
    // A failed rename keeps the sheet open for another try with the same text.
    EXPECT_TRUE(sheet->isVisible());
    mendDatabase();
    click(sheet->saveArea());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->model().profileProjects.value(0).value("name") == "New"; }, 5000));
}

// ---- Log-out --------------------------------------------------------------------------------------

TEST_F(UserProfilePageTest, LogOutAsksAndOnlyYesSignsOut) {
    signIn("out@solvane.ae", {});
    openSettings();
    click(QStringLiteral("j6o5icqg"));
    answerConfirm(false);
    // Refusing leaves the user on the settings page and still signed in.
    EXPECT_EQ(router->location(), QStringLiteral("/userProfile"));
    EXPECT_TRUE(loggedIn());
    click(QStringLiteral("j6o5icqg"));
    answerConfirm(true);
    // Only the accepting answer signs out, and the router then moves to the login route.
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == QStringLiteral("/auth3Login"); }, 5000));
    EXPECT_FALSE(loggedIn());
}

// ---- Account deletion -----------------------------------------------------------------------------

// The forfeit line reads its amount as every amount reads ("$12.50", in Arabic too), and the
// checkbox follows its sentence, which keeps to one line while the row has room for it.
TEST_F(UserProfilePageTest, TheForfeitAmountReadsInOrderAndTheBoxFollowsItsSentence) {
    signIn("credit@solvane.ae", {{"balance", number(12.5)}});
    UserProfileWidget* page = openSettings();
    AccountDeletionBlock* block = page->deletionBlock();
    ASSERT_TRUE(block->forfeitNotice()->isVisible());
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        // Switches the whole app's language; the short wait lets the labels take their new text
        // before they are read.
        solvane::applyLanguage(createLocale(QString::fromLatin1(language)));
        QTest::qWait(10);
        // Where the amount's characters are drawn, laid out as the label lays out its text.
        auto* line = block->findChild<QLabel*>(QStringLiteral("forfeitNotice"));
        ASSERT_TRUE(line);
        // Lays out the label's HTML in a document with the label's direction and a width too large
        // to wrap, so the amount's glyph positions can be read.
        QTextDocument document;
        document.setHtml(line->text());
        QTextOption option = document.defaultTextOption();
        option.setTextDirection(line->layoutDirection());
        document.setDefaultTextOption(option);
        document.setTextWidth(100000);
        (void)document.size(); // lays the text out
        const QString plain = document.toPlainText();
        // In Arabic too the amount appears as the characters "$12.50" in the text, which is what
        // the glyph check relies on.
        const qsizetype dollar = plain.indexOf(QStringLiteral("$12.50"));
        ASSERT_GE(dollar, 0) << plain.toStdString();
        const QTextBlock paragraph = document.findBlock(static_cast<int>(dollar));
        QTextLayout* layout = paragraph.layout();
        std::vector<double> xs;
        for (qsizetype i = dollar; i < dollar + 6; ++i) {
            // glyphRuns takes a position inside the block, so the paragraph's start is subtracted;
            // one character gives the run for that glyph.
            const QList<QGlyphRun> runs = layout->glyphRuns(static_cast<int>(i) - paragraph.position(), 1);
            ASSERT_FALSE(runs.isEmpty() || runs.front().positions().isEmpty());
            xs.push_back(runs.front().positions().front().x());
        }
        // Strictly increasing x positions across the six characters means "$12.50" is drawn left
        // to right, even inside a right-to-left paragraph.
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()) &&
                    std::adjacent_find(xs.begin(), xs.end()) == xs.end())
            << "\"$12.50\" is not drawn left to right";

        // The sentence on one line, its checkbox right after it on the reading side.
        QCheckBox* box = block->forfeitCheckbox();
        QLabel* sentence = nullptr;
        for (auto* label : block->findChildren<FFLabel*>()) {
            if (label->textId() == QLatin1String("svstggr5")) {
                sentence = label;
            }
        }
        ASSERT_TRUE(sentence);
        // heightForWidth at a very large width is the one-line height, so an equal height means
        // the sentence did not wrap.
        EXPECT_EQ(sentence->height(), sentence->heightForWidth(100000)) << "wraps with room to spare";
        const QRect said = sentence->geometry();
        const QRect ticked = box->geometry();
        // In Arabic the box stands to the left of its sentence and in English to the right, so the
        // gap is measured on the reading side and must be 1 to 12 pixels.
        const int gap =
            language == std::string("ar") ? said.left() - ticked.right() : ticked.left() - said.right();
        EXPECT_GT(gap, 0);
        EXPECT_LE(gap, 12) << "the box stands away from its sentence";
    }
    // The language is set back to English so later tests read English texts.
    solvane::applyLanguage(createLocale(QStringLiteral("en")));
}

TEST_F(UserProfilePageTest, CreditMustBeDeclaredForfeitBeforeTheDeletionIsAsked) {
    signIn("credit@solvane.ae", {{"balance", number(0.01)}});
    UserProfileWidget* page = openSettings();
    AccountDeletionBlock* block = page->deletionBlock();
    // Even a balance of 0.01 counts as credit and shows the notice.
    ASSERT_TRUE(block->forfeitNotice()->isVisible());
    EXPECT_EQ(
        block->forfeitText(),
        QStringLiteral(
            "You still have $0.01 in unused credits. Deleting your account forfeits them permanently."));
    const size_t before = requestCount(functionPath("deleteMyAccount"));
    click(block->deleteControl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    // Trying to delete before ticking raises a notice and opens no confirmation dialog.
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Please confirm that you forfeit") + QChar(0x2026)});
    EXPECT_EQ(window.findChild<FFConfirmDialog*>(), nullptr);

    click(block->forfeitCheckbox());
    click(block->forfeitCheckbox());
    // The model follows the box: on, off, and then on again after the third click.
    EXPECT_FALSE(page->model().forfeitAccepted) << "follows the last tick";
    click(block->forfeitCheckbox());
    EXPECT_TRUE(page->model().forfeitAccepted);
    click(block->deleteControl());
    answerConfirm(false);
    // Answering no sends no request to the deletion function.
    EXPECT_EQ(requestCount(functionPath("deleteMyAccount")), before) << "Cancel calls nothing";

    click(block->deleteControl());
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == QStringLiteral("/auth3Create"); }, 8000));
    const auto calls = backend.server().requestsTo(functionPath("deleteMyAccount"));
    ASSERT_EQ(calls.size(), before + 1);
    // The request body's data carries forfeitAccepted true, the ticked box.
    EXPECT_EQ(nlohmann::json::parse(calls.back().body)["data"]["forfeitAccepted"], true);
}

// After the backend deleted the account nothing of it stays that only this program could reach;
// a refused deletion says why and removes nothing.
TEST_F(UserProfilePageTest, ADeletionRemovesTheLocalTracesOnlyWhenTheBackendDeleted) {
    signIn("gone@solvane.ae", {});
    // A known key is set so the test can show it survives a refused deletion and is cleared after
    // a successful one.
    FFAppState::instance().apiKey = QStringLiteral("session-key");
    UserProfileWidget* page = openSettings();
    EXPECT_FALSE(page->deletionBlock()->forfeitNotice()->isVisible());
    const QString remembered = QDir(dir.path()).filePath(QStringLiteral("config/firebase_auth_user.json"));
    ASSERT_TRUE(QFileInfo::exists(remembered));
    ASSERT_TRUE(QFileInfo::exists(userDbPath()));

    // Only the first deletion call gets this 400 reply; its message is shown to the user word for
    // word, and the second attempt is expected to succeed.
    backend.server().script(
        functionPath("deleteMyAccount"),
        {ScriptedReply::json(
            400, {{"error", {{"status", "FAILED_PRECONDITION"}, {"message", "Try again in a minute."}}}})});
    click(page->deletionBlock()->deleteControl());
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Try again in a minute.")});
    EXPECT_EQ(router->location(), QStringLiteral("/userProfile"));
    EXPECT_TRUE(loggedIn());
    // A refused deletion leaves the local database file, the remembered sign-in file and the key
    // as they were.
    EXPECT_TRUE(QFileInfo::exists(userDbPath()));
    EXPECT_TRUE(QFileInfo::exists(remembered));
    EXPECT_EQ(FFAppState::instance().apiKey, QStringLiteral("session-key"));

    click(page->deletionBlock()->deleteControl());
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == QStringLiteral("/auth3Create"); }, 8000));
    EXPECT_FALSE(loggedIn());
    // After the deletion the user's database file and the remembered sign-in file are both gone.
    EXPECT_FALSE(QFileInfo::exists(userDbPath()));
    EXPECT_FALSE(QFileInfo::exists(remembered));
    EXPECT_TRUE(FFAppState::instance().apiKey.isEmpty());
    // The user document no longer exists in the backend state.
    EXPECT_FALSE(solvane::local_backend::documentFields(backend.state(), "users/" + uid).has_value());
    // The program goes on with the shared database.
    EXPECT_TRUE(SQLiteManager::database()->path().endsWith(QStringLiteral("solvane_local.db")));
}

// ---- Memory at sign-in ----------------------------------------------------------------------------

// The memory switch and the text are in the app state as soon as the user's database is open, so
// the workspace shows the projects panel without the settings page having been opened.
TEST_F(UserProfilePageTest, MemoryIsLoadedWhenTheLogInOpensTheUsersDatabase) {
    const std::string email = "early@solvane.ae";
    signIn(email, {});
    await(saveUserMemory(true, QStringLiteral("Write short answers.")));
    // Signs out and resets the app state, so memory can only come back from the database the next
    // sign-in opens.
    await(authManager().signOut());
    FFAppState::instance().resetToDefaultsForTests();
    SQLiteManager::closeDatabase();

    std::vector<FFRoute> routes = authFlowRoutes();
    routes.emplace_back(QStringLiteral("MultiPromptWorkspace"), QStringLiteral("/multiPromptWorkspace"),
                        [](const FFParameters&) { return pageOf<StubPage>(QStringLiteral("workspace")); });
    routes.emplace_back(QStringLiteral("_initialize"), QStringLiteral("/"),
                        [](const FFParameters&) { return pageOf<StubPage>(QStringLiteral("root")); });
    // The fixture's router is replaced by one that starts at login and has no settings page, so
    // the settings page cannot be what loads the memory.
    delete router;
    FFRouterOptions options;
    options.initialLocation = QStringLiteral("/auth3Login");
    router = new FFRouter(notifier, std::move(routes), options);
    // The new router must be placed in the window to be shown and to receive clicks.
    window.layout()->addWidget(router);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return router->currentPage() != nullptr && !router->isAnimating(); }, 5000));
    type(control(QStringLiteral("w8wuoe0z")), QString::fromStdString(email));
    type(control(QStringLiteral("0zygedmb")), QStringLiteral("pw-123456"));
    click(QStringLiteral("3dvpvmr7"));
    // Signing in through the login form leads to the workspace route.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return router->location() == QStringLiteral("/multiPromptWorkspace"); }, 8000));
    // The memory flag and the text were read when the user's database opened at sign-in.
    EXPECT_TRUE(FFAppState::instance().memoryEnabled);
    EXPECT_EQ(FFAppState::instance().aboutMe, QStringLiteral("Write short answers."));
}

} // namespace

// A fact's icons stand centred on the first line of its text, whatever its script, its length
// and the layout's direction (an Arabic line is taller than a Latin one).
TEST_F(UserProfilePageTest, FactIconsStandOnTheFirstLineOfTheirFact) {
    signIn("facts@solvane.ae", {});
    await(saveUserMemory(true, QString()));
    await(createProject(QStringLiteral("Facts")));
    // Four facts: a short Latin one, a short Arabic one, a long Arabic one that must wrap, and a
    // mixed one.
    const QStringList facts = {
        QStringLiteral("Uses Qt 6.4"),
        QStringLiteral("يعيش في دبي"),
        QStringLiteral("يفضل الإجابات القصيرة والواضحة مع أمثلة عملية من مشاريع حقيقية في الخليج، ويكتب "
                       "بالعربية والإنجليزية، ويعمل بين دبي وأبوظبي منذ عام 2019 في مجال البرمجيات"),
        QStringLiteral("Lives in دبي since 2019"),
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        // Sets the direction for the whole app before the page is built, so the page is laid out
        // in that direction.
        QGuiApplication::setLayoutDirection(direction);
        UserProfileWidget* page = openSettings();
        const qint64 id = page->model().profileProjects[0].value("id").toLongLong();
        // The facts are saved only in the first pass, and the page is reopened so its model counts
        // them.
        if (direction == Qt::LeftToRight) {
            for (const QString& fact : facts) {
                await(saveProjectFact(0, id, fact));
            }
            page = openSettings();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page->model().profileProjects.value(0).value("factCount").toLongLong() == facts.size();
            },
            5000));
        FFExpandableCard* project = page->projectsCard()->projectCard(id);
        ASSERT_TRUE(project);
        // The card may already be open, and clicking an open header would close it.
        if (!project->isExpanded()) {
            click(project->header());
        }
        QCoreApplication::processEvents();
        const QList<FFLabel*> texts = project->findChildren<FFLabel*>(QStringLiteral("factText"));
        const QList<QWidget*> icons = project->findChildren<QWidget*>(QStringLiteral("factIcons"));
        ASSERT_EQ(texts.size(), facts.size());
        ASSERT_EQ(icons.size(), facts.size());
        // Once the card has opened (it grows from nothing).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The card grows from zero height as it opens, so geometry is read only once every
                // text and icon area has a height.
                return std::all_of(texts.begin(), texts.end(), [](FFLabel* t) { return t->height() > 0; }) &&
                       std::all_of(icons.begin(), icons.end(), [](QWidget* w) { return w->height() > 0; });
            },
            5000));
        // Posted layout requests can cascade through nested layouts, so they are flushed several
        // times before sizes are read.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        bool wrapped = false;
        for (int i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]->text().toStdString());
            // A text more than 1.5 times its first line's height has wrapped; at least one fact
            // must wrap, the long Arabic one.
            wrapped = wrapped || texts[i]->height() > 1.5 * texts[i]->firstLineRect().height();
            const QRect line = texts[i]->firstLineRect().translated(texts[i]->mapTo(project, QPoint()));
            for (QWidget* icon : icons[i]->findChildren<FFTapArea*>()) {
                const QRect box(icon->mapTo(project, QPoint()), icon->size());
                // Each icon's vertical centre must lie within one pixel of the centre of its
                // fact's first line, mapped into the card's coordinates.
                EXPECT_NEAR(box.top() + box.height() / 2.0, line.top() + line.height() / 2.0, 1.0);
            }
        }
        EXPECT_TRUE(wrapped) << "the long fact wraps";
    }
    // The direction is set back to left to right so later tests start from the default.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
