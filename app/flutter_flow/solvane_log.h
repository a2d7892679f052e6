#pragma once

#include <QString>
#include <QStringList>

namespace solvane {

// Writes one plain line to the debug output. Every operation that fails in the background
// reports itself with exactly one such line ("operation: error").
void logLine(const QString& line);

// While an instance is alive, every line written through logLine is also recorded here.
// Tests use it to check that a line was written, or that a secret never was.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& fragment) const;
    void clear();

private:
    friend void logLine(const QString& line);
    void record(const QString& line);

    mutable struct Lines* lines_;
};

} // namespace solvane
