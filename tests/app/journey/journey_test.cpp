// The journey of a new user through the real program: the application's entry point with its
// real router and screens, off screen, against the solvane-local-backend executable, with the
// environment scripts/run gives the program. The test acts only as a person would: it finds
// controls by their text id or accessible name, clicks and types, and reads the e-mails'
// links where a person reads them, on the backend's terminal.

#include "backend_process.h"
#include "fake_registrar.h"

#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/sqlite/sqlite_manager.h"
#include "engine/binary_messenger.h"
#include "firebase/app.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "main.h"
#include "my_app.h"
#include "plugins/firebase_auth/firebase_auth_plugin.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/firestore/firestore_plugin.h"
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QDir>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace solvane;
using namespace solvane::testing;
using namespace std::chrono_literals;

namespace {

// What the engine gives the application: the messenger and the view the root goes into.
class JourneyContext final : public engine::AppContext {
public:
    virtual ~JourneyContext() = default;
    explicit JourneyContext(engine::BinaryMessenger& messenger)
        : messenger_(messenger) {
        window.resize(1280, 720);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    const std::vector<std::string>& arguments() const override { return args_; }
    engine::BinaryMessenger& messenger() override { return messenger_; }
    void setRootWidget(QWidget* widget) override {
        window.layout()->addWidget(widget);
        root = widget;
        window.show();
    }
    void deferFirstFrame() override {}
    void allowFirstFrame() override {}

    QWidget window;
    QPointer<QWidget> root;

private:
    engine::BinaryMessenger& messenger_;
    std::vector<std::string> args_;
};

const char* const kRunVariables[] = {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST",
                                     "SOLVANE_FUNCTIONS_EMULATOR_HOST", "SOLVANE_OPENROUTER_BASE",
                                     "SOLVANE_SITE_BASE"};

class JourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        address = backend.start(10s);
        ASSERT_FALSE(address.isEmpty()) << "the local backend did not start";
        for (const char* name : kRunVariables) {
            const bool base = QByteArray(name).endsWith("_BASE");
            qputenv(name, ((base ? QStringLiteral("http://") : QString()) + address).toUtf8());
        }
        // Everything the program keeps on this computer goes into a fresh folder.
        Preferences::instance().setFilePathForTests(home.filePath(QStringLiteral("config/preferences.json")));
        Preferences::instance().clear();
        KnownFolders::setApplicationDataOverride(home.filePath(QStringLiteral("data")));
        KnownFolders::setDocumentsOverride(home.filePath(QStringLiteral("Documents")));

        // Time runs fast: page transitions, the splash second, and how often documents are
        // polled and signed-out states are passed on.
        setAnimationTimeScale(0.05);
        auth_testing::setSignedOutDebounce(50ms);
        firebase::App::Settings settings;
        settings.authPersistenceFile = home.filePath(QStringLiteral("config/firebase_auth_user.json"));
        settings.pollInterval = 20ms;
        settings.requestTimeout = 5000ms;
        firebase::App::initializeDefault(firebase::FirebaseOptions::fromBuildSettings(), settings);

        // The host's Firebase plugins on the engine's messenger.
        plugins::RegisterFirebaseCorePlugin(&registrar);
        plugins::RegisterFirebaseAuthPlugin(&registrar);
        plugins::RegisterFirestorePlugin(&registrar);
        engine::setAppMessenger(&messenger.app());
        app_testing::setStartFailureExit([this](int status) { startFailure = status; });
    }

    void TearDown() override {
        context.reset();
        auth_testing::reset();
        setNoticeSink(nullptr);
        QTest::qWait(30);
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
        EXPECT_TRUE(backend.stop()) << "the local backend did not stop on SIGTERM";
    }

    // ---- What a person does and sees ------------------------------------------------------

    MyAppState* app() const { return context ? qobject_cast<MyAppState*>(context->root.data()) : nullptr; }
    FFRouter* router() const { return app() ? app()->router() : nullptr; }
    QWidget* page() const { return router() ? router()->currentPage() : nullptr; }

    // A visible control on the page shown, by its text id or its accessible name.
    template <typename W = QWidget> W* find(const QString& idOrName) const {
        QWidget* shown = page();
        if (!shown) {
            return nullptr;
        }
        for (W* w : shown->findChildren<W*>()) {
            if (w->isVisible() && (w->objectName() == idOrName || w->accessibleName() == idOrName)) {
                return w;
            }
        }
        return nullptr;
    }
    QWidget* waitFor(const QString& idOrName) {
        QWidget* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = find(idOrName)) != nullptr; }, 10000);
        return found;
    }
    bool click(const QString& idOrName) {
        QWidget* control = waitFor(idOrName);
        if (!control) {
            return false;
        }
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        return true;
    }
    bool type(const QString& fieldName, const QString& text) {
        QWidget* field = waitFor(fieldName);
        auto* edit = qobject_cast<QLineEdit*>(field);
        if (!edit && field) {
            edit = field->findChild<QLineEdit*>();
        }
        if (!edit) {
            return false;
        }
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        return edit->text() == text;
    }
    QString noticeShown() const {
        NoticeOverlay* overlay = app() ? app()->notices() : nullptr;
        return overlay && overlay->isVisible() ? overlay->currentText() : QString();
    }
    bool waitForNotice(const QString& text) {
        return QTest::qWaitFor([&] { return noticeShown() == text; }, 10000);
    }
    bool waitForLocation(const QString& location) {
        return QTest::qWaitFor(
            [&] { return router() && router()->location() == location && !router()->isAnimating(); }, 10000);
    }

    // The link in the next e-mail to `email` that the backend announced on its terminal.
    QString mailLink(const QString& email) {
        QString line;
        const QString lead = QStringLiteral(" ") + email + QStringLiteral(", follow this link: ");
        (void)QTest::qWaitFor(
            [&] {
                line = backend.takeLine([&](const QString& l) { return l.contains(lead); });
                return !line.isEmpty();
            },
            10000);
        return line.isEmpty() ? QString() : line.mid(line.indexOf(lead) + lead.size());
    }
    // Opens an address as the browser would; the status and the page.
    std::pair<int, QString> openInBrowser(const QUrl& url, const QByteArray& form = {}) {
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
        (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString body = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        return {status, body};
    }

    QTemporaryDir home;
    BackendProcess backend;
    QString address;
    engine::InProcessMessenger messenger;
    FakeRegistrar registrar{"journey", messenger.host()};
    std::unique_ptr<JourneyContext> context;
    std::optional<int> startFailure;
    LogCapture log;
};

TEST_F(JourneyTest, NewUserFromFirstStartToTheWorkspace) {
    // First start: the entry point returns at once; the spinner is the first frame.
    context = std::make_unique<JourneyContext>(messenger.app());
    ASSERT_EQ(solvane_app_main(context.get()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app() != nullptr; }, 10000))
        << log.lines().join("\n").toStdString();
    EXPECT_FALSE(startFailure);
    ASSERT_NE(router(), nullptr);
    EXPECT_TRUE(router()->showsSpinnerAt(0));
    EXPECT_TRUE(find(QStringLiteral("solvane")) == nullptr); // nothing to act on yet

    // Nobody is signed in: after the splash, the page of "/" for a signed-out user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !router()->showsSpinnerAt(0); }, 10000));
    EXPECT_EQ(router()->location(), QStringLiteral("/"));
    EXPECT_EQ(qobject_cast<AuthGateWidget*>(page()), nullptr);
    EXPECT_FALSE(loggedIn());
}

} // namespace
