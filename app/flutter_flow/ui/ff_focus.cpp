#include "flutter_flow/ui/ff_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace {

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
    QWidget* automaticallyFocused() const { return automaticallyFocused_; }

private:
    bool lastInputWasKey_ = false;
    QPointer<QWidget> keyboardFocused_;
    QPointer<QWidget> automaticallyFocused_;
};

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

void ffGiveInitialFocus(QWidget* page) {
    if (!page) {
        return;
    }
    const FocusTracker* t = tracker();
    QWidget* focused = page->window() ? page->window()->focusWidget() : nullptr;
    // A control of the page that the page itself or the person focused keeps it; one that Qt
    // picked on its own (the window became active, the focused widget hid) does not.
    if (focused && focused != page && page->isAncestorOf(focused) && focused->isVisible() &&
        (!t || t->automaticallyFocused() != focused)) {
        return;
    }
    if (QWidget* field = ffFirstField(page)) {
        field->setFocus(Qt::OtherFocusReason);
    } else {
        page->setFocus(Qt::OtherFocusReason);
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
