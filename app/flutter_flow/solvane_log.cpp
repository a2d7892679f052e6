/*
 * Sends each line to qDebug and to every live LogCapture. Captures join a shared list when
 * constructed and leave it when destroyed, both under one mutex.
 */
#include "flutter_flow/solvane_log.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <vector>

namespace solvane {

struct Lines {
    QMutex mutex;
    QStringList lines;
};

namespace {

QMutex& capturesMutex() {
    static QMutex mutex;
    return mutex;
}

std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> list;
    return list;
}

} // namespace

void logLine(const QString& line) {
    qDebug().noquote() << line;
    // The list mutex is held while recording, and each capture then takes its own lines mutex,
    // always in that order.
    QMutexLocker lock(&capturesMutex());
    for (LogCapture* capture : captures()) {
        capture->record(line);
    }
}

LogCapture::LogCapture()
    : lines_(new Lines) {
    QMutexLocker lock(&capturesMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture() {
    {
        // Removing this capture before deleting lines_ means logLine can no longer reach it once
        // its storage is freed.
        QMutexLocker lock(&capturesMutex());
        auto& list = captures();
        std::erase(list, this);
    }
    delete lines_;
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&lines_->mutex);
    return lines_->lines;
}

bool LogCapture::contains(const QString& fragment) const {
    QMutexLocker lock(&lines_->mutex);
    for (const QString& line : lines_->lines) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear() {
    QMutexLocker lock(&lines_->mutex);
    lines_->lines.clear();
}

void LogCapture::record(const QString& line) {
    QMutexLocker lock(&lines_->mutex);
    lines_->lines.append(line);
}

} // namespace solvane
