#include "flutter_flow/guard.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

using solvane::LogCapture;

TEST(LogCapture, RecordsOnlyWhileAliveAndNests) {
    solvane::logLine(QStringLiteral("before"));
    LogCapture outer;
    {
        LogCapture inner;
        solvane::logLine(QStringLiteral("both"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("both")});
    }
    solvane::logLine(QStringLiteral("outer only"));
    EXPECT_EQ(outer.lines(), QStringList({QStringLiteral("both"), QStringLiteral("outer only")}));
}

TEST(Guarded, LogsOneLineAndSwallows) {
    LogCapture log;
    bool ran = false;
    solvane::guarded(QStringLiteral("saveThing"), [&] { ran = true; });
    solvane::guarded(QStringLiteral("saveThing"), [] { throw std::runtime_error("disk full"); });
    solvane::guarded(QStringLiteral("other"), [] { throw 42; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("saveThing: disk full"), QStringLiteral("other: unknown error")}));
}

namespace {

QCoro::Task<> failAfterSuspension(bool* reached) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    *reached = true;
    throw std::runtime_error("late failure");
}

QCoro::Task<> failImmediately() {
    throw std::runtime_error("early failure");
    co_return;
}

} // namespace

TEST(StartGuarded, ExceptionAfterSuspensionIsLogged) {
    LogCapture log;
    bool reached = false;
    solvane::startGuarded(QStringLiteral("loadChat"), failAfterSuspension(&reached));
    solvane::startGuarded(QStringLiteral("early"), failImmediately());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("early: early failure")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 2000));
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("early: early failure"),
                                        QStringLiteral("loadChat: late failure")}));
}

TEST(KnownFolders, OverridesWinAndCanBeCleared) {
    const QString defaultDocs = solvane::KnownFolders::documents();
    EXPECT_FALSE(defaultDocs.isEmpty());
    EXPECT_FALSE(solvane::KnownFolders::applicationData().isEmpty());
    solvane::KnownFolders::setDocumentsOverride(QStringLiteral("/tmp/docs-x"));
    solvane::KnownFolders::setApplicationDataOverride(QStringLiteral("/tmp/data-x"));
    EXPECT_EQ(solvane::KnownFolders::documents(), QStringLiteral("/tmp/docs-x"));
    EXPECT_EQ(solvane::KnownFolders::applicationData(), QStringLiteral("/tmp/data-x"));
    solvane::KnownFolders::setDocumentsOverride({});
    solvane::KnownFolders::setApplicationDataOverride({});
    EXPECT_EQ(solvane::KnownFolders::documents(), defaultDocs);
}
