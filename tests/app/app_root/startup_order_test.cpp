// The start-up as the engine runs it (the application's entry task with a stand-in for the
// engine's context): each service is prepared in its turn, none before the one it follows, and
// the root view comes last, made from what the steps before it prepared.

#include "root_fixture.h"

#include "app_state.h"
#include "engine/app_context.h"
#include "engine/binary_messenger.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/preferences.h"
#include "main.h"
#include "my_app.h"
#include "plugins/firebase_core/firebase_core_client.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <QTimer>

using namespace solvane::testing;

namespace {

namespace engine = solvane::engine;

// The application's side of the channels, passed through to the test's plugins; the host's
// answer to the one call that sets Firebase up is given here (the test's Firebase app already
// stands), and noted.
class StartMessenger : public engine::BinaryMessenger {
public:
    explicit StartMessenger(engine::BinaryMessenger& inner)
        : inner_(inner) {}

    void send(const std::string& channel, engine::MessageBytes message, engine::BinaryReply reply) override {
        if (channel == solvane::plugins::kFirebaseCoreChannel &&
            engine::StandardMethodCodec::decodeMethodCall(message).method == "initializeApp") {
            QTimer::singleShot(0, &context_, [this, reply] {
                firebaseStarted = true;
                const engine::EncodableMap app{
                    {engine::EncodableValue("name"), engine::EncodableValue("[DEFAULT]")},
                    {engine::EncodableValue("projectId"), engine::EncodableValue("solvane-start")}};
                if (reply) {
                    reply(engine::StandardMethodCodec::encodeSuccessEnvelope(engine::EncodableValue(app)));
                }
            });
            return;
        }
        inner_.send(channel, std::move(message), reply);
    }
    void setMessageHandler(const std::string& channel, engine::BinaryMessageHandler handler) override {
        inner_.setMessageHandler(channel, std::move(handler));
    }

    bool firebaseStarted = false;

private:
    engine::BinaryMessenger& inner_;
    // A queued answer goes with this messenger: none reaches it after it is gone.
    QObject context_;
};

class StartContext final : public engine::AppContext {
public:
    explicit StartContext(engine::BinaryMessenger& messenger)
        : messenger_(messenger) {}
    virtual ~StartContext() = default;
    const std::vector<std::string>& arguments() const override { return arguments_; }
    engine::BinaryMessenger& messenger() override { return messenger_; }
    void setRootWidget(QWidget* root) override {
        root_.reset(root);
        if (onRoot) {
            onRoot(root);
        }
    }
    void deferFirstFrame() override {}
    void allowFirstFrame() override {}

    std::function<void(QWidget*)> onRoot;
    std::unique_ptr<QWidget> root_;

private:
    std::vector<std::string> arguments_;
    engine::BinaryMessenger& messenger_;
};

class StartupOrderTest : public RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        functionsBefore = solvane::FirebaseFunctionsPlatform::instance();
    }
    void TearDown() override {
        solvane::app_testing::setStartupStepObserver(nullptr);
        solvane::FirebaseFunctionsPlatform::setInstance(functionsBefore);
        RootFixture::TearDown();
    }

    // The services that are ready now, each told by what it gives the program: values stored
    // before the start (dark theme, Arabic, privacy mode) are seen only once its step ran.
    QStringList ready(const StartMessenger& start) const {
        QStringList services;
        if (start.firebaseStarted) {
            services << "firebase";
        }
        if (solvane::FirebaseFunctionsPlatform::instance()) {
            services << "functions";
        }
        try {
            (void)SQLiteManager::database();
            services << "database";
        } catch (const std::exception&) {
        }
        if (FlutterFlowTheme::themeMode() == ThemeMode::dark) {
            services << "theme";
        }
        const std::optional<FFLocale> locale = FFLocalizations::getStoredLocale();
        if (locale && locale->languageCode == QLatin1String("ar")) {
            services << "languages";
        }
        if (FFAppState::instance().isPrivacyModeEnabled()) {
            services << "app state";
        }
        return services;
    }

    std::shared_ptr<solvane::FirebaseFunctionsPlatform> functionsBefore;
    std::unique_ptr<StartMessenger> startMessenger;
};

TEST_F(StartupOrderTest, EachServiceIsPreparedInItsTurnAndTheRootViewLast) {
    auto& prefs = solvane::Preferences::instance();
    prefs.setBool(QStringLiteral("__theme_mode__"), true);
    prefs.setString(QStringLiteral("__locale_key__"), QStringLiteral("ar"));
    prefs.setBool(QStringLiteral("ff_isPrivacyModeEnabled"), true);
    FFAppState::instance().resetToDefaultsForTests();
    solvane::FirebaseFunctionsPlatform::setInstance(nullptr);
    // It outlives the test's body: the sign-in layer's listeners made by the root view keep it.
    startMessenger = std::make_unique<StartMessenger>(messenger.app());
    StartMessenger& start = *startMessenger;
    engine::setAppMessenger(&start);
    StartContext context(start);

    // What was ready when each step reported itself, and when the root view came.
    QStringList seen;
    solvane::app_testing::setStartupStepObserver([&](const char* step) {
        seen << QString::fromLatin1(step) + QStringLiteral(": ") + ready(start).join(QLatin1Char(','));
    });
    const auto failed = std::make_shared<bool>(false);
    solvane::app_testing::setStartFailureExit([failed](int) { *failed = true; });
    std::optional<QString> rootLanguage;
    std::optional<ThemeMode> rootTheme;
    bool rootHasRouter = false;
    context.onRoot = [&](QWidget* root) {
        seen << QStringLiteral("root view: ") + ready(start).join(QLatin1Char(','));
        if (auto* app = qobject_cast<MyAppState*>(root)) {
            rootLanguage = app->locale() ? app->locale()->languageCode : QString();
            rootTheme = app->themeMode();
            rootHasRouter = app->router() != nullptr;
        }
    };

    solvane::startGuarded(QStringLiteral("Start-up"), appMain(&context));
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.root_ != nullptr || *failed; }, 10000));
    ASSERT_FALSE(*failed) << log.lines().join('\n').toStdString();

    const QStringList steps = {"firebase", "functions", "database", "theme", "languages", "app state"};
    QStringList expected;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        expected << steps[i] + QStringLiteral(": ") + steps.mid(0, i + 1).join(QLatin1Char(','));
    }
    expected << QStringLiteral("root view: ") + steps.join(QLatin1Char(','));
    EXPECT_EQ(seen, expected);

    // The root view was made from the stored choices, which the theme and language steps made
    // readable, and has its router by the time the engine gets it.
    EXPECT_EQ(rootLanguage, QStringLiteral("ar"));
    EXPECT_EQ(rootTheme, ThemeMode::dark);
    EXPECT_TRUE(rootHasRouter);
    engine::setAppMessenger(&messenger.app());
}

} // namespace
