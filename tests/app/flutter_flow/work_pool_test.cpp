// The program's work pool: where its jobs run, in which order, at what priority, and a rule
// over the sources that no code of the program hands work to any other thread pool (Qt's
// global pool above all, which Qt's painting waits for).

#include "flutter_flow/work_pool.h"

#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <set>
#include <stdexcept>
#include <vector>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using solvane::WorkOrder;

// Only bounds a wait that would otherwise never end when the pool is wrong; nothing is timed.
constexpr int kHangGuardMs = 60000;

// ---- The rule over the sources ---------------------------------------------------------------

// The text with comments, string and character literals and preprocessor lines blanked out
// (line breaks kept, so that positions keep their line numbers).
QString codeOnly(const QString& text) {
    QString out = text;
    const qsizetype n = text.size();
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && i < n; ++i) {
            if (out[i] != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
        }
    };
    bool lineStart = true;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (lineStart && c == QLatin1Char('#')) {
            // A preprocessor line, with its continuations.
            qsizetype end = i;
            while (end < n && !(text.at(end) == QLatin1Char('\n') && text.at(end - 1) != QLatin1Char('\\'))) {
                ++end;
            }
            blank(i, end);
            i = end;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            lineStart = true;
            ++i;
            continue;
        }
        if (!c.isSpace()) {
            lineStart = false;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"') &&
                   (i == 0 || !(text.at(i - 1).isLetterOrNumber() || text.at(i - 1) == QLatin1Char('_')))) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            const QString delimiter = text.mid(i + 2, open - i - 2);
            const qsizetype end = text.indexOf(QLatin1Char(')') + delimiter + QLatin1Char('"'), open);
            const qsizetype stop = end < 0 ? n : end + delimiter.size() + 2;
            blank(i, stop);
            i = stop;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A digit separator (1'000) is not a character literal.
            if (c == QLatin1Char('\'') && i > 0 && text.at(i - 1).isLetterOrNumber()) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && text.at(end) != c && text.at(end) != QLatin1Char('\n')) {
                end += text.at(end) == QLatin1Char('\\') ? 2 : 1;
            }
            blank(i, end + 1);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Every place in the code that hands work to a thread pool by itself, as "line: what".
QStringList poolHandOffs(const QString& text) {
    static const QRegularExpression uses(QStringLiteral(
        R"(\bQtConcurrent\b|\bQRunnable\b|\bLaunch\s*::\s*Async\b|\bQThreadPool\b(\s*::\s*globalInstance\s*\(\s*\)\s*->\s*waitForDone\s*\()?)"));
    const QString code = codeOnly(text);
    QStringList found;
    auto it = uses.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Waiting for Qt's pool (at the end of the program) hands it nothing.
        if (m.capturedLength(1) > 0) {
            continue;
        }
        const qsizetype line = code.left(m.capturedStart()).count(QLatin1Char('\n')) + 1;
        found << QString::number(line) + QLatin1String(": ") + m.captured(0);
    }
    return found;
}

TEST(WorkPoolRule, FindsEveryWayOfHandingWorkToAPoolAndNothingElse) {
    struct Case {
        const char* name;
        const char* code;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"run without a pool", "auto f = QtConcurrent::run(work);", {"1: QtConcurrent"}},
        {"run with a pool of its own", "x();\nQtConcurrent::run(pool, work);", {"2: QtConcurrent"}},
        {"a task", "QtConcurrent::task(work).spawn();", {"1: QtConcurrent"}},
        {"mapped", "QtConcurrent::blockingMapped(list, f);", {"1: QtConcurrent"}},
        {"the global pool", "QThreadPool::globalInstance()->start(job);", {"1: QThreadPool"}},
        {"the global pool kept",
         "auto* p = QThreadPool :: globalInstance();\np->start(j);",
         {"1: QThreadPool"}},
        {"a pool of its own", "QThreadPool own;\nown.start(job);", {"1: QThreadPool"}},
        {"a runnable", "class Job : public QRunnable {};", {"1: QRunnable"}},
        {"a continuation on the global pool", "f.then(QtFuture::Launch::Async, g);", {"1: Launch::Async"}},
        {"waiting for Qt's pool at the end", "QThreadPool::globalInstance()->waitForDone();", {}},
        {"a comment", "// QtConcurrent::run(work)\n/* QThreadPool::globalInstance()->start(j); */", {}},
        {"a string", "log(\"QtConcurrent::run\"); c = 'Q'; n = 1'000;", {}},
        {"a raw string", "s = R\"x(QThreadPool::globalInstance())x\";\nQRunnable* r;", {"2: QRunnable"}},
        {"an include", "#include <QtConcurrent/QtConcurrentRun>\n#include <QThreadPool>", {}},
        {"a longer name", "MyQtConcurrentHelper(); QThreadPoolish x;", {}},
        {"the program's pool", "solvane::runOnWorkPool(work); solvane::startOnWorkPool(job);", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(poolHandOffs(QString::fromUtf8(c.code)), c.expected);
    }
}

TEST(WorkPoolRule, NoCodeOfTheProgramHandsWorkToAnotherPool) {
    const QString root = QStringLiteral(SOLVANE_SOURCE_DIR);
    const QStringList allowed = {QStringLiteral("app/flutter_flow/work_pool.h"),
                                 QStringLiteral("app/flutter_flow/work_pool.cpp")};
    QStringList found;
    int files = 0;
    int allowedUses = 0;
    for (const char* folder : {"app", "platform", "windows_host"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.hpp"),
                         QStringLiteral("*.cc"), QStringLiteral("*.c"), QStringLiteral("*.mm")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size() + 1);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
            const QStringList uses = poolHandOffs(QString::fromUtf8(file.readAll()));
            ++files;
            if (allowed.contains(relative)) {
                allowedUses += int(uses.size());
                continue;
            }
            for (const QString& use : uses) {
                found << relative + QLatin1Char(':') + use;
            }
        }
    }
    EXPECT_GT(files, 300) << "the sources were not found under " << root.toStdString();
    // The pool's own file hands work to its pool: the rule sees it there.
    EXPECT_GT(allowedUses, 0);
    EXPECT_TRUE(found.isEmpty()) << "use solvane::runOnWorkPool / startOnWorkPool instead:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

// ---- The pool --------------------------------------------------------------------------------

TEST(WorkPool, JobsRunOnItsThreadsAndHandBackResultsAndExceptions) {
    QThread* const ui = QThread::currentThread();
    for (WorkOrder order : {WorkOrder::Prompt, WorkOrder::Display}) {
        SCOPED_TRACE(int(order));
        QFuture<QThread*> where = solvane::runOnWorkPool([] { return QThread::currentThread(); }, order);
        QThread* thread = where.result();
        EXPECT_NE(thread, ui);
        EXPECT_TRUE(solvane::workPool()->contains(thread));
        EXPECT_FALSE(QThreadPool::globalInstance()->contains(thread));

        QFuture<int> failing =
            solvane::runOnWorkPool([]() -> int { throw std::runtime_error("the file is gone"); }, order);
        try {
            failing.waitForFinished();
            (void)failing.result();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "the file is gone");
        }

        std::atomic<bool> ran = false;
        solvane::runOnWorkPool([&ran] { ran = true; }, order).waitForFinished();
        EXPECT_TRUE(ran);
    }

    // Nobody waits for a started job: what it throws ends with it, and the pool goes on.
    QSemaphore done;
    solvane::startOnWorkPool([] { throw std::runtime_error("dropped"); }, WorkOrder::Prompt);
    solvane::startOnWorkPool([&done] { done.release(); }, WorkOrder::Display);
    EXPECT_TRUE(done.tryAcquire(1, kHangGuardMs));
    solvane::workPool()->waitForDone();
}

TEST(WorkPool, PromptJobsNeverWaitForDisplayJobs) {
    constexpr int kDisplayJobs = 12;
    QSemaphore release;
    QSemaphore started;
    QMutex mutex;
    std::vector<int> order;
    int running = 0;
    int mostAtOnce = 0;
    // Whatever a check below finds, the display jobs are let go (a held pool would hold every
    // later test).
    auto letGo = qScopeGuard([&release] {
        release.release(kDisplayJobs);
        solvane::workPool()->waitForDone();
    });
    for (int i = 0; i < kDisplayJobs; ++i) {
        solvane::startOnWorkPool(
            [&, i] {
                {
                    QMutexLocker lock(&mutex);
                    order.push_back(i);
                    mostAtOnce = std::max(mostAtOnce, ++running);
                }
                started.release();
                release.acquire();
                QMutexLocker lock(&mutex);
                --running;
            },
            WorkOrder::Display);
    }
    ASSERT_TRUE(started.tryAcquire(1, kHangGuardMs));

    // More display jobs wait than the pool has threads, all held: jobs a user waits for still
    // run, one after another.
    for (int i = 0; i < 3; ++i) {
        QSemaphore ran;
        solvane::runOnWorkPool([&ran] { ran.release(); }, WorkOrder::Prompt);
        ASSERT_TRUE(ran.tryAcquire(1, kHangGuardMs)) << "a prompt job waited behind display jobs";
    }
    {
        QMutexLocker lock(&mutex);
        EXPECT_GE(mostAtOnce, 1);
        // Display jobs leave a thread of the pool free.
        EXPECT_LT(mostAtOnce, solvane::workPool()->maxThreadCount());
    }
    letGo.dismiss();
    release.release(kDisplayJobs);
    solvane::workPool()->waitForDone();
    // Every display job ran, once.
    std::sort(order.begin(), order.end());
    std::vector<int> each(kDisplayJobs);
    std::iota(each.begin(), each.end(), 0);
    EXPECT_EQ(order, each);
}

// Background jobs (files written for later) run one at a time, in order, on a thread of their
// own: held on the disk, they keep no document from being made and no send from going on.
TEST(WorkPool, BackgroundJobsRunOneAtATimeBesideTheOthers) {
    constexpr int kBackgroundJobs = 3;
    QSemaphore release;
    QSemaphore started;
    QMutex mutex;
    std::vector<int> order;
    std::set<QThread*> threads;
    int running = 0;
    int mostAtOnce = 0;
    auto letGo = qScopeGuard([&release] {
        release.release(kBackgroundJobs);
        solvane::waitForBackgroundJobs();
    });
    for (int i = 0; i < kBackgroundJobs; ++i) {
        solvane::startOnWorkPool(
            [&, i] {
                {
                    QMutexLocker lock(&mutex);
                    order.push_back(i);
                    threads.insert(QThread::currentThread());
                    mostAtOnce = std::max(mostAtOnce, ++running);
                }
                started.release();
                release.acquire();
                QMutexLocker lock(&mutex);
                --running;
            },
            WorkOrder::Background);
    }
    ASSERT_TRUE(started.tryAcquire(1, kHangGuardMs));
    // While a background job is held, display jobs and jobs a user waits for still run, as many
    // at once as before.
    QSemaphore displayed;
    for (int i = 0; i < 2; ++i) {
        solvane::runOnWorkPool([&displayed] { displayed.release(); }, WorkOrder::Display);
    }
    ASSERT_TRUE(displayed.tryAcquire(2, kHangGuardMs)) << "a display job waited behind a background job";
    for (int i = 0; i < 3; ++i) {
        QSemaphore ran;
        solvane::runOnWorkPool([&ran] { ran.release(); }, WorkOrder::Prompt);
        ASSERT_TRUE(ran.tryAcquire(1, kHangGuardMs)) << "a prompt job waited behind a background job";
    }
    letGo.dismiss();
    release.release(kBackgroundJobs);
    solvane::waitForBackgroundJobs();
    EXPECT_EQ(mostAtOnce, 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2})) << "in the order they came";
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_FALSE(solvane::workPool()->contains(*threads.begin()));
    EXPECT_NE(*threads.begin(), QThread::currentThread());
}

#ifdef Q_OS_LINUX
int niceOfThisThread() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(WorkPool, ItsThreadsRunBelowTheUiThread) {
    const int ui = niceOfThisThread();
    // Background jobs lower still.
    const int background = solvane::runOnWorkPool(niceOfThisThread, WorkOrder::Background).result();
    EXPECT_EQ(background, std::max(ui, 15));
    for (WorkOrder order : {WorkOrder::Prompt, WorkOrder::Display}) {
        SCOPED_TRACE(int(order));
        const int pool = solvane::runOnWorkPool(niceOfThisThread, order).result();
        // Below the UI thread; a program started low already (nice 5 or more) stays where it is.
        if (ui < 5) {
            EXPECT_GT(pool, ui);
        } else {
            EXPECT_EQ(pool, ui);
        }
        EXPECT_EQ(niceOfThisThread(), ui); // the UI thread keeps its own
    }
}
#endif

} // namespace
