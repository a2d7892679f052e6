#pragma once
// One of Google's emulators (Auth, Firestore) in a process of its own, started once for all the
// cases of a test process, so that the local backend can be held to it. Each case runs in a
// process of its own and starts its own emulator on ports it probed free: two can pick the same
// port before either binds it. The one that loses exits, and meanwhile its port answers for the
// other's emulator, which goes away with the other process. So only our own emulator's word
// that it is ready counts, and a start that lost its ports is tried again on new ones.

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>

namespace solvane::testing {

inline quint16 freeLocalPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class EmulatorProcess {
public:
    // One start: the command for the port chosen, the line the emulator prints once it serves,
    // and a request to its own route that must answer too (the port alone may be another's).
    struct Launch {
        QString program;
        QStringList arguments;
        QByteArray readyLine;
        std::function<bool()> answers;
        int waitMs = 90000;
    };
    // Called for each attempt with the emulator's own folder (its working directory) and the
    // port it is to serve on; none when the start cannot be prepared.
    using Plan = std::function<std::optional<Launch>(const QTemporaryDir& dir, quint16 port)>;

    // The running emulator, or none; `problem` then says why when it was found but did not
    // start (empty: it could not be prepared, e.g. not installed).
    static std::unique_ptr<EmulatorProcess> start(const std::string& name, const Plan& plan,
                                                  std::string& problem) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto emulator = std::unique_ptr<EmulatorProcess>(new EmulatorProcess());
            if (!emulator->dir_.isValid()) {
                return nullptr;
            }
            emulator->port_ = freeLocalPort();
            const std::optional<Launch> launch = plan(emulator->dir_, emulator->port_);
            if (!launch) {
                return nullptr;
            }
            QProcess& process = emulator->process_;
            process.setWorkingDirectory(emulator->dir_.path());
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
            process.start(launch->program, launch->arguments);
            QByteArray output;
            const bool ready = QTest::qWaitFor(
                [&] {
                    output += process.readAll();
                    if (process.state() == QProcess::NotRunning) {
                        return true;
                    }
                    return output.contains(launch->readyLine) && launch->answers();
                },
                launch->waitMs);
            if (ready && process.state() != QProcess::NotRunning) {
                problem.clear();
                return emulator;
            }
            problem = name + " is installed but did not start: " + (output + process.readAll()).toStdString();
        }
        return nullptr;
    }

    ~EmulatorProcess() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    quint16 port() const { return port_; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
    EmulatorProcess() = default;

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace solvane::testing
