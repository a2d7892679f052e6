#pragma once
// The billing screens as a person uses them: real pages in a window with the router, the
// application's Firebase stack, Cloud Functions and the local backend in this process. The
// browser is a stand-in on the URL launcher's channel that records what it was given and, when
// asked, opens the address as a paying customer would (which completes a local checkout).

#include "app_firebase_fixture.h"

#include "auth/auth_util.h"
#include "backend/sqlite/sqlite_manager.h"
#include "engine/method_channel.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "flutter_flow/ui/nav/nav.h"
#include "plugins/url_launcher/url_launcher_client.h"
#include "solvane_windows/windows_firebase_functions.h"
#include "state.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>
#include <QtTest/QTest>

namespace solvane::testing {

// Stands for the screens the billing pages lead to.
class BillingStubPage : public QLabel {
public:
    explicit BillingStubPage(QString name)
        : QLabel(std::move(name)) {}
};

class BillingScreenFixture : public AppFirebaseFixture {
protected:
    void SetUp() override {
        AppFirebaseFixture::SetUp();
        ASSERT_TRUE(appData.isValid());
        qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", QByteArray::fromStdString(backend.hostPort()));
        registerWindowsFunctions();
        KnownFolders::setApplicationDataOverride(appData.path());
        SQLiteManager::resetForTests();
        setAnimationTimeScale(0.01);
        FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("en")));

        engine::MethodChannel(messenger.host(), plugins::kUrlLauncherChannel)
            .setMethodCallHandler(
                [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                    const auto& args = call.arguments.as<engine::EncodableMap>();
                    const QString url =
                        QString::fromStdString(args.at(engine::EncodableValue("url")).as<std::string>());
                    opened << url;
                    if (payOnOpen) {
                        pay(url);
                    }
                    result->success(engine::EncodableValue(true));
                });

        userStream =
            solvaneFirebaseUserStream([this](const SolvaneFirebaseUser& user) { notifier.update(user); });
        authenticatedUserStream().subscribe(&documentContext, [this] { ++documents; });
        notifier.update(SolvaneFirebaseUser());
        notifier.stopShowingSplashImage();
        std::vector<FFRoute> routes;
        for (FFRoute& route : appRoutes(notifier)) {
            if (route.name == QLatin1String("PaymentPage") ||
                route.name == QLatin1String("CorporateOnboarding")) {
                routes.push_back(route);
            }
        }
        for (const char* name : {"MultiPromptWorkspace", "UserProfile"}) {
            const QString routeName = QString::fromLatin1(name);
            QString path = QStringLiteral("/") + routeName;
            path[1] = path[1].toLower();
            routes.emplace_back(routeName, path, [routeName](const FFParameters&) {
                return pageOf<BillingStubPage>(routeName);
            });
        }
        routes.emplace_back(QStringLiteral("_initialize"), QStringLiteral("/"), [](const FFParameters&) {
            return pageOf<BillingStubPage>(QStringLiteral("root"));
        });
        FFRouterOptions options;
        options.initialLocation = QStringLiteral("/");
        router = new FFRouter(notifier, std::move(routes), options);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router);
        window.resize(1280, 800);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override {
        delete router;
        userStream.reset();
        window.hide();
        AppStateNotifier::instance().update(SolvaneFirebaseUser());
        setAnimationTimeScale(1.0);
        applyLanguage(createLocale(QStringLiteral("en")));
        WindowsFirebaseFunctions::setIdTokenProvider({});
        FirebaseFunctionsPlatform::setInstance(nullptr);
        qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
        SQLiteManager::resetForTests();
        KnownFolders::setApplicationDataOverride(QString());
        AppFirebaseFixture::TearDown();
    }

    // A verified account with its user document, signed in and followed by the user stream.
    std::string signIn(const std::string& email,
                       nlohmann::ordered_json extraFields = nlohmann::ordered_json::object()) {
        const std::string uid = addAccount(email, "pw-123456", true);
        extraFields["email"] = {{"stringValue", email}};
        extraFields["uid"] = {{"stringValue", uid}};
        local_backend::setDocumentAsBackend(backend.state(), "users/" + uid, extraFields);
        EXPECT_TRUE(
            await(authManager().signInWithEmail(QString::fromStdString(email), QStringLiteral("pw-123456"))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return loggedIn() && cachedUserRecord() && documents > 0; }, 5000));
        return uid;
    }

    // Opens the address as the browser would, which pays a local checkout.
    void pay(const QString& url) {
        QNetworkReply* reply = browser.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    QWidget* open(const QString& location) {
        router->go(location);
        EXPECT_TRUE(waitLocation(location));
        QTest::qWait(20);
        return router->currentPage();
    }
    bool waitLocation(const QString& location, int ms = 8000) {
        return QTest::qWaitFor([&] { return router->location() == location && !router->isAnimating(); }, ms);
    }
    template <typename T = QWidget> T* control(const QString& id) {
        QWidget* page = router->currentPage();
        T* found = nullptr;
        if (page) {
            for (T* candidate : page->findChildren<T*>(id)) {
                if (candidate->isVisibleTo(page)) {
                    found = candidate;
                    break;
                }
            }
        }
        EXPECT_TRUE(found) << "no control " << id.toStdString() << " on " << router->location().toStdString();
        return found;
    }
    void type(const QString& id, const QString& text) {
        QLineEdit* edit = control<QLineEdit>(id);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void click(const QString& id) { QTest::mouseClick(control<QWidget>(id), Qt::LeftButton); }
    bool waitIdle(const QString& id, int ms = 8000) {
        auto* button = control<FFPressable>(id);
        return QTest::qWaitFor([&] { return !button->busy(); }, ms);
    }
    QStringList noticeTexts() const {
        QStringList texts;
        for (const auto& n : notices.notices) {
            texts << n.text;
        }
        return texts;
    }
    std::string functionPath(const std::string& name) {
        return "/" + backend.state().projectId + "/us-central1/" + name;
    }
    std::vector<std::pair<std::string, local_backend::Document>> companies() {
        std::lock_guard lock(backend.state().mutex);
        std::vector<std::pair<std::string, local_backend::Document>> found;
        for (const auto& [path, doc] : backend.state().documents) {
            if (path.rfind("companies/", 0) == 0) {
                found.emplace_back(path.substr(10), doc);
            }
        }
        return found;
    }
    std::string userText(const std::string& uid, const char* field) {
        std::lock_guard lock(backend.state().mutex);
        return local_backend::fs::getString(backend.state().documents["users/" + uid], field).value_or("");
    }

    QTemporaryDir appData;
    AppStateNotifier notifier;
    std::unique_ptr<SolvaneFirebaseUserStream> userStream;
    QObject documentContext;
    int documents = 0;
    QWidget window;
    FFRouter* router = nullptr;
    QNetworkAccessManager browser;
    QStringList opened;
    bool payOnOpen = true;
};

} // namespace solvane::testing
