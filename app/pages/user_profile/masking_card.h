#pragma once
// The masking card of the settings page: the switch that turns masking on for every later send
// and the user's mask words (add with the field and "Add", remove with a row's close icon).

#include "pages/user_profile/settings_parts.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

class FFButtonWidget;
class FFSwitch;
class FFTextField;
class QVBoxLayout;
class UserProfileWidget;

class MaskingCard : public SettingsCard {
    Q_OBJECT
public:
    explicit MaskingCard(UserProfileWidget* page);

    // Takes the switch value and the word list from the page model.
    void refresh();

    void setMasking(bool on);
    QCoro::Task<> addWord();
    QCoro::Task<> removeWord(QString word);

    FFSwitch* maskingSwitch() const { return switch_; }
    FFTextField* wordField() const { return field_; }
    FFButtonWidget* addButton() const { return add_; }
    QStringList shownWords() const { return shown_; }

private:
    QCoro::Task<> reloadWords();

    UserProfileWidget* page_;
    FFSwitch* switch_;
    FFTextField* field_;
    FFButtonWidget* add_;
    QVBoxLayout* list_;
    QStringList shown_;
};
