#include "flutter_flow/ui/ff_accessible.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kRoleProperty = "ffAccessibleRole";
constexpr const char* kModalProperty = "ffAccessibleModal";
constexpr const char* kPageNameProperty = "ffPageName";
constexpr const char* kLiveRegionName = "ffLiveRegion";

// How long an announcement stays the live region's text before the next one replaces it: a
// screen reader reads the text of a notification some time after it was shown, and one replaced
// in between is never heard.
std::chrono::milliseconds& announceHold() {
    static std::chrono::milliseconds hold{1000};
    return hold;
}

class FFRoleAccessible : public QAccessibleWidget {
public:
    FFRoleAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = widget()->property(kModalProperty).toBool();
        // A page takes the focus when it opens (the router gives it), though Tab never stops on it.
        if (widget()->property(kPageNameProperty).isValid()) {
            s.focusable = true;
        }
        return s;
    }
};

// The window's live region: a notification without a look, shown anew for each announcement.
class FFLiveRegion : public QWidget {
public:
    explicit FFLiveRegion(QWidget* window)
        : QWidget(window) {
        setObjectName(QString::fromLatin1(kLiveRegionName));
        setFFAccessibleRole(this, QAccessible::Notification);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // One pixel in the window's top corner on the reading side: where a screen magnifier
        // that follows it looks first, mirrored in right-to-left as everything else.
        window->installEventFilter(this);
        place();
        flush_.setSingleShot(true);
        flush_.setInterval(0);
        QObject::connect(&flush_, &QTimer::timeout, this, [this] { say(); });
        hold_.setSingleShot(true);
        QObject::connect(&hold_, &QTimer::timeout, this, [this] { say(); });
    }
    void announce(const QString& text) {
        if (!text.trimmed().isEmpty()) {
            pending_ << text.trimmed();
            // While the text shown last is held, what comes waits and is said with the rest.
            if (!hold_.isActive()) {
                flush_.start();
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            place();
        }
        return QWidget::eventFilter(watched, event);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LayoutDirectionChange) {
            place();
        }
    }

private:
    void place() {
        if (QWidget* window = parentWidget()) {
            setGeometry(QStyle::visualRect(layoutDirection(), window->rect(), QRect(0, 0, 1, 1)));
        }
    }

    void say() {
        if (pending_.isEmpty()) {
            return;
        }
        const QString text = pending_.join(QLatin1Char(' '));
        pending_.clear();
        // Hidden first, so that showing it again tells the screen reader something is new even
        // when the same words come twice.
        hide();
        setAccessibleName(text);
        show();
        hold_.start(announceHold());
    }

    QStringList pending_;
    QTimer flush_;
    QTimer hold_;
};

} // namespace

// Declared a friend of FFPressable, so the press action runs the same path as a click.
class FFPressableAccessible : public QAccessibleWidget {
public:
    explicit FFPressableAccessible(FFPressable* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    // A button that stands for one choice among others (a language) reads as a radio button:
    // screen readers speak the checked state of radio buttons and check boxes only.
    QAccessible::Role role() const override {
        return pressable()->checkedState() ? QAccessible::RadioButton : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = pressable()->busy();
        s.checkable = pressable()->checkedState().has_value();
        s.checked = pressable()->checkedState().value_or(false);
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            if (pressable()->isEnabled()) {
                pressable()->pressFromUser();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction()) {
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        }
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    FFPressable* pressable() const { return static_cast<FFPressable*>(widget()); }
};

namespace {

// A tap area: a button, checkable when the screen made it so. Qt's own button interface flips a
// checkable button for the toggle action without a click, so the handler would never run and the
// state would show what nothing stored; here both actions are the tap itself.
class FFTapAreaAccessible : public QAccessibleWidget {
public:
    explicit FFTapAreaAccessible(FFTapArea* area)
        : QAccessibleWidget(area, QAccessible::Button) {}

    QAccessible::Role role() const override {
        if (!area()->isCheckable()) {
            return QAccessible::Button;
        }
        return area()->isExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = area()->isCheckable();
        s.checked = area()->isCheckable() && area()->isChecked();
        s.pressed = area()->isDown();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (area()->isCheckable()) {
            names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() || (actionName == toggleAction() && area()->isCheckable())) {
            if (area()->isEnabled()) {
                area()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction() || actionName == toggleAction()) {
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        }
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    FFTapArea* area() const { return static_cast<FFTapArea*>(widget()); }
};

QAccessibleInterface* ffAccessibleFactory(const QString& className, QObject* object) {
    (void)className;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    if (auto* pressable = qobject_cast<FFPressable*>(widget)) {
        return new FFPressableAccessible(pressable);
    }
    if (auto* area = qobject_cast<FFTapArea*>(widget)) {
        return new FFTapAreaAccessible(area);
    }
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid()) {
        return new FFRoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
    }
    return nullptr;
}

} // namespace

void ensureFFAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(ffAccessibleFactory);
        return true;
    }();
    (void)installed;
}

QWidget* ffLiveRegion(QWidget* window) {
    if (!window) {
        return nullptr;
    }
    window = window->window();
    for (QObject* child : window->children()) {
        if (child->objectName() == QLatin1String(kLiveRegionName)) {
            if (auto* region = dynamic_cast<FFLiveRegion*>(child)) {
                return region;
            }
        }
    }
    auto* region = new FFLiveRegion(window);
    region->hide();
    return region;
}

namespace {

FFAccessibilityObserver& accessibilityObserver() {
    static FFAccessibilityObserver observer;
    return observer;
}

} // namespace

void ffUpdateAccessibility(QAccessibleEvent* event) {
    if (const FFAccessibilityObserver& observer = accessibilityObserver()) {
        observer(event);
    }
    QAccessible::updateAccessibility(event);
}

void setFFAccessibilityObserverForTests(FFAccessibilityObserver observer) {
    accessibilityObserver() = std::move(observer);
}

void setFFAnnounceHoldForTests(std::chrono::milliseconds hold) {
    announceHold() = hold;
}

void ffAnnounce(QWidget* context, const QString& text) {
    if (auto* region = static_cast<FFLiveRegion*>(ffLiveRegion(context))) {
        region->announce(text);
    }
}

void setFFPageName(QWidget* page, const QString& name) {
    if (!page->property(kPageNameProperty).isValid()) {
        setFFAccessibleRole(page, QAccessible::Pane);
    }
    page->setProperty(kPageNameProperty, name);
    page->setAccessibleName(name);
}

void setFFPageNameFromText(QWidget* page, const QString& textId) {
    solvane::onLanguageChange(page,
                              [page, textId] { setFFPageName(page, FFLocalizations::of().getText(textId)); });
}

QString ffPageName(const QWidget* page) {
    return page ? page->property(kPageNameProperty).toString() : QString();
}

void setFFAccessibleRole(QWidget* widget, QAccessible::Role role, bool modal) {
    ensureFFAccessibility();
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    widget->setProperty(kModalProperty, modal);
}
