/*
 * Builds the log-in page in an AuthScreenFrame column and runs its Login action. The model points
 * at the e-mail and password line edits and holds passwordVisibility; the field's obscuredChanged
 * signal writes that flag and rebuild reapplies it. login signs the user in and fills FFAppState's
 * apiKey, taking it from the company-vault cloud function when the cached user record has a
 * company id and from the record itself otherwise. It then opens the user's local database, loads
 * the user's memory and pushes the workspace route. A sign-in or database failure stops the action
 * with a notice, while a vault failure only shows a notice and the action goes on.
 */
#include "solvane_auth_flow/auth3_login/auth3_login_widget.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "backend/sqlite/sqlite_manager.h"
#include "custom_code/actions/memory_actions.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/nav/route_parameters.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include "flutter_flow/ui/ff_live_settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using solvane::GetMyCompanyVaultCloudFunctionCallResponse;

namespace {

const QString kPageLoadAnimation = QStringLiteral("containerOnPageLoadAnimation");

// Pushes the route with a zero-length fade, so the linked page appears at once. Nothing happens
// when no router is found for the context.
void pushWithoutTransition(QWidget* context, const QString& routeName) {
    if (FFRouter* router = FFRouter::of(context)) {
        router->pushNamed(routeName, {}, {},
                          transitionExtra(TransitionInfo{true, PageTransitionType::fade, 0ms}));
    }
}

// The key vault in the company's reply, as text; a reply without one gives the empty text
// (never the text "null", which would pass for a key).
QString vaultOf(const GetMyCompanyVaultCloudFunctionCallResponse& reply) {
    return jsonText(getJsonField(reply.data, QStringLiteral("$.encryptedVault"))).value_or(QString());
}

} // namespace

Auth3LoginWidget::Auth3LoginWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("auth_3_Login"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("cj8unv7p"));
    model_ = createModel<Auth3LoginModel>(this);
    animationsMap_.emplace(kPageLoadAnimation, authScaleTiltEntrance(-0.524));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame takes the page-load animation from the map, so that entry is emplaced first.
    frame_ = new AuthScreenFrame(QStringLiteral("70qi3q8a"), animationsMap_.at(kPageLoadAnimation), this);
    layout->addWidget(frame_);

    QVBoxLayout* column = frame_->column();
    column->addWidget(new AuthText(QStringLiteral("cj8unv7p"), AuthTextRole::displaySmall));
    column->addWidget(new AuthText(QStringLiteral("p18i31ns"), AuthTextRole::labelLarge));

    emailField_ = makeAuthTextField(QStringLiteral("w8wuoe0z"));
    emailField_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    passwordField_ = makeAuthTextField(QStringLiteral("0zygedmb"), true);
    column->addWidget(emailField_);
    column->addWidget(passwordField_);
    // The fields' text outlives a language or theme change; only a missing one is made.
    if (!model_->emailAddressTextController) {
        model_->emailAddressTextController = emailField_->lineEdit();
    }
    if (!model_->passwordTextController) {
        model_->passwordTextController = passwordField_->lineEdit();
    }
    // The field's obscured state is the inverse of passwordVisibility, so the initState default of
    // false starts with the password hidden.
    passwordField_->setObscured(!model_->passwordVisibility);
    // When the user toggles the field, the choice goes back into the model through safeSetState,
    // and a later rebuild keeps it.
    connect(passwordField_, &FFTextField::obscuredChanged, this, [this](bool obscured) {
        safeSetState(this, [this, obscured] { model_->passwordVisibility = !obscured; });
    });

    // The button action captures a guarded pointer, so a press that lands after the page is
    // destroyed does nothing.
    QPointer<Auth3LoginWidget> self(this);
    loginButton_ = makeAuthButton(QStringLiteral("3dvpvmr7"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->login();
        }
    });
    column->addWidget(loginButton_, 0, Qt::AlignTrailing);

    // Both links use pushWithoutTransition, so the create-account and reset pages open without an
    // animation.
    createLink_ = new AuthLinkLine(QStringLiteral("fvnjupgi"), QStringLiteral("h7m7sex2"));
    connect(createLink_, &QAbstractButton::clicked, this,
            [this] { pushWithoutTransition(this, QStringLiteral("auth_3_Create")); });
    column->addWidget(createLink_, 0, Qt::AlignLeading);
    column->addWidget(new AuthDivider);
    resetLink_ = new AuthLinkLine(QStringLiteral("bd2vil7w"), QStringLiteral("l20mju52"));
    connect(resetLink_, &QAbstractButton::clicked, this,
            [this] { pushWithoutTransition(this, QStringLiteral("auth_3_ForgotPassword")); });
    column->addWidget(resetLink_, 0, Qt::AlignLeading);

    setTabOrder(emailField_->lineEdit(), passwordField_->lineEdit());
    setTabOrder(passwordField_->lineEdit(), loginButton_);
    setTabOrder(loginButton_, createLink_);
    setTabOrder(createLink_, resetLink_);
    solvane::onLanguageChange(this, [this] { retranslate(); });
}

Auth3LoginWidget::~Auth3LoginWidget() {
    model_->maybeDispose();
}

// Reapplies the only model state the page draws, which is the password's visibility.
void Auth3LoginWidget::rebuild() {
    passwordField_->setObscured(!model_->passwordVisibility);
}

void Auth3LoginWidget::retranslate() {
    retranslateAuthButton(loginButton_);
    retranslateAuthTextField(emailField_);
    retranslateAuthTextField(passwordField_);
}

// Only the first show focuses the e-mail field; coming back to the page leaves the focus where it
// is.
void Auth3LoginWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        emailField_->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> Auth3LoginWidget::login() {
    QPointer<Auth3LoginWidget> self(this);
    // Both fields are read before the first await, while the page surely exists. After that, the
    // page is reached only through self.
    const QString email =
        model_->emailAddressTextController ? model_->emailAddressTextController->text() : QString();
    const QString password =
        model_->passwordTextController ? model_->passwordTextController->text() : QString();

    prepareAuthEvent();
    std::optional<SolvaneFirebaseUser> user;
    std::exception_ptr signInError;
    try {
        user = co_await authManager().signInWithEmail(email, password);
    } catch (...) {
        signInError = std::current_exception();
    }
    if (signInError) {
        // Not an authentication refusal (those showed their own notice): the user document
        // could not be read or written. Nothing more runs; a new press starts over.
        const QString reason = solvane::exceptionText(signInError);
        solvane::logLine(QStringLiteral("Log-in: ") + reason);
        showAuthNotice(QStringLiteral("Error: ") + reason);
        co_return;
    }
    // Neither a user nor an exception means the sign-in was refused. The page stays for another
    // try.
    if (!user) {
        co_return;
    }

    // The company id comes from the cached user record. Without one, the vault is read straight
    // from that record, and a missing record gives an empty key.
    const QString companyId = cachedUserRecord() ? cachedUserRecord()->companyId() : QString();
    FFAppState& appState = FFAppState::instance();
    if (!companyId.isEmpty()) {
        GetMyCompanyVaultCloudFunctionCallResponse reply;
        try {
            reply = co_await GetMyCompanyVaultCloudFunctionCallResponse::call();
        } catch (...) {
            // Any failure of the call (not only a Cloud Functions error) means no vault.
            solvane::logLine(QStringLiteral("Log-in: company vault: ") + solvane::currentExceptionText());
            reply = GetMyCompanyVaultCloudFunctionCallResponse{};
        }
        // The reply is stored in the model only if the page still exists, but the app state below
        // is written either way.
        if (self) {
            self->model_->companyVault = reply;
        }
        // A failed reply leaves apiKey unchanged and only tells the user. The action still goes on
        // to the database and the workspace.
        if (reply.succeeded) {
            appState.apiKey = vaultOf(reply);
            safeSetState(QPointer<QWidget>(self.data()));
        } else {
            showAuthNotice(QStringLiteral("Couldn't load workspace, please retry."));
        }
    } else {
        appState.apiKey = cachedUserRecord() ? cachedUserRecord()->encryptedVault() : QString();
    }

    // Opens the local database for the signed-in user's uid. A failure stops here, before the
    // memory is loaded or the workspace is pushed.
    std::exception_ptr databaseError;
    try {
        co_await openUserDatabase(currentUserUid());
    } catch (...) {
        databaseError = std::current_exception();
    }
    if (databaseError) {
        const QString reason = solvane::exceptionText(databaseError);
        solvane::logLine(QStringLiteral("Log-in: local database: ") + reason);
        showAuthNotice(QStringLiteral("Couldn't open your local data, please retry."));
        co_return;
    }
    // The memory switch and the text about the user come with the database, so the workspace
    // shows the projects panel from the start, before the settings page was ever opened.
    co_await loadUserMemory();
    // The third argument tells pushNamedAuth whether the page still exists after all the awaits.
    pushNamedAuth(self, QStringLiteral("MultiPromptWorkspace"), !self.isNull());
    safeSetState(QPointer<QWidget>(self.data()));
}
