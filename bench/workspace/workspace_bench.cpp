// The workspace page itself (sidebar, header, answer strip, platform tiles, prompt bar) in a
// 1280 x 720 window, drawn off screen (QT_QPA_PLATFORM=offscreen unless set; Xvfb works too),
// sending through its own send action to the sixteen models of the local backend (a child
// process, so that its CPU time is not counted). Two scenarios, each in a process of its own
// (name one to run only it):
//
// streams: sixteen models streaming 2,000 chunks each. The engine alone (nothing listens to the
//   app state: bench/send's engine-only figure), then the first send of a fresh page, whose
//   sixteen windows are made while the answers stream: the UI thread's longest stall and the
//   99th percentile of the gaps between 1 ms ticks against the idle loop's with the page shown,
//   and CPU per chunk against the engine alone. The same again with all sixteen requests
//   started together.
// long-chat: a chat with long histories, masking on. With the window up (it has shown the
//   workspace before), the chat is opened in a new page (sixteen windows of twenty exchanges,
//   60,000 characters per model), then a prompt is sent in it: the
//   longest stall while the page opens and while the send starts (the backend holds its answers
//   back until the sixteen requests have started), and the resident memory with the sixteen
//   windows shown (peak of that process).
// long-chat-underneath: the same chat opened as the sidebar opens it: the workspace page shown
//   gets the chat's windows, a new page is put on top of it and the one underneath is hidden
//   once the router's cross-fade has ended (300 ms; BENCH_FADE_MS=0 hides it at once); it is
//   marked covered from the push on, as the router marks it. While the page on top
//   opens: the longest stall, the UI thread's CPU, the documents started and the windows the
//   page underneath has made; then the top page is taken off and the one underneath shown
//   again, until all its windows show their newest answers.
// large-answers: the workspace page shown, masking on, a prompt naming a masked address sent to
//   two models (BENCH_LARGE_MODELS=n for n of them) that each answer 5 MB of markdown with the
//   address's placeholder to restore and tables to file, streamed as fast as the backend writes:
//   the UI thread's longest stall from the send until every answer's text is shown, beside the
//   idle loop's longest gap with the page shown, the most UI-thread CPU between two ticks, and
//   per answer the time from the backend's last byte (CLOCK_MONOTONIC, told through a pipe) and
//   from the send to its text shown in its window. Then the same prompt again on the same page
//   (BENCH_LARGE_ROUNDS=n sends in all, 2 unless set): its answers replace those shown, and the
//   earlier answers go to the history every model is sent.
// answer-sizes: the workspace page shown, masking on, one send to two models that each answer
//   an answer of the large answers' kind (with lists and code blocks besides) of 50 KB, 200 KB,
//   1 MB and 5 MB, each size in a process of its own (`answer-sizes BYTES` runs one). Per size
//   one line per touch (answer_touches.h: the wall time from its event to the end of the paint
//   that shows its effect, beside the UI thread's CPU, and whether its effect is there: the
//   clipboard's text after a copy, the text scrolled to drawn) and one line: each answer's time
//   from the backend's last byte to its text shown, the first and the worst touch, the most
//   UI-thread CPU between two ticks from the send until both answers are shown and settled, and
//   the process's peak memory. BENCH_TRACE=1 writes the pages the UI thread touched for the first
//   time in each touch, the page-wide touches on the page before any answer is there; with
//   BENCH_REPEAT=n also each page-wide touch n times over, to profile by name
//   (BENCH_PERF_REGION="repeated resizes").
//   Then, per answer, where the time from its last byte to the paint that shows it went: the
//   stream's end (the streaming thread's reading of the body's end, the result received by the
//   UI thread, the call going on), restoring masked values, reply blocks, the window's fields,
//   the window patch, the view's split (taken by a pool thread, the blocks made, their heights
//   estimated, back on the UI thread), shown in its view, the paint; and the answer row stored
//   and the table files (beside the rest).
//
// The cloud calls of the send answer from this process (the session key), and the signed-in
// user's cached document has credit. BENCH_TRACE=1 writes the time of every paint of the
// window to standard error. Run:
//   cmake --preset release && cmake --build --preset release -j3 --target bench_workspace
//   build/release/bench/workspace/bench_workspace
//       [streams|long-chat|long-chat-underneath|large-answers|answer-sizes [BYTES]]

#include "../support/streaming_bench.h"
#include "answer_touches.h"

#include "auth/auth_util.h"
#include "backend/schema/users_record.h"
#include "backend/sqlite/sqlite_manager.h"
#include "components/prompt_window/answer_markdown_view.h"
#include "components/prompt_window/prompt_window_widget.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/actions/load_chat_into_workspace.h"
#include "custom_code/actions/mask_word_actions.h"
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/multi_prompt_workspace/workspace_prompt_bar.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <QApplication>

#include <QPlainTextEdit>
#include <QScrollArea>

#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Phase;
using bench::StallMeter;

constexpr int kModels = 16;
constexpr int kChunks = 2000;
constexpr int kHistoryExchanges = 20;
constexpr int kHistoryCharsPerModel = 60000;
constexpr qint64 kHistoryChat = 7001;
// The prompt whose answers the backend holds back (and keeps short): the send's start is
// measured alone.
constexpr char kHeldPrompt[] = "Held answers: compare the plans above";
constexpr std::chrono::milliseconds kHeldFor{4000};

// The session key comes from this process, at once.
class BenchCallable : public solvane::HttpsCallablePlatform {
public:
    explicit BenchCallable(QString name)
        : name_(std::move(name)) {}
    QCoro::Task<solvane::Json> call(solvane::Json) override {
        if (name_ == QLatin1String("getDecryptedSessionKey")) {
            co_return solvane::Json{{"apiKey", "bench-key"}};
        }
        co_return solvane::Json::object();
    }

private:
    QString name_;
};

class BenchFunctions : public solvane::FirebaseFunctionsPlatform,
                       public std::enable_shared_from_this<BenchFunctions> {
public:
    std::shared_ptr<FirebaseFunctionsPlatform> delegateFor(const std::optional<QString>&,
                                                           const QString&) override {
        return shared_from_this();
    }
    std::shared_ptr<solvane::HttpsCallablePlatform>
    httpsCallable(const QString&, const QString& name, const solvane::HttpsCallableOptions&) override {
        return std::make_shared<BenchCallable>(name);
    }
};

// The window the page fills; it times its paints when asked to.
class Screen : public QWidget {
public:
    Screen() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        resize(1280, 720);
    }
    MultiPromptWorkspaceWidget* open() {
        delete page;
        page = new MultiPromptWorkspaceWidget(this);
        layout()->addWidget(page);
        return page;
    }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest || !getenv("BENCH_TRACE")) {
            return QWidget::event(e);
        }
        QElapsedTimer t;
        t.start();
        const bool r = QWidget::event(e);
        std::fprintf(stderr, "paint %lld us, ended at %.6f s\n",
                     static_cast<long long>(t.nsecsElapsed() / 1000), double(bench::monotonicNs()) / 1e9);
        return r;
    }
    int renders() const {
        int total = 0;
        for (const PromptWindowWidget* window : findChildren<PromptWindowWidget*>()) {
            total += window->renderCount();
        }
        return total;
    }
    MultiPromptWorkspaceWidget* page = nullptr;
};

// An answer of about `chars` characters of markdown: headings, paragraphs naming an address
// (masked on the way out), a list, a table and a code block.
QString historyAnswer(int model, int exchange, int chars) {
    QString text;
    for (int n = 0; text.size() < chars; ++n) {
        switch (n % 5) {
        case 0:
            text += QStringLiteral("### Step %1\n\n").arg(n);
            break;
        case 1:
            text += QStringLiteral("Write to planner%1.%2@example.com about the **budget** of the *second* "
                                   "leg, and see [the notes](https://example.com/n/%3) first.\n\n")
                        .arg(model)
                        .arg(exchange)
                        .arg(n);
            break;
        case 2:
            text += QStringLiteral("- Rome: 1200\n- Lisbon: 950\n- Istanbul: 800\n\n");
            break;
        case 3:
            text +=
                QStringLiteral("| City | Days | Cost |\n|---|---:|---:|\n| Rome | 3 | 1200 |\n| Lisbon | 2 "
                               "| 950 |\n\n");
            break;
        default:
            text += QStringLiteral("```python\ntotal = sum(costs)  # %1\nprint(total)\n```\n\n").arg(n);
            break;
        }
    }
    return text;
}

// The long chat: twenty prompts, each answered by the sixteen models, 60,000 characters of
// question and answer per model.
void seedLongChat() {
    SQLiteManager& store = SQLiteManager::instance();
    QCoro::waitFor(store.createChat(kHistoryChat));
    const QStringList models = bench::sixteenModels();
    const int perExchange = kHistoryCharsPerModel / kHistoryExchanges;
    for (int e = 0; e < kHistoryExchanges; ++e) {
        const QString question =
            QStringLiteral("Question %1: plan the next leg of the trip for the team, with costs.").arg(e);
        const qint64 promptId = QCoro::waitFor(store.savePrompt(kHistoryChat, QString(), question));
        for (int m = 0; m < models.size(); ++m) {
            const QString answer = historyAnswer(m, e, perExchange - int(question.size()));
            QCoro::waitFor(
                store.saveAiResponse(promptId, kHistoryChat, models.at(m), QStringLiteral("not_safe")));
            QCoro::waitFor(store.updateAiResponse(promptId, models.at(m),
                                                  QStringLiteral("%1 · 10:%2 - 14-12-2026\n\n%3")
                                                      .arg(models.at(m))
                                                      .arg(e, 2, 10, QLatin1Char('0'))
                                                      .arg(answer),
                                                  QStringLiteral("success"), QStringLiteral("not_safe"),
                                                  QStringLiteral("text"), QString()));
        }
    }
    for (int w = 0; w < 50; ++w) {
        QCoro::waitFor(addMaskWord(QStringLiteral("Codeword%1").arg(w)));
    }
}

bool settle(int ms) {
    QElapsedTimer t;
    t.start();
    return bench::runUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// Sends the prompt through the page's own send action (as the send icon does). Returns the
// stalls while the send starts (until the action has handed the send to the engine) and fills
// `phase` with the whole send until every model call has ended.
StallMeter::Stalls pageSend(Screen& screen, const QString& prompt, Phase& phase) {
    MultiPromptWorkspaceWidget* page = screen.page;
    page->promptBar()->field()->plainTextEdit()->setPlainText(prompt);
    StallMeter meter;
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    meter.start();
    {
        bench::ProfiledRegion profiled("send-start");
        solvane::startGuarded(QStringLiteral("Bench send"), page->sendPrompt());
        bench::runUntil([&] { return page->model()->sendStatus == MultiPromptWorkspaceModel::kIdle; }, 60000);
    }
    const StallMeter::Stalls starting = meter.snapshot();
    {
        bench::ProfiledRegion profiled("send-rest");
        if (!bench::runUntil([] { return solvane::runningModelCalls() == 0; }, 120000)) {
            std::fprintf(stderr, "model calls did not finish\n");
        }
        // The last answers' windows are drawn at the next frame ticks: part of the send.
        settle(100);
    }
    phase.stalls = meter.stop();
    phase.wall = double(wall.elapsed()) / 1000.0;
    phase.cpu = bench::cpuSeconds() - cpu0;
    return starting;
}

void printPhase(const char* what, const Phase& phase, double chunks, int renders) {
    std::printf("%s: %.3f s CPU, %.3f s wall, %.2f us CPU/chunk", what, phase.cpu, phase.wall,
                phase.cpu / chunks * 1e6);
    if (renders > 0) {
        std::printf(", %d window redraws", renders);
    }
    std::printf("\n  ");
    bench::printStalls(phase.stalls);
    std::printf("\n");
}

void printLoad() {
    std::printf("load average at start: ");
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char load[64] = {};
        if (std::fgets(load, sizeof load, f) != nullptr) {
            std::printf("%s", load);
        }
        std::fclose(f);
    }
}

// The long chat opened in a new page, then a send in it, masking on.
void longChat(Screen& screen) {
    FFAppState& state = FFAppState::instance();
    std::printf("long chat: %d models, %d exchanges, %d characters per model, masking on, windows %s; ",
                kModels, kHistoryExchanges, kHistoryCharsPerModel,
                qPrintable(QGuiApplication::platformName()));
    printLoad();
    seedLongChat();
    state.setMaskingEnabled(true);
    // The window is up and has shown the workspace before, as when the chat is picked in the
    // history page: the process's first window (its fonts, styles and buffers) is not the
    // opening's.
    MultiPromptWorkspaceWidget* empty = screen.open();
    screen.show();
    bench::runUntil([&] { return empty->pageOpenFinished(); }, 60000);
    delete screen.page;
    screen.page = nullptr;
    settle(300);
    const long rssBeforeKb = bench::currentRssKb();
    StallMeter meter;
    meter.start();
    MultiPromptWorkspaceWidget* page = nullptr;
    {
        bench::ProfiledRegion profiled("opening");
        QCoro::waitFor(solvane::loadChatIntoWorkspace(kHistoryChat, 1280));
        page = screen.open();
        screen.show();
        bench::runUntil(
            [&] { return page->pageOpenFinished() && page->strip()->windows().size() == kModels; }, 60000);
        settle(300);
    }
    const StallMeter::Stalls opening = meter.stop();
    const long openRssKb = bench::currentRssKb();
    int exchanges = 0;
    for (const PromptWindowWidget* window : page->strip()->windows()) {
        exchanges += int(window->inputs().exchanges.value_or(QStringList()).size());
    }
    Phase held;
    const StallMeter::Stalls starting = pageSend(screen, QString::fromLatin1(kHeldPrompt), held);
    std::printf("  opened in a new page (%d windows, %d exchanges): ", int(page->strip()->windows().size()),
                exchanges);
    bench::printStalls(opening);
    std::printf("\n  send starting (until the sixteen requests have started): ");
    bench::printStalls(starting);
    std::printf("\n  whole send (answers held back, then short): ");
    bench::printStalls(held.stalls);
    std::printf("\n  resident memory: %ld KiB before opening, %ld KiB with the chat open, peak %ld KiB\n",
                rssBeforeKb, openRssKb, bench::peakRssKb());
}

// The long chat opened from a shown workspace page into a new page on top of it.
void longChatUnderneath(Screen& screen) {
    FFAppState& state = FFAppState::instance();
    // The router's cross-fade (300 ms unless BENCH_FADE_MS says otherwise).
    const int fadeMs =
        qEnvironmentVariableIsSet("BENCH_FADE_MS") ? qEnvironmentVariableIntValue("BENCH_FADE_MS") : 300;
    std::printf("long chat opened over a shown page: %d models, %d exchanges, cross-fade %d ms, windows %s; ",
                kModels, kHistoryExchanges, fadeMs, qPrintable(QGuiApplication::platformName()));
    printLoad();
    seedLongChat();
    state.setMaskingEnabled(true);
    MultiPromptWorkspaceWidget* under = screen.open();
    screen.show();
    bench::runUntil([&] { return under->pageOpenFinished(); }, 60000);
    settle(300);
    auto windowsOf = [](QWidget* page) { return int(page->findChildren<PromptWindowWidget*>().size()); };
    StallMeter meter;
    meter.start();
    const double cpuBefore = touches::uiThreadCpuMs();
    const quint64 documentsBefore = AnswerMarkdownView::startedBuilds();
    auto* top = new MultiPromptWorkspaceWidget(&screen);
    {
        bench::ProfiledRegion profiled("opening-over");
        QCoro::waitFor(solvane::loadChatIntoWorkspace(kHistoryChat, 1280));
        // The router shows the new page over the old one and hides the old one once its
        // cross-fade has ended.
        top->setGeometry(screen.rect());
        top->show();
        top->raise();
        under->setProperty(kPageCoveredProperty, true);
        QTimer::singleShot(fadeMs, under, [under] { under->hide(); });
        bench::runUntil(
            [&] {
                return under->isHidden() && top->pageOpenFinished() &&
                       top->strip()->windows().size() == kModels && AnswerMarkdownView::pendingBuilds() == 0;
            },
            60000);
        settle(300);
    }
    const StallMeter::Stalls opening = meter.stop();
    const double openingCpu = touches::uiThreadCpuMs() - cpuBefore;
    const quint64 openingDocuments = AnswerMarkdownView::startedBuilds() - documentsBefore;
    const int underWindows = windowsOf(under);
    const int topWindows = windowsOf(top);
    std::printf("  page on top opening: ");
    bench::printStalls(opening);
    std::printf("\n  UI thread CPU %.1f ms, documents started %llu, windows made: top %d, underneath %d\n",
                openingCpu, static_cast<unsigned long long>(openingDocuments), topWindows, underWindows);

    // Back to the page underneath: all its windows, each with its newest answer shown.
    delete top;
    under->setProperty(kPageCoveredProperty, false);
    under->show();
    auto newestShown = [&] {
        int shown = 0;
        for (const PromptWindowWidget* window : under->strip()->windows()) {
            const auto views = window->findChildren<AnswerMarkdownView*>();
            shown += std::all_of(views.begin(), views.end(),
                                 [](const AnswerMarkdownView* v) { return !v->isBuilding(); })
                         ? 1
                         : 0;
        }
        return shown;
    };
    bench::runUntil([&] { return newestShown() == kModels && AnswerMarkdownView::pendingBuilds() == 0; },
                    60000);
    std::printf("  back underneath: %d windows, %d with their newest answers shown\n",
                int(under->strip()->windows().size()), newestShown());
}

// Sixteen streams: the engine alone, then a fresh page's first send; staggered and together.
void streams(Screen& screen, std::shared_ptr<SqliteDatabase> db) {
    FFAppState& state = FFAppState::instance();
    const double chunks = double(kModels) * kChunks;
    std::printf("streams: %d x %d chunks, windows %s; ", kModels, kChunks,
                qPrintable(QGuiApplication::platformName()));
    printLoad();
    const StallMeter::Stalls idleBare = bench::idleLoop();
    const Phase engine = bench::engineSend(db, 41, QStringLiteral("Bench prompt"), bench::sixteenModels());

    auto freshPage = [&] {
        state.update([&] {
            state.workspaceWindows.clear();
            state.currentChatId = 0;
        });
        MultiPromptWorkspaceWidget* page = screen.open();
        screen.show();
        bench::runUntil([&] { return page->pageOpenFinished(); }, 60000);
        settle(300);
    };
    freshPage();
    const StallMeter::Stalls idleShown = bench::idleLoop();
    Phase shown;
    const StallMeter::Stalls shownStart = pageSend(screen, QStringLiteral("Bench prompt"), shown);
    const int shownRenders = screen.renders();

    // A harder case: all sixteen started together, so that their bursts and ends overlap.
    solvane::EngineTimings together = solvane::engineTimings();
    together.requestStagger = std::chrono::milliseconds(0);
    solvane::setEngineTimings(together);
    screen.hide();
    const Phase engineBurst =
        bench::engineSend(db, 43, QStringLiteral("Bench prompt"), bench::sixteenModels());
    freshPage();
    Phase shownBurst;
    const StallMeter::Stalls burstStart = pageSend(screen, QStringLiteral("Bench prompt"), shownBurst);
    const int burstRenders = screen.renders();

    std::printf("  idle event loop, no window: ");
    bench::printStalls(idleBare);
    std::printf("\n  idle event loop, page shown: ");
    bench::printStalls(idleShown);
    std::printf("\n");
    printPhase("engine alone, started 120 ms apart", engine, chunks, 0);
    printPhase("page's first send, started 120 ms apart", shown, chunks, shownRenders);
    std::printf("  while the send starts: ");
    bench::printStalls(shownStart);
    std::printf("\n");
    printPhase("engine alone, all started together", engineBurst, chunks, 0);
    printPhase("page's first send, all started together", shownBurst, chunks, burstRenders);
    std::printf("  while the send starts: ");
    bench::printStalls(burstStart);
    std::printf("\n");
    std::printf("CPU per chunk, page / engine alone: %.2f (started together: %.2f)\n", shown.cpu / engine.cpu,
                shownBurst.cpu / engineBurst.cpu);
    std::printf("longest stall beyond the idle loop's: %.2f ms (started together: %.2f ms)\n",
                shown.stalls.longestMs - idleShown.longestMs,
                shownBurst.stalls.longestMs - idleShown.longestMs);
    std::printf("99th-percentile gap: %.2f ms, idle %.2f ms (started together: %.2f ms)\n",
                shown.stalls.p99Ms, idleShown.p99Ms, shownBurst.stalls.p99Ms);
    std::printf("peak resident memory: %ld KiB\n", bench::peakRssKb());
}

using bench::monotonicNs;

// The write end of the pipe on which the backend tells when it wrote an answer's last byte
// ("<model> <monotonic ns>" per line), and its read end here.
int lastByteFds[2] = {-1, -1};

// The backend's last-byte times so far, by model.
std::map<std::string, qint64> lastBytes() {
    static std::map<std::string, qint64> seen;
    static std::string pending;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(lastByteFds[0], buffer, sizeof buffer)) > 0) {
        pending.append(buffer, size_t(n));
    }
    size_t end = 0;
    while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        const size_t space = line.rfind(' ');
        if (space != std::string::npos) {
            seen[line.substr(0, space)] = std::stoll(line.substr(space + 1));
        }
    }
    return seen;
}

// Two (or BENCH_LARGE_MODELS) answers of 5 MB each finishing on the shown page, masking on.
// Stamps the time at which each of the page's first answers shows the whole large answer under
// `head`; true once every one of `shownAt` has its time.
bool stampShownAnswers(MultiPromptWorkspaceWidget* page, const QString& head, std::vector<qint64>& shownAt) {
    const int count = int(shownAt.size());
    const QList<PromptWindowWidget*> windows = page->strip()->windows();
    bool all = windows.size() >= count;
    for (int i = 0; i < count; ++i) {
        if (shownAt[size_t(i)] != 0) {
            continue;
        }
        const AnswerMarkdownView* view = i < windows.size() ? windows.at(i)->answerView() : nullptr;
        if (view != nullptr && view->shownMarkdown().startsWith(head) &&
            view->shownMarkdown().endsWith(QLatin1String(bench::kLargeAnswerEnd))) {
            shownAt[size_t(i)] = monotonicNs();
        } else {
            all = false;
        }
    }
    return all;
}

void largeAnswers(Screen& screen) {
    FFAppState& state = FFAppState::instance();
    const int count = qBound(1,
                             qEnvironmentVariableIsSet("BENCH_LARGE_MODELS")
                                 ? qEnvironmentVariableIntValue("BENCH_LARGE_MODELS")
                                 : 2,
                             kModels);
    state.selectedPlatforms = kPlatformNames.mid(0, count);
    const QStringList models = solvane::filterEnabledModels(state.selectedModels, state.selectedPlatforms);
    state.setMaskingEnabled(true);
    std::printf("large answers: %d x %.1f MB, masking on, windows %s; ", count,
                double(bench::largeAnswer().size()) / (1024 * 1024),
                qPrintable(QGuiApplication::platformName()));
    printLoad();
    MultiPromptWorkspaceWidget* page = screen.open();
    screen.show();
    bench::runUntil([&] { return page->pageOpenFinished(); }, 60000);
    settle(300);
    const StallMeter::Stalls idleShown = bench::idleLoop();

    std::printf("  idle event loop, page shown: ");
    bench::printStalls(idleShown);
    std::printf("\n");
    // The first send fills the windows; the next ones replace their answers (the earlier answer
    // goes to the window's older pages and its document is dropped).
    const int rounds = qEnvironmentVariableIsSet("BENCH_LARGE_ROUNDS")
                           ? qMax(1, qEnvironmentVariableIntValue("BENCH_LARGE_ROUNDS"))
                           : 2;
    for (int round = 1; round <= rounds; ++round) {
        const QString prompt = QStringLiteral("Large answers for alice@example.com") +
                               (round > 1 ? QStringLiteral(", again") : QString());
        page->promptBar()->field()->plainTextEdit()->setPlainText(prompt);
        std::vector<qint64> shownAt(size_t(count), 0);
        const QString head = QStringLiteral("**") + prompt + QStringLiteral("**");
        auto allShown = [&] { return stampShownAnswers(page, head, shownAt); };
        StallMeter meter;
        meter.start();
        const quint64 documentsBefore = AnswerMarkdownView::startedBuilds();
        const qint64 sentAt = monotonicNs();
        {
            bench::ProfiledRegion profiled("large-answers");
            solvane::startGuarded(QStringLiteral("Bench send"), page->sendPrompt());
            if (!bench::runUntil(allShown, 600000)) {
                std::fprintf(stderr, "the answers were not all shown\n");
            }
            // The shown answers' first paint.
            settle(100);
        }
        const StallMeter::Stalls stalls = meter.stop();
        bench::runUntil([] { return solvane::runningModelCalls() == 0; }, 60000);
        const auto written = lastBytes();

        std::printf("  send %d%s until every answer is shown: ", round,
                    round > 1 ? " (replacing the answers shown)" : "");
        bench::printStalls(stalls);
        std::printf("\n    longest stall beyond the idle loop's: %.2f ms; answer documents started: %llu\n",
                    stalls.longestMs - idleShown.longestMs,
                    static_cast<unsigned long long>(AnswerMarkdownView::startedBuilds() - documentsBefore));
        if (getenv("BENCH_TRACE") != nullptr) {
            std::printf("    gaps over 16 ms:\n");
            meter.printGapsOver(16);
        }
        for (int i = 0; i < count; ++i) {
            const auto last = written.find(models.value(i).toStdString());
            const qint64 shown = shownAt[size_t(i)];
            std::printf("    %s: ", qPrintable(models.value(i)));
            if (shown == 0) {
                std::printf("not shown");
            } else {
                if (last != written.end()) {
                    std::printf("last byte to text shown %.2f s, ", double(shown - last->second) / 1e9);
                }
                std::printf("send to text shown %.2f s", double(shown - sentAt) / 1e9);
            }
            std::printf("\n");
        }
    }
    std::printf("peak resident memory: %ld KiB\n", bench::peakRssKb());
}

// The sizes of answer-sizes.
constexpr size_t kAnswerSizes[] = {50 * 1024, 200 * 1024, 1024 * 1024, 5 * 1024 * 1024};
// The size this process's backend answers with (answer-sizes BYTES).
size_t answerBytes = 0;

// When each step of finishing an answer ended, by model (the steps run on several threads).
class AnswerSteps : public QObject {
public:
    // The app's steady clock is CLOCK_MONOTONIC, as monotonicNs.
    AnswerSteps() {
        solvane::setAnswerStepObserverForBench([this](const QString& model, const char* step, qint64 at) {
            const std::lock_guard lock(mutex_);
            steps_[model.toStdString()].push_back({step, at});
        });
        AnswerMarkdownView::setBuildStepObserverForBench(
            [this](const AnswerMarkdownView* view, const char* step, qint64 at) {
                const std::lock_guard lock(mutex_);
                const auto model = views_.find(view);
                if (model != views_.end()) {
                    steps_[model->second].push_back({step, at});
                }
            });
    }
    ~AnswerSteps() override {
        solvane::setAnswerStepObserverForBench({});
        AnswerMarkdownView::setBuildStepObserverForBench({});
    }
    // The splits of `view` are `model`'s from now on.
    void watch(const AnswerMarkdownView* view, const std::string& model) {
        const std::lock_guard lock(mutex_);
        views_[view] = model;
    }
    void record(const std::string& model, const char* step, qint64 at) {
        const std::lock_guard lock(mutex_);
        steps_[model].push_back({step, at});
    }
    bool has(const std::string& model, const std::string& step) {
        const std::lock_guard lock(mutex_);
        const auto& all = steps_[model];
        return std::any_of(all.begin(), all.end(), [&](const auto& s) { return s.first == step; });
    }
    // The steps of `model` from `lastByte` on, each with the time it took after the one before.
    void print(const std::string& model, qint64 lastByte) {
        const std::lock_guard lock(mutex_);
        auto all = steps_[model];
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        // The last byte's time on CLOCK_MONOTONIC finds the stretch in a profile taken with
        // `perf record -k CLOCK_MONOTONIC`.
        std::printf("  %s after its last byte (at %.3f s):", model.c_str(), double(lastByte) / 1e9);
        qint64 before = lastByte;
        for (const auto& [step, at] : all) {
            std::printf(" %s +%.0f ms (%.2f s);", step.c_str(), double(at - before) / 1e6,
                        double(at - lastByte) / 1e9);
            before = at;
        }
        std::printf("\n");
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<std::pair<std::string, qint64>>> steps_;
    std::map<const AnswerMarkdownView*, std::string> views_;
};

// Marks the first paint of the window after `shownAt` for each answer: the text is on screen.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* window, std::function<void(qint64)> painted)
        : painted_(std::move(painted)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            // The paint runs in this event; the time is taken when it is over.
            QTimer::singleShot(0, this, [this] { painted_(monotonicNs()); });
        }
        return false;
    }

private:
    std::function<void(qint64)> painted_;
};

// Two answers of answerBytes each on the shown page, then every touch of the answer view.
void answerSizes(Screen& screen) {
    FFAppState& state = FFAppState::instance();
    constexpr int count = 2;
    state.selectedPlatforms = kPlatformNames.mid(0, count);
    const QStringList models = solvane::filterEnabledModels(state.selectedModels, state.selectedPlatforms);
    state.setMaskingEnabled(true);
    std::fprintf(stderr, "answer-sizes %zu, windows %s; ", answerBytes,
                 qPrintable(QGuiApplication::platformName()));
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char load[64] = {};
        if (std::fgets(load, sizeof load, f) != nullptr) {
            std::fprintf(stderr, "load average at start: %s", load);
        }
        std::fclose(f);
    }
    MultiPromptWorkspaceWidget* page = screen.open();
    screen.show();
    screen.activateWindow();
    bench::runUntil([&] { return page->pageOpenFinished(); }, 60000);
    settle(300);

    // The page's own share of the touches that reach all of it: the same touches before any
    // answer is there (standard error with BENCH_TRACE).
    if (getenv("BENCH_TRACE") != nullptr) {
        auto pageOnly = [&](const char* name, const std::function<void()>& act) {
            settle(100);
            StallMeter m;
            m.start();
            act();
            settle(300);
            std::fprintf(stderr, "  page without answers, %s: %.1f ms\n", name, m.stop().busiestCpuMs);
        };
        pageOnly("resize", [&] { screen.resize(1100, 720); });
        pageOnly("resize back", [&] { screen.resize(1280, 720); });
        pageOnly("theme change", [&] { solvane::applyBrightness(Brightness::dark); });
        pageOnly("theme back", [&] { solvane::applyBrightness(Brightness::light); });
        pageOnly("language change", [&] { solvane::applyLanguage(FFLocale{QStringLiteral("ar"), {}, {}}); });
        pageOnly("language back", [&] { solvane::applyLanguage(FFLocale{QStringLiteral("en"), {}, {}}); });
        pageOnly("whole window repainted", [&] { screen.repaint(); });
    }

    const QString prompt = QStringLiteral("Large answers for alice@example.com");
    page->promptBar()->field()->plainTextEdit()->setPlainText(prompt);
    const QString head = QStringLiteral("**") + prompt + QStringLiteral("**");
    std::vector<qint64> shownAt(size_t(count), 0);
    std::vector<qint64> paintedAt(size_t(count), 0);
    AnswerSteps steps;
    // Each view's text shown (the blocks made and put in the view), then painted.
    std::vector<QMetaObject::Connection> shownSignals;
    QTimer watchViews;
    watchViews.setInterval(1);
    QObject::connect(&watchViews, &QTimer::timeout, [&] {
        const QList<PromptWindowWidget*> windows = page->strip()->windows();
        for (int i = 0; i < count && i < windows.size() && shownSignals.size() < size_t(count); ++i) {
            if (size_t(i) < shownSignals.size()) {
                continue;
            }
            AnswerMarkdownView* view = windows.at(i)->answerView();
            const std::string model = models.value(i).toStdString();
            steps.watch(view, model);
            shownSignals.push_back(
                QObject::connect(view, &AnswerMarkdownView::documentShown, view, [&, view, model] {
                    if (view->shownMarkdown().endsWith(QLatin1String(bench::kLargeAnswerEnd))) {
                        steps.record(model, "view shown", monotonicNs());
                    }
                }));
        }
    });
    watchViews.start();
    const PaintWatch paints(&screen, [&](qint64 at) {
        for (int i = 0; i < count; ++i) {
            const std::string model = models.value(i).toStdString();
            if (paintedAt[size_t(i)] == 0 && steps.has(model, "view shown")) {
                paintedAt[size_t(i)] = at;
                steps.record(model, "painted", at);
            }
        }
    });
    auto allShown = [&] {
        const bool shown = stampShownAnswers(page, head, shownAt);
        return shown && std::all_of(paintedAt.begin(), paintedAt.end(), [](qint64 at) { return at != 0; });
    };
    StallMeter meter;
    meter.start();
    solvane::startGuarded(QStringLiteral("Bench send"), page->sendPrompt());
    if (!bench::runUntil(allShown, 600000)) {
        std::fprintf(stderr, "the answers were not all shown\n");
    }
    settle(500);
    watchViews.stop();
    const StallMeter::Stalls own = meter.stop();
    bench::runUntil([] { return solvane::runningModelCalls() == 0; }, 60000);
    const auto written = lastBytes();
    std::vector<double> afterLast;
    for (int i = 0; i < count; ++i) {
        const auto last = written.find(models.value(i).toStdString());
        afterLast.push_back(paintedAt[size_t(i)] == 0 || last == written.end()
                                ? -1
                                : double(paintedAt[size_t(i)] - last->second) / 1e9);
    }
    std::sort(afterLast.begin(), afterLast.end());

    // The touches, each from its event to the end of the paint that shows its effect.
    const QList<PromptWindowWidget*> windows = page->strip()->windows();
    const std::vector<touches::Touch> done =
        touches::run(screen, windows.at(0)->answerView(), windows.at(1)->answerView());
    if (getenv("BENCH_TRACE") != nullptr && getenv("BENCH_REPEAT") != nullptr) {
        touches::profileRepeats(screen, std::atoi(getenv("BENCH_REPEAT")));
    }
    const touches::Touch& firstTouch = done.front();
    const auto worstWall = std::max_element(done.begin(), done.end(),
                                            [](const auto& a, const auto& b) { return a.wallMs < b.wallMs; });
    const auto worstCpu = std::max_element(done.begin(), done.end(), [](const auto& a, const auto& b) {
        return a.busiestCpuMs < b.busiestCpuMs;
    });
    const int missing = int(std::count_if(done.begin(), done.end(), [](const auto& t) { return t.failed; }));
    const auto wall = [](const touches::Touch& t) {
        return t.wallMs < 0 ? QStringLiteral("no paint") : QStringLiteral("%1 ms").arg(t.wallMs, 0, 'f', 1);
    };
    std::printf(
        "answer-sizes %zu: shown %.2f s after last byte (first), %.2f s (second); first touch %s wall, "
        "%.1f ms CPU; touches worst %s wall (%s), %.1f ms CPU (%s)%s; UI own work %.1f ms worst gap; "
        "peak %ld MB\n",
        answerBytes, afterLast.at(0), afterLast.at(1), qPrintable(wall(firstTouch)), firstTouch.busiestCpuMs,
        qPrintable(wall(*worstWall)), qPrintable(worstWall->name), worstCpu->busiestCpuMs,
        qPrintable(worstCpu->name),
        missing > 0 ? qPrintable(QStringLiteral("; %1 touches did NOT show their effect").arg(missing)) : "",
        own.busiestCpuMs, bench::peakRssKb() / 1024);
    for (int i = 0; i < count; ++i) {
        const std::string model = models.value(i).toStdString();
        const auto last = written.find(model);
        if (last != written.end()) {
            steps.print(model, last->second);
        }
    }
}

// With BENCH_EVENTS=ms, writes every event delivery of the event loop (not those sent from
// inside another) that took the UI thread more than that many milliseconds of CPU: its receiver's
// class and name and the event's type, to tell what a busy turn was made of.
class TimedApplication : public QApplication {
public:
    TimedApplication(int& argc, char** argv)
        : QApplication(argc, argv)
        , overMs_(getenv("BENCH_EVENTS") != nullptr ? std::atof(getenv("BENCH_EVENTS")) : -1) {}
    bool notify(QObject* receiver, QEvent* event) override {
        touches::noteDeliveryStart();
        if (event->type() == QEvent::Paint) {
            touches::notePaint(event);
        }
        const bool result = timedNotify(receiver, event);
        touches::noteDeliveryEnd();
        return result;
    }

private:
    bool timedNotify(QObject* receiver, QEvent* event) {
        if (overMs_ < 0 || depth_ > 0) {
            return QApplication::notify(receiver, event);
        }
        const QEvent::Type type = event->type();
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') +
                             receiver->objectName();
        ++depth_;
        const double cpu0 = touches::uiThreadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double spent = touches::uiThreadCpuMs() - cpu0;
        --depth_;
        if (spent > overMs_) {
            std::fprintf(stderr, "    event %d to %s: %.2f ms at %.6f s\n", int(type), qPrintable(what),
                         spent, double(monotonicNs()) / 1e9);
        }
        return result;
    }

    double overMs_;
    int depth_ = 0;
};

// Runs this program again with one scenario, so that each has a process of its own (its first
// windows are the process's first, and its peak memory its own).
int runScenario(char* self, const char* scenario, const char* argument = nullptr) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        char* args[] = {self, const_cast<char*>(scenario), const_cast<char*>(argument), nullptr};
        execv("/proc/self/exe", args);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario != "streams" && scenario != "long-chat" && scenario != "long-chat-underneath" &&
        scenario != "large-answers" && scenario != "answer-sizes") {
        if (!scenario.empty()) {
            std::fprintf(stderr,
                         "usage: %s [streams|long-chat|long-chat-underneath|large-answers|answer-sizes "
                         "[BYTES]]\n",
                         argv[0]);
            return 2;
        }
        return runScenario(argv[0], "streams") | runScenario(argv[0], "long-chat") |
               runScenario(argv[0], "long-chat-underneath") | runScenario(argv[0], "large-answers");
    }
    if (scenario == "answer-sizes" && argc < 3) {
        int failed = 0;
        for (const size_t bytes : kAnswerSizes) {
            failed |= runScenario(argv[0], "answer-sizes", std::to_string(bytes).c_str());
        }
        return failed;
    }
    if (scenario == "answer-sizes") {
        answerBytes = size_t(std::strtoull(argv[2], nullptr, 10));
    }
    static const std::string sized = answerBytes > 0 ? bench::sizedAnswer(answerBytes) : std::string();
    if (pipe(lastByteFds) != 0 || fcntl(lastByteFds[0], F_SETFL, O_NONBLOCK) != 0) {
        return 1;
    }
    const bench::ChildBackend backend([](const bench::lb::Request& request) {
        const std::string model = bench::requestedModel(request);
        if (request.body.find("Large answers for") != std::string::npos) {
            auto told = [model] {
                // One short line: a pipe writes it whole.
                const std::string line = model + " " + std::to_string(monotonicNs()) + "\n";
                if (write(lastByteFds[1], line.data(), line.size()) < 0) {
                    std::perror("last byte");
                }
            };
            return sized.empty() ? bench::largeReply(model, told) : bench::replyOf(model, sized, told);
        }
        if (request.body.find("Held answers") != std::string::npos) {
            bench::lb::ScriptedReply reply = bench::wordStream(model, 20);
            reply.delay = kHeldFor;
            return reply;
        }
        return bench::wordStream(model, kChunks);
    });
    if (backend.baseUrl().isEmpty()) {
        return 1;
    }
    const QString base = backend.baseUrl();

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TimedApplication app(argc, argv);
    const bench::BenchFolders folders;
    FlutterFlowTheme::loadBundledFonts(QStringLiteral(SOLVANE_BENCH_ASSETS));
    qputenv("SOLVANE_OPENROUTER_BASE", base.toUtf8());
    qputenv("SOLVANE_SITE_BASE", base.toUtf8());
    QCoro::waitFor(SQLiteManager::initialize());
    auto db = SQLiteManager::database();
    solvane::FirebaseFunctionsPlatform::setInstance(std::make_shared<BenchFunctions>());
    cachedUserRecord() = UsersRecord::getDocumentFromData(
        createUsersRecordData({.uid = QStringLiteral("bench"), .balance = 5.0}),
        DocumentReference(QStringLiteral("users/bench")));
    FFAppState& state = FFAppState::instance();
    state.selectedPlatforms = kPlatformNames;
    state.selectedModels = bench::sixteenModels();
    state.apiKey = QStringLiteral("bench-key");

    Screen screen;
    if (scenario == "long-chat") {
        longChat(screen);
    } else if (scenario == "long-chat-underneath") {
        longChatUnderneath(screen);
    } else if (scenario == "large-answers") {
        largeAnswers(screen);
    } else if (scenario == "answer-sizes") {
        answerSizes(screen);
    } else {
        streams(screen, db);
    }
    screen.hide();
    delete screen.page;
    return 0;
}
