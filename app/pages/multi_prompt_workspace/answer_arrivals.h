#pragma once
// What a screen reader hears while a send runs. The answers arrive only as the windows' looks
// change (a status bar turns blue, a text appears); the models that answered (or failed) since
// the last announcement are gathered, and one announcement names them all and says how many of
// this send's answers are in, in the current language. Answers that arrive together (three
// within a few milliseconds) are named in one sentence, not each in a text that replaces the one
// before it unheard.

#include "app_state.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class AnswerArrivals {
public:
    // The windows as the app state holds them now; true when an answer arrived or failed since
    // the last call. Windows that come already answered (a reloaded chat, the other models'
    // windows beside a send) and windows still thinking announce nothing.
    bool update(const QList<WorkspaceWindow>& windows);
    // What to announce for everything that arrived since the last call (empty when nothing did):
    // the models by name and how many of this send's answers are in.
    QString take();

private:
    QHash<QString, QString> statuses_; // the status of each window (by model) at the last update
    // The windows of this send: those that were thinking since the last send's answers were
    // all in. Only they are counted.
    QSet<QString> send_;
    QStringList answered_;
    QStringList failed_;
    int done_ = 0;
    int total_ = 0;
};
