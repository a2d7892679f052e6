/*
 * Builds the forgot-password page inside an AuthScreenFrame column and ties the send button to
 * sendResetLink. The column holds a back button, a title, a subtitle, the e-mail field and the
 * send button. The model's emailAddressTextController points at the field's line edit, so
 * sendResetLink reads the typed address through the model. sendResetLink asks the auth manager for
 * a reset mail. It reports an exception as a log line and a notice, stays on the page when the
 * request is refused, and opens the log-in route on success.
 */
#include "solvane_auth_flow/auth3_forgot_password/auth3_forgot_password_widget.h"

#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include "flutter_flow/ui/ff_live_settings.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {
const QString kPageLoadAnimation = QStringLiteral("containerOnPageLoadAnimation");
}

Auth3ForgotPasswordWidget::Auth3ForgotPasswordWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("auth_3_ForgotPassword"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("osshmnh5"));
    model_ = createModel<Auth3ForgotPasswordModel>(this);
    // The frame reads this entry through animationsMap_.at, which throws on a missing key, so the
    // entry must be in place before the frame is built.
    animationsMap_.emplace(kPageLoadAnimation, authMoveTiltEntrance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new AuthScreenFrame(QStringLiteral("jvdijirr"), animationsMap_.at(kPageLoadAnimation), this);
    layout->addWidget(frame_);

    // The button actions capture a guarded pointer instead of this, so an action that runs after
    // the page is destroyed does nothing.
    QPointer<Auth3ForgotPasswordWidget> self(this);
    QVBoxLayout* column = frame_->column();
    backButton_ = makeAuthBackButton([self]() -> QCoro::Task<> {
        if (self) {
            safePop(self);
        }
        co_return;
    });
    column->addWidget(backButton_, 0, Qt::AlignLeading);
    column->addWidget(new AuthText(QStringLiteral("osshmnh5"), AuthTextRole::displaySmall));
    column->addWidget(new AuthText(QStringLiteral("48e71veu"), AuthTextRole::labelLarge));
    emailField_ = makeAuthTextField(QStringLiteral("c6a55ul3"));
    emailField_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(emailField_);
    // The pointer is set only when it is empty, so a model that already points at a live line edit
    // keeps that one.
    if (!model_->emailAddressTextController) {
        model_->emailAddressTextController = emailField_->lineEdit();
    }
    sendButton_ = makeAuthButton(QStringLiteral("49hhlgho"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->sendResetLink();
        }
    });
    column->addWidget(sendButton_, 0, Qt::AlignTrailing);
    // A language change refreshes the texts of the button and the field; nothing else on the page
    // is rebuilt.
    solvane::onLanguageChange(this, [this] {
        retranslateAuthButton(sendButton_);
        retranslateAuthTextField(emailField_);
    });
}

Auth3ForgotPasswordWidget::~Auth3ForgotPasswordWidget() {
    model_->maybeDispose();
}

void Auth3ForgotPasswordWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus moves to the e-mail field on the first show only, so showing the page again later does
    // not take the user's focus.
    if (!shownOnce_) {
        shownOnce_ = true;
        emailField_->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> Auth3ForgotPasswordWidget::sendResetLink() {
    // The guard is taken before any await, because the page may be destroyed while the reset call
    // runs; self is checked before it is used for navigation.
    QPointer<Auth3ForgotPasswordWidget> self(this);
    // Not trimmed: a field of blanks counts as filled and the service judges it.
    const QString email =
        model_->emailAddressTextController ? model_->emailAddressTextController->text() : QString();
    if (email.isEmpty()) {
        showAuthNotice(QStringLiteral("Email required!"));
        co_return;
    }
    bool requested = false;
    std::exception_ptr error;
    try {
        requested = co_await authManager().resetPassword(email);
    } catch (...) {
        error = std::current_exception();
    }
    // The log line gets the reason with secrets redacted, while the notice shows it to the user
    // unredacted.
    if (error) {
        const QString reason = solvane::exceptionText(error);
        solvane::logLine(QStringLiteral("Password reset: ") + solvane::redactSecrets(reason));
        showAuthNotice(QStringLiteral("Error: ") + reason);
        co_return;
    }
    if (!requested) {
        // The manager told the refusal; the user stays here to correct the address.
        co_return;
    }
    showAuthNotice(QStringLiteral("Password reset link sent. Check your email."));
    // The success notice shows in every case; navigation happens only if the page still exists and
    // has a router.
    if (self) {
        if (FFRouter* router = FFRouter::of(self)) {
            router->pushNamed(QStringLiteral("auth_3_Login"));
        }
    }
}
