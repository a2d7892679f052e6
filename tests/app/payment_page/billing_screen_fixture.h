#pragma once
// The billing screens as a person uses them: real pages in a window with the router, the
// application's Firebase stack, Cloud Functions and the local backend in this process. The
// browser is a stand-in on the URL launcher's channel that records what it was given and, when
// asked, opens the address as a paying customer would (which completes a local checkout), or
// answers like a desktop on which no browser can be started.

#include "screen_fixture.h"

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

class BillingScreenFixture : public ScreenFixture {
protected:
    std::vector<FFRoute> screenRoutes() override {
        std::vector<FFRoute> routes;
        for (FFRoute& route : appRoutes(notifier)) {
            if (route.name == QLatin1String("PaymentPage") ||
                route.name == QLatin1String("CorporateOnboarding")) {
                routes.push_back(route);
            }
        }
        for (const char* name : {"MultiPromptWorkspace", "UserProfile"}) {
            routes.push_back(stubRoute(QString::fromLatin1(name)));
        }
        routes.push_back(stubRoute(QStringLiteral("_initialize"), QStringLiteral("/")));
        return routes;
    }

    void SetUp() override {
        // The billing pages hold controls of one text id in more than one step; the shown one counts.
        onlyShownControls = true;
        ScreenFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        engine::MethodChannel(messenger.host(), plugins::kUrlLauncherChannel)
            .setMethodCallHandler(
                [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                    const auto& args = call.arguments.as<engine::EncodableMap>();
                    const QString url =
                        QString::fromStdString(args.at(engine::EncodableValue("url")).as<std::string>());
                    if (!browserOpens) {
                        // Like a desktop without a browser to start: the plugin answers "not opened".
                        declined << url;
                        result->success(engine::EncodableValue(false));
                        return;
                    }
                    opened << url;
                    if (payOnOpen) {
                        pay(url);
                    }
                    result->success(engine::EncodableValue(true));
                });
        authenticatedUserStream().subscribe(&documentContext, [this] { ++documents; });
    }

    // A verified account with its user document, signed in and followed by the user stream.
    std::string signIn(const std::string& email,
                       nlohmann::ordered_json extraFields = nlohmann::ordered_json::object()) {
        const std::string uid = signInUser(email, std::move(extraFields));
        EXPECT_TRUE(QTest::qWaitFor([&] { return documents > 0; }, 5000));
        return uid;
    }

    // Opens the address as the browser would, which pays a local checkout.
    void pay(const QString& url) {
        QNetworkReply* reply = browser.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }

    std::vector<std::pair<std::string, local_backend::Document>> companies() {
        std::lock_guard lock(backend.state().mutex);
        std::vector<std::pair<std::string, local_backend::Document>> found;
        for (const auto& [path, doc] : backend.state().documents) {
            // Companies, not the backend's member records kept below them.
            if (path.rfind("companies/", 0) == 0 && path.find('/', 10) == std::string::npos) {
                found.emplace_back(path.substr(10), doc);
            }
        }
        return found;
    }
    std::string userText(const std::string& uid, const char* field) {
        std::lock_guard lock(backend.state().mutex);
        return local_backend::fs::getString(backend.state().documents["users/" + uid], field).value_or("");
    }

    QObject documentContext;
    int documents = 0;
    QNetworkAccessManager browser;
    QStringList opened;
    bool payOnOpen = true;
    // False: no browser can be started; the addresses asked for are kept in `declined`.
    bool browserOpens = true;
    QStringList declined;
};

} // namespace solvane::testing
