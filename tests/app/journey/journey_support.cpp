/*
 * Support for end-to-end journey tests that run the whole program against a local backend and act
 * on it as a person would. SetUp starts the backend, points the program's environment variables
 * and local storage at it and at a fresh folder, speeds up animations, initializes Firebase and
 * registers the host plugins on a fake registrar. startProgram then runs the program's entry point
 * inside a JourneyContext and, once the root view appears, records timings and watches notices.
 * The helpers find reachable controls by object or accessible name, click and type into them, and
 * wait up to kPatience for pages, texts, notices and route hand-overs; mail links are read from
 * the backend's output and opened over the network. TearDown checks the captured Qt messages for
 * painting faults, then undoes every global setting and stops the backend.
 */
#include "journey_support.h"

#include "flutter_flow/ui/ff_accessible.h"

#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/sqlite/sqlite_manager.h"
#include "firebase/app.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "main.h"
#include "my_app.h"
#include "pages/user_profile/user_profile_widget.h"
#include "plugins/firebase_auth/firebase_auth_plugin.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/firestore/firestore_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace solvane::journey {

// What the engine gives the application: the messenger and the view the root goes into, in a
// window of the host's first size.
class JourneyContext final : public engine::AppContext {
public:
    // The window gets a zero-margin vertical layout, so the root that setRootWidget adds later
    // fills the whole 1280 by 720 window.
    explicit JourneyContext(engine::BinaryMessenger& messenger, std::function<void(QWidget*)> onRoot)
        : messenger_(messenger)
        , onRoot_(std::move(onRoot)) {
        window.resize(1280, 720);
        // The layout is parented to the window, which owns and deletes it.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Nothing in this class fills args_, so the program always sees an empty argument list.
    const std::vector<std::string>& arguments() const override { return args_; }
    engine::BinaryMessenger& messenger() override { return messenger_; }
    // The callback runs before window.show(), so it sees the router's state before the first frame
    // is painted.
    void setRootWidget(QWidget* widget) override {
        window.layout()->addWidget(widget);
        root = widget;
        onRoot_(widget);
        window.show();
    }
    // Both first-frame hooks do nothing, so the window shows as soon as the root is set.
    void deferFirstFrame() override {}
    void allowFirstFrame() override {}

    QWidget window;
    // A QPointer becomes null when the root is deleted, so app() then returns nullptr instead of a
    // dangling pointer.
    QPointer<QWidget> root;

private:
    // Held by reference: the messenger must outlive this context.
    engine::BinaryMessenger& messenger_;
    std::function<void(QWidget*)> onRoot_;
    std::vector<std::string> args_;
};

namespace {

// The variables scripts/run sets for the program; the journey sets the same.
const char* const kRunVariables[] = {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST",
                                     "SOLVANE_FUNCTIONS_EMULATOR_HOST", "SOLVANE_OPENROUTER_BASE",
                                     "SOLVANE_SITE_BASE"};

// Text ids of the sign-in screens' controls.
const QString kCreateFullName = QStringLiteral("kdrs6kdz");
const QString kCreateEmail = QStringLiteral("gps7ewtp");
const QString kCreatePassword = QStringLiteral("cjimg5hp");
const QString kCreateConfirm = QStringLiteral("1j9ox8wq");
const QString kCreateButton = QStringLiteral("e56bqkdf");
const QString kCreateSignInLink = QStringLiteral("ef9kuqiy");
const QString kLoginEmail = QStringLiteral("w8wuoe0z");
const QString kLoginPassword = QStringLiteral("0zygedmb");
const QString kLoginButton = QStringLiteral("3dvpvmr7");
const QString kVerifyContinue = QStringLiteral("mwajnc3i");

// Remembers each notice the overlay draws: a new text, or the same text shown again after the
// overlay was hidden.
// Every notice the overlay puts on screen, in order. A notice counts when the overlay shows it
// visible, with a size, above the page. (Time runs fast here: a notice lasts a twentieth of its
// time, and a loaded machine may replace it before it is painted, which a person never sees.)
class NoticeWatch : public QObject {
public:
    // Keeps a reference to the list, so the list must outlive the watch; TearDown resets the watch
    // before anything else that it refers to.
    NoticeWatch(NoticeOverlay* overlay, QStringList& shown)
        : overlay_(overlay)
        , shown_(shown) {
        connect(overlay, &NoticeOverlay::noticeShown, this, [this](const QString& text) {
            QWidget* host = overlay_->parentWidget();
            // Among siblings, the last child is painted over the others, so a notice counts only
            // when no sibling page covers the overlay.
            const bool onTop = host && host->children().last() == overlay_.data();
            // A hidden overlay, one with a zero size, or an empty text is never recorded.
            if (overlay_->isVisible() && !overlay_->size().isEmpty() && onTop && !text.isEmpty()) {
                shown_ << text;
            }
        });
    }

private:
    QPointer<NoticeOverlay> overlay_;
    QStringList& shown_;
};

} // namespace

// Defaulted here, where JourneyContext and NoticeWatch are complete types, so the unique_ptr
// members that hold them can be destroyed.
JourneyTest::JourneyTest() = default;
JourneyTest::~JourneyTest() = default;

void JourneyTest::SetUp() {
    // Created first, so messages printed during set-up are captured too; TearDown checks them only
    // if the capture exists.
    messages_ = std::make_unique<testing::QtMessageCapture>();
    ASSERT_TRUE(home.isValid());
    // The walk sets up companies no client may create, with the emulator's own bearer.
    address = backend.start(10s, {QStringLiteral("--owner-bearer")});
    // An empty address means the backend did not answer within 10 s; the ASSERT leaves SetUp, so
    // none of the steps below run.
    ASSERT_FALSE(address.isEmpty()) << "the local backend did not start";
    for (const char* name : kRunVariables) {
        const bool base = QByteArray(name).endsWith("_BASE");
        qputenv(name, ((base ? QStringLiteral("http://") : QString()) + address).toUtf8());
    }
    // Everything the program keeps on this computer goes into a fresh folder.
    Preferences::instance().setFilePathForTests(home.filePath(QStringLiteral("config/preferences.json")));
    // Cleared after the path is set, so it is the fresh file under home that starts empty.
    Preferences::instance().clear();
    KnownFolders::setApplicationDataOverride(home.filePath(QStringLiteral("data")));
    KnownFolders::setDocumentsOverride(home.filePath(QStringLiteral("Documents")));

    // Restored to 1.0 in TearDown.
    setAnimationTimeScale(kTimeScale);
    auth_testing::setSignedOutDebounce(50ms);
    firebase::App::Settings settings;
    // The signed-in user is stored under home, so each test starts with no remembered user.
    settings.authPersistenceFile = home.filePath(QStringLiteral("config/firebase_auth_user.json"));
    settings.pollInterval = 20ms;
    settings.requestTimeout = 10000ms;
    firebase::App::initializeDefault(firebase::FirebaseOptions::fromBuildSettings(), settings);

    // The host's Firebase plugins on the engine's messenger.
    registrar_ = std::make_unique<testing::FakeRegistrar>("journey", messenger_.host());
    plugins::RegisterFirebaseCorePlugin(registrar_.get());
    plugins::RegisterFirebaseAuthPlugin(registrar_.get());
    plugins::RegisterFirestorePlugin(registrar_.get());
    // The browser: the program's own URL launcher, whose opening of an address is the stand-in's.
    plugins::RegisterUrlLauncherPlugin(registrar_.get());
    // A manager that lives as long as the test, because the pages browse() loads finish after the
    // opener has already returned.
    browser_ = std::make_unique<QNetworkAccessManager>();
    // The opener reports false when browserStarts_ is off, so the program sees that nothing
    // opened; otherwise the load starts asynchronously and the opener reports true.
    plugins::setUrlOpenerForTests([this](const QUrl& url) {
        if (!browserStarts_) {
            return false; // as a desktop without a browser: nothing is loaded
        }
        browse(url);
        return true;
    });
    engine::setAppMessenger(&messenger_.app());
    // A failed start-up stores its status instead of exiting, and startProgram reports it.
    app_testing::setStartFailureExit([this](int status) { startFailure_ = status; });
}

void JourneyTest::TearDown() {
    // Every page drawn on the way, transitions included, painted without a fault: a painter
    // opened on a device that another is painting, a recursive repaint, a failed begin.
    if (messages_) {
        // Painting faults are read first, while the capture still holds every message printed
        // during the test.
        QStringList faults;
        for (const QString& line : messages_->messages()) {
            if (line.startsWith(QLatin1String("QPainter::")) ||
                line.contains(QLatin1String("paint device")) ||
                line.contains(QLatin1String("Recursive repaint")) ||
                line.startsWith(QLatin1String("QWidget::render"))) {
                faults << line;
            }
        }
        // A fault repeated on every frame is reported once.
        faults.removeDuplicates();
        EXPECT_TRUE(faults.isEmpty()) << "painting faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
        messages_.reset();
    }
    // The watch goes before the context, whose destruction deletes the overlay it follows; the
    // context in turn deletes the window and the whole program view.
    noticeWatch_.reset();
    context_.reset();
    // The opener captures this, so it is removed before the fixture's members go.
    plugins::setUrlOpenerForTests({});
    auth_testing::reset();
    setNoticeSink(nullptr);
    // Replies still under way land before the stack goes.
    (void)QTest::qWaitFor([] { return false; }, 30);
    browser_.reset();
    engine::setAppMessenger(nullptr);
    firebase::App::resetDefaultForTests();
    SQLiteManager::resetForTests();
    FlutterFlowTheme::resetForTests();
    FFLocalizations::resetForTests();
    KnownFolders::setApplicationDataOverride(QString());
    KnownFolders::setDocumentsOverride(QString());
    setAnimationTimeScale(1.0);
    for (const char* name : kRunVariables) {
        qunsetenv(name);
    }
    // The backend is stopped last, after every client of it is gone.
    EXPECT_TRUE(backend.stop()) << "the local backend did not stop on SIGTERM";
}

// ---- The program ---------------------------------------------------------------------------

AssertionResult JourneyTest::startProgram() {
    // The callback runs from setRootWidget; rootShownAt_ is measured from sinceStart_, which
    // starts just before the entry point is called.
    context_ = std::make_unique<JourneyContext>(messenger_.app(), [this](QWidget* root) {
        rootShownAt_ = sinceStart_.elapsed();
        auto* state = qobject_cast<MyAppState*>(root);
        // A root that is not a MyAppState, or that has no router, gets no notice watch and no
        // spinner timings; only rootShownAt_ is recorded.
        if (!state || !state->router()) {
            return;
        }
        if (state->notices()) {
            noticeWatch_ = std::make_unique<NoticeWatch>(state->notices(), noticesShown_);
        }
        // The first frame is drawn from what the router shows now.
        firstFrameWasSpinner_ = state->router()->showsSpinnerAt(0);
        // The connection's context is the state, so it is dropped when the state is destroyed;
        // spinnerGoneAt_ is set only at the first change where loading has ended.
        QObject::connect(&state->notifier(), &AppStateNotifier::changed, state, [this, state] {
            if (!spinnerGoneAt_ && !state->notifier().loading()) {
                spinnerGoneAt_ = sinceStart_.elapsed();
            }
        });
    });
    sinceStart_.start();
    // A non-zero return means the entry point failed before any waiting.
    const int status = solvane_app_main(context_.get());
    if (status != 0) {
        return AssertionFailure() << "the entry point returned " << status;
    }
    // Either the root view appears or the start-failure hook fires, whichever comes first within
    // kPatience.
    if (!QTest::qWaitFor([&] { return app() != nullptr || startFailure_.has_value(); }, kPatience)) {
        return AssertionFailure() << "no root view; log:\n" << log.lines().join('\n').toStdString();
    }
    if (startFailure_) {
        return AssertionFailure() << "the start-up failed with status " << *startFailure_ << "; log:\n"
                                  << log.lines().join('\n').toStdString();
    }
    // A root without a router fails, since every helper below goes through the router.
    return router() ? AssertionSuccess() : AssertionFailure() << "the root view has no router";
}

MyAppState* JourneyTest::app() const {
    // Null when there is no context, when the root has been deleted, or when it is not a
    // MyAppState.
    return context_ ? qobject_cast<MyAppState*>(context_->root.data()) : nullptr;
}

FFRouter* JourneyTest::router() const {
    return app() ? app()->router() : nullptr;
}

QWidget* JourneyTest::page() const {
    return router() ? router()->currentPage() : nullptr;
}

QWidget* JourneyTest::settledPage() const {
    FFRouter* shown = router();
    // Null while a transition runs, so callers never act on a page that is coming in or leaving.
    return shown && !shown->isAnimating() ? shown->currentPage() : nullptr;
}

// ---- What a person sees and does -----------------------------------------------------------

bool JourneyTest::reachable(QWidget* w) const {
    // w must not be null; an invisible widget is never reachable.
    FFRouter* pages = router();
    if (!pages || !w->isVisible()) {
        return false;
    }
    // Inside the router only the page on top can be reached; layers lie outside it.
    QWidget* top = pages->currentPage();
    // A widget outside the router, such as a layer, only needs to be visible; inside the router it
    // must be the top page or lie within it, so controls on pages stacked underneath are skipped.
    return !pages->isAncestorOf(w) || (top && (top == w || top->isAncestorOf(w)));
}

QWidget* JourneyTest::find(const QString& idOrName) const {
    MyAppState* root = app();
    if (!root || !router()) {
        return nullptr;
    }
    // A page is named too (which page it is), often as its main button ("Login"): a person acts
    // on the controls, so a control of that name comes before the page.
    QWidget* page = nullptr;
    // Search covers every descendant of the root; the first reachable control that matches by
    // object name or accessible name is returned at once.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if ((w->objectName() == idOrName || w->accessibleName() == idOrName) && reachable(w)) {
            if (ffPageName(w).isEmpty()) {
                return w;
            }
            // Only the first matching page is kept, and it is returned only when no control
            // matched.
            page = page ? page : w;
        }
    }
    return page;
}

QWidget* JourneyTest::waitFor(const QString& idOrName) {
    QWidget* found = nullptr;
    (void)QTest::qWaitFor(
        [&] { return router() && !router()->isAnimating() && (found = find(idOrName)) != nullptr; },
        kPatience);
    return found;
}

AssertionResult JourneyTest::click(const QString& idOrName) {
    // A QPointer, because the control can be deleted while waiting for it to become enabled.
    QPointer<QWidget> control = waitFor(idOrName);
    if (!control) {
        return AssertionFailure() << "no control \"" << idOrName.toStdString() << "\" to click on "
                                  << (router() ? router()->location().toStdString() : std::string("no page"));
    }
    // Fails if the control stays disabled for kPatience, or if it was deleted meanwhile.
    if (!QTest::qWaitFor([&] { return !control || control->isEnabled(); }, kPatience) || !control) {
        return AssertionFailure() << "\"" << idOrName.toStdString() << "\" stays disabled";
    }
    // The click is sent to the control itself, at the centre of its own rectangle.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return AssertionSuccess();
}

QLineEdit* JourneyTest::editorOf(QWidget* control) const {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit;
    }
    // Returns the control itself when it is a line edit, otherwise the first line edit inside it;
    // a null control gives null.
    return control ? control->findChild<QLineEdit*>() : nullptr;
}

AssertionResult JourneyTest::type(const QString& fieldName, const QString& text) {
    QWidget* control = waitFor(fieldName);
    auto* box = qobject_cast<QPlainTextEdit*>(control);
    // A container is searched for a text box only when the control is not itself a line edit, so a
    // line edit never resolves to some other box.
    if (!box && control && !qobject_cast<QLineEdit*>(control)) {
        box = control->findChild<QPlainTextEdit*>();
    }
    if (box) {
        // The click goes to the viewport, which is the widget that receives mouse input for a text
        // box.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->viewport()->rect().center());
        // Selecting everything first makes the typed text replace whatever the box held.
        box->selectAll();
        QTest::keyClicks(box, text);
        // Read back to fail when the box ended up holding something other than the typed text.
        if (box->toPlainText() != text) {
            return AssertionFailure() << "the text box \"" << fieldName.toStdString() << "\" holds \""
                                      << box->toPlainText().toStdString() << "\"";
        }
        return AssertionSuccess();
    }
    QLineEdit* edit = editorOf(control);
    if (!edit) {
        return AssertionFailure() << "no field \"" << fieldName.toStdString() << "\"";
    }
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    // As for text boxes, the typed text replaces the old content and is then read back.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    if (edit->text() != text) {
        return AssertionFailure() << "the field \"" << fieldName.toStdString() << "\" holds \""
                                  << edit->text().toStdString() << "\"";
    }
    return AssertionSuccess();
}

QWidget* JourneyTest::window() const {
    return app() ? app()->window() : nullptr;
}

QWidget* JourneyTest::focused() {
    return QApplication::focusWidget();
}

QString JourneyTest::nameOf(QWidget* widget) {
    // The name read through the accessibility interface, which for some widgets comes from their
    // visible text when no accessible name is set.
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

std::string JourneyTest::describe(QWidget* widget) {
    if (!widget) {
        return "nothing";
    }
    // For example: QPushButton "Yes" (objectName); a null widget is "nothing".
    return std::string(widget->metaObject()->className()) + " \"" + nameOf(widget).toStdString() + "\" (" +
           widget->objectName().toStdString() + ")";
}

::testing::AssertionResult JourneyTest::activate() {
    // The active window is needed for focus checks, since QApplication::focusWidget reports focus
    // only within the active window.
    QWidget* w = window();
    if (!w) {
        return ::testing::AssertionFailure() << "no window";
    }
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w)) {
        return ::testing::AssertionFailure() << "the window does not become active";
    }
    return ::testing::AssertionSuccess();
}

bool JourneyTest::showsText(const QString& text) const {
    MyAppState* root = app();
    if (!root || !router()) {
        return false;
    }
    // Only exact matches on labels count, and only labels a person can reach.
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](QLabel* label) { return label->text() == text && reachable(label); });
}

AssertionResult JourneyTest::waitForText(const QString& text) {
    // Text is checked only when no transition runs, so a label on a page that is leaving does not
    // count.
    if (QTest::qWaitFor([&] { return router() && !router()->isAnimating() && showsText(text); }, kPatience)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "\"" << text.toStdString() << "\" is not shown on "
                              << (router() ? router()->location().toStdString() : std::string("no page"));
}

QString JourneyTest::noticeShown() const {
    NoticeOverlay* overlay = app() ? app()->notices() : nullptr;
    // Empty when no notice is visible; used only in failure messages.
    return overlay && overlay->isVisible() ? overlay->currentText() : QString();
}

AssertionResult JourneyTest::waitForNotice(const QString& text) {
    const bool drawn = QTest::qWaitFor(
        [&] {
            // The search starts at noticesRead_ and moves past the match, so each call consumes
            // one showing: with shown "A", "B", "A", two waits for "A" succeed and a third waits
            // for a new one.
            const qsizetype at = noticesShown_.indexOf(text, noticesRead_);
            if (at < 0) {
                return false;
            }
            noticesRead_ = at + 1;
            return true;
        },
        kPatience);
    if (drawn) {
        return AssertionSuccess();
    }
    // On failure, the notices shown but not yet consumed are listed.
    return AssertionFailure() << "the notice \"" << text.toStdString() << "\" was not shown; shown were: \""
                              << noticesShown_.mid(noticesRead_).join(QStringLiteral("\", \"")).toStdString()
                              << "\"";
}

AssertionResult JourneyTest::waitForLocation(const QString& location) {
    if (QTest::qWaitFor(
            [&] { return router() && router()->location() == location && !router()->isAnimating(); },
            kPatience)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "the router shows "
                              << (router() ? router()->location().toStdString() : "nothing") << ", not "
                              << location.toStdString() << "; notice: \"" << noticeShown().toStdString()
                              << "\"";
}

QString JourneyTest::routeLocation(const QString& routeName) const {
    if (!router()) {
        return {};
    }
    // namedLocation throws std::invalid_argument for a name the router does not know; that becomes
    // an empty location.
    try {
        return router()->namedLocation(routeName);
    } catch (const std::invalid_argument&) {
        return {};
    }
}

AssertionResult JourneyTest::waitForHandOver(const QString& routeName) {
    const QString location = routeLocation(routeName);
    if (location.isEmpty()) {
        // The page of that route is not built yet: the hand-over is the navigation to its name,
        // which the router refuses. The screen issue that adds the route makes this a page.
        // Each hand-over waits for a refusal of its own.
        const QString refusal = QStringLiteral("no route named ") + routeName;
        // Counts the log lines that report this refusal, each time the predicate runs.
        auto refusals = [&] {
            const QStringList lines = log.lines();
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const QString& l) { return l.contains(refusal); });
        };
        // refusedHandOvers_ holds the refusals already consumed: with one in the log and the
        // counter at 1, this waits for a second one, so an old refusal never satisfies a new
        // hand-over.
        if (QTest::qWaitFor([&] { return refusals() > refusedHandOvers_; }, kPatience)) {
            refusedHandOvers_ = refusals();
            return AssertionSuccess();
        }
        return AssertionFailure() << "no navigation to " << routeName.toStdString() << "; log:\n"
                                  << log.lines().join('\n').toStdString();
    }
    return waitForLocation(location);
}

// ---- E-mail and the browser ----------------------------------------------------------------

QString JourneyTest::mailLink(const QString& email) {
    QString line;
    // The leading space keeps a longer address ending in the same text from matching.
    const QString lead = QStringLiteral(" ") + email + QStringLiteral(", follow this link: ");
    (void)QTest::qWaitFor(
        [&] {
            // takeLine is asked for the backend's output line that holds the lead, and is asked
            // again until one appears or kPatience runs out.
            line = backend.takeLine([&](const QString& l) { return l.contains(lead); });
            return !line.isEmpty();
        },
        kPatience);
    return line.isEmpty() ? QString() : line.mid(line.indexOf(lead) + lead.size());
}

std::pair<int, QString> JourneyTest::openInBrowser(const QUrl& url, const QByteArray& form) {
    // A local manager, so each call is synchronous from the caller's side: an empty form sends a
    // GET, otherwise a form-encoded POST.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    QNetworkReply* reply = nullptr;
    if (form.isEmpty()) {
        reply = network.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        reply = network.post(request, form);
    }
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, kPatience);
    // Status is 0 when no HTTP answer came within kPatience.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return {status, body};
}

void JourneyTest::browse(const QUrl& url) {
    // The index, not a reference, is captured, because later appends may move the list's storage.
    const qsizetype visit = browserVisits_.size();
    browserVisits_.append(BrowserVisit{url, 0, QString()});
    QNetworkReply* reply = browser_->get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, visit] {
        BrowserVisit& loaded = browserVisits_[visit];
        loaded.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        loaded.page = QString::fromUtf8(reply->readAll());
        // 0 means still loading, so a load that ends with no HTTP status is stored as -1 and
        // counts as done.
        if (loaded.status == 0) {
            loaded.status = -1; // no answer at all
        }
        reply->deleteLater();
    });
}

std::optional<JourneyTest::BrowserVisit> JourneyTest::waitForBrowserVisit(int n) {
    // n counts from 1; this waits until the n-th visit exists and has finished loading, then
    // returns a copy of it.
    if (!QTest::qWaitFor([&] { return browserVisits_.size() >= n && browserVisits_.at(n - 1).status != 0; },
                         kPatience)) {
        return std::nullopt;
    }
    return browserVisits_.at(n - 1);
}

AssertionResult JourneyTest::verifyAddressThroughMail(const QString& email) {
    const QString link = mailLink(email);
    if (link.isEmpty()) {
        return AssertionFailure() << "no verification e-mail to " << email.toStdString();
    }
    const auto [status, body] = openInBrowser(QUrl(link));
    // Only a 200 answer counts as a verified address.
    if (status != 200) {
        return AssertionFailure() << "the verification link answered " << status << ": "
                                  << body.toStdString();
    }
    return AssertionSuccess();
}

AssertionResult JourneyTest::resetPasswordThroughMail(const QString& email, const QString& newPassword) {
    const QString link = mailLink(email);
    if (link.isEmpty()) {
        return AssertionFailure() << "no reset e-mail to " << email.toStdString();
    }
    const QUrl url(link);
    const auto [formStatus, form] = openInBrowser(url);
    // The page must hold a field named newPassword, otherwise there is no form to post.
    if (formStatus != 200 || !form.contains(QStringLiteral("name=\"newPassword\""))) {
        return AssertionFailure() << "the reset link opened no form (" << formStatus
                                  << "): " << form.toStdString();
    }
    // The form posts back to the same address with the link's code and the new password.
    const QUrlQuery linkQuery(url);
    QUrlQuery fields;
    fields.addQueryItem(QStringLiteral("mode"), QStringLiteral("resetPassword"));
    fields.addQueryItem(QStringLiteral("oobCode"), linkQuery.queryItemValue(QStringLiteral("oobCode")));
    fields.addQueryItem(QStringLiteral("newPassword"), newPassword);
    QUrl action = url;
    // The query is removed, so the code and password travel only in the posted body.
    action.setQuery(QString());
    const auto [status, page] = openInBrowser(action, fields.toString(QUrl::FullyEncoded).toUtf8());
    // Success needs both a 200 status and the confirmation text on the page.
    if (status != 200 || !page.contains(QStringLiteral("Password changed"))) {
        return AssertionFailure() << "saving the new password answered " << status << ": "
                                  << page.toStdString();
    }
    return AssertionSuccess();
}

// ---- People --------------------------------------------------------------------------------

JourneyUser JourneyTest::newUser(int maxSeats) {
    // The counter and the process id keep each company unique across tests and runs on a shared
    // backend: the third user in process 4242 gets company "walk3-4242", domain "walk3-4242.test"
    // and password "walk-pass-3".
    const int n = ++usersMade_;
    const QString company = QStringLiteral("walk%1-%2").arg(n).arg(QCoreApplication::applicationPid());
    const QString domain = company + QStringLiteral(".test");
    // The company's document as its onboarding left it (kept under its domain), plan active;
    // written with the backend's own bearer, as the backend's operator would.
    const QJsonObject fields{
        {QStringLiteral("company_name"), QJsonObject{{QStringLiteral("stringValue"), company}}},
        {QStringLiteral("domain"), QJsonObject{{QStringLiteral("stringValue"), domain}}},
        {QStringLiteral("admin_uid"),
         QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("admin-") + company}}},
        {QStringLiteral("plan"),
         QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("team_monthly")}}},
        {QStringLiteral("max_seats"),
         QJsonObject{{QStringLiteral("integerValue"), QString::number(maxSeats)}}},
        {QStringLiteral("active_seats_count"),
         QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("1")}}},
        {QStringLiteral("subscription_status"),
         QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("active")}}},
    };
    // The document id is the domain; the fields use the REST form of typed values, with integers
    // sent as strings.
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/"
                            "companies?documentId=%3")
                 .arg(address, firebase::FirebaseOptions::fromBuildSettings().projectId, domain)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Accepted because SetUp started the backend with --owner-bearer.
    request.setRawHeader("Authorization", "Bearer owner");
    QNetworkReply* reply =
        network.post(request, QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}}).toJson());
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, kPatience);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An EXPECT, so a failed store is reported but the user is still returned.
    EXPECT_EQ(status, 200) << "the company could not be stored: " << reply->readAll().toStdString();
    reply->deleteLater();
    // The e-mail is at the company's domain; only a user with more than one seat has a gate
    // target, so signUpAndVerify stops after verification for a single seat.
    return JourneyUser{QStringLiteral("Mona Haddad"), QStringLiteral("mona%1@").arg(n) + domain,
                       QStringLiteral("walk-pass-%1").arg(n),
                       maxSeats > 1 ? QStringLiteral("MultiPromptWorkspace") : QString()};
}

JourneyUser JourneyTest::newSoloUser(const QString& mailDomain) {
    const int n = ++usersMade_;
    // The address carries the counter and process id at the given domain; no company is stored for
    // it.
    return JourneyUser{QStringLiteral("Omar Saleh"),
                       QStringLiteral("omar%1.%2@").arg(n).arg(QCoreApplication::applicationPid()) +
                           mailDomain,
                       QStringLiteral("solo-pass-%1").arg(n), QStringLiteral("PaymentPage")};
}

JourneyUser JourneyTest::newFounder() {
    const int n = ++usersMade_;
    // A fresh domain with no company document, unlike newUser.
    const QString domain = QStringLiteral("found%1-%2.test").arg(n).arg(QCoreApplication::applicationPid());
    return JourneyUser{QStringLiteral("Lina Qamar"), QStringLiteral("lina%1@").arg(n) + domain,
                       QStringLiteral("found-pass-%1").arg(n), QStringLiteral("PaymentPage")};
}

AssertionResult JourneyTest::setCompanyKey(const JourneyUser& user) {
    // The company id is everything after the '@', so "x@walk3-4242.test" gives "walk3-4242.test".
    const QString company = user.email.section(QLatin1Char('@'), 1);
    QNetworkAccessManager network;
    // Posted without the owner bearer header that newUser sends.
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/emulator/control/companyKey").arg(address)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply =
        network.post(request, QJsonDocument(QJsonObject{{QStringLiteral("companyId"), company}}).toJson());
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, kPatience);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (status != 200) {
        return AssertionFailure() << "the company key was not set: " << status;
    }
    return AssertionSuccess();
}

AssertionResult JourneyTest::signUpAndVerify(const JourneyUser& user) {
    // The create button marks the create-account screen; the cast of a QWidget* to QWidget* only
    // tests for null.
    if (!qobject_cast<QWidget*>(waitFor(kCreateButton))) {
        return AssertionFailure() << "the create-account screen is not shown";
    }
    // The confirm field gets the same password. Each step returns the first failure, so later
    // steps never run on a wrong screen.
    for (const auto& [field, text] :
         {std::pair{kCreateFullName, user.name}, std::pair{kCreateEmail, user.email},
          std::pair{kCreatePassword, user.password}, std::pair{kCreateConfirm, user.password}}) {
        if (AssertionResult typed = type(field, text); !typed) {
            return typed;
        }
    }
    if (AssertionResult clicked = click(kCreateButton); !clicked) {
        return clicked;
    }
    if (AssertionResult shown = waitForLocation(QStringLiteral("/auth3Verifyemail")); !shown) {
        return shown;
    }
    if (AssertionResult verified = verifyAddressThroughMail(user.email); !verified) {
        return verified;
    }
    if (AssertionResult clicked = click(kVerifyContinue); !clicked) {
        return clicked;
    }
    // With no gate target, success ends at the verify screen's continue.
    if (user.gateTarget.isEmpty()) {
        return AssertionSuccess();
    }
    return waitForHandOver(user.gateTarget);
}

AssertionResult JourneyTest::logIn(const JourneyUser& user) {
    // From another page, the sign-in link is followed when one is reachable; otherwise the login
    // page must come on its own.
    if (router() && router()->location() != QStringLiteral("/auth3Login") && find(kCreateSignInLink)) {
        if (AssertionResult clicked = click(kCreateSignInLink); !clicked) {
            return clicked;
        }
    }
    if (AssertionResult shown = waitForLocation(QStringLiteral("/auth3Login")); !shown) {
        return shown;
    }
    if (AssertionResult typed = type(kLoginEmail, user.email); !typed) {
        return typed;
    }
    if (AssertionResult typed = type(kLoginPassword, user.password); !typed) {
        return typed;
    }
    if (AssertionResult clicked = click(kLoginButton); !clicked) {
        return clicked;
    }
    // Every login is expected to hand over to the workspace route.
    return waitForHandOver(QStringLiteral("MultiPromptWorkspace"));
}

AssertionResult JourneyTest::logOut() {
    // The settings page holds the button; from elsewhere a person opens it first.
    const QString settingsOpeners[] = {QStringLiteral("Account"), QStringLiteral("Profile")};
    QString opener;
    // Waits for a settled page that is either the settings page itself or offers an opener;
    // "Account" is tried before "Profile".
    if (!QTest::qWaitFor(
            [&] {
                if (!settledPage()) {
                    return false;
                }
                if (qobject_cast<UserProfileWidget*>(settledPage())) {
                    return true;
                }
                for (const QString& name : settingsOpeners) {
                    if (find(name)) {
                        opener = name;
                        return true;
                    }
                }
                return false;
            },
            kPatience)) {
        return AssertionFailure() << "no way to the settings page from "
                                  << (router() ? router()->location().toStdString() : std::string("no page"));
    }
    if (!opener.isEmpty()) {
        if (AssertionResult clicked = click(opener); !clicked) {
            return clicked;
        }
        // After clicking the opener, the settings page must come up before the log-out button is
        // searched for.
        if (!waitForPage<UserProfileWidget>()) {
            return AssertionFailure() << "\"" << opener.toStdString() << "\" did not open the settings page";
        }
    }
    if (AssertionResult clicked = click(QStringLiteral("Log Out")); !clicked) {
        return clicked;
    }
    // The log-out asks for confirmation, answered with "Yes", after which the login page must
    // show.
    if (AssertionResult asked = waitForText(QStringLiteral("Are you sure you want to log out?")); !asked) {
        return asked;
    }
    if (AssertionResult clicked = click(QStringLiteral("Yes")); !clicked) {
        return clicked;
    }
    return waitForLocation(QStringLiteral("/auth3Login"));
}

} // namespace solvane::journey
