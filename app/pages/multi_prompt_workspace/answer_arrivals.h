#pragma once
// What a screen reader hears while a send runs. The answers arrive only as the windows' looks
// change (a status bar turns blue, a text appears); each time windows of the strip leave
// "thinking", one announcement names the models that answered (or failed) and how many of the
// windows are in, in the current language.

#include "app_state.h"

#include <QHash>
#include <QString>

class AnswerArrivals {
public:
    // The windows as the app state holds them now; the text to announce for what arrived since
    // the last call (empty when nothing did). Windows that come already answered (a reloaded
    // chat) and windows still thinking announce nothing.
    QString update(const QList<WorkspaceWindow>& windows);

private:
    QHash<QString, QString> statuses_; // the status of each window (by model) at the last call
};
