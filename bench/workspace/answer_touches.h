#pragma once
// The touches of answer-sizes: what a person does to a window holding a large answer, each
// measured as the wall time from the event to the end of the paint that shows its effect, beside
// the UI thread's CPU (its busiest stretch between two 1 ms ticks, and all of it until that
// paint). A touch whose work is sliced over many turns of the event loop scores all its turns in
// wall time.

#include <QString>

#include <vector>

class QEvent;
class QWidget;
class AnswerMarkdownView;

namespace touches {

// CPU time of the calling thread (the UI thread here), in milliseconds.
double uiThreadCpuMs();

// The application tells the paint clock about every event it delivers and every paint event
// among them, so a touch knows when what it changed was last drawn: at the end of the outermost
// delivery (an update request, an expose, a resize) that painted more than a status bar.
void noteDeliveryStart();
void notePaint(const QEvent* event);
void noteDeliveryEnd();

struct Touch {
    QString name;
    // From the event to the end of the last paint that showed its effect (for a series of events a
    // person makes one after another, the wheel's notches or a drag's moves: the longest from one
    // of them to the end of the first paint after it); -1: nothing was drawn.
    double wallMs = -1;
    double deliveryMs = 0;   // wall time of the event's own delivery (the longest of a series)
    double busiestCpuMs = 0; // most UI-thread CPU between two 1 ms ticks (or in one delivery)
    double cpuMs = 0;        // UI-thread CPU from the (first) event to that last paint
    QString check;           // what was checked of its effect, and how it came out
    bool failed = false;     // the check found the effect missing
};

// Runs every touch on `view` (the first window's answer) and `other` (the second's) in the
// window `screen`; prints one line per touch to standard output.
std::vector<Touch> run(QWidget& screen, AnswerMarkdownView* view, AnswerMarkdownView* other);

// Page-wide touches `repeat` times over (back and forth), each series a stretch of its own to
// profile by name (BENCH_PERF_REGION="repeated language changes"); standard error only.
void profileRepeats(QWidget& screen, int repeat);

} // namespace touches
