/*
 * Shows a waiting ring while the signed-in user's database is opened and the memory mirror is
 * loaded, then sends the user on by the cached account type. The constructor builds the ring and a
 * hidden recovery panel and, unless told not to, schedules one pass right after the first frame.
 * pass() navigates through targetFor(). When a step throws, it calls showFailure() instead, which
 * records the failed step in a dynamic property, sets the sentence, logs the error, posts a notice
 * and reveals the panel. The panel's two buttons rerun pass() or sign out and return to the login
 * screen.
 */
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"

#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/sqlite/sqlite_manager.h"
#include "custom_code/actions/memory_actions.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_percent_ring.h"
#include "flutter_flow/ui/ff_theme_roles.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// How long the error notice from showFailure() stays on screen.
constexpr auto kNoticeDuration = 4000ms;
const QString kRingTextId = QStringLiteral("ngc2icvn");
// The recovery buttons reuse the texts "Continue" and "Login" of the sign-in screens.
const QString kRetryTextId = QStringLiteral("74orivup");
const QString kLoginTextId = QStringLiteral("cj8unv7p");
// Set by showFailure() and read by makeRecoveryButtons(), so a rebuild for another language keeps
// the sentence for the step that failed.
const char* const kFailureProperty = "gateFailure"; // which step failed: "database" or "page"

// The sentence above the two ways on: what failed, and what the buttons do. The buttons alone
// ("Continue", "Login") left a person guessing once the passing notice had gone.
QString failureSentence(const QString& step) {
    // Only Arabic has its own sentences; any other language code gets the English ones.
    const bool arabic = FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
    if (step == QLatin1String("database")) {
        return arabic ? QStringLiteral("تعذّر فتح بياناتك المحفوظة على هذا الجهاز. اضغط «متابعة» للمحاولة "
                                       "مرة أخرى، أو سجّل الدخول من جديد.")
                      : QStringLiteral("Your data on this computer could not be opened. Press Continue to "
                                       "try again, or log in again.");
    }
    // Any step other than "database" gets this sentence, including the empty string read before
    // any failure has been recorded.
    return arabic ? QStringLiteral("تعذّر فتح الصفحة التالية. اضغط «متابعة» للمحاولة مرة أخرى، أو سجّل "
                                   "الدخول من جديد.")
                  : QStringLiteral("The next page could not be opened. Press Continue to try again, or log "
                                   "in again.");
}

} // namespace

AuthGateWidget::AuthGateWidget(QWidget* parent, bool startPass)
    : QWidget(parent)
    , model_(createModel<AuthGateModel>(this))
    , ring_(new FFPercentRing(this))
    , recovery_(new QWidget(this))
    , retryButton_(nullptr)
    , loginButton_(nullptr) {
    model_->init(this);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    // Half full, and it stays so: it does not follow the steps below.
    ring_->setPercent(0.5);
    ring_->setRadius(60);
    ring_->setLineWidth(12);
    ring_->setCenterTextStyle([](const FlutterFlowTheme& theme) { return theme.headlineSmall(); });

    auto* recoveryColumn = new QVBoxLayout(recovery_);
    recoveryColumn->setContentsMargins(0, 24, 0, 0);
    recoveryColumn->setSpacing(16);
    auto* sentence = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    sentence->setObjectName(QStringLiteral("gateFailureText"));
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    recoveryColumn->addWidget(sentence);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1); // the buttons go between the two stretches
    buttons->addStretch(1);
    recoveryColumn->addLayout(buttons);
    // As wide as the sentence's column: a wrapping text centred by alignment would be laid out
    // at its one-line width and lose its second line.
    recovery_->setFixedWidth(420);
    // Stays hidden until showFailure() reveals it; pass() hides it again at the start of each
    // attempt.
    recovery_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(ring_, 0, Qt::AlignCenter);
    auto* recoveryRow = new QHBoxLayout();
    recoveryRow->addStretch(1);
    recoveryRow->addWidget(recovery_);
    recoveryRow->addStretch(1);
    layout->addLayout(recoveryRow);
    layout->addStretch(1);
    // The first rebuild finds builtLook_ empty, so it sets the ring text and creates the first
    // pair of recovery buttons.
    rebuild();

    // With startPass false no pass is scheduled, and the recovery panel can only appear if
    // something else calls it.
    if (!startPass) {
        return;
    }
    // pass() takes a guarded pointer because it awaits, and the gate can be destroyed while the
    // database opens or the memory loads.
    QPointer<AuthGateWidget> self(this);
    // Right after the first frame: once per gate, however often it is shown again later.
    QTimer::singleShot(0, this,
                       [self] { solvane::startGuarded(QStringLiteral("Account gate"), pass(self)); });
}

AuthGateWidget::~AuthGateWidget() {
    model_->maybeDispose();
}

// Comparison is exact and case-sensitive. An empty type goes to verification, "corp_member" is
// pushed to the workspace and "solvane_solo" is pushed to the payment page. Any other non-empty
// value, such as "Corp_member", replaces the stack with the workspace.
AuthGateWidget::Target AuthGateWidget::targetFor(const QString& accountType) {
    if (accountType.isEmpty()) {
        return {Navigation::go, QStringLiteral("auth_3_verifyemail")};
    }
    if (accountType == QLatin1String("corp_member")) {
        return {Navigation::push, QStringLiteral("MultiPromptWorkspace")};
    }
    if (accountType == QLatin1String("solvane_solo")) {
        return {Navigation::push, QStringLiteral("PaymentPage")};
    }
    return {Navigation::go, QStringLiteral("MultiPromptWorkspace")};
}

void AuthGateWidget::rebuild() {
    // Drawn again only for another language or brightness: setting the palette below is itself
    // a palette change.
    const FFLocalizations texts = FFLocalizations::of();
    // For example "ar/dark" or "en/light"; the language code and the brightness together decide
    // whether anything must be rebuilt.
    const QString look = texts.languageCode() + (FlutterFlowTheme::ambientBrightness() == Brightness::dark
                                                     ? QStringLiteral("/dark")
                                                     : QStringLiteral("/light"));
    // An unchanged look only repaints. This also ends the loop in which setPalette() below raises
    // PaletteChange, which calls rebuild() again.
    if (look == builtLook_) {
        update();
        return;
    }
    // Stored before setPalette(), so the nested rebuild() that the palette change triggers returns
    // at the check above.
    builtLook_ = look;
    const auto theme = FlutterFlowTheme::of();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme->primaryBackground());
    setPalette(palette);
    const QString ringText = texts.getText(kRingTextId);
    // The gate waits while it settles where the account goes: a screen reader hears so.
    setFFPageName(this, toolkitText(FFToolkitText::loading));
    ring_->setCenterText(ringText);
    ring_->setAccessibleName(ringText);
    // The buttons are recreated rather than relabelled, so their texts and colours follow the new
    // language and theme.
    makeRecoveryButtons();
    update();
}

void AuthGateWidget::makeRecoveryButtons() {
    const auto theme = FlutterFlowTheme::of();
    const FFLocalizations texts = FFLocalizations::of();
    FFButtonOptions look;
    look.width = 160;
    look.height = 44;
    look.borderRadius = BorderRadius::circular(12);
    look.color = theme->primary();
    look.textStyle = theme->titleSmall().override({.color = QColor(Qt::white)});
    QPointer<AuthGateWidget> self(this);
    // Each button holds the guarded pointer and a member-function pointer, so a press after the
    // gate is gone does nothing.
    auto make = [&](const QString& id, QCoro::Task<> (AuthGateWidget::*action)()) {
        const QString text = texts.getText(id);
        auto* button = new FFButtonWidget(
            text,
            [self, action]() -> QCoro::Task<> {
                if (self) {
                    co_await (self.data()->*action)();
                }
            },
            look, nullptr, recovery_);
        button->setObjectName(id);
        button->setAccessibleName(text);
        return button;
    };
    // Item 1 of the recovery column is the button row, because item 0 is the sentence added in the
    // constructor.
    auto* layout = static_cast<QHBoxLayout*>(recovery_->layout()->itemAt(1)->layout());
    if (auto* sentence = recovery_->findChild<FFLabel*>(QStringLiteral("gateFailureText"))) {
        // Reapplies the sentence for the stored step in the current language; before any failure
        // this yields the page sentence.
        sentence->setText(failureSentence(property(kFailureProperty).toString()));
    }
    // Deleting the old buttons takes them out of the row before the new ones go in; on the first
    // call both are null and the delete does nothing.
    delete retryButton_;
    delete loginButton_;
    retryButton_ = make(kRetryTextId, &AuthGateWidget::retry);
    loginButton_ = make(kLoginTextId, &AuthGateWidget::backToLogin);
    // Index 1 lies just after the first stretch; after both inserts the row is stretch, Continue,
    // Login, stretch.
    layout->insertWidget(1, retryButton_);
    layout->insertWidget(2, loginButton_);
}

bool AuthGateWidget::showsRecovery() const {
    // Uses isHidden() rather than isVisible(), so the answer reflects whether the panel was shown
    // even while the gate itself is not on screen.
    return !recovery_->isHidden();
}

void AuthGateWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        rebuild();
    }
}

void AuthGateWidget::mousePressEvent(QMouseEvent* event) {
    // A tap anywhere takes the keyboard focus away from whatever holds it.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool AuthGateWidget::onTop() const {
    // Without a router, being visible counts as being on top; with one, the current page must be
    // the gate or contain it.
    const FFRouter* router = FFRouter::of(this);
    if (!router) {
        return isVisible();
    }
    const QWidget* top = router->currentPage();
    return top != nullptr && (top == this || top->isAncestorOf(this));
}

QCoro::Task<> AuthGateWidget::pass(QPointer<AuthGateWidget> self) {
    if (!self) {
        co_return;
    }
    self->recovery_->hide();
    std::exception_ptr failure;
    // The error is stored rather than handled here, because the gate may have been destroyed
    // during the await and must be checked before it is touched.
    try {
        co_await openUserDatabase(currentUserUid());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The word "database" in this text is what makes showFailure() choose the database
        // sentence.
        self->showFailure(QStringLiteral("open the local database"), solvane::exceptionText(failure));
        co_return;
    }
    // As at log-in: the memory mirror is filled as soon as the user's database is open.
    co_await loadUserMemory();
    if (!self) {
        co_return;
    }
    // Read once, now: a document that arrives later does not change the decision.
    const std::optional<UsersRecord>& cached = cachedUserRecord();
    const QString accountType = cached ? cached->accountType() : QString();
    // If another page has become current meanwhile, navigating would override the user's own move,
    // so the pass stops silently.
    if (!self->onTop()) {
        co_return; // the router moved on meanwhile
    }
    const Target target = targetFor(accountType);
    FFRouter* router = FFRouter::of(self);
    try {
        // A missing router is thrown so that it is reported like a failed navigation, through the
        // catch below.
        if (!router) {
            throw std::runtime_error("no router");
        }
        if (target.navigation == Navigation::push) {
            router->pushNamed(target.routeName);
        } else {
            router->goNamed(target.routeName);
        }
    } catch (...) {
        // For example, "open PaymentPage" contains no "database", so the page sentence is shown.
        self->showFailure(QStringLiteral("open ") + target.routeName, solvane::currentExceptionText());
    }
}

void AuthGateWidget::showFailure(const QString& what, const QString& error) {
    // The step is inferred from the wording of `what`; a description containing "database"
    // anywhere selects the database sentence.
    const QString step =
        what.contains(QLatin1String("database")) ? QStringLiteral("database") : QStringLiteral("page");
    setProperty(kFailureProperty, step);
    if (auto* sentence = recovery_->findChild<FFLabel*>(QStringLiteral("gateFailureText"))) {
        sentence->setText(failureSentence(step));
    }
    solvane::logLine(QStringLiteral("Account gate: could not ") + what + QStringLiteral(": ") + error);
    if (auto* sink = solvane::noticeSink()) {
        // Any notice already on screen is dismissed first, so the error replaces it instead of
        // queuing behind it.
        sink->dismissCurrent();
        sink->showNotice(QStringLiteral("Error: ") + error, kNoticeDuration);
    }
    recovery_->show();
}

QCoro::Task<> AuthGateWidget::retry() {
    // Runs the whole pass again with a fresh guarded pointer: the panel is hidden, the database
    // reopened and the target decided anew.
    co_await pass(QPointer<AuthGateWidget>(this));
}

QCoro::Task<> AuthGateWidget::backToLogin() {
    QPointer<AuthGateWidget> self(this);
    prepareAuthEvent();
    co_await authManager().signOut();
    clearRedirectLocation();
    // The gate can be destroyed while sign-out is awaited, so navigation waits until the pointer
    // is checked.
    if (!self) {
        co_return;
    }
    goNamedAuth(self, QStringLiteral("auth_3_Login"), self->onTop());
}
