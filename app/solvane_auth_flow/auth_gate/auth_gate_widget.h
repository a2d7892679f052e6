#pragma once
// The account gate: a waiting ring while the signed-in user's own database is opened, then
// the hand-over by account type (verification screen, workspace or payment page).

#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "solvane_auth_flow/auth_gate/auth_gate_model.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class FFButtonWidget;
class FFPercentRing;

class AuthGateWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    // `startPass` false leaves the gate on its waiting ring (how the gallery draws that state).
    explicit AuthGateWidget(QWidget* parent = nullptr, bool startPass = true);
    ~AuthGateWidget() override;

    void rebuild() override;

    // Where the account type leads (exact comparison).
    enum class Navigation { go, push };
    struct Target {
        Navigation navigation;
        QString routeName;
    };
    static Target targetFor(const QString& accountType);

    // The visible recovery controls after a failed step.
    bool showsRecovery() const;

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static QCoro::Task<> pass(QPointer<AuthGateWidget> self);
    QCoro::Task<> retry();
    QCoro::Task<> backToLogin();
    void showFailure(const QString& what, const QString& error);
    void makeRecoveryButtons();
    bool onTop() const;

    std::shared_ptr<AuthGateModel> model_;
    FFPercentRing* ring_;
    QWidget* recovery_;
    FFButtonWidget* retryButton_;
    FFButtonWidget* loginButton_;
    QString builtLook_; // language and brightness of the last rebuild
};
