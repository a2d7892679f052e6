/*
 * Keeps margins given as start, top, end and bottom on layouts and widgets, and maps them to left
 * and right by the current reading direction. A single filter object, installed on the
 * application, stores each set of insets as a dynamic property on its target and keeps a list of
 * the layouts it looks after. It rewrites the margins whenever the application's or a widget's
 * layout direction changes. Without an application object the margins are set once and not kept.
 */
#include "flutter_flow/ui/ff_margins.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

// The direction a layout is laid out in: its widget's, else the application's (a layout not yet
// put on a widget takes the application's, which every widget follows).
Qt::LayoutDirection directionOf(const QLayout* layout) {
    // A layout on a widget follows that widget's direction, which may differ from the
    // application's.
    if (const QWidget* widget = layout->parentWidget()) {
        return widget->layoutDirection();
    }
    return QGuiApplication::layoutDirection();
}

// Puts the margins on their sides again after a change of direction: the application's (a
// language switch) and any widget's own.
class MarginKeeper : public QObject {
public:
    // Made on first use and parented to the application, so it is deleted with it; the QPointer
    // then reads null, and a later call with a live application makes a new one. Returns null when
    // there is no application.
    static MarginKeeper* instance() {
        static QPointer<MarginKeeper> keeper;
        if (!keeper && qApp) {
            keeper = new MarginKeeper;
            keeper->setParent(qApp);
            qApp->installEventFilter(keeper);
        }
        return keeper;
    }

    void keep(QLayout* layout, const EdgeInsets& insets) {
        layout->setProperty(
            kInsets, QVariant::fromValue(QList<double>{insets.start, insets.top, insets.end, insets.bottom}));
        // The mark keeps each layout in the list only once: calling again only replaces the stored
        // insets.
        if (!layout->property(kKept).toBool()) {
            layout->setProperty(kKept, true);
            layouts_.emplace_back(layout);
        }
        apply(layout);
    }

    void keep(QWidget* widget, const EdgeInsets& insets) {
        widget->setProperty(
            kInsets, QVariant::fromValue(QList<double>{insets.start, insets.top, insets.end, insets.bottom}));
        widget->setProperty(kKept, true);
        apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange) {
            if (auto* widget = qobject_cast<QWidget*>(watched)) {
                if (widget->property(kKept).toBool()) {
                    apply(widget);
                }
                // The filter sees the widget, not its layout, so a direction change on any widget
                // with a kept layout reapplies every listed layout. That also covers the layouts
                // nested in it.
                if (QLayout* layout = widget->layout(); layout && layout->property(kKept).toBool()) {
                    applyAll(); // nested layouts of the widget share its direction
                }
            }
        } else if (event->type() == QEvent::ApplicationLayoutDirectionChange && watched == qApp) {
            applyAll();
        }
        return false;
    }

private:
    static constexpr const char* kInsets = "ffDirectionalInsets";
    static constexpr const char* kKept = "ffDirectionalKept";

    static EdgeInsets insetsOf(const QObject* object) {
        const QList<double> v = object->property(kInsets).value<QList<double>>();
        // Anything but four stored values, such as a missing property, gives empty insets.
        return v.size() == 4 ? EdgeInsets::fromSTEB(v[0], v[1], v[2], v[3]) : EdgeInsets{};
    }

    static void apply(QLayout* layout) {
        const QMargins margins = insetsOf(layout).toMargins(directionOf(layout));
        // Setting only on a difference leaves the layout untouched when the change of direction
        // keeps the sides as they were.
        if (layout->contentsMargins() != margins) {
            layout->setContentsMargins(margins);
        }
    }

    static void apply(QWidget* widget) {
        const QMargins margins = insetsOf(widget).toMargins(widget->layoutDirection());
        if (widget->contentsMargins() != margins) {
            widget->setContentsMargins(margins);
        }
    }

    void applyAll() {
        // Entries whose layout was deleted are dropped before the pass.
        std::erase_if(layouts_, [](const QPointer<QLayout>& layout) { return layout.isNull(); });
        for (const QPointer<QLayout>& layout : layouts_) {
            apply(layout.data());
        }
    }

    std::vector<QPointer<QLayout>> layouts_;
};

} // namespace

void setDirectionalMargins(QLayout* layout, const EdgeInsets& insets) {
    if (MarginKeeper* keeper = MarginKeeper::instance()) {
        keeper->keep(layout, insets);
    } else {
        layout->setContentsMargins(insets.toMargins(directionOf(layout)));
    }
}

void setDirectionalContentsMargins(QWidget* widget, const EdgeInsets& insets) {
    if (MarginKeeper* keeper = MarginKeeper::instance()) {
        keeper->keep(widget, insets);
    } else {
        widget->setContentsMargins(insets.toMargins(widget->layoutDirection()));
    }
}
