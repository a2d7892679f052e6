#pragma once
// The log-in screen: signs a user in with e-mail and password, puts the user's or the
// company's key vault into the app state, opens the user's own database and opens the
// workspace (route "auth_3_Login").

#include "flutter_flow/ui/flutter_flow_animations.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "solvane_auth_flow/auth3_login/auth3_login_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

class AuthLinkLine;
class AuthScreenFrame;
class AuthText;
class FFTextField;
class FFButtonWidget;

class Auth3LoginWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    explicit Auth3LoginWidget(QWidget* parent = nullptr);
    ~Auth3LoginWidget() override;

    Auth3LoginModel& model() const { return *model_; }
    AuthScreenFrame* frame() const { return frame_; }
    AnimationInfo& animation(const QString& name) { return animationsMap_.at(name); }
    void rebuild() override;
    // The Login button's action.
    QCoro::Task<> login();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    std::shared_ptr<Auth3LoginModel> model_;
    std::map<QString, AnimationInfo> animationsMap_;
    AuthScreenFrame* frame_;
    FFTextField* emailField_;
    FFTextField* passwordField_;
    FFButtonWidget* loginButton_;
    AuthLinkLine* createLink_;
    AuthLinkLine* resetLink_;
    bool shownOnce_ = false;
};
