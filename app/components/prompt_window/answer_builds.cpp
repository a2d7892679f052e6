/*
 * Runs the answer views' jobs on the work pool and hands their results back on the UI thread.
 * `start` records a `Running` entry whose watcher leads to `arrived`; when a text read ahead by
 * `readAhead` is the same copy, a second watcher waits for that read before `launch` queues the
 * split-and-estimate job, otherwise `launch` runs at once. `estimate` and `estimated` do the same
 * for a new set of heights alone. `arrived` and `estimated` find their entry by its watcher,
 * remove it, and give the result to the view, or free it on the pool when the view is gone.
 * `waitForRunning` and `finishAll` drain the lists without the event loop.
 */
#include "components/prompt_window/answer_builds.h"

#include "components/prompt_window/answer_markdown_view.h"
#include "flutter_flow/steady_clock.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace answer_view_detail {

using answer_blocks::Answer;
using answer_blocks::Block;
using answer_blocks::Kind;

quint64 buildsStarted = 0;

std::function<void(const AnswerMarkdownView*, const char*, qint64)> buildStepObserver;

// A step reports `atNs` when it is non-zero, else the current steady time; a read time still zero
// therefore reads as now. Nothing happens without an observer.
void buildStepEnded(const AnswerMarkdownView* view, const char* step, qint64 atNs) {
    if (buildStepObserver) {
        buildStepObserver(view, step, atNs != 0 ? atNs : solvane::steadyClockNs());
    }
}

namespace {

// A block's height from its length, without laying it out.
int estimateOf(const Answer& answer, const Block& b, const Metrics& m, int viewWidth) {
    // The estimate always takes the left-to-right extent; `room` is the width left between the
    // block's edges.
    int left = 0;
    int right = 0;
    extentOf(b, Qt::LeftToRight, viewWidth, left, right);
    const double room = right - left;
    int content = 0;
    switch (b.kind) {
    case Kind::Paragraph:
        // Lines are the text's estimated width over the room, at least one. For example, 300
        // characters at 7 px average in 700 px give 3 lines, times `pitch`.
        content = qMax(1, int(std::ceil(b.length * m.averageChar / room))) * m.pitch;
        break;
    case Kind::Heading: {
        // Levels 1 to 6 index the arrays 0 to 5; a heading must never have level 0.
        const size_t level = size_t(b.level - 1);
        content = qMax(1, int(std::ceil(b.length * m.averageHeading[level] / room))) * m.headingPitch[level];
        break;
    }
    case Kind::Code: {
        // Code keeps its lines: count them (a code block is short next to the answer).
        const QStringView code = QStringView(answer.text).mid(b.start, b.length);
        // The larger of the real line count and the wrapped estimate wins, so a block of many
        // short lines is not underestimated.
        const int lines = int(code.count(QLatin1Char('\n'))) + 1;
        const double wraps = b.length * m.averageCode / qMax(1.0, room - 2 * kCodePadX);
        content = qMax(lines, int(std::ceil(wraps))) * m.codePitch + 2 * kCodePadY;
        break;
    }
    case Kind::Table:
        // Each row counts as one line plus its vertical padding and a one-pixel border, and one
        // more pixel closes the table; columns and wrapping inside cells are not counted.
        content = b.rows * (m.pitch + 2 * kCellPadY + 1) + 1;
        break;
    case Kind::Rule:
        content = kRuleHeight;
        break;
    }
    return b.marginTop + content + b.marginBottom;
}

} // namespace

// Heights are kept in block order, so `heights[i]` belongs to `blocks[i]`.
Estimates estimateAll(std::shared_ptr<const Answer> answer, const Metrics& metrics, int width) {
    Estimates e;
    e.width = width;
    e.metrics = metrics;
    e.heights.resize(answer->blocks.size());
    for (size_t i = 0; i < answer->blocks.size(); ++i) {
        e.heights[i] = estimateOf(*answer, answer->blocks[i], metrics, width);
    }
    // The answer moves into the result only after the loop, which reads the blocks through it.
    e.answer = std::move(answer);
    e.index.reset(e.heights);
    return e;
}

} // namespace answer_view_detail

using namespace answer_view_detail;

// Made on first call and never deleted, so it outlives every view.
AnswerBuilds& AnswerBuilds::instance() {
    static auto* builds = new AnswerBuilds;
    return *builds;
}

namespace {

// Texts shorter than this are split by the view's own job at once: reading them ahead would
// save no time worth its bookkeeping.
constexpr qsizetype kReadAheadChars = 32 * 1024;
// Texts read ahead and not yet taken, at most: one per window of a send.
constexpr size_t kReadAheadKept = 16;

} // namespace

void AnswerBuilds::readAhead(const QString& text) {
    if (text.size() < kReadAheadChars) {
        return;
    }
    // A text that only this list still holds is shown by no window any more.
    for (auto it = ahead_.begin(); it != ahead_.end();) {
        // `isDetached` means this entry holds the last reference to the text. Entries are also
        // dropped from the front while the list is at its cap, so after the new one it holds at
        // most 16.
        if (it->text.isDetached() || ahead_.size() >= kReadAheadKept) {
            releaseOffThread(std::move(it->answer));
            it = ahead_.erase(it);
        } else {
            ++it;
        }
    }
    // Shared by the job and the entry so the view that takes the read can report when it started
    // and ended.
    auto times = std::make_shared<std::array<std::atomic<qint64>, 2>>();
    auto read = [text, times] {
        (*times)[0] = solvane::steadyClockNs();
        auto answer = std::make_shared<const Answer>(answer_blocks::split(text));
        (*times)[1] = solvane::steadyClockNs();
        return answer;
    };
    ahead_.push_back({text, solvane::runOnWorkPool(std::move(read), solvane::WorkOrder::Prompt), times});
}

// `started` is false until `launch`; the finished signal is connected before any future is set, so
// a job already finished still reaches `arrived`.
void AnswerBuilds::start(AnswerMarkdownView* view, const QString& markdown, quint64 generation, int width,
                         const Metrics& metrics) {
    auto* watcher = new MadeWatcher(this);
    running_.push_back({view, generation, markdown, watcher, width, metrics, {}, {}, nullptr, false});
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { arrived(watcher); });
    // The same copy of the text only: telling two copies equal would walk them both here.
    const auto ahead = std::find_if(ahead_.begin(), ahead_.end(), [&markdown](const ReadAhead& r) {
        // A match compares the data pointer and size, not the characters, so only the same shared
        // copy matches.
        return r.text.constData() == markdown.constData() && r.text.size() == markdown.size();
    });
    if (ahead == ahead_.end()) {
        launch(running_.back());
        return;
    }
    running_.back().ahead = ahead->answer;
    running_.back().aheadTimes = ahead->times;
    // Each read ahead is taken by one build only.
    ahead_.erase(ahead);
    auto* waiting = new QFutureWatcher<std::shared_ptr<const Answer>>(this);
    running_.back().waiting = waiting;
    // The job waits here rather than on a pool thread: by the time `launch` runs, the read is done
    // and `result()` will not block.
    connect(waiting, &QFutureWatcherBase::finished, this, [this, watcher] { launch(watcher); });
    waiting->setFuture(running_.back().ahead);
}

// Finds nothing when the build already arrived, for example after `finishAll`.
void AnswerBuilds::launch(MadeWatcher* watcher) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [watcher](const Running& r) { return r.watcher == watcher; });
    if (it != running_.end()) {
        launch(*it);
    }
}

void AnswerBuilds::launch(Running& build) {
    // `started` lets `waitForRunning` and `finishAll` launch a build before its waiting watcher
    // fires, without launching it twice.
    if (build.started) {
        return;
    }
    build.started = true;
    if (build.waiting != nullptr) {
        build.waiting->disconnect(this);
        build.waiting->deleteLater();
        build.waiting = nullptr;
    }
    if (build.aheadTimes) {
        buildStepEnded(build.view, "read ahead started", (*build.aheadTimes)[0]);
        buildStepEnded(build.view, "read ahead", (*build.aheadTimes)[1]);
    }
    // The read's future is moved into the job, so the entry no longer holds it. The view's pointer
    // is captured only as the observer's key.
    build.watcher->setFuture(solvane::runOnWorkPool(
        [markdown = build.markdown, ahead = std::exchange(build.ahead, AnswerFuture()), width = build.width,
         metrics = build.metrics, seen = static_cast<const AnswerMarkdownView*>(build.view.data())] {
            buildStepEnded(seen, "split started");
            auto made = std::make_shared<Made>();
            if (ahead.isValid()) {
                // A failed read ahead throws from `result()`; the text is then split here as if
                // none had been read.
                try {
                    made->answer = ahead.result();
                } catch (...) {
                    made->answer.reset(); // read again below
                }
            }
            if (made->answer) {
                buildStepEnded(seen, "split read ahead");
            } else {
                made->answer = std::make_shared<const Answer>(answer_blocks::split(markdown));
                buildStepEnded(seen, "split");
            }
            // Heights are estimated at the width and metrics given to `start`, not at the view's
            // current ones.
            made->estimates = estimateAll(made->answer, metrics, width);
            buildStepEnded(seen, "estimated");
            return made;
        },
        solvane::WorkOrder::Display));
}

void AnswerBuilds::estimate(AnswerMarkdownView* view, std::shared_ptr<const Answer> answer, int width,
                            const Metrics& metrics) {
    auto* watcher = new EstimatesWatcher(this);
    estimating_.push_back({view, watcher});
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { estimated(watcher); });
    watcher->setFuture(solvane::runOnWorkPool(
        [answer = std::move(answer), width, metrics] {
            return std::make_shared<Estimates>(estimateAll(answer, metrics, width));
        },
        solvane::WorkOrder::Display));
}

// Only blocks until each job ends; results still arrive through the event loop.
void AnswerBuilds::waitForRunning() {
    for (Running& build : running_) {
        if (!build.started) {
            build.ahead.waitForFinished();
            launch(build);
        }
        build.watcher->waitForFinished();
    }
    for (const Estimating& job : estimating_) {
        job.watcher->waitForFinished();
    }
}

void AnswerBuilds::finishAll() {
    // Delivering a result can start installs or estimates, so the loop runs until all three queues
    // are empty.
    while (!running_.empty() || !estimating_.empty() || !installs.isEmpty()) {
        while (!running_.empty()) {
            Running& build = running_.front();
            if (!build.started) {
                build.ahead.waitForFinished();
                launch(build);
            }
            auto* watcher = build.watcher;
            // Disconnected first so the queued finished signal does not deliver the result again.
            watcher->disconnect(this);
            watcher->waitForFinished();
            arrived(watcher);
        }
        installs.runAll();
        while (!estimating_.empty()) {
            auto* watcher = estimating_.front().watcher;
            watcher->disconnect(this);
            watcher->waitForFinished();
            estimated(watcher);
        }
    }
}

void AnswerBuilds::arrived(MadeWatcher* watcher) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [watcher](const Running& r) { return r.watcher == watcher; });
    if (it == running_.end()) {
        return;
    }
    // Copied before `erase`, which destroys the entry.
    const Running build = *it;
    running_.erase(it);
    buildStepEnded(build.view, "split arrived");
    std::shared_ptr<Made> made = watcher->result();
    watcher->deleteLater();
    // The `QPointer` is null once the view is destroyed; the result is then freed on the pool.
    if (build.view) {
        build.view->built(std::move(made), build.generation, build.markdown);
    } else {
        releaseOffThread(std::move(made));
    }
}

void AnswerBuilds::estimated(EstimatesWatcher* watcher) {
    auto it = std::find_if(estimating_.begin(), estimating_.end(),
                           [watcher](const Estimating& e) { return e.watcher == watcher; });
    if (it == estimating_.end()) {
        return;
    }
    const Estimating job = *it;
    estimating_.erase(it);
    std::shared_ptr<Estimates> made = watcher->result();
    watcher->deleteLater();
    if (job.view) {
        job.view->estimated(std::move(made));
    } else {
        releaseOffThread(std::move(made));
    }
}
