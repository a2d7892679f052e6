#pragma once
// The memory card of the settings page: the "Get To Know Me" switch (whether the text models
// get a briefing) and, while memory is on, the text about the user with "Edit" and "Save".

#include "pages/user_profile/settings_parts.h"

#include <qcoro/qcorotask.h>

class FFButtonWidget;
class FFSwitch;
class FFTextField;
class UserProfileWidget;

class MemoryCard : public SettingsCard {
    Q_OBJECT
public:
    explicit MemoryCard(UserProfileWidget* page);

    void refresh();

    QCoro::Task<> setMemory(bool on);
    void edit();
    QCoro::Task<> save();

    FFSwitch* memorySwitch() const { return switch_; }
    FFTextField* aboutMeField() const { return field_; }
    FFButtonWidget* editButton() const { return edit_; }
    FFButtonWidget* saveButton() const { return save_; }

private:
    UserProfileWidget* page_;
    FFSwitch* switch_;
    FFTextField* field_;
    QWidget* editor_;
    FFButtonWidget* edit_;
    FFButtonWidget* save_;
    int switchWrites_ = 0;
};
