/*
 * Drives the queue with one single-shot zero-delay timer: post arms it when idle, and each timeout
 * runs pieces front to back until the budget is spent.
 */
#include "flutter_flow/ui/ff_turn_queue.h"

#include <QElapsedTimer>

FFTurnQueue::FFTurnQueue(std::chrono::nanoseconds budget)
    : budget_(budget) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { runWithinTurn(); });
}

void FFTurnQueue::post(QObject* owner, std::function<void()> piece) {
    pieces_.push_back({owner, std::move(piece)});
    if (!timer_.isActive()) {
        timer_.start(0);
    }
}

void FFTurnQueue::runNext() {
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    // The QPointer is null once the owner was destroyed, so its piece is dropped unrun.
    if (piece.owner) {
        piece.run();
    }
}

void FFTurnQueue::runWithinTurn() {
    timer_.stop();
    QElapsedTimer spent;
    spent.start();
    while (!pieces_.empty()) {
        runNext();
        // Checked after each piece, so at least one runs per turn; the timer is re-armed only
        // while pieces remain.
        if (std::chrono::nanoseconds(spent.nsecsElapsed()) >= budget_ && !pieces_.empty()) {
            timer_.start(0);
            return;
        }
    }
}

void FFTurnQueue::runAll() {
    timer_.stop();
    while (!pieces_.empty()) {
        runNext();
    }
}
