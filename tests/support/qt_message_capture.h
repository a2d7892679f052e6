/*
 * Collects the text of every Qt log message into a list while an instance lives. The constructor
 * makes itself the process-wide target and installs a static handler. That handler appends each
 * text under a mutex and then passes the message on to the handler installed before it. The
 * destructor puts that earlier handler back.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace solvane::testing {

// Everything Qt logs (the program's log lines included) while alive.
class QtMessageCapture {
public:
    QtMessageCapture() {
        // The target is set before the handler is installed, so a message logged at once already
        // finds it.
        current() = this;
        previous_ = qInstallMessageHandler(&QtMessageCapture::handle);
    }
    ~QtMessageCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList messages() const {
        QMutexLocker lock(&mutex_);
        return messages_;
    }

private:
    static QtMessageCapture*& current() {
        static QtMessageCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QtMessageCapture* self = current();
        {
            QMutexLocker lock(&self->mutex_);
            self->messages_ << text;
        }
        if (self->previous_) {
            self->previous_(type, context, text);
        }
    }
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList messages_;
};

} // namespace solvane::testing
