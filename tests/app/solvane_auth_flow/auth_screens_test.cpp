// The four sign-in screens as a person uses them: real widgets in a window with the router,
// the application's Firebase stack and the local backend in this process. Controls are found
// by their text id (objectName) and used by clicking and typing.

#include "screen_fixture.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_database.h"
#include "backend/sqlite/sqlite_manager.h"
#include "firebase_emulators.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"
#include "solvane_auth_flow/auth3_login/auth3_login_widget.h"
#include "solvane_auth_flow/auth3_verifyemail/auth3_verifyemail_widget.h"
#include "solvane_auth_flow/auth_flow_routes.h"
#include "solvane_auth_flow/auth_screen_frame.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

using namespace solvane::testing;
using solvane::local_backend::Response;
using solvane::local_backend::ScriptedReply;
using solvane::plugins::FirebaseAuthClient;

namespace {

// The exact notice a wrong password must produce. The failed log-in test compares the whole
// string, so any change to the wording the screen shows fails that expectation.
const QString kCredentialNotice =
    QStringLiteral("Error: The supplied auth credential is incorrect, malformed or has expired");

// Screen tests for the sign-in flow. The fixture supplies the routes the screens may open and the
// window size. Its helpers read and write user documents directly in the local backend's state, so
// tests can seed or inspect data without going through a screen.
class AuthScreensTest : public ScreenFixture {
protected:
    // The sign-in screens; the screens they open (workspace, account gate, first route) are
    // stand-ins.
    std::vector<FFRoute> screenRoutes() override {
        // Starts from the real auth flow routes and appends routes for the screens the flow
        // navigates to. Without them, waitLocation could never see the flow arrive at the
        // workspace, the account gate or the payment page.
        std::vector<FFRoute> routes = authFlowRoutes();
        for (const char* name : {"MultiPromptWorkspace", "AuthGate", "PaymentPage"}) {
            routes.push_back(stubRoute(QString::fromLatin1(name)));
        }
        // The "_initialize" route sits at "/". It is where the back arrow goes when nothing lies
        // below the current screen, as the last test waits for.
        routes.push_back(stubRoute(QStringLiteral("_initialize"), QStringLiteral("/")));
        return routes;
    }
    // 1000 is above the 767-pixel side-panel threshold, so the panel shows by default. Tests that
    // resize the window put it back to 1000x760 before they end.
    QSize windowSize() const override { return {1000, 760}; }

    // The Firestore REST prefix under the backend's project id. Tests append "/users/<uid>" to it
    // to script or route replies for one user's document, or "/users" for the collection.
    std::string documentsPath() {
        return "/v1/projects/" + backend.state().projectId + "/databases/(default)/documents";
    }
    // Seeds users/<uid> through the backend's own state rather than through the app, so the
    // screens later read it as existing data.
    void setUserDoc(const std::string& uid, nlohmann::ordered_json fields) {
        solvane::local_backend::setDocumentAsBackend(backend.state(), "users/" + uid, std::move(fields));
    }
    // Returns an empty optional when the backend holds no document at users/<uid>. Tests assert
    // presence before indexing into the result.
    std::optional<nlohmann::ordered_json> userDoc(const QString& uid) {
        return solvane::local_backend::documentFields(backend.state(), ("users/" + uid).toStdString());
    }
};

// ---- Log-in -------------------------------------------------------------------------------------

TEST_F(AuthScreensTest, LogInPutsTheVaultOfTheAccountOrItsCompanyInPlaceAndOpensTheWorkspace) {
    // One log-in scenario: the user document's starting fields, an optional scripted vault reply,
    // the API key expected afterwards, and the notices expected.
    struct Case {
        const char* name;
        nlohmann::ordered_json userFields;
        std::optional<ScriptedReply> vaultReply; // none: no company, no call
        QString apiKey;
        QStringList notices;
    };
    // The five cases cover a solo user with and without a vault, a company vault, and a company
    // reply without a vault. In the last case the vault call is refused: the key set just before
    // the press ("key of before") must survive, and a retry notice must show.
    const std::vector<Case> cases = {
        {"solo with vault",
         {{"encrypted_vault", text("solo-vault")}},
         std::nullopt,
         QStringLiteral("solo-vault"),
         {}},
        {"solo without vault", nlohmann::ordered_json::object(), std::nullopt, QString(), {}},
        {"company vault",
         {{"company_id", text("acme")}},
         ScriptedReply::json(200, {{"result", {{"encryptedVault", "corp-vault"}}}}),
         QStringLiteral("corp-vault"),
         {}},
        // A reply without a vault gives no key, never the text "null".
        {"company reply without vault",
         {{"company_id", text("acme")}},
         ScriptedReply::json(200, {{"result", nlohmann::ordered_json::object()}}),
         QString(),
         {}},
        {"company vault refused",
         {{"company_id", text("acme")}},
         ScriptedReply::json(500, {{"error", {{"status", "INTERNAL"}, {"message", "vault store down"}}}}),
         QStringLiteral("key of before"),
         {QStringLiteral("Couldn't load workspace, please retry.")}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string email = "user" + std::to_string(++n) + "@solvane.ae";
        // Creates the account in the local auth backend with the password typed below and returns
        // its uid. The user document is keyed by that uid.
        const std::string uid = addAccount(email, "pw-123456", true);
        // Copies the case's fields and adds email and uid as text fields, so every case's document
        // carries both whatever else it has.
        nlohmann::ordered_json fields = c.userFields;
        fields["email"] = text(email);
        fields["uid"] = text(uid);
        setUserDoc(uid, fields);
        if (c.vaultReply) {
            backend.server().script(functionPath("getMyCompanyVault"), {*c.vaultReply});
        }
        // Request counts accumulate over the whole test, so the check below uses the difference
        // from this snapshot rather than an absolute count.
        const size_t callsBefore = requestCount(functionPath("getMyCompanyVault"));
        notices.notices.clear();
        // Presets a known key. The refused case then shows it is left as is, and every other case
        // shows it is overwritten, with an empty string where no vault exists.
        FFAppState::instance().apiKey = QStringLiteral("key of before");

        open(QStringLiteral("/auth3Login"));
        // The email is typed with two leading blanks. The log-in still reaches the workspace, so
        // the address is trimmed before sign-in.
        type(QStringLiteral("w8wuoe0z"), QStringLiteral("  ") + QString::fromStdString(email));
        type(QStringLiteral("0zygedmb"), QStringLiteral("pw-123456"));
        click(QStringLiteral("3dvpvmr7"));
        // ASSERT rather than EXPECT: if the workspace never opens, the state checks that follow
        // would describe a half-finished log-in.
        ASSERT_TRUE(waitLocation(QStringLiteral("/multiPromptWorkspace")));

        EXPECT_EQ(FFAppState::instance().apiKey, c.apiKey);
        EXPECT_EQ(noticeTexts(), c.notices);
        // Exactly one vault call for a case with a scripted company reply, none for a solo user.
        EXPECT_EQ(requestCount(functionPath("getMyCompanyVault")) - callsBefore, c.vaultReply ? 1u : 0u);
        // The user's own database is open, and the log-in screen lies beneath the workspace.
        EXPECT_TRUE(SQLiteManager::database()->path().endsWith(
            QStringLiteral("solvane_%1.db").arg(QString::fromStdString(uid))));
        // Depth 2 means the workspace was pushed on top of the log-in screen, not put in its
        // place.
        EXPECT_EQ(router->depth(), 2);
        // Signing out ends each iteration so the next case starts on the log-in screen with no
        // user.
        await(authManager().signOut());
    }
}

// Each failure below leaves the screen on /auth3Login with a notice. The same press, repeated,
// must run the whole sequence again rather than resume where it failed.
TEST_F(AuthScreensTest, EveryFailedLogInStepShowsANoticeAndANewPressStartsOver) {
    const std::string uid = addAccount("ann@solvane.ae", "pw-123456", true);
    open(QStringLiteral("/auth3Login"));

    type(QStringLiteral("w8wuoe0z"), QStringLiteral("ann@solvane.ae"));
    type(QStringLiteral("0zygedmb"), QStringLiteral("wrong-password"));
    click(QStringLiteral("3dvpvmr7"));
    // A failed log-in never changes location, so the test waits for the press to stop being busy
    // instead.
    ASSERT_TRUE(waitIdle(QStringLiteral("3dvpvmr7")));
    EXPECT_EQ(noticeTexts(), QStringList{kCredentialNotice});
    EXPECT_EQ(router->location(), QStringLiteral("/auth3Login"));
    // The typed address survives the failure, so the next attempt only needs the password retyped.
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("w8wuoe0z"))->text(), QStringLiteral("ann@solvane.ae"));

    // The user document cannot be read: signed in at the platform, but not left silently.
    const std::string docPath = documentsPath() + "/users/" + uid;
    // Scripts a 403 PERMISSION_DENIED for the user document path. Platform sign-in succeeds, but
    // reading the document afterwards fails.
    backend.server().script(
        docPath,
        {ScriptedReply::json(
            403,
            {{"error", {{"code", 403}, {"message", "denied by rules"}, {"status", "PERMISSION_DENIED"}}}})},
        true);
    // Clears earlier notices so the count below sees only this attempt's notice.
    notices.notices.clear();
    // Only the password is retyped; the email field still holds the address from the first
    // attempt.
    type(QStringLiteral("0zygedmb"), QStringLiteral("pw-123456"));
    click(QStringLiteral("3dvpvmr7"));
    ASSERT_TRUE(waitIdle(QStringLiteral("3dvpvmr7")));
    // Only the "Error: " prefix is checked, since the rest of the text comes from the backend's
    // error reply.
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("Error: ")))
        << notices.notices[0].text.toStdString();
    EXPECT_EQ(router->location(), QStringLiteral("/auth3Login"));

    // Removing the script lets the document read reach the normal handler. A third press with
    // unchanged fields then reaches the workspace, showing the earlier failure left nothing stuck.
    backend.server().clearScript(docPath);
    click(QStringLiteral("3dvpvmr7"));
    EXPECT_TRUE(waitLocation(QStringLiteral("/multiPromptWorkspace")));
}

// Neither the user's database nor the shared one can be opened (a file stands where their folder
// belongs): the user is told instead of staying signed in on this screen without a word.
TEST_F(AuthScreensTest, ALocalDatabaseThatCannotBeOpenedAtLogInIsTold) {
    addAccount("disk@solvane.ae", "pw-123456", true);
    // Writes an empty file at the path where the databases folder would go, so the folder cannot
    // be created under appData.
    QFile blocker(appData.filePath(QStringLiteral("databases")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open(QStringLiteral("/auth3Login"));
    type(QStringLiteral("w8wuoe0z"), QStringLiteral("disk@solvane.ae"));
    type(QStringLiteral("0zygedmb"), QStringLiteral("pw-123456"));
    click(QStringLiteral("3dvpvmr7"));
    ASSERT_TRUE(waitIdle(QStringLiteral("3dvpvmr7")));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't open your local data, please retry.")});
    EXPECT_EQ(router->location(), QStringLiteral("/auth3Login"));

    // Once the folder can be made, a new press goes all the way.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // The fields still hold what was typed, so a bare press retries the whole log-in once the
    // blocking file is gone.
    click(QStringLiteral("3dvpvmr7"));
    EXPECT_TRUE(waitLocation(QStringLiteral("/multiPromptWorkspace")));
}

TEST_F(AuthScreensTest, LinksStayUsableWhileALogInRunsAndTheLogInStillEnds) {
    addAccount("slow@solvane.ae", "pw-123456", true);
    // The REST path of the password sign-in. Its scripted reply runs the normal handler after a
    // 400 ms delay, keeping the press busy long enough to use the links.
    const std::string signInPath = "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword";
    backend.server().script(signInPath, {ScriptedReply::useHandler(std::chrono::milliseconds(400))});
    open(QStringLiteral("/auth3Login"));
    type(QStringLiteral("w8wuoe0z"), QStringLiteral("slow@solvane.ae"));
    type(QStringLiteral("0zygedmb"), QStringLiteral("pw-123456"));
    click(QStringLiteral("3dvpvmr7"));
    auto* button = control<FFPressable>(QStringLiteral("3dvpvmr7"));
    // The press is busy right after the click returns, which the rest of the test relies on.
    ASSERT_TRUE(button->busy());
    // The final request count of 1 proves this second press sent nothing.
    click(QStringLiteral("3dvpvmr7")); // ignored while busy

    click(QStringLiteral("l20mju52")); // "Reset It Now"
    ASSERT_TRUE(waitLocation(QStringLiteral("/auth3ForgotPassword")));
    // Pops the forgot-password screen, returning to the same log-in page instance.
    safePop(router->currentPage());
    ASSERT_TRUE(waitLocation(QStringLiteral("/auth3Login")));
    // Still busy after leaving and returning: the log-in page stayed alive beneath the pushed
    // screen, and its running log-in with it.
    EXPECT_TRUE(button->busy());
    click(QStringLiteral("h7m7sex2")); // "Create account here"
    ASSERT_TRUE(waitLocation(QStringLiteral("/auth3Create")));

    // The running log-in still ends by opening the workspace, even though the user has since
    // navigated to /auth3Create.
    EXPECT_TRUE(waitLocation(QStringLiteral("/multiPromptWorkspace")));
    EXPECT_EQ(requestCount(signInPath), 1u);
}

// ---- Layout and keyboard ----------------------------------------------------------------------

TEST_F(AuthScreensTest, TheSidePanelShowsFrom767LogicalPixelsOn) {
    // All four screens share AuthScreenFrame, so the same width rule is checked on each.
    for (const char* location :
         {"/auth3Login", "/auth3Create", "/auth3Verifyemail", "/auth3ForgotPassword"}) {
        SCOPED_TRACE(location);
        QWidget* page = open(QString::fromLatin1(location));
        auto* frame = page->findChild<AuthScreenFrame*>();
        ASSERT_TRUE(frame);
        // 766 and 767 sit either side of the threshold. 480 follows a wide size and checks that
        // the panel hides again on shrinking.
        for (const auto& [width, shown] :
             {std::pair{766, false}, std::pair{767, true}, std::pair{480, false}}) {
            window.resize(width, 700);
            // A short wait lets the layout process the resize before visibility and widths are
            // read.
            QTest::qWait(10);
            EXPECT_EQ(frame->sidePanel()->isVisible(), shown) << width;
            // Without the panel the card's side takes the whole width; with it, one half.
            EXPECT_NEAR(frame->scrollArea()->width(), shown ? width / 2 : width, 1) << width;
        }
        // Restores the default size before the next screen, so each screen starts wide.
        window.resize(1000, 760);
    }
}

// The card sits in the middle of its side while it fits, however many lines its wrapping texts
// take, and nothing scrolls; only a window too low for it scrolls, from the card's top.
TEST_F(AuthScreensTest, TheCardIsCentredWhileItFitsAndScrollsOnlyWhenItDoesNot) {
    // The verification screen is used because its seat-limit note can be shown to make the card
    // taller.
    auto* screen = qobject_cast<Auth3VerifyemailWidget*>(open(QStringLiteral("/auth3Verifyemail")));
    ASSERT_TRUE(screen);
    screen->seatLimitNote()->show(); // three more lines under the message
    AuthScreenFrame* frame = screen->frame();
    QScrollBar* bar = frame->scrollArea()->verticalScrollBar();
    // Both languages are checked, since the Arabic texts wrap into a different number of lines and
    // the layout is mirrored.
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        solvane::applyLanguage(createLocale(QString::fromLatin1(language)));
        // Both heights fit the taller card; 660 leaves less spare room than 720.
        for (const int height : {720, 660}) {
            SCOPED_TRACE(height);
            window.resize(1280, height);
            QTest::qWait(20);
            const QWidget* viewport = frame->scrollArea()->viewport();
            // The card's rectangle in viewport coordinates, found by mapping the card's origin
            // into the viewport.
            const QRect card(frame->card()->mapTo(viewport, QPoint(0, 0)), frame->card()->size());
            // 2 * 16 allows a 16-pixel margin above and below. This is an ASSERT because centring
            // is only expected when the card and margins fit.
            ASSERT_LE(card.height() + 2 * 16, viewport->height()) << "the card and its margins fit";
            // A maximum of 0 means the scroll area has nothing to scroll.
            EXPECT_EQ(bar->maximum(), 0);
            // Centred to within 2 pixels of the viewport's vertical middle.
            EXPECT_NEAR(card.center().y(), viewport->rect().center().y(), 2);
        }
    }
    // 300 pixels is too low for the card. The bar then has range but sits at 0, and the card's top
    // is not above the viewport, so scrolling starts from its top.
    window.resize(1280, 300);
    QTest::qWait(20);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    const QWidget* viewport = frame->scrollArea()->viewport();
    EXPECT_GE(frame->card()->mapTo(viewport, QPoint(0, 0)).y(), 0);
    // Resets the language and size so later tests start in English at the default window size.
    solvane::applyLanguage(createLocale(QStringLiteral("en")));
    window.resize(1000, 760);
}

// The eye toggle must stay out of the Tab chain while clicking it still switches the password's
// echo mode.
TEST_F(AuthScreensTest, TabSkipsTheEyeTogglesWhichStillSwitchTheText) {
    struct Case {
        const char* location;
        QStringList tabOrder; // from the first field on
    };
    // Tab orders start from the first field. The eye toggles of the password fields are absent
    // from both lists.
    const std::vector<Case> cases = {
        {"/auth3Login", {"w8wuoe0z", "0zygedmb", "3dvpvmr7"}},
        {"/auth3Create", {"kdrs6kdz", "k0x9c5a4", "gps7ewtp", "cjimg5hp", "1j9ox8wq", "e56bqkdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        open(QString::fromLatin1(c.location));
        // Focus may arrive after the page opens, so the test waits up to 2000 ms for any focused
        // widget.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget(); }, 2000));
        // The first field holds the focus when the screen opens.
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.tabOrder.first());
        for (int i = 1; i < c.tabOrder.size(); ++i) {
            // Tab goes to whichever widget holds focus now, following the chain as a keyboard user
            // would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(QApplication::focusWidget());
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.tabOrder[i]);
            // Every control reached by Tab carries an accessible name a screen reader can
            // announce.
            EXPECT_FALSE(QApplication::focusWidget()->accessibleName().isEmpty());
        }
    }
    // The eye shows the password in clear and back.
    open(QStringLiteral("/auth3Login"));
    // The second text field on the log-in page. The Password echo check below confirms it is the
    // password field.
    auto* field = router->currentPage()->findChildren<FFTextField*>().at(1);
    ASSERT_TRUE(field->visibilityToggle());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    // Each click on the toggle flips the echo mode. The first click also sets the page model's
    // passwordVisibility.
    QTest::mouseClick(field->visibilityToggle(), Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(static_cast<Auth3LoginWidget*>(router->currentPage())->model().passwordVisibility);
    QTest::mouseClick(field->visibilityToggle(), Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
}

// Typed text and a chosen country must survive a language switch on the open create-account page.
TEST_F(AuthScreensTest, ALanguageChangeRetranslatesTheShownScreenAndKeepsWhatWasTyped) {
    open(QStringLiteral("/auth3Create"));
    type(QStringLiteral("kdrs6kdz"), QStringLiteral("Ann Lee"));
    auto* page = static_cast<Auth3CreateWidget*>(router->currentPage());
    // Opens the country menu and clicks entry 5, whose value the ASSERT below pins as "Oman".
    page->countryDropDown()->openMenu();
    page->countryDropDown()->menu()->clickEntry(5); // Oman
    ASSERT_EQ(page->model().countryValue, QStringLiteral("Oman"));

    // Switches to Arabic while the page stays shown; nothing is reopened.
    solvane::applyLanguage(createLocale(QStringLiteral("ar")));
    // The heading now holds the localized text for its id and no longer the English title.
    EXPECT_EQ(control<QLabel>(QStringLiteral("vr0mjf7h"))->text(), FFLocalizations::of().getText("vr0mjf7h"));
    EXPECT_NE(control<QLabel>(QStringLiteral("vr0mjf7h"))->text(), QStringLiteral("Create an account"));
    // Accessible names are retranslated too, for both the name field and the press.
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("kdrs6kdz"))->accessibleName(),
              FFLocalizations::of().getText("kdrs6kdz"));
    EXPECT_EQ(control<QWidget>(QStringLiteral("e56bqkdf"))->accessibleName(),
              FFLocalizations::of().getText("e56bqkdf"));
    // The typed name and the chosen country are untouched by the retranslation.
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("kdrs6kdz"))->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(page->countryDropDown()->shownText(), QStringLiteral("Oman"));
    // Named by what it holds in the new language; its hint is the new one too.
    EXPECT_EQ(page->countryDropDown()->accessibleName(), QStringLiteral("الدولة"));
    // The menu's hint is the localized text of id "k0x9c5a4", now in the new language.
    EXPECT_EQ(page->countryDropDown()->options().hintText, FFLocalizations::of().getText("k0x9c5a4"));
}

// ---- Create account ---------------------------------------------------------------------------

TEST_F(AuthScreensTest, SignUpStoresNameAndCountrySendsTheMailAndOpensVerification) {
    // One sign-up scenario. countryEntry -1 means no menu entry is clicked, and country is then
    // expected to be absent from the document.
    struct Case {
        const char* name;
        QString fullName;
        int countryEntry; // -1: none chosen
        std::optional<std::string> country;
    };
    // The second case leaves both name and country empty. display_name is still stored, as an
    // empty string, and no country field is written.
    const std::vector<Case> cases = {
        {"with country", QStringLiteral("Ann Lee"), 6, std::string("Afghanistan")},
        {"without country or name", QString(), -1, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = QStringLiteral("new%1@solvane.ae").arg(++n);
        QWidget* page = open(QStringLiteral("/auth3Create"));
        type(QStringLiteral("kdrs6kdz"), c.fullName);
        if (c.countryEntry >= 0) {
            auto* create = static_cast<Auth3CreateWidget*>(page);
            create->countryDropDown()->openMenu();
            create->countryDropDown()->menu()->clickEntry(c.countryEntry);
        }
        type(QStringLiteral("gps7ewtp"), email);
        type(QStringLiteral("cjimg5hp"), QStringLiteral("pw-123456"));
        type(QStringLiteral("1j9ox8wq"), QStringLiteral("pw-123456"));
        // The mail count before the press, so the check below expects exactly one more mail.
        const size_t mailsBefore = solvane::local_backend::sentEmails(backend.state()).size();
        click(QStringLiteral("e56bqkdf"));
        ASSERT_TRUE(waitLocation(QStringLiteral("/auth3Verifyemail")));
        EXPECT_EQ(router->depth(), 1); // the verification screen replaced the history

        // The uid of the account just created, read from the signed-in user, keys the document
        // lookup.
        const QString uid = FirebaseAuthClient::instance().currentUser()->uid;
        const auto doc = userDoc(uid);
        ASSERT_TRUE(doc);
        // display_name is written in every case, matching the typed text even when that is empty.
        EXPECT_EQ((*doc)["display_name"]["stringValue"], c.fullName.toStdString());
        // The country field is present exactly when an entry was chosen.
        EXPECT_EQ(doc->contains("country"), c.country.has_value());
        if (c.country) {
            EXPECT_EQ((*doc)["country"]["stringValue"], *c.country);
        }
        EXPECT_EQ(solvane::local_backend::sentEmails(backend.state()).size(), mailsBefore + 1);
        // A clean sign-up shows no notice at all.
        EXPECT_TRUE(notices.notices.empty());
        await(authManager().signOut());
    }
}

// A password mismatch must be refused on the screen without calling the service. Two empty
// passwords, which match, go through to the service.
TEST_F(AuthScreensTest, APasswordMismatchStopsBeforeTheSignUpAndLeavesTheRouterNotified) {
    const std::string signUpPath = "/identitytoolkit.googleapis.com/v1/accounts:signUp";
    open(QStringLiteral("/auth3Create"));
    type(QStringLiteral("gps7ewtp"), QStringLiteral("mismatch@solvane.ae"));
    // Two mismatches: one differs only in case, one only by a trailing blank. So the comparison is
    // exact, with no case folding or trimming.
    for (const auto& [password, confirm] :
         {std::pair{"Secret-1", "secret-1"}, std::pair{"Secret-1", "Secret-1 "}}) {
        SCOPED_TRACE(confirm);
        notices.notices.clear();
        type(QStringLiteral("cjimg5hp"), QString::fromLatin1(password));
        type(QStringLiteral("1j9ox8wq"), QString::fromLatin1(confirm));
        click(QStringLiteral("e56bqkdf"));
        // A refused check leaves the location unchanged, so the test waits for the press to go
        // idle.
        ASSERT_TRUE(waitIdle(QStringLiteral("e56bqkdf")));
        EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Passwords don't match!")});
        // No signUp request at all: the check runs before the service is called.
        EXPECT_EQ(requestCount(signUpPath), 0u);
        // The refused check did not turn off the router's next sign-in notification.
        EXPECT_TRUE(AppStateNotifier::instance().notifyOnAuthChange());
        // The confirm field keeps what was typed, so the user can correct it.
        EXPECT_EQ(control<QLineEdit>(QStringLiteral("1j9ox8wq"))->text(), QString::fromLatin1(confirm));
    }
    // Two empty passwords match; the service refuses them and says so.
    notices.notices.clear();
    // Both fields cleared. Equal empty texts pass the local check.
    type(QStringLiteral("cjimg5hp"), QString());
    type(QStringLiteral("1j9ox8wq"), QString());
    click(QStringLiteral("e56bqkdf"));
    ASSERT_TRUE(waitIdle(QStringLiteral("e56bqkdf")));
    // Exactly one request, because the request count includes the two mismatch rounds, which sent
    // none.
    EXPECT_EQ(requestCount(signUpPath), 1u);
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(router->location(), QStringLiteral("/auth3Create"));
}

// Each failed sign-up step must produce a notice, and the account must never be left signed in but
// unusable.
TEST_F(AuthScreensTest, SignUpStepsThatFailAreToldAndNeverLeaveAHalfAccountStuck) {
    // The name and country cannot be stored: the user hears it and still reaches verification.
    backend.server().route("PATCH", documentsPath() + "/users/{uid}", [](const auto&) {
        // Any PATCH of any user document gets a 503. The document's creation uses POST and still
        // succeeds, so only the name and country update fails.
        return Response::json(
            503, {{"error", {{"code", 503}, {"message", "backend busy"}, {"status", "UNAVAILABLE"}}}});
    });
    open(QStringLiteral("/auth3Create"));
    type(QStringLiteral("kdrs6kdz"), QStringLiteral("Ann"));
    type(QStringLiteral("gps7ewtp"), QStringLiteral("profile@solvane.ae"));
    type(QStringLiteral("cjimg5hp"), QStringLiteral("pw-123456"));
    type(QStringLiteral("1j9ox8wq"), QStringLiteral("pw-123456"));
    click(QStringLiteral("e56bqkdf"));
    ASSERT_TRUE(waitLocation(QStringLiteral("/auth3Verifyemail")));
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("Couldn't save your name and country: ")));
    // Signs out before the second part. The PATCH route stays installed, but the second part fails
    // earlier, at the POST.
    await(authManager().signOut());

    // The first user document cannot be written: the new account is signed out again with a
    // notice, so the user logs in (which writes it) instead of meeting "already in use".
    backend.server().route("POST", documentsPath() + "/users", [](const auto&) {
        // Any POST to the users collection now gets a 503, so the first user document cannot be
        // created.
        return Response::json(
            503, {{"error", {{"code", 503}, {"message", "backend busy"}, {"status", "UNAVAILABLE"}}}});
    });
    // Clears the notice of the first part so the next count sees only this attempt's notice.
    notices.notices.clear();
    open(QStringLiteral("/auth3Create"));
    type(QStringLiteral("gps7ewtp"), QStringLiteral("halfway@solvane.ae"));
    type(QStringLiteral("cjimg5hp"), QStringLiteral("pw-123456"));
    type(QStringLiteral("1j9ox8wq"), QStringLiteral("pw-123456"));
    click(QStringLiteral("e56bqkdf"));
    ASSERT_TRUE(waitIdle(QStringLiteral("e56bqkdf")));
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("Error: ")));
    // The notice points the user to log in, which writes the missing document.
    EXPECT_TRUE(notices.notices[0].text.contains(QStringLiteral("log in")));
    // No current user: the half-made account was signed out again.
    EXPECT_FALSE(FirebaseAuthClient::instance().currentUser());
    EXPECT_EQ(router->location(), QStringLiteral("/auth3Create"));
}

// ---- Verification -----------------------------------------------------------------------------

class VerifyEmailTest : public AuthScreensTest {
protected:
    // A signed-in account without account type, on the verification screen.
    QString signInUnverified(const std::string& email) {
        // Creates the account without the extra argument the log-in tests pass, then signs in
        // through the auth manager directly rather than through the log-in screen.
        addAccount(email, "pw-123456");
        const auto user =
            await(authManager().signInWithEmail(QString::fromStdString(email), QStringLiteral("pw-123456")));
        EXPECT_TRUE(user);
        open(QStringLiteral("/auth3Verifyemail"));
        // The uid of the signed-in user, or an empty string if sign-in failed. The EXPECT above
        // records that failure without stopping the test.
        return user ? user->uid().value_or(QString()) : QString();
    }
};

// The Continue press must check verification first and only then resolve the account type and open
// the gate.
TEST_F(VerifyEmailTest, ContinueChecksTheAddressThenSettlesTheAccountAndOpensTheGate) {
    const QString uid = signInUnverified("ann@gmail.com");
    // First press while unverified: a notice, no resolveAccountType call, and no account_type
    // written.
    click(QStringLiteral("mwajnc3i"));
    ASSERT_TRUE(waitIdle(QStringLiteral("mwajnc3i")));
    EXPECT_EQ(noticeTexts(),
              QStringList{QStringLiteral("Not verified yet. Click the link in your email, then try again.")});
    EXPECT_EQ(requestCount(functionPath("resolveAccountType")), 0u);
    EXPECT_FALSE(userDoc(uid)->contains("account_type"));

    // Marks the address verified in the backend, so the same press now succeeds.
    ASSERT_TRUE(solvane::local_backend::markEmailVerified(backend.state(), "ann@gmail.com"));
    click(QStringLiteral("mwajnc3i"));
    ASSERT_TRUE(waitLocation(QStringLiteral("/authGate")));
    EXPECT_EQ(requestCount(functionPath("resolveAccountType")), 1u);
    // With no script installed, the backend's own handler resolves this address to solvane_solo
    // and the screen writes it to the document.
    EXPECT_EQ((*userDoc(uid))["account_type"]["stringValue"], "solvane_solo");
    // Depth 1: the gate took the place of the history rather than being pushed on top of it.
    EXPECT_EQ(router->depth(), 1);
}

// A reply that names the account type but no company writes no company, never the text "null".
TEST_F(VerifyEmailTest, AReplyWithoutCompanyWritesNoCompany) {
    // Two replies: one with no companyId key, and one with an explicit JSON null.
    const std::vector<std::pair<const char*, nlohmann::ordered_json>> replies = {
        {"company absent", {{"accountType", "solvane_solo"}}},
        {"company null", {{"accountType", "solvane_solo"}, {"companyId", nullptr}}},
    };
    int n = 0;
    for (const auto& [name, result] : replies) {
        SCOPED_TRACE(name);
        const std::string email = "nocompany" + std::to_string(++n) + "@gmail.com";
        const QString uid = signInUnverified(email);
        ASSERT_TRUE(solvane::local_backend::markEmailVerified(backend.state(), email));
        // Scripts the result the next resolveAccountType call receives, so the backend's own
        // decision is not used.
        backend.server().script(functionPath("resolveAccountType"),
                                {ScriptedReply::json(200, {{"result", result}})});
        click(QStringLiteral("mwajnc3i"));
        ASSERT_TRUE(waitLocation(QStringLiteral("/authGate")));
        const auto doc = userDoc(uid);
        ASSERT_TRUE(doc);
        EXPECT_EQ((*doc)["account_type"]["stringValue"], "solvane_solo");
        EXPECT_FALSE(doc->contains("company_id")) << doc->dump();
        await(authManager().signOut());
    }
}

TEST_F(VerifyEmailTest, AnAccountThatCannotBeSettledIsToldAndStaysHere) {
    // Error body shared by the failing-call case.
    const nlohmann::ordered_json busy = {{"error", {{"status", "UNAVAILABLE"}, {"message", "try later"}}}};
    struct Case {
        const char* name;
        std::optional<ScriptedReply> reply;
        bool failWrite;
    };
    // Three failures: the call fails, the reply lacks accountType, or the call succeeds but the
    // screen's document update gets a 503.
    const std::vector<Case> cases = {
        {"call fails", ScriptedReply::json(503, busy), false},
        {"reply without account type", ScriptedReply::json(200, {{"result", {{"companyId", "acme"}}}}),
         false},
        {"document update fails", std::nullopt, true},
    };
    // One account serves all cases, since each failure leaves the screen on verification with the
    // account already verified.
    const QString uid = signInUnverified("bob@gmail.com");
    ASSERT_TRUE(solvane::local_backend::markEmailVerified(backend.state(), "bob@gmail.com"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.notices.clear();
        if (c.reply) {
            backend.server().script(functionPath("resolveAccountType"), {*c.reply});
        }
        // Only the last case installs the failing PATCH route; its reply is unscripted and comes
        // from the backend's handler.
        if (c.failWrite) {
            backend.server().route("PATCH", documentsPath() + "/users/{uid}", [](const auto&) {
                return Response::json(
                    503, {{"error", {{"code", 503}, {"message", "busy"}, {"status", "UNAVAILABLE"}}}});
            });
        }
        click(QStringLiteral("mwajnc3i"));
        ASSERT_TRUE(waitIdle(QStringLiteral("mwajnc3i")));
        EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Account setup failed. Please try again.")});
        EXPECT_EQ(router->location(), QStringLiteral("/auth3Verifyemail"));
        // The backend records its decision itself; only the screen's copy of it failed then.
        EXPECT_EQ(userDoc(uid)->contains("account_type"), c.failWrite);
        // company_id follows account_type: written only by the backend's own handler in the third
        // case, absent in the scripted ones.
        EXPECT_EQ(userDoc(uid)->contains("company_id"), c.failWrite);
    }
}

// The company of the person's domain has no free seat: the backend admits nobody, and the screen
// says so in its language, keeps the answer shown under the message and writes nothing. Once a
// seat is free, Continue settles the account.
TEST_F(VerifyEmailTest, ACompanyWithoutAFreeSeatIsToldAndTheScreenStays) {
    // A company on the person's domain, with one seat and one seat taken, so it is full. Counts
    // are stored as Firestore integerValue strings.
    solvane::local_backend::setDocumentAsBackend(backend.state(), "companies/haddad.ae",
                                                 {{"domain", text("haddad.ae")},
                                                  {"admin_uid", text("boss")},
                                                  {"subscription_status", text("active")},
                                                  {"max_seats", {{"integerValue", "1"}}},
                                                  {"active_seats_count", {{"integerValue", "1"}}}});
    // The address's domain matches the company's, so this account belongs to it.
    const QString uid = signInUnverified("mona@haddad.ae");
    ASSERT_TRUE(solvane::local_backend::markEmailVerified(backend.state(), "mona@haddad.ae"));
    auto* screen = qobject_cast<Auth3VerifyemailWidget*>(router->currentPage());
    ASSERT_TRUE(screen);
    // The seat-limit note is hidden before any press.
    EXPECT_FALSE(screen->seatLimitNote()->isVisibleTo(screen));
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        solvane::applyLanguage(createLocale(QString::fromLatin1(language)));
        // The expected text is looked up per language. The ASSERT keeps the comparisons from
        // passing on two empty strings.
        const QString answer = FFLocalizations::of().getText(QStringLiteral("s4e9tz2l"));
        ASSERT_FALSE(answer.isEmpty());
        notices.notices.clear();
        click(QStringLiteral("mwajnc3i"));
        ASSERT_TRUE(waitIdle(QStringLiteral("mwajnc3i")));
        EXPECT_EQ(noticeTexts(), QStringList{answer});
        // The note is shown under the message with the same text as the notice.
        EXPECT_TRUE(screen->seatLimitNote()->isVisibleTo(screen));
        EXPECT_EQ(screen->seatLimitNote()->text(), answer);
        EXPECT_EQ(router->location(), QStringLiteral("/auth3Verifyemail"));
        EXPECT_FALSE(userDoc(uid)->contains("account_type"));
    }
    solvane::applyLanguage(createLocale(QStringLiteral("en")));
    // Raising max_seats to 2 against one active seat frees a seat. The same press then settles the
    // account as corp_member of haddad.ae.
    solvane::local_backend::updateFieldsAsBackend(backend.state(), "companies/haddad.ae",
                                                  {{"max_seats", {{"integerValue", "2"}}}});
    click(QStringLiteral("mwajnc3i"));
    ASSERT_TRUE(waitLocation(QStringLiteral("/authGate")));
    EXPECT_EQ((*userDoc(uid))["account_type"]["stringValue"], "corp_member");
    EXPECT_EQ((*userDoc(uid))["company_id"]["stringValue"], "haddad.ae");
}

TEST_F(VerifyEmailTest, ResendTellsWhetherTheMailLeft) {
    signInUnverified("cy@gmail.com");
    click(QStringLiteral("nl078g7t"));
    ASSERT_TRUE(waitIdle(QStringLiteral("nl078g7t")));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Email sent. Check your inbox")});
    // Exactly one mail left the backend for the first press.
    EXPECT_EQ(solvane::local_backend::sentEmails(backend.state()).size(), 1u);

    // The service refuses: the screen says so instead of "sent".
    backend.server().script(
        "/identitytoolkit.googleapis.com/v1/accounts:sendOobCode",
        {ScriptedReply::json(400, {{"error", {{"code", 400}, {"message", "TOO_MANY_ATTEMPTS_TRY_LATER"}}}})});
    // Clears the earlier notice so only the refusal's notice is compared.
    notices.notices.clear();
    click(QStringLiteral("nl078g7t"));
    ASSERT_TRUE(waitIdle(QStringLiteral("nl078g7t")));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Couldn't send the email. Please try again.")});

    // Verified already: nothing is sent, and that counts as done.
    ASSERT_TRUE(solvane::local_backend::markEmailVerified(backend.state(), "cy@gmail.com"));
    // Reloads the client's user so it sees the verified flag before the next press.
    await(FirebaseAuthClient::instance().reload());
    notices.notices.clear();
    click(QStringLiteral("nl078g7t"));
    ASSERT_TRUE(waitIdle(QStringLiteral("nl078g7t")));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Email sent. Check your inbox")});
    // The count is still 1: nothing was sent for an already verified address.
    EXPECT_EQ(solvane::local_backend::sentEmails(backend.state()).size(), 1u);
}

TEST_F(VerifyEmailTest, TheBackArrowSignsOutAndPutsTheLogInScreenOnTop) {
    signInUnverified("dee@gmail.com");
    FFAppState::instance().apiKey = QStringLiteral("kept");
    // The arrow signs the user out and opens log-in.
    click(QStringLiteral("authBackButton"));
    ASSERT_TRUE(waitLocation(QStringLiteral("/auth3Login")));
    EXPECT_FALSE(FirebaseAuthClient::instance().currentUser());
    // Depth 2 with verification at index 0: log-in was pushed on top of verification, not put in
    // its place.
    EXPECT_EQ(router->depth(), 2);
    EXPECT_EQ(router->stateAt(0).location, QStringLiteral("/auth3Verifyemail"));
}

// ---- Forgot password --------------------------------------------------------------------------

TEST_F(AuthScreensTest, ResetLinkIsRequestedAndOnlyASentRequestMovesOnToLogIn) {
    // One known account, so only the last case's address exists at the backend.
    addAccount("reset@solvane.ae", "pw-123456");
    const std::string oobPath = "/identitytoolkit.googleapis.com/v1/accounts:sendOobCode";
    struct Case {
        const char* name;
        QString email;
        QStringList notices;
        bool movesOn;
    };
    // Empty input is refused on the screen without a request. Blanks alone are not empty, so they
    // are sent and the service refuses them as badly formatted. The known address produces two
    // notices.
    const std::vector<Case> cases = {
        {"empty", QString(), {QStringLiteral("Email required!")}, false},
        {"blanks only",
         QStringLiteral("   "),
         {QStringLiteral("Error: The email address is badly formatted.")},
         false},
        {"malformed",
         QStringLiteral("no-at-sign"),
         {QStringLiteral("Error: The email address is badly formatted.")},
         false},
        {"known address",
         QStringLiteral("reset@solvane.ae"),
         {QStringLiteral("Password reset email sent"),
          QStringLiteral("Password reset link sent. Check your email.")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.notices.clear();
        const size_t requestsBefore = requestCount(oobPath);
        // The screen is reopened each case, so every case starts from a fresh page.
        open(QStringLiteral("/auth3ForgotPassword"));
        type(QStringLiteral("c6a55ul3"), c.email);
        click(QStringLiteral("49hhlgho"));
        if (c.movesOn) {
            ASSERT_TRUE(waitLocation(QStringLiteral("/auth3Login")));
            // Depth 2: log-in was pushed over the forgot-password screen.
            EXPECT_EQ(router->depth(), 2);
        } else {
            ASSERT_TRUE(waitIdle(QStringLiteral("49hhlgho")));
            EXPECT_EQ(router->location(), QStringLiteral("/auth3ForgotPassword"));
        }
        EXPECT_EQ(noticeTexts(), c.notices);
        // One request unless the text is empty. "   " counts as non-empty here, so the screen
        // checks emptiness only, not trimmed text.
        EXPECT_EQ(requestCount(oobPath) - requestsBefore, c.email.isEmpty() ? 0u : 1u);
    }
}

// With an empty history, the back arrow must go to the "/" route added in screenRoutes.
TEST_F(AuthScreensTest, TheBackArrowWithNothingBelowGoesToTheFirstRoute) {
    open(QStringLiteral("/auth3ForgotPassword"));
    // Depth 1 confirms there is nothing beneath to pop back to.
    ASSERT_EQ(router->depth(), 1);
    // The arrow is named in the language shown.
    EXPECT_EQ(control<QWidget>(QStringLiteral("authBackButton"))->accessibleName(), QStringLiteral("Back"));
    // Switches to Arabic so the accessible name can be checked in the new language.
    solvane::applyLanguage(createLocale(QStringLiteral("ar")));
    EXPECT_EQ(control<QWidget>(QStringLiteral("authBackButton"))->accessibleName(), QStringLiteral("رجوع"));
    click(QStringLiteral("authBackButton"));
    // The arrow lands on "/", the _initialize route.
    EXPECT_TRUE(waitLocation(QStringLiteral("/")));
}

} // namespace
