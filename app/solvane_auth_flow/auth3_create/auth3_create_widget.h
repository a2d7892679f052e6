#pragma once
// The create-account screen: a new user opens an e-mail and password account with a full name
// and a country, gets the verification e-mail and moves on to the verification screen
// (route "auth_3_Create", also the first screen of a signed-out user).

#include "flutter_flow/ui/flutter_flow_animations.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "solvane_auth_flow/auth3_create/auth3_create_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

class AuthLinkLine;
class AuthScreenFrame;
class FFTextField;
class FFButtonWidget;
class FFDropDownView;
class QVBoxLayout;

class Auth3CreateWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    explicit Auth3CreateWidget(QWidget* parent = nullptr);
    ~Auth3CreateWidget() override;

    Auth3CreateModel& model() const { return *model_; }
    AuthScreenFrame* frame() const { return frame_; }
    FFDropDownView* countryDropDown() const { return countryDropDown_; }
    AnimationInfo& animation(const QString& name) { return animationsMap_.at(name); }
    void rebuild() override;
    // The Create Account button's action.
    QCoro::Task<> createAccount();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildCountryDropDown();
    void retranslate();

    std::shared_ptr<Auth3CreateModel> model_;
    std::map<QString, AnimationInfo> animationsMap_;
    AuthScreenFrame* frame_;
    QVBoxLayout* countryRow_;
    FFDropDownView* countryDropDown_ = nullptr;
    FFTextField* fullNameField_;
    FFTextField* emailField_;
    FFTextField* passwordField_;
    FFTextField* confirmField_;
    FFButtonWidget* createButton_;
    AuthLinkLine* signInLink_;
    bool shownOnce_ = false;
};
