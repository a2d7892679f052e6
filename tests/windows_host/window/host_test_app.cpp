// A small application library for the host's real-window tests. It records the arguments it was
// given (as a JSON array, to the file named by SOLVANE_HOST_TEST_RECORD) and, when
// SOLVANE_HOST_TEST_HOLD names a file, holds back its first frame until that file exists.

#include "engine/app_context.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>

using solvane::engine::AppContext;

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(AppContext* context) {
    const QString hold = qEnvironmentVariable("SOLVANE_HOST_TEST_HOLD");
    if (!hold.isEmpty()) {
        context->deferFirstFrame();
        auto* poll = new QTimer();
        QObject::connect(poll, &QTimer::timeout, [poll, hold, context]() {
            if (QFile::exists(hold)) {
                poll->stop();
                poll->deleteLater();
                context->allowFirstFrame();
            }
        });
        poll->start(5);
    }

    context->setRootWidget(new QLabel(QStringLiteral("host test")));

    const QString record = qEnvironmentVariable("SOLVANE_HOST_TEST_RECORD");
    if (!record.isEmpty()) {
        QJsonArray arguments;
        for (const std::string& argument : context->arguments()) {
            arguments.append(QString::fromStdString(argument));
        }
        QFile file(record);
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        file.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    }
    return 0;
}
