/*
 * A five-step corporate onboarding page: the plan's billing period, the company's name and domain,
 * payment through a checkout in the browser, a provisioning key for the backend, and a closing
 * summary. The constructor builds one card per step into a single column, and rebuild shows only
 * the card whose number equals the model's step, updating the step bar, the period boxes and every
 * label held in dynamicTexts_. Step changes go through setStep or safeSetState on
 * CorporateOnboardingModel, which keeps the step, the choices and the backend's answers.
 * completeCheckout creates or updates the company document named after the administrator's e-mail
 * domain, sets the user's account type and company, opens the checkout address and waits for
 * activation. Each of its waits is bound to lifetime_, so leaving the page ends it with OwnerGone.
 */
#include "pages/corporate_onboarding/corporate_onboarding_widget.h"

#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/schema/users_record.h"
#include "components/checkout_link/checkout_link_note.h"
#include "custom_code/actions/billing_actions.h"
#include "custom_code/actions/wait_for_company_activation.h"
#include "custom_code/functions/corporate_plans.h"
#include "custom_code/functions/initials_and_domains.h"
#include "custom_code/functions/public_mail_domains.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_animations.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "identity/identity.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace solvane;
using solvane::plugins::FirestoreClient;

namespace {

// The fill of the chosen billing-period box and of the ready step's badge; white text and icons
// are drawn over it.
constexpr QRgb kHighlightBlue = 0xFF4791EC;

// Turns a typography member into a theme function, so the style is read again from the current
// theme each time it is asked for; for example, textRole(&ThemeTypography::labelMedium) returns
// t.typography().labelMedium() for whatever theme is passed in.
FFThemeTextStyle textRole(TextStyle (ThemeTypography::*role)() const) {
    return [role](const FlutterFlowTheme& t) { return (t.typography().*role)(); };
}

// The secondary text colour as a theme function, re-read on every theme change like textRole.
FFThemeColor secondaryText() {
    return [](const FlutterFlowTheme& t) { return t.secondaryText(); };
}

// Does nothing when no notice sink is set, so a message raised while none is set is dropped.
void notify(const QString& text) {
    if (NoticeSink* sink = noticeSink()) {
        sink->showNotice(text);
    }
}

// The text ids of the refusals a company's domain can meet.
const QString kPublicDomainRefusal = QStringLiteral("q7m2xk4d");
// Shown only when reading an existing company document fails with permission-denied (see
// completeCheckout).
const QString kDomainTaken = QStringLiteral("t3h8ns5w");

// The thin line between parts of a step's card.
class StepDivider : public QWidget {
public:
    // Fixed at one pixel high; its width comes from the card's column.
    StepDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The colour is read at each paint, so the line follows a theme change without being
        // rebuilt.
        QPainter(this).fillRect(rect(), FlutterFlowTheme::of()->alternate());
    }
};

// The short line between two nodes of the step bar. It is as tall as a node's badge and sits
// level with it, so its line runs through the badges' centres.
class StepConnector : public QWidget {
public:
    StepConnector() {
        setObjectName(QStringLiteral("stepConnector"));
        // The bar adds connectors with Qt::AlignTop, and the nodes sit at the top too; a height
        // equal to the badge makes the painted line cross the badges' middle.
        setFixedSize(40, StepNodeWidget::kBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The line is centred in the widget's height: for a height of 32 it fills rows 15 and 16.
        constexpr int kThickness = 2;
        // The secondary text colour: the divider colour all but vanishes on the dark page.
        QPainter(this).fillRect(QRect(0, (height() - kThickness) / 2, width(), kThickness),
                                FlutterFlowTheme::of()->secondaryText());
    }
};

// The fades the page plays: the chosen plan's name as the page opens, the badge of the last
// step as it is first shown.
AnimationInfo pageLoadFade(double from, std::chrono::milliseconds duration) {
    // The factory makes new effects each time it is called: a fade from `from` up to full opacity
    // with no delay, eased in and out, over `duration`.
    return AnimationInfo(AnimationTrigger::onPageLoad, [from, duration] {
        return FFEffects{std::make_shared<FadeEffect>(std::chrono::milliseconds(0), duration,
                                                      Curves::easeInOut(), from, 1.0)};
    });
}

// A domain as a company would write it: no "@", no surrounding blanks, lower case.
QString normalizedDomain(const QString& typed) {
    // Example: " @@Acme.COM " becomes "@@Acme.COM" after trimWs, loses both leading "@" in the
    // loop, and ends as "acme.com"; the second trimmed() drops blanks left between an "@" and the
    // name.
    QString domain = trimWs(typed);
    while (domain.startsWith(QLatin1Char('@'))) {
        domain.remove(0, 1);
    }
    return domain.trimmed().toLower();
}

// Refuses an empty text, any "@" left after normalizing, a text with no dot, a leading or trailing
// dot, and any whitespace: "acme.com" passes, while "acme", ".acme.com" and "ac me.com" fail.
bool plausibleDomain(const QString& domain) {
    if (domain.isEmpty() || domain.contains(QLatin1Char('@')) || !domain.contains(QLatin1Char('.')) ||
        domain.startsWith(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.'))) {
        return false;
    }
    for (const QChar c : domain) {
        if (c.isSpace()) {
            return false;
        }
    }
    return true;
}

// Fills `column` with the card's own layout, which the caller then adds parts to; the card owns
// that layout.
QWidget* newStepCard(QVBoxLayout*& column) {
    auto* card = new FFPanel([](const FlutterFlowTheme& t) { return t.secondaryBackground(); }, 16);
    card->setBorder([](const FlutterFlowTheme& t) { return t.alternate(); });
    column = new QVBoxLayout(card);
    column->setContentsMargins(28, 20, 28, 24);
    column->setSpacing(14);
    // Each part at its own height, one below the other: room to spare goes below the card's end.
    column->setAlignment(Qt::AlignTop);
    return card;
}

} // namespace

// A missing monthly or yearly price becomes an empty string, so priceText still gives "$/mo" or
// "$/yr"; the plan key stays optional because completeCheckout refuses one that is absent or
// empty.
CorporateOnboardingWidget::CorporateOnboardingWidget(std::optional<QString> selectedPlan,
                                                     std::optional<QString> selectedPlanYearly,
                                                     std::optional<QString> planKey, QWidget* parent)
    : QWidget(parent)
    , selectedPlan_(selectedPlan.value_or(QString()))
    , selectedPlanYearly_(selectedPlanYearly.value_or(QString()))
    , planKey_(std::move(planKey)) {
    setObjectName(QStringLiteral("CorporateOnboarding"));
    // The step builders and rebuild read model_, so it must exist before any of them runs.
    model_ = createModel<CorporateOnboardingModel>(this);
    // buildPlanStep and buildReadyStep fetch these two entries with at(), which throws
    // std::out_of_range if an entry is not there yet, so both are added before the cards are
    // built.
    animationsMap_.emplace(QStringLiteral("textOnPageLoadAnimation"),
                           pageLoadFade(0.525, std::chrono::milliseconds(900)));
    animationsMap_.emplace(QStringLiteral("containerOnPageLoadAnimation"),
                           pageLoadFade(0.42, std::chrono::milliseconds(920)));
    // The page paints its own background from the palette; the theme hook rewrites the Window
    // colour so the background follows the theme.
    setAutoFillBackground(true);
    onThemeChange(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, FlutterFlowTheme::of()->primaryBackground());
        setPalette(pal);
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new FFScrollArea();
    // The viewport and the content do not fill themselves, so the page's themed background shows
    // through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 32, 24, 32);
    page->setSpacing(28);

    // The step bar.
    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    const QString labels[5] = {QStringLiteral("l93xkz3n"), QStringLiteral("o98srvyf"),
                               QStringLiteral("m81izrc9"), QStringLiteral("ilngdu34"),
                               QStringLiteral("0hvmr43i")};
    // Five nodes with a connector before every node but the first: four connectors in all.
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            bar->addWidget(new StepConnector(), 0, Qt::AlignTop);
        }
        const QString label = labels[i];
        const int index = i + 1;
        // nodes_ gets whatever the builder stored in node and stays null if the builder has not
        // run by then; rebuild calls every entry.
        StepNodeWidget* node = nullptr;
        bar->addWidget(wrapWithModel(
            model_->stepNodeModels[static_cast<size_t>(i)],
            [&node, label, index, this](QWidget* holder) -> QWidget* {
                // A node starts from the model's step at construction; rebuild passes it each
                // later step.
                node = new StepNodeWidget(label, index, model_->step, holder);
                return node;
            },
            [] {}));
        nodes_[static_cast<size_t>(i)] = node;
    }
    bar->addStretch(1);
    page->addLayout(bar);

    auto* stepsHost = new QWidget();
    stepsHost->setMaximumWidth(760);
    stepsHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only the card of the current step is shown, at its own height (hidden cards take no room,
    // where a stack would give every card the height of the tallest).
    auto* stepsColumn = new QVBoxLayout(stepsHost);
    stepsColumn->setContentsMargins(0, 0, 0, 0);
    // The cards' order is the steps' order: rebuild shows card i only when i + 1 equals the step.
    // Building them also fills periodBoxes_, yearlyPrice_, freeMonth_ and dynamicTexts_, all of
    // which rebuild uses.
    stepCards_ = {buildPlanStep(), buildCompanyStep(), buildPaymentStep(), buildKeyStep(), buildReadyStep()};
    for (QWidget* card : stepCards_) {
        stepsColumn->addWidget(card);
    }
    // As wide as the window allows up to 760, centred.
    auto* centred = new QHBoxLayout();
    centred->addStretch(1);
    // The host's stretch of 100 against 1 on each side gives it nearly all spare width until it
    // reaches its 760 maximum; past that the two side stretches share what is left and so centre
    // it.
    centred->addWidget(stepsHost, 100);
    centred->addStretch(1);
    page->addLayout(centred);
    // The empty footer strip under the card.
    page->addSpacing(24);
    page->addStretch(1);
    // rebuild needs every card and the widgets the builders stored, so it runs only after all of
    // them.
    rebuild();
    // The page name is the current step's localized name, so it is set again when the language
    // changes.
    onLanguageChange(this, [this] { setFFPageName(this, stepName(model_->step)); });
}

CorporateOnboardingWidget::~CorporateOnboardingWidget() {
    model_->maybeDispose();
}

void CorporateOnboardingWidget::mousePressEvent(QMouseEvent* event) {
    // Only a focus held inside this page is cleared, so a press on the page's bare background
    // takes the cursor out of a field; the press then gets its usual handling.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

QString CorporateOnboardingWidget::priceText(bool annual) const {
    // Example: a yearly price of "490" gives "$490/yr" and a monthly one of "49" gives "$49/mo";
    // the stored strings are used as given.
    return annual ? QStringLiteral("$") + selectedPlanYearly_ + QStringLiteral("/yr")
                  : QStringLiteral("$") + selectedPlan_ + QStringLiteral("/mo");
}

void CorporateOnboardingWidget::setStep(int step) {
    QPointer<QWidget> self(this);
    // The step is held to 1..5 (7 becomes 5, 0 becomes 1) and is changed through safeSetState with
    // a guarded pointer to this page.
    safeSetState(self, [this, step] { model_->step = std::clamp(step, 1, 5); });
}

QString CorporateOnboardingWidget::stepName(int step) {
    // Each step says where the person is: the step bar's "Plan" for the first (its card's caption
    // names the plan, not the step), the card's own heading for the others.
    static const char* const ids[5] = {"l93xkz3n", "f8q1odo2", "zgpfoswr", "qoa94wcd", "rpxwmj03"};
    // After the clamp, step minus one indexes the five ids 0..4, so any int picks a valid entry.
    return FFLocalizations::of().getText(QString::fromLatin1(ids[std::clamp(step, 1, 5) - 1]));
}

void CorporateOnboardingWidget::rebuild() {
    for (StepNodeWidget* node : nodes_) {
        node->setCurrentStep(model_->step);
    }
    // The focus is read before the cards change visibility, because hiding the card that holds it
    // moves the focus elsewhere and the check would then miss it.
    QWidget* focused = QApplication::focusWidget();
    const bool focusOnPage = focused && (focused == this || isAncestorOf(focused));
    for (size_t i = 0; i < stepCards_.size(); ++i) {
        stepCards_[i]->setVisible(static_cast<int>(i) + 1 == model_->step);
    }
    setFFPageName(this, stepName(model_->step));
    // The focus moves only on a real change of step after the first show, and only when it was on
    // this page before the cards changed.
    if (shownStep_ != 0 && shownStep_ != model_->step && focusOnPage) {
        // The card that held the focus went away with its step: the focus goes to the new step,
        // its first field or the page itself, which is named after the step.
        QWidget* card = stepCard(model_->step);
        if (QWidget* field = ffFirstField(card)) {
            field->setFocus(Qt::OtherFocusReason);
            // A field does not name the step, so the step's name is announced; when the focus goes
            // to the page instead, its page name already says the step.
            ffAnnounce(this, stepName(model_->step));
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    }
    shownStep_ = model_->step;
    // These labels compute their text from the model, such as the prices and the ready step's
    // values, so each rebuild makes them read the model again.
    for (FFLabel* text : dynamicTexts_) {
        text->refresh();
    }
    // Box 0 is monthly and box 1 is annual; update repaints each box, whose fill function reads
    // isAnnual.
    for (int i = 0; i < 2; ++i) {
        QWidget* box = periodBoxes_[static_cast<size_t>(i)];
        box->update();
        // The chosen period shows only as the box's fill: read as the checked one.
        if (auto* tap = qobject_cast<FFTapArea*>(box->parentWidget())) {
            // The tap area is the box's parent only when the cast succeeds; a box with any other
            // parent just repaints.
            tap->setChecked(model_->isAnnual == (i == 1));
        }
    }
    // Both labels are hidden for monthly billing, so the price row then holds the monthly price
    // alone.
    yearlyPrice_->setVisible(model_->isAnnual);
    freeMonth_->setVisible(model_->isAnnual);
}

QWidget* CorporateOnboardingWidget::buildPlanStep() {
    QVBoxLayout* column = nullptr;
    QWidget* card = newStepCard(column);
    QPointer<CorporateOnboardingWidget> self(this);
    // Back from the first step leaves the onboarding for the route named PaymentPage instead of
    // moving to another step.
    column->addWidget(makeAuthBackButton([self]() -> QCoro::Task<> {
                          if (self) {
                              if (FFRouter* router = FFRouter::of(self)) {
                                  router->pushNamed(QStringLiteral("PaymentPage"));
                              }
                          }
                          co_return;
                      }),
                      0, Qt::AlignLeading);
    column->addWidget(FFLabel::fromId(QStringLiteral("cx8bpco8"), textRole(&ThemeTypography::labelMedium),
                                      secondaryText()));
    auto* planName = new FFLabel(
        [this] {
            // The plan by its name where the catalogue knows it; the price line below tells its price.
            if (planKey_) {
                if (const auto plan = corporatePlanByKey(*planKey_)) {
                    return plan->displayName();
                }
            }
            // With no catalogue match the passed monthly price string is shown here, and "Custom
            // Plan" only when that is empty too.
            return selectedPlan_.isEmpty() ? QStringLiteral("Custom Plan") : selectedPlan_;
        },
        [](const FlutterFlowTheme& t) { return t.headlineMedium().override({.fontWeight = 700}); });
    planName->setObjectName(QStringLiteral("selectedPlanName"));
    column->addWidget(
        animateOnPageLoad(planName, animationsMap_.at(QStringLiteral("textOnPageLoadAnimation"))));

    auto* periods = new QHBoxLayout();
    periods->setSpacing(12);
    const QString periodIds[2] = {QStringLiteral("k0e5sd5d"), QStringLiteral("tbnrq7iy")};
    for (int i = 0; i < 2; ++i) {
        const bool annual = i == 1;
        // The fill is worked out at each paint: the highlight colour when this box's period is the
        // chosen one, otherwise the page background; a page that is gone counts as nothing chosen.
        auto* box = new FFPanel(
            [self, annual](const FlutterFlowTheme& t) {
                const bool chosen = self && self->model_->isAnnual == annual;
                return chosen ? QColor(kHighlightBlue) : t.primaryBackground();
            },
            10);
        box->setBorder([](const FlutterFlowTheme& t) { return t.alternate(); });
        box->setMinimumHeight(44);
        auto* boxRow = new QHBoxLayout(box);
        auto* label = FFLabel::fromId(periodIds[i], textRole(&ThemeTypography::titleSmall),
                                      [self, annual](const FlutterFlowTheme& t) {
                                          const bool chosen = self && self->model_->isAnnual == annual;
                                          return chosen ? QColor(Qt::white) : t.primaryText();
                                      });
        // The label drops its object name; the tap area carries the text id as its object name and
        // the label's text as its accessible name.
        label->setObjectName(QString());
        dynamicTexts_.push_back(label);
        boxRow->addWidget(label, 0, Qt::AlignCenter);
        auto* tap = new FFTapArea(box);
        tap->setObjectName(periodIds[i]);
        // Checkable and exclusive, so the two period boxes read as one choice; rebuild sets which
        // one is checked.
        tap->setCheckable(true);
        tap->setExclusive(true);
        onLanguageChange(tap, [tap, label] { tap->setName(label->text()); });
        tap->setOnTap([self, annual] {
            if (self) {
                QPointer<QWidget> view(self.data());
                // Only the billing period changes; the step stays where it is.
                safeSetState(view, [&] { self->model_->isAnnual = annual; });
            }
        });
        periodBoxes_[static_cast<size_t>(i)] = box;
        periods->addWidget(tap, 1);
    }
    column->addLayout(periods);

    auto* priceRow = new QHBoxLayout();
    priceRow->setSpacing(12);
    auto* yearly = new FFLabel(
        [this] { return model_->isAnnual ? priceText(true) : QString(); },
        [](const FlutterFlowTheme& t) { return t.headlineSmall().override({.fontWeight = 700}); });
    auto* monthly = new FFLabel([this] { return priceText(false); },
                                [self](const FlutterFlowTheme& t) {
                                    const bool annual = self && self->model_->isAnnual;
                                    // When annual billing is chosen, the monthly price shrinks to
                                    // a secondary-coloured title; for monthly billing it is the
                                    // bold headline.
                                    return annual ? t.titleMedium().override({.color = t.secondary()})
                                                  : t.headlineSmall().override({.fontWeight = 700});
                                });
    auto* free = FFLabel::fromId(QStringLiteral("n4p4h494"), textRole(&ThemeTypography::labelMedium),
                                 [](const FlutterFlowTheme& t) { return t.success(); });
    yearly->setObjectName(QStringLiteral("priceYearly"));
    monthly->setObjectName(QStringLiteral("priceMonthly"));
    // The two price labels are refreshed on each rebuild; the free-month label keeps its fixed
    // text and is only shown or hidden.
    dynamicTexts_.insert(dynamicTexts_.end(), {yearly, monthly});
    priceRow->addWidget(yearly);
    priceRow->addWidget(monthly);
    priceRow->addWidget(free);
    priceRow->addStretch(1);
    column->addLayout(priceRow);
    // "1 month free" and the yearly price exist only for annual billing.
    yearlyPrice_ = yearly;
    freeMonth_ = free;
    column->addWidget(new StepDivider());
    auto* features = new QGridLayout();
    features->setHorizontalSpacing(24);
    features->setVerticalSpacing(10);
    const QString featureIds[6] = {QStringLiteral("5l8403i1"), QStringLiteral("khqyfz85"),
                                   QStringLiteral("be7ar0yh"), QStringLiteral("i966arpt"),
                                   QStringLiteral("397u2w6p"), QStringLiteral("0udzp8bw")};
    // Six features in two columns: row i / 2, column i % 2, so feature 5 lands in row 2, column 1.
    for (int i = 0; i < 6; ++i) {
        const QString id = featureIds[i];
        features->addWidget(
            wrapWithModel(
                model_->featureItemModels[static_cast<size_t>(i)],
                [id](QWidget* holder) -> QWidget* { return new FeatureItemWidget(id, holder); }, [] {}),
            i / 2, i % 2);
    }
    column->addLayout(features);
    // Continue on the plan step checks nothing: the period choice always has a value.
    auto* next = makeAuthButton(QStringLiteral("uiw4gz0h"), [self]() -> QCoro::Task<> {
        if (self) {
            self->setStep(2);
        }
        co_return;
    });
    onLanguageChange(next, [next] { retranslateAuthButton(next); });
    column->addWidget(next, 0, Qt::AlignTrailing);
    return card;
}

QWidget* CorporateOnboardingWidget::buildCompanyStep() {
    QVBoxLayout* column = nullptr;
    QWidget* card = newStepCard(column);
    QPointer<CorporateOnboardingWidget> self(this);
    column->addWidget(makeAuthBackButton([self]() -> QCoro::Task<> {
                          if (self) {
                              self->setStep(1);
                          }
                          co_return;
                      }),
                      0, Qt::AlignLeading);
    column->addWidget(FFLabel::fromId(QStringLiteral("f8q1odo2"), textRole(&ThemeTypography::headlineSmall)));
    column->addWidget(
        FFLabel::fromId(QStringLiteral("iuqv9rya"), textRole(&ThemeTypography::bodyMedium), secondaryText()));
    // The model keeps guarded pointers to both line edits; continueFromCompany and
    // completeCheckout read them and take an empty text when an edit is gone.
    companyField_ = makeAuthTextField(QStringLiteral("4w4h6l7x"));
    domainField_ = makeAuthTextField(QStringLiteral("yhh769oj"));
    for (FFTextField* field : {companyField_, domainField_}) {
        styleOnCard(field);
    }
    // One hook retranslates both fields, hung on the company field.
    onLanguageChange(companyField_, [this] {
        retranslateAuthTextField(companyField_);
        retranslateAuthTextField(domainField_);
    });
    model_->companyNameController = companyField_->lineEdit();
    model_->domainController = domainField_->lineEdit();
    column->addWidget(companyField_);
    column->addWidget(domainField_);
    // Stays on the step, in the error colour, once Continue met an address of a public mail
    // provider: nothing the person types here changes the domain the company would have.
    publicDomainNote_ = FFLabel::fromId(kPublicDomainRefusal, textRole(&ThemeTypography::bodyMedium),
                                        [](const FlutterFlowTheme& t) { return t.error(); });
    publicDomainNote_->setWordWrap(true);
    publicDomainNote_->hide();
    column->addWidget(publicDomainNote_);
    auto* next = makeAuthButton(QStringLiteral("74orivup"), [self]() -> QCoro::Task<> {
        if (self) {
            self->continueFromCompany();
        }
        co_return;
    });
    onLanguageChange(next, [next] { retranslateAuthButton(next); });
    column->addWidget(next, 0, Qt::AlignTrailing);
    return card;
}

void CorporateOnboardingWidget::continueFromCompany() {
    const QString name = model_->companyNameController ? model_->companyNameController->text() : QString();
    const QString typedDomain = model_->domainController ? model_->domainController->text() : QString();
    // Blank texts are not a company: a name or domain of spaces alone is refused like an empty one.
    if (trimWs(name).isEmpty() || trimWs(typedDomain).isEmpty()) {
        notify(QStringLiteral("\"Please enter both your company name and corporate domain.\""));
        return;
    }
    // The typed domain is normalized before the check and before it is stored, so "@Acme.com" is
    // kept as "acme.com".
    const QString domain = normalizedDomain(typedDomain);
    if (!plausibleDomain(domain)) {
        notify(QStringLiteral("Enter your company's domain, such as acme.com."));
        return;
    }
    // The company's domain is the person's own e-mail domain (see completeCheckout); a public
    // mail provider's takes no company, and the backend would refuse it.
    const bool publicProvider = isPublicMailProviderDomain(emailDomain(currentUserEmail()));
    publicDomainNote_->setVisible(publicProvider);
    if (publicProvider) {
        notify(FFLocalizations::of().getText(kPublicDomainRefusal));
        return;
    }
    QPointer<QWidget> self(this);
    // domainText keeps the typed domain for the ready step's summary; the company document itself
    // takes its domain from the signed-in address in completeCheckout.
    safeSetState(self, [this, &domain] {
        model_->domainText = domain;
        model_->step = 3;
    });
}

QWidget* CorporateOnboardingWidget::buildPaymentStep() {
    QVBoxLayout* column = nullptr;
    QWidget* card = newStepCard(column);
    QPointer<CorporateOnboardingWidget> self(this);
    column->addWidget(makeAuthBackButton([self]() -> QCoro::Task<> {
                          if (self) {
                              self->setStep(2);
                          }
                          co_return;
                      }),
                      0, Qt::AlignLeading);
    column->addWidget(FFLabel::fromId(QStringLiteral("zgpfoswr"), textRole(&ThemeTypography::headlineSmall)));
    auto* box = new FFPanel([](const FlutterFlowTheme& t) { return t.primaryBackground(); }, 10);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 12, 16, 12);
    boxRow->addWidget(
        FFLabel::fromId(QStringLiteral("c8458qwp"), textRole(&ThemeTypography::bodyMedium), secondaryText()));
    auto* price =
        new FFLabel([this] { return priceText(model_->isAnnual); },
                    [](const FlutterFlowTheme& t) { return t.titleMedium().override({.fontWeight = 700}); });
    price->setObjectName(QStringLiteral("checkoutPrice"));
    dynamicTexts_.push_back(price);
    boxRow->addWidget(price);
    boxRow->addStretch(1);
    column->addWidget(box);
    // The press waits for the whole checkout, activation wait included.
    auto* checkout = makeAuthButton(QStringLiteral("783vi9x4"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->completeCheckout();
        }
    });
    onLanguageChange(checkout, [checkout] { retranslateAuthButton(checkout); });
    column->addWidget(checkout, 0, Qt::AlignTrailing);
    // The hint is given in English and in Arabic.
    checkoutLink_ =
        new CheckoutLinkNote(QStringLiteral("Once it is paid, press the button above again to go on."),
                             QStringLiteral("بعد إتمام الدفع، اضغط الزر أعلاه مرة أخرى للمتابعة."));
    column->addWidget(checkoutLink_);
    return card;
}

// Every wait of the checkout is the page's own (whileAlive): when the page goes, the action ends
// there with OwnerGone, which the button's press lets through, instead of staying suspended on
// work nobody will read.
QCoro::Task<> CorporateOnboardingWidget::completeCheckout() {
    QPointer<CorporateOnboardingWidget> self(this);
    checkoutLink_->clear(); // an address of an earlier press is no longer the one to pay
    // An absent or empty plan key stops the checkout before anything is read or written.
    if (!planKey_ || planKey_->isEmpty()) {
        notify(QStringLiteral("No plan was chosen. Go back to the payment page and pick a plan."));
        co_return;
    }
    const QString uid = currentUserUid();
    const std::optional<DocumentReference> userRef = currentUserReference();
    // Both the uid and the user's document reference are needed: the uid becomes the company's
    // administrator and the reference is updated below.
    if (uid.isEmpty() || !userRef) {
        notify(QStringLiteral("Please sign in again to continue."));
        co_return;
    }
    // The company's domain is the administrator's own e-mail domain, never the typed one:
    // colleagues join by the domain, so only someone who holds an address of it may claim it.
    // It is written in its one canonical form (as the backend and the rules compare it), so the
    // same domain spelled another way is the same company.
    if (emailDomain(currentUserEmail()).isEmpty()) {
        notify(QStringLiteral("Your account has no e-mail address to take the company's domain from."));
        co_return;
    }
    // The canonical form is checked on its own: an address can have a domain and still be refused,
    // in which case the problem's text is shown with the notice.
    const auto canonical = solvane::identity::emailDomain(currentUserEmail().toStdString());
    if (!canonical.valid()) {
        notify(QStringLiteral("No company can be registered for your address's domain: ") +
               QString::fromStdString(canonical.problem));
        co_return;
    }
    const QString domain = QString::fromStdString(canonical.name);
    const QString planKey = *planKey_;
    const bool isAnnual = model_->isAnnual;
    const QString companyName =
        model_->companyNameController ? model_->companyNameController->text() : QString();

    // One company per domain, kept under the domain itself: a second press, or a second
    // onboarding of the same person, finds the unpaid company of the first and updates it.
    const QString companyId = domain;
    const QString companyPath = companyRef(companyId).path();
    // A company kept from an earlier press skips the first read but is still read again below for
    // its status.
    std::optional<CompaniesRecord> company = model_->createdCompany;
    std::exception_ptr failure;
    bool alreadyActive = false;
    bool domainTaken = false;
    // reading is true only during the first read, so a permission-denied there is taken as a
    // colleague's company; the same error from the later read, the update or the create gives the
    // general failure notice.
    bool reading = false;
    try {
        if (!company) {
            reading = true;
            const auto snapshot = co_await solvane::whileAlive(&lifetime_, FirestoreClient::get(companyPath));
            reading = false;
            if (snapshot.exists) {
                company = CompaniesRecord::fromSnapshot(snapshot);
            }
        }
        if (company) {
            const auto snapshot =
                co_await solvane::whileAlive(&lifetime_, FirestoreClient::get(company->reference().path()));
            // An active company is left as it is; any other company found (pending or missing on
            // re-read) only gets its name and plan rewritten, keeping its domain, administrator
            // and status.
            if (snapshot.exists &&
                CompaniesRecord::fromSnapshot(snapshot).subscriptionStatus() == QLatin1String("active")) {
                alreadyActive = true;
            } else {
                CompaniesRecordFields changes;
                changes.companyName = companyName;
                changes.plan = planKey;
                co_await solvane::whileAlive(
                    &lifetime_,
                    FirestoreClient::update(company->reference().path(), createCompaniesRecordData(changes)));
            }
        } else {
            const DocumentReference ref = CompaniesRecord::collection().doc(companyId);
            CompaniesRecordFields fields;
            fields.companyName = companyName;
            fields.domain = domain;
            fields.adminUid = uid;
            fields.plan = planKey;
            // maxSeats starts at zero, which readyMaxUsersText replaces with the plan's seat limit
            // until a positive value is stored.
            fields.maxSeats = 0;
            fields.activeSeatsCount = 1;
            fields.subscriptionStatus = QStringLiteral("pending_payment");
            fields.createdAt = QDateTime::currentDateTime();
            const FirestoreData companyData = createCompaniesRecordData(fields);
            co_await solvane::whileAlive(&lifetime_, FirestoreClient::create(ref.path(), companyData));
            // The record is built from the data just written instead of being read back.
            company = CompaniesRecord::getDocumentFromData(companyData, ref);
        }
    } catch (const solvane::OwnerGone&) {
        // OwnerGone passes through so the action ends with the page; every other error is stored
        // and reported below.
        throw;
    } catch (const solvane::plugins::FirestoreException& error) {
        // Only the administrator reads a company: one that cannot be read is a colleague's.
        domainTaken = reading && error.code() == QLatin1String("permission-denied");
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine(QStringLiteral("Corporate checkout: company document: ") + exceptionText(failure));
        notify(domainTaken ? FFLocalizations::of().getText(kDomainTaken)
                           : QStringLiteral("Couldn't save your company. Please try again."));
        co_return;
    }
    // Kept before either branch, so a later press starts from this company instead of reading it
    // again first.
    model_->createdCompany = company;
    if (alreadyActive) {
        // Paid already (its wait ended while the person was on another step).
        model_->activationResult = true;
        // The stored company is refreshed before the step moves, so the ready step shows its
        // current plan and seats.
        co_await refreshCompany(companyId);
        setStep(4);
        co_return;
    }

    try {
        // Each press that reaches here rewrites the user's account type and company id, even for
        // the same company.
        UsersRecordFields userFields;
        userFields.accountType = QStringLiteral("corp_admin");
        userFields.companyId = companyId;
        co_await solvane::whileAlive(
            &lifetime_, FirestoreClient::update(userRef->path(), createUsersRecordData(userFields)));
    } catch (const solvane::OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine(QStringLiteral("Corporate checkout: user document: ") + exceptionText(failure));
        notify(QStringLiteral("Couldn't make you the company's administrator. Please try again."));
        co_return;
    }

    const std::optional<QString> url =
        co_await solvane::whileAlive(&lifetime_, callCreateCorporateCheckout(companyId, planKey, isAnnual));
    // The answer is kept in the model even when it is missing or not a web address.
    model_->checkoutUrl = url;
    if (!url || !isWebAddress(*url)) {
        notify(QStringLiteral("Couldn't start checkout."));
        co_return;
    }
    bool opened = false;
    try {
        opened = co_await solvane::whileAlive(&lifetime_, openURL(*url));
    } catch (const solvane::OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine(QStringLiteral("Corporate checkout: ") + exceptionText(failure));
        notify(QStringLiteral("Couldn't open the checkout page in the browser."));
        co_return;
    }
    // A false result without an exception means no browser page is open, so no activation wait
    // starts.
    if (!opened) {
        // Nobody is on the checkout page, so nothing is waited for: the person gets its address
        // to open by hand, and a press after paying finds the company active.
        logLine(QStringLiteral("Corporate checkout: the browser did not open the checkout page"));
        checkoutLink_->showAddress(*url);
        co_return;
    }

    // The wait's own owner is the page itself, which goes after lifetime_: this action has ended
    // (OwnerGone) before the wait learns that the page is gone.
    const bool active = co_await solvane::whileAlive(&lifetime_, waitForCompanyActivation(companyId, this));
    model_->activationResult = active;
    // A false result leaves the person on the page with a notice; safeSetState with no change
    // redraws it.
    if (!active) {
        notify(QStringLiteral("The payment has not been confirmed yet. Finish it in the browser, then press "
                              "Complete Checkout again."));
        safeSetState(QPointer<QWidget>(this));
        co_return;
    }
    co_await refreshCompany(companyId);
    // Only a person still waiting on the payment step moves on; one who went back stays where
    // they are and finds the company active on their next press.
    if (model_->step == 3) {
        setStep(4);
    } else {
        safeSetState(QPointer<QWidget>(self.data()));
    }
}

// companyId comes by value since the coroutine runs past the caller's frame; a failed read is only
// logged and leaves createdCompany as it was.
QCoro::Task<> CorporateOnboardingWidget::refreshCompany(QString companyId) {
    std::optional<CompaniesRecord> fresh;
    try {
        fresh =
            co_await solvane::whileAlive(&lifetime_, CompaniesRecord::getDocumentOnce(companyRef(companyId)));
    } catch (const solvane::OwnerGone&) {
        throw;
    } catch (...) {
        logLine(QStringLiteral("Corporate onboarding: reading the company: ") + currentExceptionText());
    }
    if (fresh) {
        model_->createdCompany = fresh;
    }
}

QWidget* CorporateOnboardingWidget::buildKeyStep() {
    QVBoxLayout* column = nullptr;
    QWidget* card = newStepCard(column);
    QPointer<CorporateOnboardingWidget> self(this);
    column->addWidget(makeAuthBackButton([self]() -> QCoro::Task<> {
                          if (self) {
                              self->setStep(3);
                          }
                          co_return;
                      }),
                      0, Qt::AlignLeading);
    auto* secure = new QHBoxLayout();
    secure->setSpacing(8);
    secure->addWidget(new FFIconWidget(FFIcon{FFIconData{0xe897}, 18, std::nullopt}));
    auto* secureText =
        FFLabel::fromId(QStringLiteral("qjesiva6"), textRole(&ThemeTypography::labelMedium), secondaryText());
    secureText->setWordWrap(true);
    secure->addWidget(secureText, 1);
    column->addLayout(secure);
    column->addWidget(FFLabel::fromId(QStringLiteral("qoa94wcd"), textRole(&ThemeTypography::headlineSmall)));
    auto* how =
        FFLabel::fromId(QStringLiteral("ion5vm8z"), textRole(&ThemeTypography::bodyMedium), secondaryText());
    how->setWordWrap(true);
    column->addWidget(how);
    column->addWidget(wrapWithModel(
        model_->openrouterModel,
        [this](QWidget* holder) -> QWidget* {
            // keyInput_ is set by the builder, so it stays null until wrapWithModel runs it.
            keyInput_ = new ApiInputWidget(QStringLiteral("pdtz9niw"), QStringLiteral("c1ycjcb5"), holder);
            return keyInput_;
        },
        [] {}));
    column->addWidget(new StepDivider());
    auto* actions = new QHBoxLayout();
    auto* skipText = FFLabel::fromId(QStringLiteral("0bhzbqni"), textRole(&ThemeTypography::titleSmall),
                                     [](const FlutterFlowTheme& t) { return t.secondary(); });
    skipText->setObjectName(QString());
    auto* skip = new FFTapArea(skipText);
    skip->setObjectName(QStringLiteral("0bhzbqni"));
    onLanguageChange(skip, [skip, skipText] { skip->setName(skipText->text()); });
    skip->setOnTap([self] {
        if (!self) {
            return;
        }
        // Skipping marks no key as configured and leaves for the workspace route without saving
        // anything.
        self->model_->keyConfigured = false;
        if (FFRouter* router = FFRouter::of(self)) {
            router->goNamed(QStringLiteral("MultiPromptWorkspace"));
        }
    });
    actions->addWidget(skip);
    actions->addStretch(1);
    auto* save = makeAuthButton(QStringLiteral("vt3lsj4t"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->saveKey();
        }
    });
    onLanguageChange(save, [save] { retranslateAuthButton(save); });
    actions->addWidget(save);
    column->addLayout(actions);
    return card;
}

QCoro::Task<> CorporateOnboardingWidget::saveKey() {
    const QString key =
        model_->openrouterModel->textController ? model_->openrouterModel->textController->text() : QString();
    // The page's own wait: it ends with the page (OwnerGone goes on to the button's press).
    const QString result = co_await solvane::whileAlive(&lifetime_, callSetCompanyProvisioningKey(key));
    model_->keySaveResult = result;
    if (!result.isEmpty()) {
        notify(result);
        co_return;
    }
    // The backend holds the key now; it is never shown again.
    if (model_->openrouterModel->textController) {
        // Cleared only after success, so a refused key stays in the field to be corrected.
        model_->openrouterModel->textController->clear();
    }
    QPointer<QWidget> view(this);
    safeSetState(view, [this] {
        model_->keyConfigured = true;
        model_->step = 5;
    });
}

QString CorporateOnboardingWidget::readyPlanText() const {
    // "-" when there is no company or it has no plan; otherwise the catalogue's name, or the raw
    // key when the catalogue does not know it.
    const QString key = model_->createdCompany ? model_->createdCompany->plan() : QString();
    if (key.isEmpty()) {
        return QStringLiteral("-");
    }
    const auto plan = corporatePlanByKey(key);
    return plan ? plan->displayName() : key;
}

QString CorporateOnboardingWidget::readyMaxUsersText() const {
    // Example: a stored maxSeats of 0 for a plan whose limit is 25 shows "25"; with no company at
    // all it shows "0".
    qint64 seats = model_->createdCompany ? model_->createdCompany->maxSeats() : 0;
    if (seats <= 0 && model_->createdCompany) {
        // Not yet written by the backend: the plan's own seat limit.
        if (const auto plan = corporatePlanByKey(model_->createdCompany->plan())) {
            seats = plan->maxSeats;
        }
    }
    return QString::number(seats);
}

QWidget* CorporateOnboardingWidget::buildReadyStep() {
    QVBoxLayout* column = nullptr;
    QWidget* card = newStepCard(column);
    QPointer<CorporateOnboardingWidget> self(this);
    column->addWidget(makeAuthBackButton([self]() -> QCoro::Task<> {
                          if (self) {
                              self->setStep(4);
                          }
                          co_return;
                      }),
                      0, Qt::AlignLeading);
    auto* badge = new FFPanel(fixedColor(QColor(kHighlightBlue)), 32);
    badge->setFixedSize(64, 64);
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->addWidget(new FFIconWidget(FFIcon{FFIconData{0xe86c}, 36, QColor(Qt::white)}), 0,
                        Qt::AlignCenter);
    badge->setObjectName(QStringLiteral("readyBadge"));
    column->addWidget(
        animateOnPageLoad(badge, animationsMap_.at(QStringLiteral("containerOnPageLoadAnimation"))), 0,
        Qt::AlignHCenter);
    auto* title = FFLabel::fromId(QStringLiteral("rpxwmj03"), textRole(&ThemeTypography::headlineSmall));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);

    // The stretch under the content keeps each box's text at the top when boxes in the same row
    // end up with different heights.
    auto box = [](QLayout* content) {
        auto* panel = new FFPanel([](const FlutterFlowTheme& t) { return t.primaryBackground(); }, 10);
        panel->setBorder([](const FlutterFlowTheme& t) { return t.alternate(); });
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(14, 12, 14, 12);
        inner->setSpacing(4);
        inner->addLayout(content);
        inner->addStretch(1);
        return panel;
    };
    // Each value label joins dynamicTexts_, so the summary reads the model again on every rebuild,
    // after the checkout and the key save have changed it.
    auto labelled = [this](QVBoxLayout* layout, const QString& labelId, std::function<QString()> value,
                           const QString& valueName) {
        layout->addWidget(FFLabel::fromId(labelId, textRole(&ThemeTypography::labelMedium), secondaryText()));
        auto* text = new FFLabel(std::move(value), [](const FlutterFlowTheme& t) {
            return t.titleSmall().override({.fontWeight = 700});
        });
        text->setObjectName(valueName);
        text->setWordWrap(true);
        dynamicTexts_.push_back(text);
        layout->addWidget(text);
    };
    auto* boxes = new QHBoxLayout();
    boxes->setSpacing(12);
    auto* planBox = new QVBoxLayout();
    labelled(
        planBox, QStringLiteral("7ncvvpeu"), [this] { return readyPlanText(); }, QStringLiteral("readyPlan"));
    labelled(
        planBox, QStringLiteral("zd2e5cqe"), [this] { return readyMaxUsersText(); },
        QStringLiteral("readyMaxUsers"));
    boxes->addWidget(box(planBox), 1);
    auto* domainBox = new QVBoxLayout();
    labelled(
        domainBox, QStringLiteral("zf8j69em"), [this] { return model_->domainText; },
        QStringLiteral("readyDomain"));
    boxes->addWidget(box(domainBox), 1);
    auto* apiBox = new QVBoxLayout();
    labelled(
        apiBox, QStringLiteral("ryl4chkb"),
        [this] {
            // Reflects keyConfigured, which only saveKey sets to true and Skip sets back to false.
            return model_->keyConfigured ? QStringLiteral("Configured (BYOK)")
                                         : QStringLiteral("Key Missing");
        },
        QStringLiteral("readyApiStatus"));
    boxes->addWidget(box(apiBox), 1);
    column->addLayout(boxes);

    auto* downloadLayout = new QVBoxLayout();
    auto* download = FFLabel::fromId(QStringLiteral("houp0jab"), textRole(&ThemeTypography::bodyMedium));
    download->setWordWrap(true);
    downloadLayout->addWidget(download);
    column->addWidget(box(downloadLayout));

    // Done leaves for the workspace route, as Skip on the key step does.
    auto* done = makeAuthButton(QStringLiteral("c1okzwbt"), [self]() -> QCoro::Task<> {
        if (self) {
            if (FFRouter* router = FFRouter::of(self)) {
                router->goNamed(QStringLiteral("MultiPromptWorkspace"));
            }
        }
        co_return;
    });
    onLanguageChange(done, [done] { retranslateAuthButton(done); });
    column->addWidget(done, 0, Qt::AlignTrailing);
    return card;
}
