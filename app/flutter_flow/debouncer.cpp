/*
 * Keeps at most one pending action per key, each with its own single-shot precise timer parented
 * to the debouncer. debounce() drops any earlier entry under the key, then stores and starts a new
 * one. A timeout reaches fire(), which runs the action only if the entry still holds that very
 * timer. The destruction of an optional context drops the entry through drop(), as do cancel(),
 * cancelAll() and the destructor.
 */
#include "flutter_flow/debouncer.h"

#include "flutter_flow/guard.h"
#include "flutter_flow/nav/animation_timing.h"

#include <QTimer>

FFDebouncer::FFDebouncer(QObject* parent)
    : QObject(parent) {}

FFDebouncer::~FFDebouncer() {
    cancelAll();
}

FFDebouncer& FFDebouncer::instance() {
    static FFDebouncer debouncer;
    return debouncer;
}

void FFDebouncer::debounce(const QString& key, std::chrono::milliseconds delay, std::function<void()> action,
                           const QObject* context) {
    drop(key);
    Pending entry;
    entry.timer = new QTimer(this);
    entry.timer->setSingleShot(true);
    entry.timer->setTimerType(Qt::PreciseTimer);
    entry.action = std::move(action);
    entry.context = context;
    // A QPointer alone cannot tell a destroyed context from none given; this flag makes fire()
    // skip only the former.
    entry.hasContext = context != nullptr;
    QTimer* timer = entry.timer;
    connect(timer, &QTimer::timeout, this, [this, key, timer] { fire(key, timer); });
    if (context) {
        entry.contextGone = connect(context, &QObject::destroyed, this, [this, key, timer] {
            const auto it = pending_.constFind(key);
            // The key may since hold a newer entry; only the entry this connection was made for is
            // dropped.
            if (it != pending_.constEnd() && it->timer == timer) {
                drop(key);
            }
        });
    }
    pending_.insert(key, std::move(entry));
    timer->start(solvane::scaledMilliseconds(delay));
}

void FFDebouncer::fire(const QString& key, QTimer* timer) {
    auto it = pending_.find(key);
    // A late timeout of a replaced or dropped entry finds another timer or no entry at all and
    // does nothing.
    if (it == pending_.end() || it->timer != timer) {
        return;
    }
    Pending entry = std::move(*it);
    pending_.erase(it);
    disconnect(entry.contextGone);
    entry.timer->deleteLater();
    if (entry.hasContext && !entry.context) {
        return;
    }
    // The action may debounce again under the same key; the entry is already gone.
    if (entry.action) {
        solvane::guarded(QStringLiteral("Debounced ") + key, entry.action);
    }
}

void FFDebouncer::drop(const QString& key) {
    auto it = pending_.find(key);
    if (it == pending_.end()) {
        return;
    }
    it->timer->stop();
    it->timer->deleteLater();
    disconnect(it->contextGone);
    pending_.erase(it);
}

void FFDebouncer::cancel(const QString& key) {
    drop(key);
}

void FFDebouncer::cancelAll() {
    const QStringList keys = pending_.keys();
    for (const QString& key : keys) {
        drop(key);
    }
}

bool FFDebouncer::isPending(const QString& key) const {
    return pending_.contains(key);
}

int FFDebouncer::pendingCount() const {
    return static_cast<int>(pending_.size());
}
