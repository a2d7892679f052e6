/*
 * Checks the router's page stack: the spinner shown until both the splash time and the first
 * sign-in state have passed, root pages rebuilt when the signed-in state changes, auth navigation
 * gated on being mounted, safe popping, fade timing, painting during cross-fades and named routes
 * with path and query parameters. testRoutes builds four routes whose pages are labels carrying a
 * tag, so tagOf tells which page is current. The fixture scales animation time down and restores
 * it afterwards; readyRouter signs in and ends the splash before building a router, and settle
 * waits for any animation to end, which most tests call after each navigation before checking the
 * stack.
 */
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "qt_message_capture.h"

namespace {

// The label text is the page's tag, which tagOf reads back.
class TestPage : public QLabel {
public:
    explicit TestPage(QString tag)
        : QLabel(tag) {}
};
class GatePage : public TestPage {
public:
    GatePage()
        : TestPage(QStringLiteral("gate")) {}
};
class CreatePage : public TestPage {
public:
    CreatePage()
        : TestPage(QStringLiteral("create")) {}
};

// Builds a signed-in user with only the uid set, as the router tests need no more.
SolvaneFirebaseUser userWithId(const QString& uid) {
    solvane::plugins::FirebaseUser user;
    user.uid = uid;
    return SolvaneFirebaseUser::fromFirebaseUser(user);
}

// Pages that are not labels, such as the spinner page, give an empty tag.
QString tagOf(QWidget* page) {
    auto* label = qobject_cast<QLabel*>(page);
    return label ? label->text() : QString();
}

// The root builder keeps a reference to notifier, so the notifier must outlive the routes; the
// fixture member does, since each router is destroyed inside its test.
std::vector<FFRoute> testRoutes(AppStateNotifier& notifier) {
    return {
        {QStringLiteral("_initialize"), QStringLiteral("/"),
         [&notifier](const FFParameters&) {
             // loggedIn is read each time the page is built, so a rebuild after a sign-out can
             // replace GatePage with CreatePage.
             return notifier.loggedIn() ? pageOf<GatePage>() : pageOf<CreatePage>();
         }},
        {QStringLiteral("Other"), QStringLiteral("/other"),
         [](const FFParameters&) { return pageOf<TestPage>(QStringLiteral("other")); }},
        // A page with an effect of its own, as shadows and page-load animations give one.
        {QStringLiteral("Shadowed"), QStringLiteral("/shadowed"),
         [](const FFParameters&) {
             FFPage page = pageOf<TestPage>(QStringLiteral("shadowed"));
             // Wraps the original create function: the page is still made by pageOf and then gets
             // a drop shadow, parented to the page so it is deleted with it.
             page.create = [make = page.create] {
                 QWidget* made = make();
                 auto* shadow = new QGraphicsDropShadowEffect(made);
                 shadow->setBlurRadius(8);
                 made->setGraphicsEffect(shadow);
                 return made;
             };
             return page;
         }},
        {QStringLiteral("Chat"), QStringLiteral("/chat/:id"),
         [](const FFParameters& params) {
             // The tag joins the id path parameter and the q query parameter, so the NamedRoutes
             // test can see both arrive decoded, as "chat a b x&y".
             return pageOf<TestPage>(QStringLiteral("chat ") +
                                     params.getParam(QStringLiteral("id"), ParamType::String).toString() +
                                     " " +
                                     params.getParam(QStringLiteral("q"), ParamType::String).toString());
         }},
    };
}

class RouterTest : public ::testing::Test {
protected:
    // With scale 0.01 the 1000 ms splash lasts 10 ms and a 300 ms fade lasts 3 ms.
    void SetUp() override { solvane::setAnimationTimeScale(0.01); }
    void TearDown() override { solvane::setAnimationTimeScale(1.0); }

    // A router whose sign-in state is known and whose splash is over.
    std::unique_ptr<FFRouter> readyRouter() {
        // The sign-in state and the end of the splash come before the router is built, so it
        // starts straight on the root page.
        notifier.update(userWithId(QStringLiteral("u1")));
        notifier.stopShowingSplashImage();
        auto router =
            std::make_unique<FFRouter>(notifier, testRoutes(notifier),
                                       FFRouterOptions{QStringLiteral("/"), [](const FFParameters&) {
                                                           // Any location no route matches goes to this "error"
                                                           // page.
                                                           return pageOf<TestPage>(QStringLiteral("error"));
                                                       }});
        router->resize(400, 300);
        router->show();
        settle(*router);
        return router;
    }

    static void settle(FFRouter& router) {
        // The two-second limit keeps a stuck animation from hanging the run; EXPECT lets the test
        // go on and report further failures.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !router.isAnimating(); }, 2000));
    }

    AppStateNotifier notifier;
};

TEST_F(RouterTest, SpinnerStaysForTheSplashTimeAndUntilTheFirstSignInState) {
    FFRouter router(notifier, testRoutes(notifier));
    router.resize(400, 300);
    router.show();
    QElapsedTimer clock;
    clock.start();
    notifier.stopShowingSplashImageAfter(std::chrono::milliseconds(1000)); // 10 ms here
    ASSERT_TRUE(router.showsSpinnerAt(0));
    auto* spinner = qobject_cast<FFSpinnerPage*>(router.currentPage());
    ASSERT_NE(spinner, nullptr);
    // The spinner must be 50 by 50, in the theme's primary colour and centred on its page.
    EXPECT_EQ(spinner->indicator()->size(), QSize(50, 50));
    EXPECT_EQ(spinner->indicator()->color(), FlutterFlowTheme::of()->primary());
    EXPECT_EQ(spinner->indicator()->geometry().center(), spinner->rect().center());

    notifier.update(userWithId(QStringLiteral("u1"))); // the sign-in state arrives early
    EXPECT_TRUE(router.showsSpinnerAt(0)) << "the splash time has not passed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !router.showsSpinnerAt(0); }, 2000));
    // 1000 ms times the 0.01 scale is 10 ms.
    EXPECT_GE(clock.elapsed(), 10);
    EXPECT_EQ(tagOf(router.currentPage()), QStringLiteral("gate"));
}

TEST_F(RouterTest, SpinnerWaitsForALateSignInState) {
    FFRouter router(notifier, testRoutes(notifier));
    // Here the splash ends first, so only the missing sign-in state keeps the spinner.
    notifier.stopShowingSplashImage();
    EXPECT_TRUE(router.showsSpinnerAt(0));
    notifier.update(SolvaneFirebaseUser::fromFirebaseUser(std::nullopt)); // signed out
    EXPECT_FALSE(router.showsSpinnerAt(0));
    EXPECT_EQ(tagOf(router.currentPage()), QStringLiteral("create"));
}

TEST_F(RouterTest, UserChangeRebuildsOnlyPagesWhoseKindChanged) {
    auto router = readyRouter();
    router->push(QStringLiteral("/other"));
    settle(*router);
    QPointer<QWidget> gate = router->pageAt(0);
    QPointer<QWidget> other = router->pageAt(1);
    EXPECT_EQ(tagOf(gate), QStringLiteral("gate"));

    notifier.update(userWithId(QStringLiteral("u2"))); // still signed in: same kinds
    EXPECT_EQ(router->pageAt(0), gate.data());
    EXPECT_EQ(router->pageAt(1), other.data());

    // Signing out changes loggedIn, so the root is rebuilt as "create" while the page above it
    // stays the same object.
    notifier.update(SolvaneFirebaseUser::fromFirebaseUser(std::nullopt));
    EXPECT_EQ(tagOf(router->pageAt(0)), QStringLiteral("create"));
    EXPECT_EQ(router->pageAt(1), other.data());

    // prepareAuthEvent makes the next update leave the stack alone, so the root stays "create"
    // although u3 is signed in.
    notifier.prepareAuthEvent();
    notifier.update(userWithId(QStringLiteral("u3")));
    EXPECT_EQ(tagOf(router->pageAt(0)), QStringLiteral("create")) << "suppressed refresh";
}

TEST_F(RouterTest, AuthNavigationDoesNothingWhenNotMounted) {
    auto router = readyRouter();
    // With mounted false both calls do nothing and push returns no future.
    goNamedAuth(router->currentPage(), QStringLiteral("Other"), false);
    EXPECT_FALSE(pushNamedAuth(router->currentPage(), QStringLiteral("Other"), false).has_value());
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    EXPECT_EQ(router->depth(), 1);

    // A mounted push returns a future that completes with the value given to pop.
    std::optional<QFuture<QVariant>> pushed =
        pushNamedAuth(router->currentPage(), QStringLiteral("Other"), true);
    ASSERT_TRUE(pushed.has_value());
    EXPECT_EQ(router->location(), QStringLiteral("/other"));
    EXPECT_EQ(router->depth(), 2);
    settle(*router);
    EXPECT_FALSE(pushed->isFinished());
    router->pop(QStringLiteral("answer"));
    settle(*router);
    ASSERT_TRUE(pushed->isFinished());
    EXPECT_EQ(pushed->result(), QVariant(QStringLiteral("answer")));

    goNamedAuth(router->currentPage(), QStringLiteral("Other"), true);
    settle(*router);
    EXPECT_EQ(router->depth(), 1) << "go replaces the stack";
    EXPECT_EQ(router->location(), QStringLiteral("/other"));
}

TEST_F(RouterTest, SafePopPopsOrGoesToTheRoot) {
    auto router = readyRouter();
    router->go(QStringLiteral("/other"));
    settle(*router);
    router->push(QStringLiteral("/chat/7"));
    settle(*router);
    // At depth 2 safePop pops; at depth 1 it goes to "/" instead, which rebuilds the root as
    // "gate" because u1 is signed in.
    safePop(router->currentPage());
    settle(*router);
    EXPECT_EQ(router->location(), QStringLiteral("/other"));
    EXPECT_EQ(router->depth(), 1);
    safePop(router->currentPage()); // first page of the stack
    settle(*router);
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(tagOf(router->currentPage()), QStringLiteral("gate"));
}

TEST_F(RouterTest, ZeroDurationFadeEntersAtOnceAndLeavesIn300Ms) {
    // 0.1 replaces SetUp's 0.01 so the 300 ms fade lasts a measurable 30 ms.
    solvane::setAnimationTimeScale(0.1); // 300 ms -> 30 ms
    auto router = readyRouter();
    router->pushNamed(QStringLiteral("Other"), {}, {},
                      transitionExtra({true, PageTransitionType::fade, std::chrono::milliseconds(0)}));
    EXPECT_FALSE(router->isAnimating()) << "enters at once";
    // Pages sit in host widgets, and hosts are what the router shows and hides.
    QWidget* host = router->currentPage()->parentWidget();
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->graphicsEffect(), nullptr);
    EXPECT_FALSE(router->pageAt(0)->parentWidget()->isVisible()) << "the page beneath is hidden";

    QElapsedTimer clock;
    clock.start();
    // QPointer becomes null if the host is deleted once the fade has ended.
    QPointer<QWidget> leaving = host;
    router->pop();
    EXPECT_TRUE(router->isAnimating());
    ASSERT_FALSE(leaving.isNull()) << "the page stays until its fade has ended";
    // An overlay named "ffRouteFade" holds a picture of the leaving page and fades it out.
    EXPECT_NE(router->findChild<QWidget*>(QStringLiteral("ffRouteFade")), nullptr) << "its picture fades out";
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    settle(*router);
    // 29 rather than 30 leaves a millisecond for timer rounding.
    EXPECT_GE(clock.elapsed(), 29);
    EXPECT_TRUE(leaving.isNull() || !leaving->isVisible());

    // Without a transition the page is a standard page: it fades in over 300 ms. The page beneath
    // shows through the fade, but its own work waits from the push on until it is shown again.
    router->push(QStringLiteral("/other"));
    EXPECT_TRUE(router->isAnimating());
    QWidget* beneath = router->pageAt(0);
    EXPECT_TRUE(beneath->isVisible());
    // waitsUntilShown reports that the page beneath holds back its own work while covered, even
    // though it is visible through the fade.
    EXPECT_TRUE(waitsUntilShown(beneath));
    EXPECT_FALSE(waitsUntilShown(router->currentPage()));
    settle(*router);
    EXPECT_TRUE(waitsUntilShown(beneath));
    router->pop();
    EXPECT_TRUE(beneath->isVisible());
    EXPECT_FALSE(waitsUntilShown(beneath)) << "shown again at the pop";
    settle(*router);
}

// Pages cross-fade without a painting fault, pages with effects of their own included; each
// step of the fade is painted.
TEST_F(RouterTest, PagesWithEffectsCrossFadeWithoutPaintingFaults) {
    solvane::setAnimationTimeScale(0.1);
    auto router = readyRouter();
    // Captures Qt's log messages so painter warnings raised during the fades can be collected
    // below.
    solvane::testing::QtMessageCapture messages;
    const auto paintThrough = [&] {
        EXPECT_TRUE(router->isAnimating());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Repainting on every poll paints each step of the fade, not only the last.
                router->repaint();
                return !router->isAnimating();
            },
            2000));
    };
    router->push(QStringLiteral("/shadowed"));
    paintThrough();
    router->push(QStringLiteral("/other"));
    paintThrough();
    router->pop();
    paintThrough();
    router->pop();
    paintThrough();
    router->go(QStringLiteral("/shadowed"));
    paintThrough();
    EXPECT_EQ(tagOf(router->currentPage()), QStringLiteral("shadowed"));
    QStringList faults;
    for (const QString& line : messages.messages()) {
        if (line.contains(QLatin1String("QPainter")) || line.contains(QLatin1String("paint device"))) {
            faults << line;
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RouterTest, NamedRoutesCarryPathAndQueryParameters) {
    auto router = readyRouter();
    // Path and query values are percent-encoded: the space becomes %20 and & becomes %26.
    EXPECT_EQ(router->namedLocation(QStringLiteral("Chat"), {{QStringLiteral("id"), QStringLiteral("a b")}},
                                    {{QStringLiteral("q"), QStringLiteral("x&y")}}),
              QStringLiteral("/chat/a%20b?q=x%26y"));
    router->pushNamed(QStringLiteral("Chat"), {{QStringLiteral("id"), QStringLiteral("a b")}},
                      {{QStringLiteral("q"), QStringLiteral("x&y")}});
    EXPECT_EQ(tagOf(router->currentPage()), QStringLiteral("chat a b x&y"));
    EXPECT_EQ(router->stateAt(1).name, QStringLiteral("Chat"));
    // An unknown name and a missing :id both throw std::invalid_argument.
    EXPECT_THROW(router->pushNamed(QStringLiteral("Nope")), std::invalid_argument);
    EXPECT_THROW(router->pushNamed(QStringLiteral("Chat")), std::invalid_argument) << "missing :id";
    router->go(QStringLiteral("/no/such/place"));
    EXPECT_EQ(tagOf(router->currentPage()), QStringLiteral("error"));
    // FFRouter::of finds the router from any page it shows.
    EXPECT_EQ(FFRouter::of(router->currentPage()), router.get());
}

} // namespace
