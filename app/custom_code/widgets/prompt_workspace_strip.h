#pragma once
// The answer windows of the current chat side by side in one horizontally scrolling row, one
// window per window record, in list order. The workspace hands the strip the whole list on
// every app-state notification (each streamed chunk of each answer); the strip keeps its
// windows by key ("pw_" + the record's model) and updates them in place, so a window keeps
// its state (the exchange it shows) and nothing is rebuilt while answers stream.

#include "app_state.h"
#include "components/prompt_window/prompt_window_widget.h"

#include <QHash>
#include <QScrollArea>

class QHBoxLayout;

// The width of each window: up to three share the available width (16 of padding, 12 between
// windows), never below 325; without a usable available width, the app state's windowWidth
// when it is 325 or more, else 640.
double promptWindowWidth(int windowCount, double availableWidth, double appWindowWidth);

// The window inputs a record gives (texts as written, lists item by item, missing as empty or
// none).
PromptWindowInputs promptWindowInputsFrom(const WorkspaceWindow& record, double width);

class PromptWorkspaceStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit PromptWorkspaceStrip(QList<WorkspaceWindow> windows = {}, QWidget* parent = nullptr);

    void setWindows(QList<WorkspaceWindow> windows);
    // The windows shown now, in row order.
    QList<PromptWindowWidget*> windows() const;
    PromptWindowWidget* windowFor(const QString& key) const { return byKey_.value(key); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    double currentWidth() const;

    QList<WorkspaceWindow> records_;
    QStringList keys_;
    QHash<QString, PromptWindowWidget*> byKey_;
    QWidget* row_;
    QHBoxLayout* layout_;
};
