#pragma once
// Work that the UI thread does a piece at a time. Pieces queued here run on the next turns of
// the event loop in the order they came, as many per turn as fit in the turn's budget (at least
// one), so that input and painting go on between them. A piece whose owner is gone by its turn
// is dropped.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

class FFTurnQueue {
public:
    explicit FFTurnQueue(std::chrono::nanoseconds budget);

    void post(QObject* owner, std::function<void()> piece);
    // Runs queued pieces until the budget is spent (at least one); the rest waits for the next
    // turn. This is what the queue's own timer runs.
    void runWithinTurn();
    // Runs every queued piece now, those that the pieces queue meanwhile included.
    void runAll();
    bool isEmpty() const { return pieces_.empty(); }
    int size() const { return static_cast<int>(pieces_.size()); }
    void setBudget(std::chrono::nanoseconds budget) { budget_ = budget; }
    std::chrono::nanoseconds budget() const { return budget_; }

private:
    struct Piece {
        QPointer<QObject> owner;
        std::function<void()> run;
    };
    void runNext();

    std::chrono::nanoseconds budget_;
    std::deque<Piece> pieces_;
    QTimer timer_;
};
