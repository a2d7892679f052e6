/*
 * Declares the forgot-password page. Its constructor builds every widget, and sendResetLink, the
 * send action, reads the address through the model. A rebuild has nothing to redraw.
 */
#pragma once
// The forgot-password screen: asks for a password-reset e-mail, then opens the log-in screen
// (route "auth_3_ForgotPassword").

#include "flutter_flow/ui/flutter_flow_animations.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "solvane_auth_flow/auth3_forgot_password/auth3_forgot_password_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

class AuthScreenFrame;
class FFTextField;
class FFButtonWidget;
class FlutterFlowIconButton;

class Auth3ForgotPasswordWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    explicit Auth3ForgotPasswordWidget(QWidget* parent = nullptr);
    ~Auth3ForgotPasswordWidget() override;

    // Dereferences model_, which the constructor sets before anything else uses it.
    Auth3ForgotPasswordModel& model() const { return *model_; }
    AuthScreenFrame* frame() const { return frame_; }
    AnimationInfo& animation(const QString& name) { return animationsMap_.at(name); }
    // Left empty, because no widget on this page shows model state that a rebuild would have to
    // reapply.
    void rebuild() override {}
    // The Send Reset Link button's action.
    QCoro::Task<> sendResetLink();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<Auth3ForgotPasswordModel> model_;
    std::map<QString, AnimationInfo> animationsMap_;
    AuthScreenFrame* frame_;
    FlutterFlowIconButton* backButton_;
    FFTextField* emailField_;
    FFButtonWidget* sendButton_;
    // Set by the first showEvent, so the e-mail field takes the focus only once.
    bool shownOnce_ = false;
};
