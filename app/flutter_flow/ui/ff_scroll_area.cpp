#include "flutter_flow/ui/ff_scroll_area.h"

#include "flutter_flow/ui/ff_intact.h"

#include <QChildEvent>
#include <QEvent>
#include <QLayout>
#include <QPointer>

namespace {

// Content whose height depends on its width (text that wraps) is as tall as it is at the view's
// width, never taller. QScrollArea on its own keeps resizable content at least as tall as its
// smart minimum, which a layout works out at its narrowest width, where every paragraph wraps to
// many lines: a page then scrolled on through hundreds of pixels of blank space. With the
// content's vertical policy set aside (ignored) its minimum is no height, so the height at the
// view's width, and the view's own height, decide.
// The area is read through FFIntact: while it is destroyed its viewport and content go, and their
// events still pass through this filter after the scroll area's own part is gone.
class HeightForWidthFollower : public QObject {
public:
    explicit HeightForWidthFollower(QScrollArea* area)
        : QObject(area)
        , area_(area) {
        area->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        QScrollArea* area = area_.get();
        if (!area) {
            return false;
        }
        if (watched == area->viewport() && event->type() == QEvent::ChildAdded) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                child->installEventFilter(this);
            }
        } else if (watched == area->widget() &&
                   (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
            follow(area->widget());
        }
        return false;
    }

private:
    void follow(QWidget* content) {
        const bool heightForWidth = content->layout() ? content->layout()->hasHeightForWidth()
                                                      : content->sizePolicy().hasHeightForWidth();
        QSizePolicy policy = content->sizePolicy();
        if (heightForWidth && policy.verticalPolicy() != QSizePolicy::Ignored) {
            ignoring_ = content;
            ownPolicy_ = policy.verticalPolicy();
            policy.setVerticalPolicy(QSizePolicy::Ignored);
            content->setSizePolicy(policy);
        } else if (!heightForWidth && ignoring_ == content) {
            ignoring_ = nullptr;
            policy.setVerticalPolicy(ownPolicy_);
            content->setSizePolicy(policy);
        }
    }

    FFIntact<QScrollArea> area_;
    QPointer<QWidget> ignoring_;
    QSizePolicy::Policy ownPolicy_ = QSizePolicy::Preferred;
};

} // namespace

FFScrollArea::FFScrollArea(QWidget* parent)
    : QScrollArea(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    new HeightForWidthFollower(this);
}
