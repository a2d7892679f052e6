#pragma once
// What a screen reader on AT-SPI is told when a notification appears. Qt turns a widget's show
// into the "showing" event that screen readers speak for a notification, but only while
// accessibility is active, which it never is on the offscreen platform of the tests; so the
// watch sees the shows themselves: every widget that assistive technology reads as a
// notification, with the name it has when it shows.

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace solvane::testing {

class NotificationWatch : public QObject {
public:
    NotificationWatch() { qApp->installEventFilter(this); }
    ~NotificationWatch() override { qApp->removeEventFilter(this); }
    NotificationWatch(const NotificationWatch&) = delete;
    NotificationWatch& operator=(const NotificationWatch&) = delete;

    // The names of the notifications shown since the watch began (or was cleared), in order.
    const QStringList& shown() const { return shown_; }
    QString said() const { return shown_.join(QLatin1Char(' ')); }
    void clear() { shown_.clear(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(watched);
            if (iface && iface->role() == QAccessible::Notification) {
                shown_ << iface->text(QAccessible::Name);
            }
        }
        return false;
    }

private:
    QStringList shown_;
};

} // namespace solvane::testing
