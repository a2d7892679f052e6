/*
 * Builds the create-account screen inside an AuthScreenFrame and binds its line edits and a
 * searchable country drop-down into the model, unless the model already holds them. The model's
 * two visibility flags decide which password fields are obscured; the eye toggles set them and
 * rebuild applies them. The create button runs createAccount: it checks that the passwords match,
 * creates the auth account, writes the name and country into the user document, sends the
 * verification e-mail and goes to the verify-email route. Language changes retranslate the texts,
 * and theme changes restyle the drop-down.
 */
#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"

#include "auth/auth_util.h"
#include "backend/schema/users_record.h"
#include "custom_code/functions/country_list.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/nav/route_parameters.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "plugins/firebase_auth/firebase_auth_client.h"
#include "plugins/firestore/firestore_client.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include "flutter_flow/ui/ff_live_settings.h"

#include <QEvent>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Key for the entrance animation; the same key stores it at construction and fetches it for the
// frame.
const QString kPageLoadAnimation = QStringLiteral("containerOnPageLoadAnimation");
constexpr char32_t kArrowDownGlyph = 0xe313;

// Built outside the coroutine: g++ 12 miscompiles braced initialisers inside one.
FirestoreData profileFields(const QString& fullName, const std::optional<QString>& country) {
    UsersRecordFields fields;
    fields.displayName = fullName;
    fields.country = country;
    return createUsersRecordData(fields);
}

} // namespace

static FFDropDownOptions countryLook();

Auth3CreateWidget::Auth3CreateWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("auth_3_Create"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("vr0mjf7h"));
    model_ = createModel<Auth3CreateModel>(this);
    animationsMap_.emplace(kPageLoadAnimation, authScaleTiltEntrance(0.524));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // at() throws on a missing key, so the animation must be in the map before the frame is made.
    frame_ = new AuthScreenFrame(QStringLiteral("7nwhf1kk"), animationsMap_.at(kPageLoadAnimation), this);
    layout->addWidget(frame_);

    QVBoxLayout* column = frame_->column();
    column->addWidget(new AuthText(QStringLiteral("vr0mjf7h"), AuthTextRole::displaySmall));
    column->addWidget(new AuthText(QStringLiteral("be8km6ji"), AuthTextRole::labelLarge));

    fullNameField_ = makeAuthTextField(QStringLiteral("kdrs6kdz"));
    column->addWidget(fullNameField_);
    // An empty row holds the country's place between name and e-mail in the column;
    // buildCountryDropDown fills it later.
    countryRow_ = new QVBoxLayout;
    countryRow_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(countryRow_);
    emailField_ = makeAuthTextField(QStringLiteral("gps7ewtp"));
    emailField_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Both password fields get the extra true flag, which the name and e-mail fields do not.
    passwordField_ = makeAuthTextField(QStringLiteral("cjimg5hp"), true);
    confirmField_ = makeAuthTextField(QStringLiteral("1j9ox8wq"), true);
    column->addWidget(emailField_);
    column->addWidget(passwordField_);
    column->addWidget(confirmField_);

    // A model handed down from above keeps its own controllers.
    if (!model_->fullNameTextController) {
        model_->fullNameTextController = fullNameField_->lineEdit();
    }
    if (!model_->emailAddressTextController) {
        model_->emailAddressTextController = emailField_->lineEdit();
    }
    if (!model_->passwordTextController) {
        model_->passwordTextController = passwordField_->lineEdit();
    }
    if (!model_->passwordConfirmTextController) {
        model_->passwordConfirmTextController = confirmField_->lineEdit();
    }
    if (!model_->countryValueController) {
        // Seeded with the model's current countryValue; it must exist before buildCountryDropDown,
        // which hands its raw pointer to the drop-down.
        model_->countryValueController = std::make_unique<FormFieldController<QString>>(model_->countryValue);
    }
    buildCountryDropDown();

    // The eye toggles flip the model's flags; the redraw shows or hides the text from them.
    connect(passwordField_, &FFTextField::obscuredChanged, this, [this](bool obscured) {
        // The field reports obscured, the model stores visible, so the flag is its negation:
        // obscured true gives passwordVisibility false.
        safeSetState(this, [this, obscured] { model_->passwordVisibility = !obscured; });
    });
    connect(confirmField_, &FFTextField::obscuredChanged, this, [this](bool obscured) {
        safeSetState(this, [this, obscured] { model_->passwordConfirmVisibility = !obscured; });
    });

    // The press can run after the page is gone; the guarded pointer is checked first, so such a
    // press does nothing.
    QPointer<Auth3CreateWidget> self(this);
    createButton_ = makeAuthButton(QStringLiteral("e56bqkdf"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->createAccount();
        }
    });
    column->addWidget(createButton_, 0, Qt::AlignTrailing);

    signInLink_ = new AuthLinkLine(QStringLiteral("yjczd8sq"), QStringLiteral("ef9kuqiy"));
    connect(signInLink_, &QAbstractButton::clicked, this, [this] {
        if (FFRouter* router = FFRouter::of(this)) {
            // Goes to the login route with a fade of zero duration, so the switch is immediate.
            router->pushNamed(QStringLiteral("auth_3_Login"), {}, {},
                              transitionExtra(TransitionInfo{true, PageTransitionType::fade, 0ms}));
        }
    });
    column->addWidget(signInLink_, 0, Qt::AlignLeading);
    column->addWidget(new AuthDivider);
    // Tab moves name, country, e-mail, password, confirm, create, sign-in link, in the order the
    // column shows them.
    setTabOrder(fullNameField_->lineEdit(), countryDropDown_);
    setTabOrder(countryDropDown_, emailField_->lineEdit());
    setTabOrder(emailField_->lineEdit(), passwordField_->lineEdit());
    setTabOrder(passwordField_->lineEdit(), confirmField_->lineEdit());
    setTabOrder(confirmField_->lineEdit(), createButton_);
    setTabOrder(createButton_, signInLink_);
    // Applies the initial flags, both false, so both password fields start obscured.
    rebuild();
    solvane::onLanguageChange(this, [this] { retranslate(); });
}

Auth3CreateWidget::~Auth3CreateWidget() {
    // The drop-down listens to the model's controller: it goes first.
    delete countryDropDown_;
    // The model's line edits and controller are released here, after the drop-down that used the
    // controller is gone.
    model_->maybeDispose();
}

// The drop-down's look: hints from the text table, colours from the theme.
static FFDropDownOptions countryLook() {
    // The theme and texts are read on every call, so calling it again after a theme or language
    // change yields the new colours and hints; the theme hook and retranslate rely on this.
    const auto theme = FlutterFlowTheme::of();
    const ThemeTypography typography(*theme);
    FFDropDownOptions look;
    look.hintText = FFLocalizations::of().getText(QStringLiteral("k0x9c5a4"));
    look.searchHintText = FFLocalizations::of().getText(QStringLiteral("m0psvg9h"));
    look.icon = FFIcon{FFIconData{kArrowDownGlyph}, 24, theme->secondaryText()};
    look.width = 200;
    look.height = 40;
    look.fillColor = theme->secondaryBackground();
    look.searchHintTextStyle = typography.labelMedium();
    look.searchTextStyle = typography.bodyMedium();
    look.textStyle = typography.bodyMedium();
    look.margin = EdgeInsets::fromSTEB(12, 0, 12, 0);
    look.isSearchable = true;
    return look;
}

void Auth3CreateWidget::buildCountryDropDown() {
    QPointer<Auth3CreateWidget> self(this);
    auto* dropDown = new FlutterFlowDropDown<QString>(
        model_->countryValueController.get(), getCountryList(),
        [self](std::optional<QString> value) {
            // The chosen value is stored in the model only while the page exists; createAccount
            // reads the country from there, not from the drop-down.
            safeSetState(QPointer<QWidget>(self.data()),
                         [self, value] { self->model_->countryValue = value; });
        },
        countryLook());
    dropDown->setObjectName(QStringLiteral("k0x9c5a4"));
    countryDropDown_ = dropDown;
    countryRow_->addWidget(dropDown, 0, Qt::AlignLeading);
    // The hook is tied to the drop-down, so it ends when the destructor deletes it.
    solvane::onThemeChange(dropDown, [dropDown] { dropDown->setOptions(countryLook()); });
}

// The only state the redraw carries is the two password flags; the other fields keep their own
// text.
void Auth3CreateWidget::rebuild() {
    passwordField_->setObscured(!model_->passwordVisibility);
    confirmField_->setObscured(!model_->passwordConfirmVisibility);
}

void Auth3CreateWidget::retranslate() {
    retranslateAuthButton(createButton_);
    // Options are rebuilt because the hint and search hint come from the text table.
    countryDropDown_->setOptions(countryLook());
    // Named by what it holds; its hint "Country..." is only read as its description.
    countryDropDown_->setAccessibleName(countryFieldName());
    for (FFTextField* field : {fullNameField_, emailField_, passwordField_, confirmField_}) {
        retranslateAuthTextField(field);
    }
}

void Auth3CreateWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus goes to the full-name field only on the first show; later shows leave the focus where
    // it is.
    if (!shownOnce_) {
        shownOnce_ = true;
        fullNameField_->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> Auth3CreateWidget::createAccount() {
    QPointer<Auth3CreateWidget> self(this);
    // All inputs are read before the first suspension, so edits made while the request runs are
    // not used; a field already gone counts as empty text.
    const QString fullName =
        model_->fullNameTextController ? model_->fullNameTextController->text() : QString();
    const std::optional<QString> country = model_->countryValue;
    const QString email =
        model_->emailAddressTextController ? model_->emailAddressTextController->text() : QString();
    const QString password =
        model_->passwordTextController ? model_->passwordTextController->text() : QString();
    const QString confirm =
        model_->passwordConfirmTextController ? model_->passwordConfirmTextController->text() : QString();

    // Checked before anything reaches the server; for example "abc1" against "abc2" shows the
    // notice and stops, while two empty passwords pass this check.
    if (password != confirm) {
        showAuthNotice(QStringLiteral("Passwords don't match!"));
        co_return;
    }
    // Only now does a sign-in follow: a refused check must not swallow the router's next
    // sign-in notification.
    prepareAuthEvent();

    std::optional<SolvaneFirebaseUser> user;
    // Errors are caught into pointers and handled after the catch, because a coroutine may not
    // co_await inside a catch handler, and the handling below awaits the sign-out.
    std::exception_ptr createError;
    try {
        user = co_await authManager().createAccountWithEmail(email, password);
    } catch (...) {
        createError = std::current_exception();
    }
    if (createError) {
        // The account may exist and be signed in while its user document could not be written.
        // Signed out, the user can log in, which writes the document, instead of being held on
        // a screen whose next press can only answer "already in use".
        const QString reason = solvane::exceptionText(createError);
        solvane::logLine(QStringLiteral("Sign-up: ") + reason);
        // A signed-in user after a failure means the account was created; the other branch only
        // reports the reason.
        if (solvane::plugins::FirebaseAuthClient::instance().currentUser()) {
            // Prepared again, since the sign-out that follows also sends the router an auth
            // notification.
            prepareAuthEvent();
            std::exception_ptr signOutError;
            try {
                co_await authManager().signOut();
            } catch (...) {
                signOutError = std::current_exception();
            }
            // A failed sign-out is only logged; the notice still tells the user to log in.
            if (signOutError) {
                solvane::logLine(QStringLiteral("Sign-up: sign-out: ") +
                                 solvane::exceptionText(signOutError));
            }
            showAuthNotice(QStringLiteral("Error: ") + reason +
                           QStringLiteral(" Your account was created; please log in."));
        } else {
            showAuthNotice(QStringLiteral("Error: ") + reason);
        }
        co_return;
    }
    // No user and no error ends quietly, with no notice and no navigation.
    if (!user) {
        co_return;
    }

    std::exception_ptr profileError;
    try {
        // The document path comes from the new user's uid; the name and country are written by an
        // update of that document.
        const QString path = UsersRecord::collection().doc(user->uid().value_or(QString())).path();
        co_await solvane::plugins::FirestoreClient::update(path, profileFields(fullName, country));
    } catch (...) {
        profileError = std::current_exception();
    }
    if (profileError) {
        // The account exists and is signed in: the user goes on to verify the address, told
        // that the name and country were not stored (the settings page can set them).
        const QString reason = solvane::exceptionText(profileError);
        solvane::logLine(QStringLiteral("Sign-up: profile: ") + reason);
        showAuthNotice(QStringLiteral("Couldn't save your name and country: ") + reason);
    }

    // Sent even when the profile write failed, since the account itself exists and is signed in.
    const bool sent = co_await sendVerificationEmail();
    if (!sent) {
        showAuthNotice(
            QStringLiteral("Couldn't send the verification email. Use Resend Email on the next screen."));
    }
    // The page may have been destroyed during the awaits, so the guarded pointer and whether it
    // still points anywhere are passed on.
    goNamedAuth(self, QStringLiteral("auth_3_verifyemail"), !self.isNull());
}
