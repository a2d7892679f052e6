#include "solvane_auth_flow/auth3_verifyemail/auth3_verifyemail_widget.h"

#include "auth/auth_util.h"
#include "backend/schema/users_record.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "plugins/firestore/firestore_client.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QEvent>
#include <QVBoxLayout>

using solvane::ResolveAccountTypeCloudFunctionCallResponse;

namespace {

const QString kPageLoadAnimation = QStringLiteral("containerOnPageLoadAnimation");
const QString kSetupFailed = QStringLiteral("Account setup failed. Please try again.");
// The text id of the backend's answer that every seat of the company's plan is taken.
const QString kSeatLimit = QStringLiteral("s4e9tz2l");

// The account fields of the reply: a reply without an account type is no answer (it would
// leave the account untyped and bring the user straight back here); a missing company stays
// unwritten rather than becoming the text "null".
std::optional<FirestoreData> accountFields(const solvane::Json& data) {
    const auto accountType = jsonText(getJsonField(data, QStringLiteral("$.accountType")));
    if (!accountType || accountType->isEmpty()) {
        return std::nullopt;
    }
    UsersRecordFields fields;
    fields.accountType = accountType;
    fields.companyId = jsonText(getJsonField(data, QStringLiteral("$.companyId")));
    return createUsersRecordData(fields);
}

} // namespace

Auth3VerifyemailWidget::Auth3VerifyemailWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("auth_3_verifyemail"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("n37dooij"));
    model_ = createModel<Auth3VerifyemailModel>(this);
    animationsMap_.emplace(kPageLoadAnimation, authMoveTiltEntrance());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new AuthScreenFrame(QStringLiteral("9sx1unbb"), animationsMap_.at(kPageLoadAnimation), this);
    layout->addWidget(frame_);

    QPointer<Auth3VerifyemailWidget> self(this);
    QVBoxLayout* column = frame_->column();
    backButton_ = makeAuthBackButton([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->backPressed();
        }
    });
    column->addWidget(backButton_, 0, Qt::AlignLeading);
    column->addWidget(new AuthText(QStringLiteral("n37dooij"), AuthTextRole::displaySmall));
    column->addWidget(new AuthText(QStringLiteral("v73yvmju"), AuthTextRole::labelLarge));
    // The company's plan is full: the person learns why they cannot go on and what to ask for,
    // and the text stays while they read it (a notice would pass after a few seconds).
    seatLimitNote_ = FFLabel::fromId(
        kSeatLimit, [](const FlutterFlowTheme&) { return authTextStyle(AuthTextRole::labelLarge); },
        [](const FlutterFlowTheme& t) { return t.error(); });
    seatLimitNote_->setWordWrap(true);
    seatLimitNote_->hide();
    column->addWidget(seatLimitNote_);
    continueButton_ = makeAuthButton(QStringLiteral("mwajnc3i"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->continuePressed();
        }
    });
    resendButton_ = makeAuthButton(
        QStringLiteral("nl078g7t"),
        [self]() -> QCoro::Task<> {
            if (self) {
                co_await self->resendPressed();
            }
        },
        true);
    column->addWidget(continueButton_, 0, Qt::AlignTrailing);
    column->addWidget(resendButton_, 0, Qt::AlignTrailing);
    solvane::onLanguageChange(this, [this] {
        retranslateAuthButton(continueButton_);
        retranslateAuthButton(resendButton_);
    });
}

Auth3VerifyemailWidget::~Auth3VerifyemailWidget() {
    model_->maybeDispose();
}

QCoro::Task<> Auth3VerifyemailWidget::continuePressed() {
    QPointer<Auth3VerifyemailWidget> self(this);
    const bool verified = co_await checkEmailVerified();
    if (self) {
        self->model_->verificationResult = verified;
    }
    if (!verified) {
        showAuthNotice(QStringLiteral("Not verified yet. Click the link in your email, then try again."));
        safeSetState(QPointer<QWidget>(self.data()));
        co_return;
    }

    ResolveAccountTypeCloudFunctionCallResponse reply;
    try {
        reply = co_await ResolveAccountTypeCloudFunctionCallResponse::call();
    } catch (...) {
        // Whatever failed, the account is not set up: the user is told so and can press again.
        solvane::logLine(QStringLiteral("Account type: ") + solvane::currentExceptionText());
        reply = ResolveAccountTypeCloudFunctionCallResponse{};
    }
    if (self) {
        self->model_->accountTypeResponse = reply;
        self->showSeatLimit(reply.errorCode == QLatin1String("resource-exhausted"));
    }
    if (reply.errorCode == QLatin1String("resource-exhausted")) {
        // No seat is free in the company of the person's domain: the backend admitted nobody.
        showAuthNotice(FFLocalizations::of().getText(kSeatLimit));
        safeSetState(QPointer<QWidget>(self.data()));
        co_return;
    }
    const std::optional<FirestoreData> fields =
        reply.succeeded ? accountFields(reply.data) : std::optional<FirestoreData>();
    const std::optional<DocumentReference> userDoc = currentUserReference();
    if (!fields || !userDoc) {
        showAuthNotice(kSetupFailed);
        safeSetState(QPointer<QWidget>(self.data()));
        co_return;
    }

    std::exception_ptr writeError;
    try {
        co_await solvane::plugins::FirestoreClient::update(userDoc->path(), *fields);
    } catch (...) {
        writeError = std::current_exception();
    }
    if (writeError) {
        solvane::logLine(QStringLiteral("Account type: ") + solvane::exceptionText(writeError));
        showAuthNotice(kSetupFailed);
        safeSetState(QPointer<QWidget>(self.data()));
        co_return;
    }
    if (self) {
        if (FFRouter* router = FFRouter::of(self)) {
            router->goNamed(QStringLiteral("AuthGate"));
        }
    }
    safeSetState(QPointer<QWidget>(self.data()));
}

void Auth3VerifyemailWidget::showSeatLimit(bool shown) {
    seatLimitNote_->setVisible(shown);
}

QCoro::Task<> Auth3VerifyemailWidget::resendPressed() {
    const bool sent = co_await sendVerificationEmail();
    // A failure is told as one: "sent" after an error would have the user wait for nothing.
    showAuthNotice(sent ? QStringLiteral("Email sent. Check your inbox")
                        : QStringLiteral("Couldn't send the email. Please try again."));
}

QCoro::Task<> Auth3VerifyemailWidget::backPressed() {
    QPointer<Auth3VerifyemailWidget> self(this);
    prepareAuthEvent();
    co_await authManager().signOut();
    clearRedirectLocation();
    pushNamedAuth(self, QStringLiteral("auth_3_Login"), !self.isNull());
}
