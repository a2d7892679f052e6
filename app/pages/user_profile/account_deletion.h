#pragma once
// The last block of the settings page: the forfeit notice with its checkbox (while the user
// still has credit), the title and explanation, and the "Delete Account" control. A deletion the
// backend confirmed signs the user out, removes what only this computer kept of the account
// (its database file, the remembered sign-in, the session key) and opens the create-account
// screen; a refused or failed deletion shows why and removes nothing.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class FFLabel;
class FFTapArea;
class QCheckBox;
class UserProfileWidget;

class AccountDeletionBlock : public QWidget {
    Q_OBJECT
public:
    explicit AccountDeletionBlock(UserProfileWidget* page);

    // Whether the forfeit notice shows is decided here, from the balance of this moment.
    void refresh();

    void setForfeitChecked(bool checked);
    QCoro::Task<> deleteAccount();

    QWidget* forfeitNotice() const { return notice_; }
    QCheckBox* forfeitCheckbox() const { return checkbox_; }
    FFTapArea* deleteControl() const { return control_; }
    QString forfeitText() const;

private:
    void refreshFromUser();

    UserProfileWidget* page_;
    QWidget* notice_;
    FFLabel* forfeitLine_;
    QCheckBox* checkbox_ = nullptr;
    FFTapArea* control_;
};
