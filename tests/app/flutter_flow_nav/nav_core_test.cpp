/*
 * Checks the navigation core: when the app-state notifier emits changed as the signed-in user
 * changes, how its loading state ends, and how route parameters are turned to and from text,
 * merged, and filled in by async loaders. The notifier tests build users through
 * SolvaneFirebaseUser::fromFirebaseUser and count changed signals with a QSignalSpy. The route
 * tests go from serializeParam and withoutNulls to FFParameters, which reads the merged path,
 * query and extra values and can run loaders first through completeFutures.
 */
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/nav/route_parameters.h"
#include "flutter_flow/solvane_log.h"

#include <QSignalSpy>
#include <QtTest/QTest>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

// A signed-in user whose plugin record carries only a uid; every other field keeps its default.
SolvaneFirebaseUser userWithId(const QString& uid) {
    solvane::plugins::FirebaseUser user;
    user.uid = uid;
    return SolvaneFirebaseUser::fromFirebaseUser(user);
}

// A signed-out user: fromFirebaseUser is given no record at all.
SolvaneFirebaseUser nobody() {
    return SolvaneFirebaseUser::fromFirebaseUser(std::nullopt);
}

} // namespace

TEST(AppStateNotifierTest, RefreshesOnlyWhenTheUserIdChangesUnlessAnAuthEventWasPrepared) {
    struct Step {
        const char* what;
        std::optional<QString> uid; // none: signed out
        bool prepareFirst;
        bool refreshes;
    };
    // The rows run in order on one notifier, so each outcome depends on the id the row before
    // left: "user a again" emits nothing because "a" was stored, while two signed-out rows both
    // emit, having no id to compare; a prepared auth event silences just the one update after it.
    const Step steps[] = {
        {"first state (signed out)", std::nullopt, false, true},
        {"signed out again: no id to compare", std::nullopt, false, true},
        {"user a", QStringLiteral("a"), false, true},
        {"user a again", QStringLiteral("a"), false, false},
        {"user b", QStringLiteral("b"), false, true},
        {"user c after prepareAuthEvent", QStringLiteral("c"), true, false},
        {"user d: refreshing is on again", QStringLiteral("d"), false, true},
        {"signed out after prepareAuthEvent", std::nullopt, true, false},
        {"user d again after signed out", QStringLiteral("d"), false, true},
    };
    AppStateNotifier notifier;
    QSignalSpy spy(&notifier, &AppStateNotifier::changed);
    for (const Step& step : steps) {
        // Cleared each step so that the count covers only this step's update.
        spy.clear();
        if (step.prepareFirst) {
            notifier.prepareAuthEvent();
            EXPECT_FALSE(notifier.notifyOnAuthChange());
        }
        notifier.update(step.uid ? userWithId(*step.uid) : nobody());
        EXPECT_EQ(spy.count(), step.refreshes ? 1 : 0) << step.what;
        // After any update, prepared or not, notifications are on again.
        EXPECT_TRUE(notifier.notifyOnAuthChange()) << step.what;
        EXPECT_EQ(notifier.loggedIn(), step.uid.has_value()) << step.what;
        // user() is dereferenced even after signing out, so the notifier keeps a user object whose
        // uid is then empty.
        EXPECT_EQ(notifier.user()->uid(), step.uid) << step.what;
    }
}

TEST(AppStateNotifierTest, LoadingUntilUserKnownAndSplashStopped) {
    AppStateNotifier notifier;
    QSignalSpy spy(&notifier, &AppStateNotifier::changed);
    EXPECT_TRUE(notifier.loading());
    EXPECT_FALSE(notifier.loggedIn());
    EXPECT_TRUE(notifier.showSplashImage());
    notifier.update(userWithId(QStringLiteral("u")));
    // Loading needs both a known user and a stopped splash; only the first is met here.
    EXPECT_TRUE(notifier.loading()) << "splash still on";
    notifier.stopShowingSplashImage();
    // One signal from the update and one from stopping the splash.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(notifier.loading());
    EXPECT_TRUE(notifier.loggedIn());
    EXPECT_FALSE(notifier.shouldRedirect());
    notifier.clearRedirectLocation();
    EXPECT_FALSE(notifier.redirectLocation().has_value());
}

TEST(AppStateNotifierTest, SplashTimerFollowsTheTimeScale) {
    // At scale 0.01 the 1000 ms delay becomes about 10 ms, hence elapsed of at least 10 ms and the
    // 2000 ms bound on the wait.
    solvane::setAnimationTimeScale(0.01);
    AppStateNotifier notifier;
    QElapsedTimer clock;
    clock.start();
    notifier.stopShowingSplashImageAfter(std::chrono::milliseconds(1000));
    EXPECT_TRUE(notifier.showSplashImage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifier.showSplashImage(); }, 2000));
    EXPECT_GE(clock.elapsed(), 10);
    // Set back so later tests run their timers at normal length.
    solvane::setAnimationTimeScale(1.0);
}

TEST(AppStateNotifierTest, FreeFunctionsActOnTheApplicationNotifier) {
    // The free function acts on AppStateNotifier::instance(); the update below turns notification
    // back on, leaving the shared notifier as it was.
    prepareAuthEvent();
    EXPECT_FALSE(AppStateNotifier::instance().notifyOnAuthChange());
    AppStateNotifier::instance().update(nobody());
    EXPECT_TRUE(AppStateNotifier::instance().notifyOnAuthChange());
}

TEST(RouteParametersTest, SerializeAndDeserializeTable) {
    struct Case {
        const char* what;
        QVariant value;
        std::optional<QString> text;
        const char* logged; // nullptr: no log line
    };
    // Only text and an absent value serialize: an empty QString gives "" rather than none, while a
    // number or a list gives none plus one log line starting "Error serializing parameter: ".
    const Case cases[] = {
        {"text", QStringLiteral("19.99"), QStringLiteral("19.99"), nullptr},
        {"empty text", QString(), QStringLiteral(""), nullptr},
        {"none", QVariant(), std::nullopt, nullptr},
        {"a number cannot be put into a location", QVariant(42), std::nullopt,
         "Error serializing parameter: "},
        {"a list neither", QVariant(QStringList{QStringLiteral("a")}), std::nullopt,
         "Error serializing parameter: "},
    };
    for (const Case& c : cases) {
        // A capture per case, so each case's lines are counted alone.
        solvane::LogCapture log;
        EXPECT_EQ(serializeParam(c.value), c.text) << c.what;
        if (c.logged) {
            ASSERT_EQ(log.lines().size(), 1) << c.what;
            EXPECT_TRUE(log.lines().first().startsWith(QString::fromUtf8(c.logged))) << c.what;
        } else {
            EXPECT_TRUE(log.lines().isEmpty()) << c.what;
        }
    }

    solvane::LogCapture log;
    EXPECT_EQ(deserializeParam(QStringLiteral("monthly"), ParamType::String),
              QVariant(QStringLiteral("monthly")));
    EXPECT_FALSE(deserializeParam(std::nullopt, ParamType::String).isValid());
    EXPECT_TRUE(log.lines().isEmpty());

    // Keys whose serialized value is none, such as selectedPlanYearly here, are dropped from the
    // query.
    const QMap<QString, QString> query = withoutNulls(QMap<QString, std::optional<QString>>{
        {QStringLiteral("selectedPlan"), serializeParam(QStringLiteral("$20"))},
        {QStringLiteral("selectedPlanYearly"), serializeParam(QVariant())},
        {QStringLiteral("planKey"), serializeParam(QStringLiteral("team"))}});
    EXPECT_EQ(query, (QMap<QString, QString>{{QStringLiteral("selectedPlan"), QStringLiteral("$20")},
                                             {QStringLiteral("planKey"), QStringLiteral("team")}}));
}

TEST(RouteParametersTest, AllParamsMergesPathQueryAndExtraLaterWins) {
    FFRouterState state;
    state.pathParameters = {{QStringLiteral("id"), QStringLiteral("path")},
                            {QStringLiteral("p"), QStringLiteral("1")}};
    state.queryParameters = {{QStringLiteral("id"), QStringLiteral("query")},
                             {QStringLiteral("q"), QStringLiteral("2")}};
    state.extra = QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("e"), QStringLiteral("3")}};
    // Path, then query, then extra, later wins: "id" goes path, then query, then 7.
    const QVariantMap all = allParams(state);
    EXPECT_EQ(all.value(QStringLiteral("id")), QVariant(7));
    EXPECT_EQ(all.value(QStringLiteral("p")), QVariant(QStringLiteral("1")));
    EXPECT_EQ(all.value(QStringLiteral("q")), QVariant(QStringLiteral("2")));

    FFParameters params(state);
    EXPECT_EQ(params.getParam(QStringLiteral("q"), ParamType::String), QVariant(QStringLiteral("2")));
    // Asking for text does not convert: the int 7 from extra comes back as it is.
    EXPECT_EQ(params.getParam(QStringLiteral("id"), ParamType::String), QVariant(7))
        << "non-text passes unchanged";
    EXPECT_FALSE(params.getParam(QStringLiteral("missing"), ParamType::String).isValid());

    EXPECT_EQ(transitionInfo(state), TransitionInfo::appDefault());
    state.extra = QStringLiteral("not a map");
    // An extra that is not a map reads as an empty map.
    EXPECT_TRUE(extraMap(state).isEmpty());
    state.extra = transitionExtra({true, PageTransitionType::fade, std::chrono::milliseconds(0)});
    EXPECT_EQ(transitionInfo(state),
              (TransitionInfo{true, PageTransitionType::fade, std::chrono::milliseconds(0)}));
}

namespace {
// Runs the task and reports an exception as a failure instead of hanging waitFor.
template <typename T> T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
} // namespace

TEST(RouteParametersTest, AsyncLoadersFillParametersThatArrivedAsText) {
    FFRouterState state;
    state.queryParameters = {{QStringLiteral("chat"), QStringLiteral("12")},
                             {QStringLiteral("bad"), QStringLiteral("x")}};
    FFAsyncParams loaders;
    loaders.insert(QStringLiteral("chat"),
                   [](QString text) -> QCoro::Task<QVariant> { co_return QVariant(text.toInt() * 2); });
    loaders.insert(QStringLiteral("bad"), [](QString) -> QCoro::Task<QVariant> {
        // A failing loader leaves its parameter as the text "x" that arrived.
        throw std::runtime_error("no such record");
        co_return QVariant();
    });
    FFParameters params(state, loaders);
    EXPECT_TRUE(params.hasFutures());
    // False when any loader threw; the other loaders' values are still filled in.
    EXPECT_FALSE(wait(params.completeFutures())) << "one loader failed";
    EXPECT_EQ(params.getParam(QStringLiteral("chat"), ParamType::String), QVariant(24));
    EXPECT_EQ(params.getParam(QStringLiteral("bad"), ParamType::String), QVariant(QStringLiteral("x")));

    // The state has no parameters for the loaders' keys, so nothing is pending and completing
    // reports success.
    FFParameters none(FFRouterState{}, loaders);
    EXPECT_FALSE(none.hasFutures());
    EXPECT_TRUE(wait(none.completeFutures()));
}
