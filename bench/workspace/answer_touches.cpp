/*
 * Measures how an answer view responds to touches: pointer entry, clicks, drag-selection, keys,
 * select-all and copy, the context menu, resizes, theme and language changes, scrolls, the wheel
 * and a scroll-bar drag. The three note functions bracket event deliveries, with notePaint between
 * them, and record in the shared paintClock when an outermost delivery drew more than a
 * pulse-sized strip. run sends each touch's events and waits until drawing and answer builds have
 * gone quiet. It then times from its events to the recorded paints and checks the touch's visible
 * effect, printing each Touch as it finishes. profileRepeats repeats repaints, theme, language and
 * resize changes inside profiled regions and prints their UI CPU and wall times to stderr.
 */
#include "answer_touches.h"

#include "../support/streaming_bench.h"

#include "components/prompt_window/answer_markdown_view.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

namespace touches {

namespace {

// The answer windows' status bars pulse without end: a pass that draws nothing taller than a
// bar (4 px) shows no touch's effect.
constexpr int kPulseHeight = 4;
// A touch has shown its effect once nothing more was drawn for this long and no answer is being
// made.
constexpr int kQuietMs = 400;
// Upper bound, in ms, for any single wait of a touch; runUntil gives up after it.
constexpr int kTouchLimitMs = 30000;

// depth counts nested deliveries. drew becomes true when any paint inside the outermost delivery
// is larger than a pulse. The timestamps are taken only when that outermost delivery ends.
struct PaintClock {
    int depth = 0;
    bool drew = false;
    qint64 lastShownNs = 0;
    double lastShownCpuMs = 0;
    std::vector<qint64> shownNs; // the end of every pass that drew, while a touch runs
};
// One clock shared by the note functions and run, so paints of every view feed the same
// timestamps.
PaintClock paintClock;

// The event's button is always the left one, while `buttons` gives the buttons held after it, so a
// release passes Qt::NoButton.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const QPointF global = target->mapToGlobal(QPointF(at));
    QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Press and release are delivered synchronously, one after the other, with the same modifiers and
// text.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// A notch of the wheel at `at` of `target`, passed up to its parents until one takes it, as the
// application passes a real wheel's event (one sent by a program goes to its receiver only).
void sendWheel(QWidget* target, QPoint at, int delta) {
    QPointF local(at);
    for (QWidget* w = target; w != nullptr; w = w->parentWidget()) {
        // Each level gets a fresh event with the point mapped into its own coordinates. A delta of
        // 120 is one standard wheel notch, and a negative delta scrolls down.
        QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        // Stops at the top-level window even when nothing accepted the event.
        if (wheel.isAccepted() || w->isWindow()) {
            return;
        }
        local = w->mapToParent(local);
    }
}

// Where pointer events of a view go: the viewport of a scroll area, else the view itself.
QWidget* pointerTarget(QWidget* view) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
        return area->viewport();
    }
    return view;
}

// The window body scrolling the view.
QScrollArea* bodyOf(QWidget* view) {
    for (QWidget* w = view->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            return area;
        }
    }
    return nullptr;
}

// A point in the part of the view that is on screen.
QPoint visiblePoint(QWidget* view, double fraction) {
    // visibleRegion is the part of the view not clipped by its parents. The point lies a third of
    // the way across it and at `fraction` of its height; for example, a seen rectangle at (0,100)
    // of 600x300 with fraction 0.5 gives (200,250).
    const QRect seen = view->visibleRegion().boundingRect();
    return QPoint(seen.left() + seen.width() / 3, seen.top() + int(seen.height() * fraction));
}

// Runs the event loop until nothing has been drawn for kQuietMs since `sinceNs` (or the last
// pass that drew) and no answer is in the making.
void waitQuiet(qint64 sinceNs, int quietMs = kQuietMs) {
    bench::runUntil(
        [&] {
            // Quiet time counts from the later of `sinceNs` and the last pass that drew, so any
            // new drawing restarts it.
            const qint64 last = std::max(sinceNs, paintClock.lastShownNs);
            return AnswerMarkdownView::pendingBuilds() == 0 &&
                   bench::monotonicNs() - last >= qint64(quietMs) * 1000000;
        },
        kTouchLimitMs);
}

// Sum of the absolute differences of red, green and blue, from 0 to 765; alpha is ignored.
int colourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// What the window shows now of `area` (the view's coordinates): the window's own picture where
// the platform gives it, else the view drawn afresh.
QImage shownPicture(QWidget* view, const QRect& area) {
    QWidget* window = view->window();
    const QPoint at = view->mapTo(window, area.topLeft());
    QImage picture;
    if (QScreen* screen = window->screen()) {
        // If the grab is null or narrower than half the requested width, the view's own rendering
        // of the area is used instead.
        picture = screen->grabWindow(window->winId(), at.x(), at.y(), area.width(), area.height()).toImage();
    }
    if (picture.isNull() || picture.width() < area.width() / 2) {
        picture = view->grab(area).toImage();
    }
    return picture;
}

// Share of `picture` drawn in ink: pixels clearly unlike its most common colour.
double inkShare(const QImage& picture) {
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0) {
        return 0;
    }
    // The most common colour, taken as the background, is found from every third pixel in both
    // directions.
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 3) {
        for (int x = 0; x < picture.width(); x += 3) {
            ++counts[picture.pixel(x, y)];
        }
    }
    const QRgb fill = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first;
    long ink = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Every pixel is then counted as ink if it lies more than 120 from the background.
            // Black on white (765) counts; a grey of 230,230,230 on white (75) does not.
            ink += colourDistance(picture.pixel(x, y), fill) > 120 ? 1 : 0;
        }
    }
    // Images with no pixels returned 0 earlier, so this division never has a zero denominator.
    return double(ink) / double(picture.width() * picture.height());
}

// The last (or first) line of the answer with letters in it.
QString edgeLine(const QString& plain, bool last) {
    // For the last line the order is reversed, so the same forward scan finds it.
    QStringList lines = plain.split(QLatin1Char('\n'));
    if (last) {
        std::reverse(lines.begin(), lines.end());
    }
    for (const QString& line : lines) {
        // Lines shorter than three characters after trimming are skipped. The trimmed line is
        // returned, or an empty string if no line qualifies.
        if (line.trimmed().size() >= 3) {
            return line.trimmed();
        }
    }
    return {};
}

// Whether the text in view is drawn: the view's lines in the part on screen hold text, the window
// shows ink there, and, when given, `expected` is among those lines.
void checkDrawn(Touch& touch, AnswerMarkdownView* view, const QString& expected = {}) {
    // An empty visible area fails the touch at once, with no picture taken.
    const QRect area = view->visibleArea();
    if (area.isEmpty()) {
        touch.check = QStringLiteral("nothing of the answer in view");
        touch.failed = true;
        return;
    }
    const QString inView = view->textIn(area);
    const double ink = inkShare(shownPicture(view, area));
    // Only the first 40 characters of the expected line are looked for among the lines in view.
    const bool seen = expected.isEmpty() || inView.contains(expected.left(40));
    // Fails when the lines in view hold no text, when under 0.2% of the pixels are ink, or when
    // the expected line is absent.
    touch.failed = inView.trimmed().isEmpty() || ink < 0.002 || !seen;
    touch.check = QStringLiteral("text in view drawn: %1 (%2 characters, %3% ink%4)")
                      .arg(touch.failed ? QStringLiteral("NO") : QStringLiteral("yes"))
                      .arg(inView.size())
                      .arg(ink * 100, 0, 'f', 1)
                      .arg(expected.isEmpty() ? QString()
                           : seen             ? QStringLiteral(", the expected line among them")
                                              : QStringLiteral(", the expected line MISSING"));
}

} // namespace

// CPU time of the calling thread in ms. Callers run on the UI thread, so it counts that thread's
// work only.
double uiThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Only the outermost delivery resets `drew`, so paints in nested deliveries count toward that one
// pass.
void noteDeliveryStart() {
    if (paintClock.depth++ == 0) {
        paintClock.drew = false;
    }
}

void notePaint(const QEvent* event) {
    const QRect drawn = static_cast<const QPaintEvent*>(event)->rect();
    // Both sides must exceed kPulseHeight; a 4 px strip of a pulsing status bar never marks a pass
    // as drawn.
    if (drawn.height() > kPulseHeight && drawn.width() > kPulseHeight) {
        paintClock.drew = true;
    }
}

void noteDeliveryEnd() {
    // Timestamps are taken once for each outermost delivery that drew. The clock is monotonic, so
    // shownNs stays ascending, which the lower_bound in run relies on.
    if (--paintClock.depth == 0 && paintClock.drew) {
        paintClock.lastShownNs = bench::monotonicNs();
        paintClock.lastShownCpuMs = uiThreadCpuMs();
        paintClock.shownNs.push_back(paintClock.lastShownNs);
    }
}

// The order of the touches matters. Focus comes before the keys, the clipboard is cleared before
// the copy, the popup is closed after the context menu, and focus is set again before Ctrl+End.
// Both views must already be shown.
std::vector<Touch> run(QWidget& screen, AnswerMarkdownView* view, AnswerMarkdownView* other) {
    std::vector<Touch> done;
    QWidget* target = pointerTarget(view);
    QScrollArea* body = bodyOf(view);
    // The answer's plain text and its edge lines are taken once, before any touch. The copy check
    // and the scroll checks compare against them.
    const QString plain = view->toPlainText();
    const QString firstLine = edgeLine(plain, false);
    const QString lastLine = edgeLine(plain, true);
    // When BENCH_TRACE is set, each touch also reports the new pages the thread faulted in.
    const bool trace = getenv("BENCH_TRACE") != nullptr;

    // A touch of one event (`act`), or of `steps` events a person makes one after another
    // (`stepMs` apart, each sent from the event loop by `step`): then its wall time is the longest
    // from one of its events to the end of the first paint after it.
    struct Paced {
        int steps = 0;
        int stepMs = 0;
        std::function<void(int)> step;
    };
    // The shared body of every touch: it settles, sends the events, waits for quiet, derives the
    // times, runs the check, prints one line and appends the Touch to `done`.
    auto measure = [&](const char* name, const std::function<void()>& act, const Paced& paced,
                       const std::function<void(Touch&)>& check) {
        // Waits for 150 ms of quiet first, so paints left over from the previous touch don't count
        // toward this one.
        waitQuiet(bench::monotonicNs(), 150);
        Touch t;
        t.name = QString::fromLatin1(name);
        bench::StallMeter meter;
        meter.start();
        // Clears the clock, so lastShownNs > start and shownNs describe only this touch's passes.
        paintClock.lastShownNs = 0;
        paintClock.shownNs.clear();
        std::vector<qint64> sent;
        // Minor page faults of the thread at the start; the difference is printed only when
        // tracing.
        const long faults0 = [] {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            return usage.ru_minflt;
        }();
        const qint64 start = bench::monotonicNs();
        const double cpu0 = uiThreadCpuMs();
        double direct = 0;
        {
            // The profiled scope covers both the events and the wait for quiet after them.
            bench::ProfiledRegion profiled(name);
            if (paced.steps > 0) {
                int next = 0;
                QTimer pace;
                pace.setTimerType(Qt::PreciseTimer);
                // Each tick sends one step. The step's own CPU time and its delivery time are kept
                // as maxima over all steps.
                QObject::connect(&pace, &QTimer::timeout, [&] {
                    if (next < paced.steps) {
                        const qint64 at = bench::monotonicNs();
                        sent.push_back(at);
                        const double stepCpu = uiThreadCpuMs();
                        paced.step(next++);
                        direct = std::max(direct, uiThreadCpuMs() - stepCpu);
                        t.deliveryMs = std::max(t.deliveryMs, double(bench::monotonicNs() - at) / 1e6);
                    }
                });
                // Steps go out stepMs apart; for example, 10 notches at 16 ms take about 160 ms to
                // send.
                pace.start(paced.stepMs);
                // Returns once every step has been sent; the timer stops when the block ends.
                bench::runUntil([&] { return next >= paced.steps; }, kTouchLimitMs);
            } else {
                sent.push_back(start);
                act();
                direct = uiThreadCpuMs() - cpu0;
                t.deliveryMs = double(bench::monotonicNs() - start) / 1e6;
            }
            // Waits for quiet after the last event, so passes sliced over later turns are still
            // recorded.
            waitQuiet(bench::monotonicNs());
        }
        // The busiest CPU time is the larger of the direct cost of sending and the meter's busiest
        // turn.
        t.busiestCpuMs = std::max(direct, meter.stop().busiestCpuMs);
        if (paced.steps > 0) {
            // From each event to the end of the first paint after it.
            for (const qint64 at : sent) {
                // Finds the first pass ending at or after the event. For an event at 100 ms with
                // passes ending at 95, 118 and 140 ms, this gives 18 ms. An event with no later
                // pass adds nothing.
                const auto shown = std::lower_bound(paintClock.shownNs.begin(), paintClock.shownNs.end(), at);
                if (shown != paintClock.shownNs.end()) {
                    t.wallMs = std::max(t.wallMs, double(*shown - at) / 1e6);
                }
            }
        } else if (paintClock.lastShownNs > start) {
            // A single event's effect may take several passes (work sliced over turns): its last.
            t.wallMs = double(paintClock.lastShownNs - start) / 1e6;
        }
        // CPU time up to the last pass that drew; if nothing drew during the touch, only the
        // direct cost of sending.
        t.cpuMs = paintClock.lastShownNs > start ? paintClock.lastShownCpuMs - cpu0 : direct;
        if (check) {
            check(t);
        }
        // A negative wallMs is printed as no paint.
        const QString wall = t.wallMs < 0 ? QStringLiteral("no paint")
                                          : QString::number(t.wallMs, 'f', 1) + QStringLiteral(" ms");
        std::printf(
            "  touch %-38s wall %10s (delivery %5.1f ms) | CPU busiest %5.1f ms, to shown %6.1f ms%s%s\n",
            qPrintable(t.name + QLatin1Char(':')), qPrintable(wall), t.deliveryMs, t.busiestCpuMs, t.cpuMs,
            t.check.isEmpty() ? "" : " | ", qPrintable(t.check));
        if (trace) {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            std::fprintf(stderr, "    %s: %ld new pages\n", name, usage.ru_minflt - faults0);
        }
        std::fflush(stdout);
        done.push_back(t);
    };
    // A touch made of a single event: measure with no pacing.
    auto touch = [&](const char* name, const std::function<void()>& act,
                     const std::function<void(Touch&)>& check = {}) { measure(name, act, Paced{}, check); };
    // A synthetic enter event, with the same local point given as both the local and the window
    // position.
    auto enter = [](QWidget* on, QPoint at) {
        const QPointF local(at);
        QEnterEvent event(local, local, on->mapToGlobal(local));
        QApplication::sendEvent(on, &event);
    };
    auto scrollTo = [&](int value) {
        if (body) {
            body->verticalScrollBar()->setValue(value);
        }
    };
    // Returns a check that captures `expected` by value, since the check runs after this call
    // returns; the view is captured by reference.
    auto drawn = [&](const QString& expected = {}) {
        return [&, expected](Touch& t) { checkDrawn(t, view, expected); };
    };

    touch("pointer enter (first)", [&] { enter(target, visiblePoint(target, 0.5)); });
    touch("pointer enter (second view)",
          [&] { enter(pointerTarget(other), visiblePoint(pointerTarget(other), 0.5)); });
    touch("click", [&] {
        const QPoint at = visiblePoint(target, 0.3);
        sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
        sendMouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
    });
    touch(
        "drag-select",
        [&] {
            sendMouse(target, QEvent::MouseButtonPress, visiblePoint(target, 0.1), Qt::LeftButton);
            for (int step = 1; step <= 8; ++step) {
                sendMouse(target, QEvent::MouseMove, visiblePoint(target, 0.1 + 0.1 * step), Qt::LeftButton);
            }
            sendMouse(target, QEvent::MouseButtonRelease, visiblePoint(target, 0.9), Qt::NoButton);
        },
        [&](Touch& t) {
            t.failed = view->selectedText().isEmpty();
            t.check = QStringLiteral("%1 characters selected").arg(view->selectedText().size());
        });
    // If setFocus did not give the view focus, a FocusIn event is sent to it directly.
    touch("keyboard focus", [&] {
        view->setFocus(Qt::TabFocusReason);
        if (!view->hasFocus()) {
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(view, &in);
        }
    });
    touch("keys", [&] {
        sendKey(view, Qt::Key_Down, Qt::ShiftModifier);
        sendKey(view, Qt::Key_Right, Qt::ShiftModifier);
        sendKey(view, Qt::Key_PageDown, Qt::NoModifier);
    });
    // Clears the clipboard, so earlier contents cannot match the answer by chance.
    QGuiApplication::clipboard()->clear();
    touch(
        "select-all and copy",
        [&] {
            sendKey(view, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
            sendKey(view, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        },
        [&](Touch& t) {
            const QString copied = QGuiApplication::clipboard()->text();
            // Only an exact copy of the whole plain text passes.
            t.failed = copied != plain;
            t.check =
                t.failed
                    ? QStringLiteral("clipboard holds %1 characters, NOT the answer's %2")
                          .arg(copied.size())
                          .arg(plain.size())
                    : QStringLiteral("clipboard holds the whole answer (%1 characters)").arg(plain.size());
        });
    touch(
        "context menu",
        [&] {
            const QPoint at = visiblePoint(target, 0.5);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
        },
        [&](Touch& t) {
            t.failed = QApplication::activePopupWidget() == nullptr;
            t.check = t.failed ? QStringLiteral("no menu open") : QStringLiteral("menu open");
        });
    // Closes the menu left open by the previous touch before the resizes.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    // The starting size is saved so that each back step returns exactly to it. For example, a
    // width of 760 becomes 532 at 30% less.
    const QSize size = screen.size();
    touch(
        "resize", [&] { screen.resize(1100, size.height()); }, drawn());
    touch(
        "resize back", [&] { screen.resize(size); }, drawn());
    touch(
        "resize by 30%", [&] { screen.resize(size.width() * 7 / 10, size.height()); }, drawn());
    touch(
        "resize by 30% back", [&] { screen.resize(size); }, drawn());
    touch(
        "theme change", [&] { solvane::applyBrightness(Brightness::dark); }, drawn());
    touch(
        "theme back", [&] { solvane::applyBrightness(Brightness::light); }, drawn());
    touch(
        "language change",
        [&] {
            solvane::applyLanguage(FFLocale{QStringLiteral("ar"), {}, {}});
        },
        drawn());
    touch(
        "language back",
        [&] {
            solvane::applyLanguage(FFLocale{QStringLiteral("en"), {}, {}});
        },
        drawn());
    // Scrolling the body to its maximum must bring the answer's last line into view.
    touch(
        "scroll to the end", [&] { scrollTo(body ? body->verticalScrollBar()->maximum() : 0); },
        drawn(lastLine));
    touch(
        "scroll to the middle", [&] { scrollTo(body ? body->verticalScrollBar()->maximum() / 2 : 0); },
        drawn());
    touch(
        "scroll to the top", [&] { scrollTo(0); }, drawn(firstLine));
    // Ctrl+End and Ctrl+Home go to the answer's ends; End and Home to the ends of the caret's line.
    view->setFocus(Qt::TabFocusReason);
    touch(
        "Ctrl+End", [&] { sendKey(view, Qt::Key_End, Qt::ControlModifier); }, drawn(lastLine));
    touch(
        "Ctrl+Home", [&] { sendKey(view, Qt::Key_Home, Qt::ControlModifier); }, drawn(firstLine));
    // After Ctrl+Home the caret is on the first line, so End and Home keep that line in view.
    touch(
        "End", [&] { sendKey(view, Qt::Key_End, Qt::NoModifier); }, drawn(firstLine));
    touch(
        "Home", [&] { sendKey(view, Qt::Key_Home, Qt::NoModifier); }, drawn(firstLine));
    // The scroll position is taken at the first notch; the check requires a larger value
    // afterwards.
    int before = 0;
    measure("wheel, 10 notches 16 ms apart", {},
            Paced{10, 16,
                  [&](int notch) {
                      if (notch == 0 && body) {
                          before = body->verticalScrollBar()->value();
                      }
                      // One notch down for each step, sent at the middle of the visible part.
                      sendWheel(target, visiblePoint(target, 0.5), -120);
                  }},
            [&](Touch& t) {
                checkDrawn(t, view);
                if (body && body->verticalScrollBar()->value() <= before) {
                    t.failed = true;
                    t.check += QStringLiteral(", but it did NOT scroll");
                }
            });
    // The handle dragged from where it stands to the bottom in 60 moves, 8 ms apart.
    QPoint grip;
    int travel = 0;
    // 62 steps: a press at step 0, moves at steps 1 to 60, and a release at step 61.
    measure("scroll-bar drag, 60 moves 8 ms apart", {},
            Paced{62, 8,
                  [&](int move) {
                      QScrollBar* bar = body ? body->verticalScrollBar() : nullptr;
                      if (!bar) {
                          return;
                      }
                      if (move == 0) {
                          QStyleOptionSlider option;
                          option.initFrom(bar);
                          option.orientation = Qt::Vertical;
                          option.minimum = bar->minimum();
                          option.maximum = bar->maximum();
                          option.sliderPosition = bar->sliderPosition();
                          option.sliderValue = bar->value();
                          option.pageStep = bar->pageStep();
                          option.singleStep = bar->singleStep();
                          // The handle's centre comes from the bar's own style and values, so the
                          // press lands on the drawn handle.
                          grip = bar->style()
                                     ->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarSlider, bar)
                                     .center();
                          // travel is the distance from the grip down to the bar's bottom edge,
                          // and move m goes to grip.y + travel·m/60. With a bar 600 px tall and
                          // the grip at 40, travel is 560 and move 30 reaches y 320.
                          travel = bar->height() - grip.y();
                          sendMouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
                      } else if (move <= 60) {
                          sendMouse(bar, QEvent::MouseMove, QPoint(grip.x(), grip.y() + travel * move / 60),
                                    Qt::LeftButton);
                      } else {
                          // The release is at the bottom edge of the bar.
                          sendMouse(bar, QEvent::MouseButtonRelease, QPoint(grip.x(), bar->height()),
                                    Qt::NoButton);
                      }
                  }},
            [&](Touch& t) {
                checkDrawn(t, view, lastLine);
                // The drag must leave the bar exactly at its maximum.
                if (body && body->verticalScrollBar()->value() != body->verticalScrollBar()->maximum()) {
                    t.failed = true;
                    t.check += QStringLiteral(", but the bar did NOT reach the end");
                }
            });
    // Returns to the top, so whatever runs next starts from the same position.
    scrollTo(0);
    return done;
}

// Each stretch settles, runs its action and waits for quiet inside a profiled region, then prints
// its UI CPU and wall time.
void profileRepeats(QWidget& screen, int repeat) {
    auto stretch = [](const char* name, const std::function<void()>& act) {
        waitQuiet(bench::monotonicNs(), 150);
        const double cpu0 = uiThreadCpuMs();
        const qint64 start = bench::monotonicNs();
        {
            bench::ProfiledRegion profiled(name);
            act();
            waitQuiet(bench::monotonicNs());
        }
        std::fprintf(stderr, "  %s: %.1f ms UI CPU, %.1f ms wall\n", name, uiThreadCpuMs() - cpu0,
                     double(bench::monotonicNs() - start) / 1e6);
    };
    auto backAndForth = [&](const std::function<void()>& there, const std::function<void()>& back) {
        for (int i = 0; i < repeat; ++i) {
            there();
            // A 20 ms quiet between the steps, shorter than kQuietMs, so the repeats follow each
            // other closely.
            waitQuiet(bench::monotonicNs(), 20);
            back();
            waitQuiet(bench::monotonicNs(), 20);
        }
    };
    // repaint draws synchronously, so the time covers one full pass over the window.
    stretch("whole window repainted", [&] { screen.repaint(); });
    stretch("repeated repaints", [&] {
        for (int i = 0; i < repeat; ++i) {
            screen.repaint();
        }
    });
    stretch("repeated theme changes", [&] {
        backAndForth([] { solvane::applyBrightness(Brightness::dark); },
                     [] { solvane::applyBrightness(Brightness::light); });
    });
    stretch("repeated language changes", [&] {
        backAndForth(
            [] {
                solvane::applyLanguage(FFLocale{QStringLiteral("ar"), {}, {}});
            },
            [] {
                solvane::applyLanguage(FFLocale{QStringLiteral("en"), {}, {}});
            });
    });
    const QSize size = screen.size();
    stretch("repeated resizes",
            [&] { backAndForth([&] { screen.resize(1100, size.height()); }, [&] { screen.resize(size); }); });
}

} // namespace touches
