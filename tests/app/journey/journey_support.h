#pragma once
// What every walk of the journey shares: the real program (the application's entry point with
// its root view, router and screens, off screen) started against the solvane-local-backend
// executable, with the environment scripts/run gives it, and the hands and eyes of a person:
// find a control by its text id or accessible name, click, type, read the notice shown, open
// the link of an e-mail the backend printed on its terminal.
//
// A walk is one file `<screen>_journey_test.cpp` beside this one with TEST_F(JourneyTest, ...)
// cases; CMake picks every such file up, and each case runs as its own process (the program's
// singletons start fresh), labelled `journey`. A case starts the program with startProgram(),
// brings a user in with signUpAndVerify() or logIn(), and from there acts only as a user would.
//
// Every wait is on a condition with a generous deadline (kPatience); nothing sleeps for a fixed
// time. Time inside the program runs fast (kTimeScale): page transitions, the splash second and
// the signed-out debounce.
//
// The browser is a stand-in behind the program's URL launcher: an address the program opens is
// fetched over HTTP as a browser would load it (opening a checkout page of the local backend
// completes its payment), and every visit is kept for the walk to look at.

#include "backend_process.h"
#include "fake_registrar.h"
#include "qt_message_capture.h"

#include "engine/binary_messenger.h"
#include "flutter_flow/solvane_log.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class FFRouter;
class MyAppState;
class QLineEdit;
class QNetworkAccessManager;

namespace solvane::journey {

// How long a step may take before the walk gives up: generous, so a loaded machine passes.
inline constexpr int kPatience = 30000;
// The factor on the program's own delays (the splash second becomes 50 ms).
inline constexpr double kTimeScale = 0.05;

// A person who uses the program in one walk. Every call of newUser()/newSoloUser() gives a
// fresh address, so walks never meet each other's accounts.
struct JourneyUser {
    QString name;
    QString email;
    QString password;
    // The route the account gate hands this user over to after the address is verified:
    // "MultiPromptWorkspace" for a member of an active company, "PaymentPage" for a user on
    // their own (account types "corp_member" and "solvane_solo" of the backend); empty when the
    // backend admits them nowhere and the verification screen stays.
    QString gateTarget;
};

class JourneyContext;

class JourneyTest : public ::testing::Test {
protected:
    JourneyTest();
    ~JourneyTest() override;
    void SetUp() override;
    void TearDown() override;

    // ---- The program -----------------------------------------------------------------------

    // Runs the entry point and waits until the root view is there (the first frame). False when
    // it is not, or the start-up failed.
    ::testing::AssertionResult startProgram();
    // When the root view came and when the start-up spinner went away (ms since the entry
    // point ran); none while it is still shown.
    qint64 rootShownAt() const { return rootShownAt_; }
    std::optional<qint64> spinnerGoneAt() const { return spinnerGoneAt_; }
    // Whether the first frame of the root view was the spinner page.
    bool firstFrameWasSpinner() const { return firstFrameWasSpinner_; }

    MyAppState* app() const;
    FFRouter* router() const;
    // The page on top of the router, or none.
    QWidget* page() const;

    // ---- What a person sees and does -------------------------------------------------------

    // A visible control by its text id (objectName) or accessible name: on the page on top,
    // or on a layer over it (dialog, sheet, popover); controls of covered pages do not count.
    QWidget* find(const QString& idOrName) const;
    template <typename W> W* find(const QString& idOrName) const { return qobject_cast<W*>(find(idOrName)); }
    // Waits until the control is there and no page transition runs; none after kPatience.
    QWidget* waitFor(const QString& idOrName);
    // Clicks the control in its middle once it is there and enabled.
    ::testing::AssertionResult click(const QString& idOrName);
    // Clicks into the field (a line edit or a text box, or the editor inside the named control),
    // selects what it holds and types `text` over it.
    ::testing::AssertionResult type(const QString& fieldName, const QString& text);
    // Whether a text (a label, as drawn) is on the page on top or on a layer over it.
    bool showsText(const QString& text) const;
    // Waits until the text is shown.
    ::testing::AssertionResult waitForText(const QString& text);

    // The passing notice shown now (empty when none).
    QString noticeShown() const;
    // Waits until the notice `text` has been on screen, after the one the last wait found. Every
    // notice put on screen is remembered, so one that came and went while the walk did something else
    // still counts, and a notice found once is not found again.
    ::testing::AssertionResult waitForNotice(const QString& text);
    // Waits until the router shows `location` with no transition running.
    ::testing::AssertionResult waitForLocation(const QString& location);
    // Waits until the page on top is a W.
    template <typename W> W* waitForPage() {
        W* shown = nullptr;
        (void)QTest::qWaitFor([&] { return (shown = qobject_cast<W*>(settledPage())) != nullptr; },
                              kPatience);
        return shown;
    }
    // The location of a route name in the program's route table; empty when no such route.
    QString routeLocation(const QString& routeName) const;
    // Waits for a hand-over to the named route: its page is on top.
    ::testing::AssertionResult waitForHandOver(const QString& routeName);

    // ---- The keyboard and the screen reader ------------------------------------------------

    QWidget* window() const;
    static QWidget* focused();
    // What a screen reader says a control is called.
    static QString nameOf(QWidget* widget);
    // A control as a failure message names it: class, name and text id.
    static std::string describe(QWidget* widget);
    // The window is the active one, as a person's window is while they type.
    ::testing::AssertionResult activate();

    // ---- E-mail and the browser ------------------------------------------------------------

    // The link of the next e-mail to `email` the backend printed on its terminal.
    QString mailLink(const QString& email);
    // Opens an address as a browser does (a GET, or a POST of a filled-in form); the status and
    // the page.
    std::pair<int, QString> openInBrowser(const QUrl& url, const QByteArray& form = {});
    // A page the program opened in the (stand-in) browser.
    struct BrowserVisit {
        QUrl url;
        int status = 0; // 0 while it is still loading
        QString page;
    };
    const QList<BrowserVisit>& browserVisits() const { return browserVisits_; }
    // False: no browser can be started, and the URL launcher answers that it opened nothing.
    void setBrowserStarts(bool starts) { browserStarts_ = starts; }
    // Waits until the browser has loaded the `n`th page opened (from 1); none after kPatience.
    std::optional<BrowserVisit> waitForBrowserVisit(int n);
    // Follows the verification link of the newest e-mail to `email`.
    ::testing::AssertionResult verifyAddressThroughMail(const QString& email);
    // Follows the reset link of the newest e-mail to `email` and saves `newPassword` in the
    // page it opens.
    ::testing::AssertionResult resetPasswordThroughMail(const QString& email, const QString& newPassword);

    // ---- People ----------------------------------------------------------------------------

    // A member of a company whose plan is active: a colleague onboarded the company earlier, so
    // the backend holds its document (written here as the backend's operator would). With
    // `maxSeats` 1 the plan's only seat is its administrator's, and the backend admits nobody.
    JourneyUser newUser(int maxSeats = 10);
    // A person on their own (an address of the public mail domain given).
    JourneyUser newSoloUser(const QString& mailDomain = QStringLiteral("gmail.com"));
    // A person whose company (a business mail domain) is not onboarded yet: the gate hands them
    // to the payment page, whose corporate plans lead to the onboarding.
    JourneyUser newFounder();
    // Sets the management key of `user`'s company as the backend's operator would (the walks'
    // companies have no administrator who signs in); sends need it.
    ::testing::AssertionResult setCompanyKey(const JourneyUser& user);

    // From the create-account screen: fills in and sends the form, follows the link of the
    // verification e-mail, presses Continue, and waits until the account gate has handed the
    // user over to `user.gateTarget` (with none, returns once Continue was pressed).
    ::testing::AssertionResult signUpAndVerify(const JourneyUser& user);
    // From the log-in screen (or the create-account screen, through its "Sign In here" link):
    // logs in and waits for the hand-over to the workspace.
    ::testing::AssertionResult logIn(const JourneyUser& user);
    // Logs out as a person does: opens the settings page from the page shown (the workspace
    // sidebar's "Account", the payment page's avatar), presses "Log Out", answers "Yes" and
    // waits for the log-in screen.
    ::testing::AssertionResult logOut();

    QTemporaryDir home;
    solvane::testing::BackendProcess backend;
    QString address;
    solvane::LogCapture log;

private:
    QWidget* settledPage() const;
    // Whether a person can reach the visible widget: on the page on top, or on a layer.
    bool reachable(QWidget* widget) const;
    void browse(const QUrl& url);
    QLineEdit* editorOf(QWidget* control) const;

    engine::InProcessMessenger messenger_;
    std::unique_ptr<testing::FakeRegistrar> registrar_;
    std::unique_ptr<JourneyContext> context_;
    std::optional<int> startFailure_;
    QElapsedTimer sinceStart_;
    qint64 rootShownAt_ = -1;
    std::optional<qint64> spinnerGoneAt_;
    bool firstFrameWasSpinner_ = false;
    int usersMade_ = 0;
    qsizetype refusedHandOvers_ = 0;
    // Every notice put on screen, in order; the next wait looks from noticesRead_ on.
    QStringList noticesShown_;
    qsizetype noticesRead_ = 0;
    std::unique_ptr<QObject> noticeWatch_;
    // What Qt logs during the walk; painting faults in it fail the walk.
    std::unique_ptr<testing::QtMessageCapture> messages_;
    std::unique_ptr<QNetworkAccessManager> browser_;
    QList<BrowserVisit> browserVisits_;
    bool browserStarts_ = true;
};

} // namespace solvane::journey
