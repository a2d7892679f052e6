#include "components/prompt_window/answer_builds.h"

#include "components/prompt_window/answer_markdown_view.h"

#include <QStringView>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace answer_view_detail {

using answer_blocks::Answer;
using answer_blocks::Block;
using answer_blocks::Kind;

quint64 buildsStarted = 0;

std::function<void(const AnswerMarkdownView*, const char*, qint64)> buildStepObserver;

void buildStepEnded(const AnswerMarkdownView* view, const char* step) {
    if (buildStepObserver) {
        buildStepObserver(view, step,
                          std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
    }
}

namespace {

// A block's height from its length, without laying it out.
int estimateOf(const Answer& answer, const Block& b, const Metrics& m, int viewWidth) {
    int left = 0;
    int right = 0;
    extentOf(b, Qt::LeftToRight, viewWidth, left, right);
    const double room = right - left;
    int content = 0;
    switch (b.kind) {
    case Kind::Paragraph:
        content = qMax(1, int(std::ceil(b.length * m.averageChar / room))) * m.pitch;
        break;
    case Kind::Heading: {
        const size_t level = size_t(b.level - 1);
        content = qMax(1, int(std::ceil(b.length * m.averageHeading[level] / room))) * m.headingPitch[level];
        break;
    }
    case Kind::Code: {
        // Code keeps its lines: count them (a code block is short next to the answer).
        const QStringView code = QStringView(answer.text).mid(b.start, b.length);
        const int lines = int(code.count(QLatin1Char('\n'))) + 1;
        const double wraps = b.length * m.averageCode / qMax(1.0, room - 2 * kCodePadX);
        content = qMax(lines, int(std::ceil(wraps))) * m.codePitch + 2 * kCodePadY;
        break;
    }
    case Kind::Table:
        content = b.rows * (m.pitch + 2 * kCellPadY + 1) + 1;
        break;
    case Kind::Rule:
        content = kRuleHeight;
        break;
    }
    return b.marginTop + content + b.marginBottom;
}

} // namespace

Estimates estimateAll(std::shared_ptr<const Answer> answer, const Metrics& metrics, int width) {
    Estimates e;
    e.width = width;
    e.metrics = metrics;
    e.heights.resize(answer->blocks.size());
    for (size_t i = 0; i < answer->blocks.size(); ++i) {
        e.heights[i] = estimateOf(*answer, answer->blocks[i], metrics, width);
    }
    e.answer = std::move(answer);
    e.index.reset(e.heights);
    return e;
}

} // namespace answer_view_detail

using namespace answer_view_detail;

AnswerBuilds& AnswerBuilds::instance() {
    static auto* builds = new AnswerBuilds;
    return *builds;
}

void AnswerBuilds::start(AnswerMarkdownView* view, const QString& markdown, quint64 generation, int width,
                         const Metrics& metrics) {
    auto* watcher = new MadeWatcher(this);
    running_.push_back({view, generation, markdown, watcher});
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { arrived(watcher); });
    watcher->setFuture(solvane::runOnWorkPool(
        [markdown, width, metrics, seen = static_cast<const AnswerMarkdownView*>(view)] {
            buildStepEnded(seen, "split started");
            auto made = std::make_shared<Made>();
            made->answer = std::make_shared<const Answer>(answer_blocks::split(markdown));
            buildStepEnded(seen, "split");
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

void AnswerBuilds::waitForRunning() {
    for (const Running& build : running_) {
        build.watcher->waitForFinished();
    }
    for (const Estimating& job : estimating_) {
        job.watcher->waitForFinished();
    }
}

void AnswerBuilds::finishAll() {
    while (!running_.empty() || !estimating_.empty() || !installs.isEmpty()) {
        while (!running_.empty()) {
            auto* watcher = running_.front().watcher;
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
    const Running build = *it;
    running_.erase(it);
    buildStepEnded(build.view, "split arrived");
    std::shared_ptr<Made> made = watcher->result();
    watcher->deleteLater();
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
