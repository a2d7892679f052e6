/*
 * Helpers for views: a state change that is skipped once its view is gone, the window-width test,
 * a check on whether a widget's work can wait until it is shown, and the spaced adding of views to
 * a box layout.
 */
#include "flutter_flow/ui/flutter_flow_ui_util.h"

#include <QBoxLayout>

bool safeSetState(const QPointer<QWidget>& view, const std::function<void()>& change) {
    if (view.isNull()) {
        return false;
    }
    if (change) {
        change();
    }
    // The change may have closed the view.
    if (view.isNull()) {
        // The change did run, so the result is still true.
        return true;
    }
    if (auto* rebuildable = dynamic_cast<FFRebuildable*>(view.data())) {
        rebuildable->rebuild();
    } else {
        view->update();
    }
    return true;
}

bool responsiveVisibility(int windowWidth) {
    return windowWidth >= 767;
}

bool waitsUntilShown(const QWidget* widget) {
    const QWidget* window = widget->window();
    // A top-level widget, or one in a window that is not shown, never waits.
    if (window == widget || !window->isVisible()) {
        return false;
    }
    if (!widget->isVisible()) {
        return true;
    }
    // Ancestors up to the window, not including it, are checked; any one marked covered makes the
    // widget wait.
    for (const QWidget* part = widget; part != nullptr && part != window; part = part->parentWidget()) {
        if (part->property(kPageCoveredProperty).toBool()) {
            return true;
        }
    }
    return false;
}

bool responsiveVisibility(const QWidget* context) {
    if (!context) {
        return false;
    }
    return responsiveVisibility(context->window()->width());
}

void addDivided(QBoxLayout* layout, const QList<QWidget*>& views, int gap) {
    // For three views and gap 8 this adds: view, 8, view, 8, view.
    for (qsizetype i = 0; i < views.size(); ++i) {
        if (i > 0) {
            layout->addSpacing(gap);
        }
        layout->addWidget(views.at(i));
    }
}
