#pragma once
// The solvane-local-backend executable as a child process, started the way scripts/run starts
// it: the address comes from its "listening on http://" line, and everything it prints later
// (the links of the e-mails it "sends") can be read. It is stopped with SIGTERM when this goes,
// and by the kernel should the test process die.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>

namespace solvane::testing {

class BackendProcess {
public:
    ~BackendProcess() { stop(); }

    // Starts it and reads the address ("127.0.0.1:port"); empty on failure.
    QString start(std::chrono::milliseconds wait, const QStringList& arguments = {}) {
        process_.setProgram(QStringLiteral(SOLVANE_BIN_DIR "/solvane-local-backend"));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start();
        QDeadlineTimer deadline(wait);
        if (!process_.waitForStarted(int(deadline.remainingTime()))) {
            return {};
        }
        const QString prefix = QStringLiteral("listening on http://");
        const QString line = waitForLine([&](const QString& l) { return l.startsWith(prefix); }, deadline);
        return line.isEmpty() ? QString() : line.mid(prefix.size());
    }

    // The next printed line (after those already read) that `match` accepts; empty when none
    // came before the deadline. Lines passed over are kept in printed().
    template <typename Match> QString waitForLine(Match match, QDeadlineTimer deadline) {
        while (true) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine().trimmed());
                printed_ << line;
                if (match(line)) {
                    return line;
                }
            }
            if (deadline.hasExpired() || process_.state() != QProcess::Running) {
                return {};
            }
            // Short waits: the caller's event loop (the program under test) must keep turning.
            process_.waitForReadyRead(std::min<int>(20, int(deadline.remainingTime())));
        }
    }

    // Without waiting: the first line printed since the last read that `match` accepts, from
    // what the event loop has received so far; empty when none (use inside QTest::qWaitFor).
    template <typename Match> QString takeLine(Match match) {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine().trimmed());
            printed_ << line;
            if (match(line)) {
                return line;
            }
        }
        return {};
    }

    const QStringList& printed() const { return printed_; }

    // SIGTERM, as scripts/run stops it; true when it ended on its own with status 0.
    bool stop() {
        if (process_.state() == QProcess::NotRunning) {
            return stoppedCleanly_;
        }
        process_.terminate();
        if (process_.waitForFinished(3000)) {
            stoppedCleanly_ = process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        } else {
            process_.kill();
            process_.waitForFinished(3000);
            stoppedCleanly_ = false;
        }
        return stoppedCleanly_;
    }

private:
    QProcess process_;
    QStringList printed_;
    bool stoppedCleanly_ = false;
};

} // namespace solvane::testing
