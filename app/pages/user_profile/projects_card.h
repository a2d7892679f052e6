#pragma once
// The projects card of the settings page (shown while memory is on): every project with its
// facts in a card that opens and closes, the sheets to add, edit and rename, and the buttons to
// clear facts and delete a project. Every action ends by reloading the list from the database.

#include "pages/user_profile/settings_parts.h"

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

class FFButtonWidget;
class FFExpandableCard;
class QVBoxLayout;
class UserProfileWidget;

class ProjectsCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ProjectsCard(UserProfileWidget* page);

    void refresh();

    QCoro::Task<> addTestProject();
    QCoro::Task<> openFactSheet(qint64 factId, qint64 projectId, QString text);
    QCoro::Task<> deleteFact(qint64 factId, qint64 projectId);
    QCoro::Task<> openRenameSheet(qint64 projectId, QString name);
    QCoro::Task<> clearFacts(qint64 projectId);
    QCoro::Task<> removeProject(qint64 projectId);
    QCoro::Task<> reload();

    FFButtonWidget* addTestButton() const { return addTest_; }
    // The card of a project, by its id (none when not shown).
    FFExpandableCard* projectCard(qint64 projectId) const { return cards_.value(projectId); }

private:
    QWidget* buildProject(const QVariantMap& project);

    UserProfileWidget* page_;
    FFButtonWidget* addTest_;
    QVBoxLayout* list_;
    QList<QVariantMap> shown_;
    bool shownOnce_ = false;
    QHash<qint64, FFExpandableCard*> cards_;
    QHash<qint64, bool> expanded_;
};
