/*
 * Lays out the payment page and carries a credit purchase from the chosen amount to the browser's
 * checkout page. The constructor builds a header and two scrolling halves. The first holds
 * credits: the balance, the starter line, the custom amount field, three package cards, the
 * summary and the checkout button. The second holds the corporate plans. Choices land in the
 * model's selectedAmount and isCustomAmount through selectPackage() or the debounced
 * applyCustomAmount(), and rebuild() reflects them in the package outlines, the summary text
 * sources and the field border. checkout() applies any pending typed amount, checks the range,
 * asks the backend for a checkout address and opens it in the browser.
 */
#include "pages/payment_page/payment_page_widget.h"

#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "components/checkout_link/checkout_link_note.h"
#include "custom_code/actions/billing_actions.h"
#include "custom_code/functions/initials_and_domains.h"
#include "custom_code/functions/openrouter_request.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_margins.h"
#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "solvane_auth_flow/auth_screen_frame.h"
#include "solvane_auth_flow/auth_user_stream_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace solvane;

namespace {

// Typing in the custom amount field applies only after this pause, so an amount is not applied
// while it is half typed; checkout() applies a pending one at once.
constexpr std::chrono::milliseconds kCustomAmountDelay{2000};

struct Package {
    const char* name;
    const char* price;
    double amount;
};
// Each package's amount is its price as a number. rebuild() checks a package only when the amount
// in force equals its amount exactly and no custom amount is in force, so a typed 35 checks none
// of them.
constexpr Package kPackages[3] = {{"Starter", "$20", 20}, {"Popular", "$35", 35}, {"Best Value", "$50", 50}};

// Turns a ThemeTypography member into a style that asks the theme in force for it each time it is
// used, so labels follow theme changes.
FFThemeTextStyle role(TextStyle (ThemeTypography::*style)() const) {
    return [style](const FlutterFlowTheme& t) { return (t.typography().*style)(); };
}

FFThemeColor secondaryText() {
    return [](const FlutterFlowTheme& t) { return t.secondaryText(); };
}

FFThemeColor accent() {
    return [](const FlutterFlowTheme& t) { return t.secondary(); };
}

// The round avatar of the header: the initials of the signed-in user's name.
class InitialsAvatar : public QWidget {
public:
    explicit InitialsAvatar(QString initials, QWidget* parent = nullptr)
        : QWidget(parent)
        , initials_(std::move(initials)) {
        setFixedSize(36, 36);
    }

protected:
    // The avatar reads the theme on every paint: a circle in the primary colour, with the initials
    // centred in bold white.
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme->primary());
        painter.drawEllipse(rect());
        painter.setPen(Qt::white);
        painter.setFont(theme->titleSmall().override({.fontWeight = 700}).toFont());
        painter.drawText(rect(), Qt::AlignCenter, initials_);
    }

private:
    QString initials_;
};

// A thin line in the divider colour.
class DividerLine : public QWidget {
public:
    explicit DividerLine(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), FlutterFlowTheme::of()->alternate());
    }
};

// Each half scrolls vertically only. The viewport and the content are both left unfilled, so the
// page's own background shows through.
QScrollArea* scrolling(QWidget* content) {
    auto* scroll = new FFScrollArea();
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

// One line of the summary: the label at the start, the amount at the end.
QHBoxLayout* summaryLine(FFLabel* label, FFLabel* amount) {
    auto* row = new QHBoxLayout();
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(amount);
    return row;
}

// Refusals use the error colours. Both notice helpers do nothing when no notice sink is set.
void showRefusal(const QString& text) {
    if (NoticeSink* sink = noticeSink()) {
        sink->showNotice(text, kDefaultNoticeDuration, NoticeColors::error());
    }
}

void showNoticeText(const QString& text) {
    if (NoticeSink* sink = noticeSink()) {
        sink->showNotice(text);
    }
}

} // namespace

PaymentPageWidget::PaymentPageWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PaymentPage"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("yfxmfaei"));
    // The model is created before any builder runs, because buildCreditHalf(), the border colour
    // callback and rebuild() all read it.
    model_ = createModel<PaymentPageModel>(this);
    // With the fill on, the palette's Window colour, set on each theme change below, is what
    // paints behind the page.
    setAutoFillBackground(true);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildHeader());
    page->addWidget(new DividerLine());
    auto* halves = new QHBoxLayout();
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    // Both halves take stretch 1, so each gets half the width.
    halves->addWidget(scrolling(buildCreditHalf()), 1);
    halves->addWidget(scrolling(buildPlansHalf()), 1);
    page->addLayout(halves, 1);

    // New texts or fonts give the titles new heights; level them once the labels have them.
    auto levelLater = [this] { QTimer::singleShot(0, this, [this] { levelTitles(); }); };
    onLanguageChange(this, levelLater);
    onThemeChange(this, levelLater);
    onThemeChange(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, FlutterFlowTheme::of()->primaryBackground());
        setPalette(pal);
    });
    // rebuild() runs once here to check the package matching the model's starting amount and to
    // give the summary labels their text sources.
    rebuild();
}

PaymentPageWidget::~PaymentPageWidget() {
    model_->maybeDispose();
}

QWidget* PaymentPageWidget::buildHeader() {
    auto* header = new QWidget();
    header->setFixedHeight(64);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);

    auto* logo = new FFTapArea(new AuthLogo());
    logo->setName(QStringLiteral("solvane"));
    logo->setObjectName(QStringLiteral("headerLogo"));
    logo->setOnTapAsync([]() -> QCoro::Task<> { co_await launchURL(vendorSiteUrl()); });
    row->addWidget(logo);
    row->addWidget(FFLabel::fromId(QStringLiteral("khne0l5n"), [](const FlutterFlowTheme& t) {
        return t.titleLarge().override({.fontWeight = 700});
    }));
    row->addStretch(1);

    auto* workspaceText =
        FFLabel::fromId(QStringLiteral("lb6hzyaw"), role(&ThemeTypography::titleSmall), accent());
    // The label gives up the id as its object name, and the tap area around it takes that id
    // instead, so the id names the part that acts.
    workspaceText->setObjectName(QString());
    auto* workspace = new FFTapArea(workspaceText);
    workspace->setObjectName(QStringLiteral("lb6hzyaw"));
    QPointer<PaymentPageWidget> self(this);
    workspace->setOnTap([self] {
        if (self) {
            if (FFRouter* router = FFRouter::of(self)) {
                router->goNamed(QStringLiteral("MultiPromptWorkspace"));
            }
        }
    });
    // The tap area's accessible name copies the label's translated text after each language
    // change.
    onLanguageChange(workspace, [workspace, workspaceText] { workspace->setName(workspaceText->text()); });
    row->addWidget(workspace);

    // The avatar is made by a factory that turns the current user's display name into initials
    // each time the stream widget calls it.
    auto* avatar = new FFTapArea(new AuthUserStreamWidget([](QWidget* parent) -> QWidget* {
        return new InitialsAvatar(getInitials(currentUserDisplayName()), parent);
    }));
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setOnTap([self] {
        if (self) {
            if (FFRouter* router = FFRouter::of(self)) {
                router->pushNamed(QStringLiteral("UserProfile"));
            }
        }
    });
    onLanguageChange(avatar, [avatar] {
        // Named after where it leads: the settings page.
        avatar->setName(FFLocalizations::of().languageCode() == QLatin1String("ar")
                            ? QStringLiteral("الملف الشخصي")
                            : QStringLiteral("Profile"));
    });
    row->addWidget(avatar);
    return header;
}

QWidget* PaymentPageWidget::buildCreditHalf() {
    auto* half = new QWidget();
    auto* column = new QVBoxLayout(half);
    setDirectionalMargins(column, EdgeInsets::fromSTEB(24, 24, 16, 24));
    column->setSpacing(16);
    creditTitle_ = FFLabel::fromId(QStringLiteral("jhva49k5"), role(&ThemeTypography::headlineSmall));
    creditTitle_->setWordWrap(true);
    creditTitle_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Both titles report their resizes to eventFilter(), which levels them.
    creditTitle_->installEventFilter(this);
    column->addWidget(creditTitle_);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(12);
    cards->addWidget(new BalanceCardWidget(), 1);
    auto* info = new FFPanel([](const FlutterFlowTheme& t) { return t.secondaryBackground(); }, 12);
    info->setBorder(accent());
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(14, 12, 14, 12);
    auto* infoText = FFLabel::fromId(QStringLiteral("yfxg613i"), role(&ThemeTypography::bodySmall));
    infoText->setWordWrap(true);
    infoColumn->addWidget(infoText);
    cards->addWidget(info, 1);
    column->addLayout(cards);

    // Shows the starter credit from the cached user record, or 0 when there is no record yet.
    // rebuild() shows the line only once the record says the credit was granted.
    starterLine_ = new AuthUserStreamWidget([](QWidget* parent) -> QWidget* {
        const auto& record = cachedUserRecord();
        const double amount = record ? record->starterCreditAmount() : 0.0;
        return FFLabel::fixed(
            QStringLiteral("US$") + formatNumber(amount) + QStringLiteral(" Starter Credit Applied"),
            [](const FlutterFlowTheme& t) { return t.titleSmall().override({.fontWeight = 700}); },
            [](const FlutterFlowTheme& t) { return t.primary(); }, parent);
    });
    starterLine_->setObjectName(QStringLiteral("starterCreditLine"));
    column->addWidget(starterLine_);

    // The custom amount and the packages.
    auto* packagesCard = new FFPanel([](const FlutterFlowTheme& t) { return t.secondaryBackground(); }, 12);
    auto* packagesColumn = new QVBoxLayout(packagesCard);
    packagesColumn->setContentsMargins(16, 16, 16, 16);
    packagesColumn->setSpacing(12);
    customField_ = new FFTextField();
    customField_->setVariant(FFFieldVariant::outlined);
    customField_->setFocusBorder(false);
    // The box keeps the page's colour whatever its outline shows (none while the field has the
    // focus), so the field never turns into bare text on the card.
    customField_->setFillColor([](const FlutterFlowTheme& t) { return t.primaryBackground(); });
    // The editor, not the field, carries the text id as its object name; the same id supplies the
    // hint.
    customField_->lineEdit()->setObjectName(QStringLiteral("s9oo4wyq"));
    customField_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPointer<PaymentPageWidget> self(this);
    // The outline is transparent while the editor has focus. It takes the accent colour while a
    // typed amount is in force, and otherwise the page colour, which blends into the fill.
    // rebuild() asks the box to repaint so a change of choice shows.
    customField_->setBorderColor([self](const FlutterFlowTheme& t) {
        if (!self || self->customField_->lineEdit()->hasFocus()) {
            return QColor(Qt::transparent);
        }
        return self->model_->isCustomAmount ? t.secondary() : t.primaryBackground();
    });
    onLanguageChange(customField_, [this] {
        const QString hint = FFLocalizations::of().getText(QStringLiteral("s9oo4wyq"));
        customField_->setHint(hint);
        // Named by what it holds; the hint (with its minimum) is read as its description.
        customField_->setAccessibleFieldName(FFLocalizations::currentLocale().languageCode ==
                                                     QLatin1String("ar")
                                                 ? QStringLiteral("مبلغ مخصص")
                                                 : QStringLiteral("Custom amount"));
    });
    // The model holds the editor weakly; applyCustomAmount() reads the text through it and treats
    // a gone editor as an empty field.
    model_->txtCustomAmountTextController = customField_->lineEdit();
    // textEdited fires for the person's own edits, not for programmatic text changes. Each edit
    // hands the same key to the debouncer, and the page is held weakly in case it closes within
    // the delay.
    connect(customField_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        QPointer<PaymentPageWidget> page(this);
        debouncer_.debounce(
            customAmountKey(), kCustomAmountDelay,
            [page] {
                if (page) {
                    page->applyCustomAmount();
                }
            },
            this);
    });
    packagesColumn->addWidget(customField_);
    packagesColumn->addWidget(new DividerLine());
    packagesColumn->addWidget(
        FFLabel::fromId(QStringLiteral("yww66vfu"), role(&ThemeTypography::titleSmall)));
    auto* packageRow = new QHBoxLayout();
    packageRow->setSpacing(12);
    // Builds three tap areas named package1 to package3, each with the package's name and price as
    // its accessible name; a tap selects that package's amount.
    for (int i = 0; i < 3; ++i) {
        const Package& package = kPackages[i];
        packages_[i] = new PackageCardWidget(QString::fromLatin1(package.name),
                                             QString::fromLatin1(package.price), false);
        auto* tap = new FFTapArea(packages_[i]);
        tap->setName(QString::fromLatin1(package.name) + QLatin1Char(' ') +
                     QString::fromLatin1(package.price));
        tap->setObjectName(QStringLiteral("package") + QString::number(i + 1));
        // The chosen package shows only as the card's outline: read as the checked one.
        tap->setCheckable(true);
        tap->setExclusive(true);
        const double amount = package.amount;
        tap->setOnTap([self, amount] {
            if (self) {
                self->selectPackage(amount);
            }
        });
        packageRow->addWidget(tap, 1);
    }
    packagesColumn->addLayout(packageRow);
    column->addWidget(packagesCard);

    // The summary.
    auto* summary = new FFPanel([](const FlutterFlowTheme& t) { return t.secondaryBackground(); }, 12);
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(16, 16, 16, 16);
    summaryColumn->setSpacing(10);
    // The summary amounts start empty; rebuild() gives them text sources computed from the model.
    packageCredit_ = FFLabel::fixed(QString(), role(&ThemeTypography::bodyMedium));
    packageCredit_->setObjectName(QStringLiteral("packageCreditAmount"));
    serviceFee_ = FFLabel::fixed(QString(), role(&ThemeTypography::bodyMedium));
    serviceFee_->setObjectName(QStringLiteral("serviceFeeAmount"));
    total_ = FFLabel::fixed(QString(), [](const FlutterFlowTheme& t) {
        return t.titleMedium().override({.color = t.secondary(), .fontWeight = 700});
    });
    total_->setObjectName(QStringLiteral("totalAmount"));
    summaryColumn->addLayout(summaryLine(
        FFLabel::fromId(QStringLiteral("85ebg96s"), role(&ThemeTypography::bodyMedium), secondaryText()),
        packageCredit_));
    summaryColumn->addLayout(summaryLine(
        FFLabel::fromId(QStringLiteral("78ovdp54"), role(&ThemeTypography::bodyMedium), secondaryText()),
        serviceFee_));
    summaryColumn->addWidget(new DividerLine());
    summaryColumn->addLayout(summaryLine(FFLabel::fromId(QStringLiteral("x1w5rqlp"),
                                                         [](const FlutterFlowTheme& t) {
                                                             return t.titleMedium().override(
                                                                 {.color = t.secondary(), .fontWeight = 700});
                                                         }),
                                         total_));
    // The button's text and look come from the language and theme callbacks below rather than from
    // this constructor.
    checkoutButton_ = new FFButtonWidget(QString(),
                                         [self]() -> QCoro::Task<> {
                                             if (self) {
                                                 co_await self->checkout();
                                             }
                                         },
                                         {});
    checkoutButton_->setObjectName(QStringLiteral("wb9ghutb"));
    onLanguageChange(checkoutButton_, [this] {
        checkoutButton_->setText(FFLocalizations::of().getText(QStringLiteral("wb9ghutb")));
    });
    onThemeChange(checkoutButton_, [this] {
        const auto theme = FlutterFlowTheme::of();
        FFButtonOptions options;
        options.height = 44;
        options.width = 180;
        // The checkout button uses a fixed brand blue with white text in both themes, unlike the
        // theme-following panels.
        options.color = QColor(kAuthBlue);
        options.textStyle = theme->titleSmall().override({.color = QColor(Qt::white), .fontWeight = 600});
        options.borderRadius = BorderRadius::circular(10);
        checkoutButton_->setOptions(options);
    });
    summaryColumn->addWidget(checkoutButton_, 0, Qt::AlignTrailing);
    // The note stays empty until checkout() has an address the browser did not open.
    checkoutLink_ = new CheckoutLinkNote(QStringLiteral("The credit reaches your balance once it is paid."),
                                         QStringLiteral("يُضاف الرصيد إلى حسابك بعد إتمام الدفع."));
    summaryColumn->addWidget(checkoutLink_);
    column->addWidget(summary);
    column->addStretch(1);
    return half;
}

QWidget* PaymentPageWidget::buildPlansHalf() {
    auto* half = new QWidget();
    auto* column = new QVBoxLayout(half);
    setDirectionalMargins(column, EdgeInsets::fromSTEB(16, 24, 24, 24));
    column->setSpacing(16);
    plansTitle_ = FFLabel::fromId(QStringLiteral("9f0nb3bq"), role(&ThemeTypography::headlineSmall));
    plansTitle_->setWordWrap(true);
    plansTitle_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    plansTitle_->installEventFilter(this);
    column->addWidget(plansTitle_);

    QPointer<PaymentPageWidget> self(this);
    // Each plan card sits in a tap area named after the plan. The plan is produced at tap time by
    // `plan`, and the tap opens it through openPlan().
    auto addCard = [&](QWidget* card, const QString& name, const std::function<CorporatePlan()>& plan) {
        auto* tap = new FFTapArea(card);
        tap->setName(name);
        tap->setObjectName(QStringLiteral("plan_") + name);
        tap->setOnTap([self, plan] {
            if (self) {
                self->openPlan(plan());
            }
        });
        column->addWidget(tap);
    };
    // Changing the team card's tier calls rebuild().
    teamCard_ = new CorpCardWidget(QStringLiteral("Team"), [self](TeamTier) {
        if (self) {
            self->rebuild();
        }
    });
    CorpCardWidget* team = teamCard_;
    QPointer<CorpCardWidget> teamGuard(team);
    // The team plan is worked out at tap time from the card's chosen tier, falling back to the
    // two-to-five tier if the card is gone.
    addCard(team, QStringLiteral("Team"), [teamGuard] {
        return teamPlanOf(teamGuard ? teamGuard->model().selectedTier : TeamTier::twoToFive);
    });
    // Each corporate plan after the first three gets its own fixed card showing its name, user
    // range and monthly price.
    for (const CorporatePlan& plan : corporatePlans().subspan(3)) {
        addCard(new CorpCardFULLWidget(QString::fromLatin1(plan.name), QString::fromLatin1(plan.usersRange),
                                       planCardPrice(plan.monthly)),
                QString::fromLatin1(plan.name), [plan] { return plan; });
    }
    column->addStretch(1);
    return half;
}

void PaymentPageWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The claim runs once per page widget, however often the page is shown again.
    if (claimed_) {
        return;
    }
    claimed_ = true;
    // After the first frame: the backend decides whether a starter credit is due and writes it
    // into the user document, which the balance card and the starter line follow.
    QTimer::singleShot(0, this, [] {
        // The page neither awaits the claim nor reads a result from it.
        startGuarded(QStringLiteral("claimStarterCredit"),
                     []() -> QCoro::Task<> { co_await callClaimStarterCredit(); }());
    });
}

bool PaymentPageWidget::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == creditTitle_ || watched == plansTitle_) && event->type() == QEvent::Resize) {
        levelTitles();
    }
    // Resizes are only watched, never consumed: the base filter still decides what happens to the
    // event.
    return QWidget::eventFilter(watched, event);
}

// The two halves' titles take the height of the taller one, so whichever wraps onto more lines,
// the balance card and the first plan card start level.
void PaymentPageWidget::levelTitles() {
    // A title that is not laid out yet has no width to wrap at; levelling waits for the resize
    // that gives it one.
    if (!creditTitle_ || !plansTitle_ || creditTitle_->width() <= 0 || plansTitle_->width() <= 0) {
        return;
    }
    // Each title's wrapped height is taken at its own width, and the larger becomes both minimums.
    // Example: a title needing 64 pixels on two lines and one needing 32 on one line both get a
    // minimum of 64.
    const int tallest = std::max(creditTitle_->heightForWidth(creditTitle_->width()),
                                 plansTitle_->heightForWidth(plansTitle_->width()));
    for (FFLabel* title : {creditTitle_, plansTitle_}) {
        // Setting the same minimum again is skipped. A changed minimum can resize the title, which
        // comes back here through eventFilter(), and this check ends that loop.
        if (title->minimumHeight() != tallest) {
            title->setMinimumHeight(tallest);
        }
    }
}

void PaymentPageWidget::mousePressEvent(QMouseEvent* event) {
    // A press that reaches the page itself takes the focus from whichever widget inside the page
    // held it, such as the custom field, whose outline then shows again.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

void PaymentPageWidget::rebuild() {
    const double amount = model_->selectedAmount;
    for (int i = 0; i < 3; ++i) {
        // The comparison with the package amount is exact, and a package counts only while no
        // typed amount is in force.
        const bool chosen = !model_->isCustomAmount && amount == kPackages[i].amount;
        packages_[i]->setSelected(chosen);
        // The card's parent is the tap area built around it, which carries the checked state.
        if (auto* tap = qobject_cast<FFTapArea*>(packages_[i]->parentWidget())) {
            tap->setChecked(chosen);
        }
    }
    packageCredit_->setTextSource([this] { return packageCreditText(); });
    serviceFee_->setTextSource([this] { return serviceFeeText(); });
    total_->setTextSource([this] { return totalText(); });
    const auto& record = cachedUserRecord();
    // The starter line shows only once the cached record says the credit was granted.
    starterLine_->setVisible(record && record->starterCreditGranted());
    // Repaints the field box so its border colour callback sees the new isCustomAmount.
    customField_->box()->update();
}

QString PaymentPageWidget::packageCreditText() const {
    return formatNumber(model_->selectedAmount, QStringLiteral("$"));
}

QString PaymentPageWidget::serviceFeeText() const {
    // The fee and the total come from the shared credit functions of the amount in force, so all
    // three summary lines follow the same amount.
    return formatNumber(creditServiceFee(model_->selectedAmount), QStringLiteral("$"));
}

QString PaymentPageWidget::totalText() const {
    return formatNumber(creditCheckoutTotal(model_->selectedAmount), QStringLiteral("$"));
}

bool PaymentPageWidget::applyCustomAmount() {
    // Any pending debounced call is cancelled first, so an amount applied here, for example from
    // checkout(), is not applied a second time when the delay ends.
    debouncer_.cancel(customAmountKey());
    const QString text =
        model_->txtCustomAmountTextController ? model_->txtCustomAmountTextController->text() : QString();
    // readTypedCreditAmount sorts the text into empty, invalid or an amount.
    const TypedCreditAmount typed = readTypedCreditAmount(text);
    switch (typed.kind) {
    case TypedCreditAmount::Kind::empty:
        // A cleared field withdraws nothing and charges nothing new: the amount in force stays.
        return true;
    case TypedCreditAmount::Kind::invalid:
        // Never a default in its place: what is charged must be what the person typed.
        showRefusal(QStringLiteral("Enter the amount as a number, such as 20 or 42.50."));
        return false;
    case TypedCreditAmount::Kind::amount:
        break;
    }
    QPointer<QWidget> self(this);
    // A valid number is put in force even outside the allowed range, with a warning, and
    // checkout() refuses it later. Example: typing 15 makes 15 the amount, marks it custom, shows
    // the minimum notice and still returns true.
    safeSetState(self, [this, &typed] {
        model_->selectedAmount = typed.amount;
        model_->isCustomAmount = true;
    });
    if (typed.amount < kMinimumCreditAmount) {
        showRefusal(QStringLiteral("Minimum amount is $20."));
    } else if (typed.amount > kMaximumCreditAmount) {
        showRefusal(QStringLiteral("Maximum amount is ") +
                    formatNumber(kMaximumCreditAmount, QStringLiteral("$")) + QStringLiteral("."));
    }
    return true;
}

void PaymentPageWidget::selectPackage(double amount) {
    QPointer<QWidget> self(this);
    // A package tap drops any typed amount. isCustomAmount goes false, so the field's outline
    // leaves the accent colour once the box repaints.
    safeSetState(self, [this, amount] {
        model_->selectedAmount = amount;
        model_->isCustomAmount = false;
    });
}

QCoro::Task<> PaymentPageWidget::checkout() {
    QPointer<PaymentPageWidget> self(this);
    checkoutLink_->clear(); // an address of an earlier press is no longer the one to pay
    // An amount typed within the debounce delay is the one the person sees and means.
    if (debouncer_.isPending(customAmountKey()) && !applyCustomAmount()) {
        co_return;
    }
    // From here the amount in force is the one sent to the backend, whether it came from a package
    // or the field, and it must lie within the minimum and the maximum.
    const double amount = model_->selectedAmount;
    if (amount < kMinimumCreditAmount) {
        showRefusal(QStringLiteral("Minimum deposit is $20. Please select a higher package."));
        safeSetState(QPointer<QWidget>(self.data()));
        co_return;
    }
    if (amount > kMaximumCreditAmount) {
        showRefusal(QStringLiteral("Maximum deposit is ") +
                    formatNumber(kMaximumCreditAmount, QStringLiteral("$")) +
                    QStringLiteral(". Please enter a lower amount."));
        safeSetState(QPointer<QWidget>(self.data()));
        co_return;
    }
    // The backend creates the session for the amount. The page may close during the await, so
    // nothing after it touches the page until `self` is checked.
    const std::optional<QString> url = co_await callCreateCreditCheckoutSession(amount);
    if (!self) {
        co_return;
    }
    // The address is kept in the model whatever comes back, including none.
    model_->lastCheckoutUrl = url;
    // Only a non-empty http or https address goes to the browser. A missing or empty one only
    // shows the notice, while a non-web one is also logged.
    if (!url || url->isEmpty() || !isWebAddress(*url)) {
        if (url && !url->isEmpty()) {
            logLine(QStringLiteral("Checkout: refused to open an address that is not http or https"));
        }
        showNoticeText(QStringLiteral("Couldn't start checkout."));
        safeSetState(QPointer<QWidget>(self.data()));
        co_return;
    }
    std::exception_ptr failure;
    bool opened = false;
    // openURL may throw. The error is captured and reported after the handler, and no navigation
    // follows it.
    try {
        opened = co_await openURL(*url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine(QStringLiteral("Checkout: ") + exceptionText(failure));
        showNoticeText(QStringLiteral("Couldn't open the checkout page in the browser."));
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (!opened) {
        // Nobody is on the checkout page: the person stays here with its address to open by hand.
        logLine(QStringLiteral("Checkout: the browser did not open the checkout page"));
        checkoutLink_->showAddress(*url);
        co_return;
    }
    // Once the browser has the checkout page, the person is sent on to the workspace; the credit
    // arrives separately, as the link note's text says.
    if (FFRouter* router = FFRouter::of(self)) {
        router->pushNamed(QStringLiteral("MultiPromptWorkspace"));
    }
    safeSetState(QPointer<QWidget>(self.data()));
}

void PaymentPageWidget::openPlan(const CorporatePlan& plan) {
    // Corporate plans are refused for an email on a public mail domain, as isPublicDomain() judges
    // it.
    if (isPublicDomain(currentUserEmail())) {
        showNoticeText(QStringLiteral("Corporate plans require a business domain email."));
        return;
    }
    if (FFRouter* router = FFRouter::of(this)) {
        // The onboarding page gets the plan's monthly and annual prices as numbers in text, plus
        // its plan key.
        router->pushNamed(QStringLiteral("CorporateOnboarding"), {},
                          {{QStringLiteral("selectedPlan"), QString::number(plan.monthly)},
                           {QStringLiteral("selectedPlanYearly"), QString::number(plan.annual)},
                           {QStringLiteral("planKey"), plan.planKey()}});
    }
}
