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

// Set (true) on a page host that another page was pushed over: the router sets it at the push,
// while the old page still shows through the new one's cross-fade, hides the host once the fade
// has ended, and clears it before showing the host again at the pop.
inline constexpr const char* kPageCoveredProperty = "ffPageCovered";

// Whether the widget's own work (making its parts, laying out documents) can wait until it is
// shown: it is hidden inside a window that is shown (a page under another page in the router's
// stack, a hidden panel) or on a page that another page covers, and nobody needs it until a show
// event brings it back. A widget whose window is not shown (still being put together, or drawn
// off screen by a test or the gallery) does not wait: its work goes on, as before it was ever
// shown.
bool waitsUntilShown(const QWidget* widget);

// Where the widget of a list starts with the spacer between its views: adds the widgets to
// the layout with spacing `gap` between every two neighbours and none after the last.
class QBoxLayout;
void addDivided(QBoxLayout* layout, const QList<QWidget*>& views, int gap);
