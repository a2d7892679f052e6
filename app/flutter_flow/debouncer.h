#pragma once
// Keyed debouncing: a call with a key replaces the call pending under that key, so a burst of
// keystrokes leads to one action, `delay` after the last of them. Delays pass through
// animationTimeScale() (see nav/animation_timing.h), so tests run them in milliseconds.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

class FFDebouncer : public QObject {
    Q_OBJECT
public:
    explicit FFDebouncer(QObject* parent = nullptr);
    ~FFDebouncer() override;

    // The application's debouncer, shared by the screens (keys name the field they serve).
    static FFDebouncer& instance();

    // Runs `action` once `delay` has passed without a further call under `key`; a pending call
    // under the same key is dropped. With a `context`, the action is dropped when the context is
    // destroyed first (a page that closed meanwhile).
    void debounce(const QString& key, std::chrono::milliseconds delay, std::function<void()> action,
                  const QObject* context = nullptr);
    void cancel(const QString& key);
    void cancelAll();
    bool isPending(const QString& key) const;
    int pendingCount() const;

private:
    struct Pending {
        QTimer* timer = nullptr;
        std::function<void()> action;
        QPointer<const QObject> context;
        bool hasContext = false;
        QMetaObject::Connection contextGone;
    };
    void fire(const QString& key, QTimer* timer);
    void drop(const QString& key);

    QHash<QString, Pending> pending_;
};
