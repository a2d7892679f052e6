#pragma once
// The answer windows of the current chat side by side in one horizontally scrolling row, one
// window per window record, in list order. The workspace hands the strip the whole list on
// every app-state notification (each streamed chunk of each answer); the strip keeps its
// windows by key ("pw_" + the record's model) and updates them in place, so a window keeps
// its state (the exchange it shows) and nothing is rebuilt while answers stream.
//
// Making a window takes milliseconds, and a send to sixteen models (or a chat of sixteen models
// opened in a new page) brings sixteen new ones at once: new windows are made in row order a
// few per turn of the event loop from the next turn on (as many as fit in the turn's budget,
// at least one), so input and painting go on meanwhile. The row keeps the room of the windows
// still waiting, so its width (and the scroll range) is set once.
//
// A strip hidden in a shown window (its page is under another page: both follow the same app
// state) makes no windows; the waiting ones are made as above once it is shown again.

#include "app_state.h"
#include "components/prompt_window/prompt_window_widget.h"
#include "flutter_flow/ui/ff_scroll_area.h"

#include <QHash>

#include <chrono>
#include <optional>

class QHBoxLayout;
class QSpacerItem;
class QTimer;

// The width of each window: up to three share the available width (16 of padding, 12 between
// windows), never below 325; without a usable available width, the app state's windowWidth
// when it is 325 or more, else 640.
double promptWindowWidth(int windowCount, double availableWidth, double appWindowWidth);

// The window inputs a record gives (texts as written, lists item by item, missing as empty or
// none).
PromptWindowInputs promptWindowInputsFrom(const WorkspaceWindow& record, double width);

class PromptWorkspaceStrip : public FFScrollArea {
    Q_OBJECT
public:
    explicit PromptWorkspaceStrip(QList<WorkspaceWindow> windows = {}, QWidget* parent = nullptr);

    void setWindows(QList<WorkspaceWindow> windows);
    // The windows made so far, in row order (windows still waiting to be made are not there).
    QList<PromptWindowWidget*> windows() const;
    PromptWindowWidget* windowFor(const QString& key) const { return byKey_.value(key); }
    // How many windows of the list are still waiting to be made.
    int waitingCount() const;
    // What each turn of the event loop runs while windows wait: makes and places them in row
    // order while the turn's budget holds another one (at least one) and leaves the rest to the
    // next turn; nothing while the strip is hidden in a shown window.
    void buildWaitingWithinTurn();
    // The turn's budget (6 ms unless set).
    static void setBuildBudgetForTests(std::chrono::nanoseconds budget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    void buildWaiting(std::optional<std::chrono::nanoseconds> budget);
    // Puts the windows made so far into the row in list order.
    void placeWindows();
    // Keeps the room of the windows still waiting at the row's end.
    void reserveWaiting();
    double currentWidth() const;

    QList<WorkspaceWindow> records_;
    QStringList keys_;   // one per record, in list order
    QStringList placed_; // keys of the windows in the row, in row order
    QHash<QString, PromptWindowWidget*> byKey_;
    double width_ = 0;
    QWidget* row_;
    QHBoxLayout* layout_;
    QSpacerItem* reserve_; // room of the windows still waiting; owned by the layout
    QTimer* buildTimer_;
};
