#include "flutter_flow/ui/ff_accessible.h"

#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kRoleProperty = "ffAccessibleRole";
constexpr const char* kModalProperty = "ffAccessibleModal";

class FFRoleAccessible : public QAccessibleWidget {
public:
    FFRoleAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = widget()->property(kModalProperty).toBool();
        return s;
    }
};

} // namespace

// Declared a friend of FFPressable, so the press action runs the same path as a click.
class FFPressableAccessible : public QAccessibleWidget {
public:
    explicit FFPressableAccessible(FFPressable* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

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

void setFFAccessibleRole(QWidget* widget, QAccessible::Role role, bool modal) {
    ensureFFAccessibility();
    widget->setProperty(kRoleProperty, static_cast<int>(role));
    widget->setProperty(kModalProperty, modal);
}
