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

#include <array>
#include <atomic>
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
void buildStepEnded(const AnswerMarkdownView* view, const char* step, qint64 atNs = 0);

} // namespace answer_view_detail

// The work pool's jobs of all views: splits (one per view at a time, shown a few per turn) and
// estimates at a new width or look (one per view at a time).
//
// A long answer's text is read ahead as its window is about to show it (`readAhead`, told by
// the model call): a prompt job of its own, beside the other answers still finishing, where the
// view's split, a display job, would wait for every other view's before it (one at a time below
// four cores). The view asked for that same text (the same copy of it) takes the blocks made
// there; only their heights are its display job.
class AnswerBuilds : public QObject {
public:
    static AnswerBuilds& instance();

    void start(AnswerMarkdownView* view, const QString& markdown, quint64 generation, int width,
               const answer_view_detail::Metrics& metrics);
    void readAhead(const QString& text);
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
    using AnswerFuture = QFuture<std::shared_ptr<const answer_blocks::Answer>>;
    // When a read ahead started and ended (steady clock), told to the bench for the view that
    // takes it.
    using ReadTimes = std::shared_ptr<std::array<std::atomic<qint64>, 2>>;
    struct Running {
        QPointer<AnswerMarkdownView> view;
        quint64 generation;
        QString markdown;
        MadeWatcher* watcher;
        int width = 0;
        answer_view_detail::Metrics metrics;
        AnswerFuture ahead; // the text read ahead, when it was: the job starts once it is done
        ReadTimes aheadTimes;
        QObject* waiting = nullptr; // what waits for it
        bool started = false;
    };
    struct ReadAhead {
        QString text;
        AnswerFuture answer;
        ReadTimes times;
    };
    struct Estimating {
        QPointer<AnswerMarkdownView> view;
        EstimatesWatcher* watcher;
    };

    void launch(Running& build);
    void launch(MadeWatcher* watcher);
    void arrived(MadeWatcher* watcher);
    void estimated(EstimatesWatcher* watcher);

    std::list<Running> running_;
    std::list<Estimating> estimating_;
    std::list<ReadAhead> ahead_;
};
