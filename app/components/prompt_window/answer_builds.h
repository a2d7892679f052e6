#pragma once
// The answer views' jobs on the work pool: a text split into its blocks with their heights
// estimated, and the estimates made again at a new width or look. One split and one estimate
// per view at a time; made splits are shown a few per turn of the event loop.

#include "components/prompt_window/answer_blocks.h"
#include "components/prompt_window/answer_height_index.h"
#include "components/prompt_window/answer_look.h"
#include "flutter_flow/ui/ff_turn_queue.h"
#include "flutter_flow/work_pool.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <functional>

#include <list>
#include <memory>
#include <type_traits>
#include <vector>

class AnswerMarkdownView;

namespace answer_view_detail {

// Every block's estimated height at one width, and their sums. Made on the work pool: a walk
// over a 5 MB answer's blocks (and the pages of its arrays, each a fault the first time it is
// touched) took milliseconds of the UI thread at every new width, theme or direction.
struct Estimates {
    std::shared_ptr<const answer_blocks::Answer> answer; // the text they are for
    int width = -1;
    Metrics metrics;
    std::vector<int> heights;
    HeightIndex index;
};

Estimates estimateAll(std::shared_ptr<const answer_blocks::Answer> answer, const Metrics& metrics, int width);

// A text split into its blocks, with their heights estimated at the width the view expected.
struct Made {
    std::shared_ptr<const answer_blocks::Answer> answer;
    Estimates estimates;
};

// Lets go of what `value` holds on the work pool: the arrays of a long answer are megabytes,
// and handing their pages back is the kernel's work on the thread that frees them.
template <typename T> void releaseOffThread(T&& value) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    solvane::startOnWorkPool([held]() mutable { held.reset(); }, solvane::WorkOrder::Display);
}

// Splits started in all views since the process began.
extern quint64 buildsStarted;

// The bench's observer of the splits' steps (AnswerMarkdownView::setBuildStepObserverForBench).
extern std::function<void(const AnswerMarkdownView*, const char*, qint64)> buildStepObserver;
void buildStepEnded(const AnswerMarkdownView* view, const char* step);

} // namespace answer_view_detail

// The work pool's jobs of all views: splits (one per view at a time, shown a few per turn) and
// estimates at a new width or look (one per view at a time).
class AnswerBuilds : public QObject {
public:
    static AnswerBuilds& instance();

    void start(AnswerMarkdownView* view, const QString& markdown, quint64 generation, int width,
               const answer_view_detail::Metrics& metrics);
    void estimate(AnswerMarkdownView* view, std::shared_ptr<const answer_blocks::Answer> answer, int width,
                  const answer_view_detail::Metrics& metrics);

    int pending() const { return int(running_.size() + estimating_.size() + installs.size()); }
    void waitForRunning();
    void finishAll();

    // Many answers can end in the same frame: past the budget the rest waits for the next turn.
    FFTurnQueue installs{std::chrono::milliseconds(8)};

private:
    using MadeWatcher = QFutureWatcher<std::shared_ptr<answer_view_detail::Made>>;
    using EstimatesWatcher = QFutureWatcher<std::shared_ptr<answer_view_detail::Estimates>>;
    struct Running {
        QPointer<AnswerMarkdownView> view;
        quint64 generation;
        QString markdown;
        MadeWatcher* watcher;
    };
    struct Estimating {
        QPointer<AnswerMarkdownView> view;
        EstimatesWatcher* watcher;
    };

    void arrived(MadeWatcher* watcher);
    void estimated(EstimatesWatcher* watcher);

    std::list<Running> running_;
    std::list<Estimating> estimating_;
};
