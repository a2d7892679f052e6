#pragma once
// The e-mail verification screen: waits for a new user to follow the link, then has the
// account type settled and hands over to the account gate (route "auth_3_verifyemail").
// It checks only when Continue is pressed: no timer, no polling.

#include "flutter_flow/ui/flutter_flow_animations.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "solvane_auth_flow/auth3_verifyemail/auth3_verifyemail_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

class AuthScreenFrame;
class FFButtonWidget;
class FFLabel;
class FlutterFlowIconButton;

class Auth3VerifyemailWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    explicit Auth3VerifyemailWidget(QWidget* parent = nullptr);
    ~Auth3VerifyemailWidget() override;

    Auth3VerifyemailModel& model() const { return *model_; }
    AuthScreenFrame* frame() const { return frame_; }
    AnimationInfo& animation(const QString& name) { return animationsMap_.at(name); }
    void rebuild() override {}
    // The actions of Continue, Resend Email and the back arrow.
    QCoro::Task<> continuePressed();
    QCoro::Task<> resendPressed();
    QCoro::Task<> backPressed();
    // The backend's answer that every seat of the company's plan is taken: shown on the screen
    // under the message until the next Continue (hidden otherwise).
    FFLabel* seatLimitNote() const { return seatLimitNote_; }

private:
    void showSeatLimit(bool shown);

    std::shared_ptr<Auth3VerifyemailModel> model_;
    std::map<QString, AnimationInfo> animationsMap_;
    AuthScreenFrame* frame_;
    FlutterFlowIconButton* backButton_;
    FFButtonWidget* continueButton_;
    FFButtonWidget* resendButton_;
    FFLabel* seatLimitNote_;
};
