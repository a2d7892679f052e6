#include "flutter_flow/ui/ff_focus.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_accessible.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char* kOwnFocusLookProperty = "ffOwnFocusLook";

void ringFor(QWidget* widget);

// Remembers whether the person's last input was a key and which widget the keyboard last moved
// the focus to. Qt itself passes TabFocusReason also when it moves the focus away from a widget
// that hides (a page or panel closed by a click), so the reason alone does not tell.
class FocusTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::Shortcut:
            lastInputWasKey_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            lastInputWasKey_ = false;
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType()) {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                const bool byKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                    reason == Qt::ShortcutFocusReason;
                auto* widget = static_cast<QWidget*>(watched);
                // Coming back to the window keeps the ring of the control the keys had reached.
                const bool returning = reason == Qt::ActiveWindowFocusReason && keyboardFocused_ == widget;
                if (!returning) {
                    keyboardFocused_ = byKeys && lastInputWasKey_ ? widget : nullptr;
                }
                if (keyboardFocused_ == widget) {
                    // Every control the keys reach shows it, also one that draws no ring of its
                    // own (a stock check box, a list, a text view): it gets the toolkit's ring.
                    ringFor(widget);
                }
                // Qt's own moves: to the first control when a window becomes active without a
                // focus, and on from a widget that hides.
                const bool automatic =
                    reason == Qt::ActiveWindowFocusReason ||
                    ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !lastInputWasKey_);
                automaticallyFocused_ = automatic ? widget : nullptr;
            }
            break;
        default:
            break;
        }
        return false;
    }

    QWidget* keyboardFocused() const { return keyboardFocused_; }
    // The focus that follows comes from the keys (a control the keys had reached, rebuilt).
    void markKeyInput() { lastInputWasKey_ = true; }
    bool lastInputWasKey() const { return lastInputWasKey_; }
    QWidget* automaticallyFocused() const { return automaticallyFocused_; }

private:
    bool lastInputWasKey_ = false;
    QPointer<QWidget> keyboardFocused_;
    QPointer<QWidget> automaticallyFocused_;
};

// Gives a control that the keys reached the toolkit's ring when it has none and does not draw
// its focus itself (a field's editor: the field draws it on its box).
void ringFor(QWidget* widget) {
    if (widget->property(kOwnFocusLookProperty).toBool() || widget->isWindow()) {
        return;
    }
    FFFocusRing::ensureOn(widget);
}

FocusTracker* tracker() {
    static QPointer<FocusTracker> instance;
    if (!instance && qApp) {
        instance = new FocusTracker;
        instance->setParent(qApp);
        qApp->installEventFilter(instance);
    }
    return instance;
}

bool takesTyping(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return !rich->isReadOnly();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return !spin->isReadOnly();
    }
    return false;
}

// The focus chain of a window is a ring; a page's widgets are inside it.
template <typename Visit> void walkFocusChain(QWidget* page, Visit visit) {
    QWidget* start = page;
    QWidget* w = page->nextInFocusChain();
    // The chain is finite; the bound only guards against a ring that never returns to the page.
    for (int steps = 0; w && w != start && steps < 100000; ++steps, w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && visit(w)) {
            return;
        }
    }
}

} // namespace

void ensureFocusTracking() {
    (void)tracker();
}

bool ffShowsFocusRing(const QWidget* widget) {
    const FocusTracker* t = tracker();
    if (!t || !widget || !widget->hasFocus()) {
        return false;
    }
    const QWidget* focused = QApplication::focusWidget();
    return focused && t->keyboardFocused() == focused;
}

// ---- Focus ring -------------------------------------------------------------------------------

namespace {

constexpr double kRingLine = 2.0;
constexpr const char* kRingProperty = "ffFocusRing";

} // namespace

void paintFFFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    const auto theme = FlutterFlowTheme::of();
    // Thinner on small controls (a 20 px close button keeps its icon in view).
    const double side = std::min(rect.width(), rect.height());
    const double line = std::clamp(side / 16.0, 1.0, kRingLine);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Three bands from the edge inwards: text colour, page colour, text colour again. Whatever is
    // under the ring (the page, an outline, a fill of any colour) differs from at least two.
    const QColor bands[] = {theme->primaryText(), theme->primaryBackground(), theme->primaryText()};
    const double widths[] = {line, line, std::max(1.0, line / 2.0)};
    double inset = 0;
    for (int band = 0; band < 3; ++band) {
        const double half = widths[band] / 2.0;
        const QRectF r = rect.adjusted(inset + half, inset + half, -inset - half, -inset - half);
        if (r.width() <= 0 || r.height() <= 0) {
            break;
        }
        const double corner = std::max(0.0, radius - inset - half);
        painter.setPen(QPen(bands[band], widths[band]));
        painter.drawRoundedRect(r, corner, corner);
        inset += widths[band];
    }
    painter.restore();
}

FFFocusRing::FFFocusRing(QWidget* control)
    : QFocusFrame(control)
    , control_(control) {
    ensureFocusTracking();
    setObjectName(QStringLiteral("ffFocusRing"));
    // QFocusFrame places itself around a widget given with setWidget; this one is given none and
    // simply covers its control.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoChildEventsForParent);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    control->installEventFilter(this);
    show();
    raise();
}

FFFocusRing* FFFocusRing::ensureOn(QWidget* control) {
    if (auto* ring = control->property(kRingProperty).value<FFFocusRing*>()) {
        return ring;
    }
    return attach(control);
}

void ffDrawsItsOwnFocus(QWidget* widget) {
    widget->setProperty(kOwnFocusLookProperty, true);
}

FFFocusRing* FFFocusRing::attach(QWidget* control, double radius) {
    auto* ring = control->property(kRingProperty).value<FFFocusRing*>();
    if (!ring) {
        ring = new FFFocusRing(control);
        control->setProperty(kRingProperty, QVariant::fromValue(ring));
    }
    ring->setRadius(radius);
    return ring;
}

void FFFocusRing::setRadius(double radius) {
    if (radius_ != radius) {
        radius_ = radius;
        update();
    }
}

bool FFFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(control_->rect());
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
        case QEvent::Show:
            // Whatever the control shows later stays under its ring.
            raise();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
            update();
            break;
        default:
            break;
        }
    }
    return QFocusFrame::eventFilter(watched, event);
}

void FFFocusRing::paintEvent(QPaintEvent*) {
    if (!ffShowsFocusRing(control_)) {
        return;
    }
    QPainter painter(this);
    paintFFFocusRing(painter, QRectF(rect()), radius_);
}

// ---- Keeping the focus through a rebuild ------------------------------------------------------

void FFFocusKeeper::note(QWidget* row, const QString& key) {
    QWidget* focused = QApplication::focusWidget();
    if (!row || !focused || (focused != row && !row->isAncestorOf(focused))) {
        return;
    }
    key_ = key;
    objectName_ = focused->objectName();
    ring_ = ffShowsFocusRing(focused);
    path_.clear();
    for (QWidget* w = focused; w && w != row; w = w->parentWidget()) {
        const QList<QWidget*> siblings =
            w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        path_.prepend(static_cast<int>(siblings.indexOf(w)));
    }
}

bool FFFocusKeeper::restore(QWidget* row, const QString& key) {
    if (key_.isEmpty() || !row || key != key_) {
        return false;
    }
    QWidget* target = nullptr;
    if (!objectName_.isEmpty()) {
        // A control the row names is found by its name, wherever the rebuild put it.
        const QList<QWidget*> named = row->findChildren<QWidget*>(objectName_);
        if (row->objectName() == objectName_) {
            target = row;
        } else if (named.size() == 1) {
            target = named.first();
        }
    }
    if (!target) {
        target = row;
        for (const int index : path_) {
            const QList<QWidget*> children = target->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            if (index < 0 || index >= children.size()) {
                target = nullptr;
                break;
            }
            target = children.at(index);
        }
    }
    const bool ring = ring_;
    clear();
    if (!target || target->focusPolicy() == Qt::NoFocus) {
        return false;
    }
    giveFocus(target, ring);
    return true;
}

bool FFFocusKeeper::restoreInside(QWidget* row) {
    if (key_.isEmpty() || !row) {
        return false;
    }
    const bool ring = ring_;
    clear();
    QWidget* first = nullptr;
    walkFocusChain(row, [&](QWidget* w) {
        if (w->isVisibleTo(row) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            first = w;
            return true;
        }
        return false;
    });
    if (!first) {
        return false;
    }
    giveFocus(first, ring);
    return true;
}

void FFFocusKeeper::giveFocus(QWidget* target, bool ring) {
    // The keys put the focus there before: the ring shows again; a click or the program did: not.
    if (ring) {
        if (FocusTracker* t = tracker()) {
            t->markKeyInput();
        }
        target->setFocus(Qt::TabFocusReason);
    } else {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void FFFocusKeeper::clear() {
    key_.clear();
    path_.clear();
    objectName_.clear();
    ring_ = false;
}

QWidget* ffFirstField(QWidget* page) {
    QWidget* found = nullptr;
    walkFocusChain(page, [&](QWidget* w) {
        if (takesTyping(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->visibleRegion().isEmpty()) {
            found = w;
            return true;
        }
        return false;
    });
    return found;
}

void ffGiveFocusBack(QWidget* widget) {
    FocusTracker* t = tracker();
    if (t && t->lastInputWasKey()) {
        if (widget->hasFocus() && !ffShowsFocusRing(widget)) {
            // Given back already, as the program gives it (a closing layer does): taken again as
            // the keys give it, so that it is drawn.
            widget->clearFocus();
        }
        widget->setFocus(Qt::TabFocusReason);
    } else {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void ffCarryFocus(QWidget* leaving, QWidget* to) {
    QWidget* focused = QApplication::focusWidget();
    if (!leaving || !to || !focused || (focused != leaving && !leaving->isAncestorOf(focused))) {
        return;
    }
    const bool ring = ffShowsFocusRing(focused);
    if (ring) {
        if (FocusTracker* t = tracker()) {
            t->markKeyInput();
        }
        to->setFocus(Qt::TabFocusReason);
    } else {
        to->setFocus(Qt::OtherFocusReason);
    }
}

void ffRevealInScroll(QWidget* widget) {
    if (!widget) {
        return;
    }
    QPointer<QWidget> target(widget);
    // Queued: a widget shown just now has its place only once the layouts have run.
    QTimer::singleShot(0, widget, [target] {
        if (!target || !target->isVisible()) {
            return;
        }
        for (QWidget* w = target; w; w = w->parentWidget()) {
            if (w->layout()) {
                w->layout()->activate();
            }
        }
        for (QWidget* w = target->parentWidget(); w; w = w->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w);
                scroll && scroll->widget() && scroll->widget()->isAncestorOf(target)) {
                scroll->ensureWidgetVisible(target, 16, 16);
            }
        }
    });
}

QWidget* ffPageFocusTarget(QWidget* page) {
    if (!page) {
        return nullptr;
    }
    if (!ffPageName(page).isEmpty()) {
        return page;
    }
    // A router's page host holds the page itself.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!ffPageName(child).isEmpty() && !child->isHidden()) {
            return child;
        }
    }
    return page;
}

void ffGiveInitialFocus(QWidget* page) {
    if (!page) {
        return;
    }
    const FocusTracker* t = tracker();
    QWidget* target = ffPageFocusTarget(page);
    QWidget* focused = page->window() ? page->window()->focusWidget() : nullptr;
    // A control of the page that the page itself or the person focused keeps it; one that Qt
    // picked on its own (the window became active, the focused widget hid) does not.
    if (focused && focused != page && focused != target && page->isAncestorOf(focused) &&
        focused->isVisible() && (!t || t->automaticallyFocused() != focused)) {
        return;
    }
    if (QWidget* field = ffFirstField(page)) {
        field->setFocus(Qt::OtherFocusReason);
    } else {
        // The page itself, named for assistive technology by which page it is.
        target->setFocus(Qt::OtherFocusReason);
    }
}

// ---- Focus group ----------------------------------------------------------------------------

FFFocusGroup::FFFocusGroup(QObject* parent)
    : QObject(parent) {}

void FFFocusGroup::setMembers(const QList<QWidget*>& members) {
    for (const auto& member : members_) {
        if (member) {
            member->removeEventFilter(this);
        }
    }
    members_.clear();
    for (QWidget* member : members) {
        members_.append(member);
        member->installEventFilter(this);
    }
    if (!current_ || !members.contains(current_.data())) {
        current_ = nullptr;
    }
    const QList<QWidget*> reachable = reachableMembers();
    makeCurrent(current_ ? current_.data() : (reachable.isEmpty() ? members.value(0) : reachable.first()));
}

QList<QWidget*> FFFocusGroup::reachableMembers() const {
    QList<QWidget*> reachable;
    for (const auto& member : members_) {
        if (member && member->isVisibleTo(member->window()) && member->isEnabled()) {
            reachable.append(member);
        }
    }
    return reachable;
}

void FFFocusGroup::makeCurrent(QWidget* member) {
    current_ = member;
    for (const auto& each : members_) {
        if (each) {
            each->setFocusPolicy(each == member ? Qt::TabFocus : Qt::NoFocus);
        }
    }
}

bool FFFocusGroup::eventFilter(QObject* watched, QEvent* event) {
    auto* member = qobject_cast<QWidget*>(watched);
    if (!member) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        if (member != current_) {
            makeCurrent(member);
        }
        return false;
    }
    if ((event->type() == QEvent::Hide || event->type() == QEvent::EnabledChange) && member == current_ &&
        !(member->isVisibleTo(member->window()) && member->isEnabled())) {
        // The stop must stay reachable: the next member that can take it does.
        const QList<QWidget*> reachable = reachableMembers();
        if (!reachable.isEmpty()) {
            makeCurrent(reachable.first());
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const QList<QWidget*> reachable = reachableMembers();
    const qsizetype at = reachable.indexOf(member);
    if (at < 0 || reachable.isEmpty()) {
        return false;
    }
    const bool rtl = member->layoutDirection() == Qt::RightToLeft;
    qsizetype target = -1;
    switch (key->key()) {
    case Qt::Key_Right:
        target = rtl ? at - 1 : at + 1;
        break;
    case Qt::Key_Left:
        target = rtl ? at + 1 : at - 1;
        break;
    case Qt::Key_Down:
        target = at + 1;
        break;
    case Qt::Key_Up:
        target = at - 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = reachable.size() - 1;
        break;
    default:
        return false;
    }
    target = std::clamp<qsizetype>(target, 0, reachable.size() - 1);
    QWidget* next = reachable.at(target);
    makeCurrent(next);
    // A move by the person's keys: drawn as keyboard focus.
    next->setFocus(Qt::TabFocusReason);
    return true;
}
