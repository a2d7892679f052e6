#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// A view that rebuilds its content from its state (the screens implement it).
class FFRebuildable {
public:
    virtual ~FFRebuildable() = default;
    virtual void rebuild() = 0;
};

// While the view still exists (and is not being destroyed), runs the change and rebuilds the
// view (rebuild() when it is FFRebuildable, else a repaint); otherwise does nothing, the change
// included. Returns whether it ran.
bool safeSetState(const QPointer<QWidget>& view, const std::function<void()>& change = {});

// True when the view's window is at least 767 logical pixels wide.
bool responsiveVisibility(const QWidget* context);
bool responsiveVisibility(int windowWidth);

// Where the widget of a list starts with the spacer between its views: adds the widgets to
// the layout with spacing `gap` between every two neighbours and none after the last.
class QBoxLayout;
void addDivided(QBoxLayout* layout, const QList<QWidget*>& views, int gap);
