#pragma once
// The members of the administrator's company, as the backend lists them: one framed row per
// member, the administrator's marked "(you)", every other with "Revoke", which removes that
// member after a confirmation. Its texts are its own, in English or Arabic by the app's locale.

#include "flutter_flow/guard.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

struct TeamMember {
    QString uid;
    QString email;
    bool isAdmin = false;
    bool operator==(const TeamMember&) const = default;
};

struct TeamMemberListState {
    bool loading = true;
    QString error;     // "load" after a failed load
    QString companyId; // of the last successful load
    QList<TeamMember> members;
    QString removingUid; // the member whose removal runs; empty when none
};

class TeamMemberList : public QWidget {
    Q_OBJECT
public:
    // Starts loading at once.
    explicit TeamMemberList(QWidget* parent = nullptr);

    const TeamMemberListState& state() const { return state_; }

    // Fetches the members; run at the start and by "Try again", awaited after each removal.
    QCoro::Task<> load();
    // Shows a loaded list (what a successful load ends with).
    void showLoaded(const QString& companyId, const QList<TeamMember>& members);
    // Asks, then removes one member and loads again.
    QCoro::Task<> revoke(TeamMember member);
    // A passing notice of 4 s.
    static void snack(const QString& text);
    // The app's language is Arabic.
    static bool ar();
    static QString t(const QString& english, const QString& arabic);

signals:
    // After every redraw (tests wait on it).
    void redrawn();

private:
    void redraw();

    TeamMemberListState state_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    // Last: ends the load's wait before anything of the list is torn down.
    solvane::Lifetime lifetime_;
};
