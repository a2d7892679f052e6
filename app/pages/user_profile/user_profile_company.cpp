/*
 * Builds the company parts of the settings page: the sidebar row that opens key management, a
 * section showing the company's plan, seats and status, and a section for revoking the management
 * key. The plan section listens to the company document named by the cached user record only while
 * the account type is the administrator one. It redraws into one of three states (waiting, failed,
 * content) as snapshots or errors arrive. Button presses start member coroutines through
 * runWhileShown, so a deleted section runs nothing. The confirmation flows write their outcome
 * into the page model, then ask the page to redraw, which emits redrawn and brings both sections
 * back to follow() and their hint.
 */
#include "pages/user_profile/user_profile_company.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/schema/users_record.h"
#include "components/api_key_card/api_key_card_widget.h"
#include "components/dialog_named_changeplandialog/dialog_named_changeplandialog_widget.h"
#include "components/dialog_named_revokememberdialog/dialog_named_revokememberdialog_widget.h"
#include "components/manageapikeys/manageapikeys_widget.h"
#include "custom_code/actions/billing_actions.h"
#include "custom_code/functions/corporate_plans.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_flow_layout.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "pages/user_profile/settings_parts.h"
#include "pages/user_profile/user_profile_model.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace user_profile_company {

namespace {

constexpr char32_t kKeyIcon = 0xe0da;   // "vpn_key"
constexpr char32_t kCloseIcon = 0xe5cd; // "close"
constexpr QRgb kChangePlanBlue = 0xFF4791EC;
constexpr QRgb kAccent = 0xFFE99542;
// Account type whose page listens to the company document; follow() compares the cached user
// record's type against it.
const QString kCorpAdmin = QStringLiteral("corp_admin");

// Empty when no user record is cached; accountType() is then empty too, so follow() stops
// listening before this id is used.
QString companyIdOfUser() {
    return cachedUserRecord() ? cachedUserRecord()->companyId() : QString();
}

// Shows a notice for the default duration in the given colours (the default colours when none are
// passed); does nothing when no sink is registered.
void notice(const QString& text, const solvane::NoticeColors& colors = {}) {
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        sink->showNotice(text, solvane::kDefaultNoticeDuration, colors);
    }
}

// A button's press runs the section's step only while the section exists; the step is a
// member coroutine, so nothing of the button's own handler is needed once it has started.
template <typename Section>
QCoro::Task<> runWhileShown(QPointer<Section> section, QCoro::Task<> (Section::*step)()) {
    // The pointer is checked once, before the step starts. After its own awaits the step must
    // check anything it still needs, as cancelPlan and revoke do with their page pointers.
    if (section) {
        co_await (section.data()->*step)();
    }
}

// A rounded frame around one box of the section.
class SectionBox : public QWidget {
protected:
    // The rect is inset by half a pixel so the one-pixel antialiased border lands on whole pixels
    // instead of being cut at the widget's edge. The border colour is the theme's alternate colour
    // made 30% lighter (factor 130), read at each paint so it follows theme changes.
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BorderRadius::circular(10),
                        theme->primaryBackground(), BorderSide{theme->alternate().lighter(130), 1});
    }
};

// A bold (weight 700) caption whose text comes from a localisation id, so it changes with the
// language without any code here.
FFLabel* boldLabel(const QString& textId) {
    auto* label =
        new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium().override({.fontWeight = 700}); });
    label->setTextId(textId);
    return label;
}

// A value label gets an object name instead of a text id, because draw() sets its text from the
// snapshot; the name lets it be found by name.
FFLabel* valueLabel(const QString& name) {
    auto* label = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    label->setObjectName(name);
    return label;
}

// One item group of the status box: its widgets side by side, kept together when the box wraps.
QWidget* group(std::initializer_list<QWidget*> parts) {
    // The holder has no parent yet; adding it to the flow layout reparents it to the status box.
    auto* holder = new QWidget();
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    // Six pixels between caption and value, narrower than the flow's gaps between groups, so each
    // pair reads as one item.
    line->setSpacing(6);
    for (QWidget* part : parts) {
        line->addWidget(part);
    }
    return holder;
}

} // namespace

// Must run before buildManageKeyRow and buildKeyManagementSection, which hand these two models to
// wrapWithModel. The context argument is not used.
void initModels(UserProfileModel& model, QWidget* context) {
    Q_UNUSED(context);
    model.manageapikeysModel = std::make_shared<ManageapikeysModel>();
    model.openrouterModel = std::make_shared<ApiKeyCardModel>();
}

// Only the key card's model is told to dispose itself; the row's model is released with the page
// model. A model that was never created is skipped.
void disposeModels(UserProfileModel& model) {
    if (model.openrouterModel) {
        model.openrouterModel->disposeModel();
    }
}

QWidget* buildManageKeyRow(UserProfileWidget& page) {
    // Set by the builder lambda; the language handler below copies it after wrapWithModel has
    // returned, so it relies on the builder having run by then.
    ManageapikeysWidget* row = nullptr;
    // The callbacks hold a guarded pointer, so a tap or model change after the page is deleted
    // does nothing.
    QPointer<UserProfileWidget> self(&page);
    QWidget* wrapped = wrapWithModel(
        page.model().manageapikeysModel,
        [&row](QWidget* holder) -> QWidget* {
            row = new ManageapikeysWidget(FFIconData{kKeyIcon}, QString(), holder);
            return row;
        },
        [self] {
            if (self) {
                self->redraw();
            }
        });
    auto* tap = new FFTapArea(wrapped, [self] {
        if (self) {
            self->openKeyManagement();
        }
    });
    // The same id is the tap area's object name and the localisation key for its label and
    // accessible name.
    tap->setObjectName(QStringLiteral("76v4xepl"));
    solvane::onLanguageChange(tap, [tap, row] {
        const QString label = FFLocalizations::of().getText(QStringLiteral("76v4xepl"));
        row->setLabel(label);
        tap->setName(label);
    });
    // A little air between it and the rows above.
    auto* holder = new QWidget();
    auto* box = new QVBoxLayout(holder);
    // Six pixels above and two below the row.
    box->setContentsMargins(0, 6, 0, 2);
    box->addWidget(tap);
    return holder;
}

QWidget* buildCompanyPlanSection(UserProfileWidget& page) {
    // Returns a new section; it is parented once the page adds it to the account card's layout.
    return new CompanyPlanSection(page);
}

QWidget* buildKeyManagementSection(UserProfileWidget& page) {
    // Returns a new section; the page adds it to its column and shows it only for an administrator
    // with keyManagementOpen set.
    return new KeyManagementSection(page);
}

// ---- Company plan -------------------------------------------------------------------------

CompanyPlanSection::CompanyPlanSection(UserProfileWidget& page)
    : page_(page) {
    setObjectName(QStringLiteral("companyPlanSection"));
    // One of three shows: the spinner, the failure, the company. (A box layout, not a stacked
    // one: the wrapping boxes then get the height their width needs.)
    auto* frame = new QVBoxLayout(this);
    // No margins, so the section lines up with the rest of the account card.
    frame->setContentsMargins(0, 0, 0, 0);

    // Until the company document arrives: a spinner.
    waiting_ = new QWidget();
    auto* waitingBox = new QVBoxLayout(waiting_);
    auto* spinner = new FFCircularProgressIndicator(FlutterFlowTheme::of()->primary());
    spinner->setObjectName(QStringLiteral("companyPlanSpinner"));
    spinner->setFixedSize(32, 32);
    // The spinner is fixed at 32 by 32 pixels and centred within the waiting part.
    waitingBox->addWidget(spinner, 0, Qt::AlignCenter);
    // The spinner's colour is a plain value, so it is reset from the theme's primary colour
    // whenever the theme changes.
    solvane::onThemeChange(spinner, [spinner] { spinner->setColor(FlutterFlowTheme::of()->primary()); });
    frame->addWidget(waiting_);

    // The document cannot be read: said in words, not an endless spinner.
    auto* failed = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                               [](const FlutterFlowTheme& t) { return t.error(); });
    failed->setObjectName(QStringLiteral("companyPlanError"));
    failed->setWordWrap(true);
    failed->setText(
        QStringLiteral("Your company's plan could not be loaded. Reopen this page to try again."));
    frame->addWidget(failed);
    // draw() only toggles this label's visibility; its text is fixed English and stays the same
    // after a language change.
    failedText_ = failed;

    content_ = new QWidget();
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    auto* statusBox = new SectionBox();
    statusBox->setObjectName(QStringLiteral("companyStatusBox"));
    auto* statusFlow = new FFFlowLayout(statusBox, 24, 8);
    statusFlow->setContentsMargins(16, 12, 16, 12);
    statusFlow->setLineAlignment(Qt::AlignLeading);
    plan_ = valueLabel(QStringLiteral("companyPlan"));
    active_ = valueLabel(QStringLiteral("companyActiveSeats"));
    max_ = valueLabel(QStringLiteral("companyMaxSeats"));
    status_ = valueLabel(QStringLiteral("companyStatus"));
    auto* slash = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    slash->setTextId(QStringLiteral("6inlwe6w"));
    statusFlow->addWidget(group({boldLabel(QStringLiteral("r706bls2")), plan_}));
    // Active seats, the separator label and maximum seats share one group, so the three values
    // never wrap apart.
    statusFlow->addWidget(group({boldLabel(QStringLiteral("mch759mb")), active_, slash, max_}));
    statusFlow->addWidget(group({boldLabel(QStringLiteral("dilpen7h")), status_}));
    column->addWidget(statusBox);

    auto* actionBox = new SectionBox();
    actionBox->setObjectName(QStringLiteral("companyActionBox"));
    auto* actions = new FFFlowLayout(actionBox, 12, 8);
    actions->setContentsMargins(16, 12, 16, 12);
    actions->setLineAlignment(Qt::AlignLeading);
    QPointer<CompanyPlanSection> self(this);
    // Change Plan has a fixed blue fill; Revoke Member and Cancel Plan take the theme's error
    // colour, read through this function at each theme.
    const auto errorFill = [](const FlutterFlowTheme& t) { return t.error(); };
    actions->addWidget(makeSettingsButton(
        QStringLiteral("4cv6uo23"), [self] { return runWhileShown(self, &CompanyPlanSection::changePlan); },
        fixedColor(QColor::fromRgba(kChangePlanBlue)), 0));
    actions->addWidget(makeSettingsButton(
        QStringLiteral("ob73961s"), [self] { return runWhileShown(self, &CompanyPlanSection::revokeMember); },
        errorFill, 0));
    actions->addWidget(makeSettingsButton(
        QStringLiteral("dc7hf3p3"), [self] { return runWhileShown(self, &CompanyPlanSection::cancelPlan); },
        errorFill, 0));
    column->addWidget(actionBox);
    frame->addWidget(content_);

    // follow() runs on every page redraw and every user document change, because the account type
    // and company id come from the cached user record and can change without the section being
    // rebuilt; follow() returns early when nothing relevant changed.
    connect(&page_, &UserProfileWidget::redrawn, this, [this] { follow(); });
    authenticatedUserStream().subscribe(this, [this] { follow(); });
    // A language change needs no new listener, only new texts, so it just redraws.
    solvane::onLanguageChange(this, [this] { draw(); });
    // follow() draws only when it starts listening. The extra draw() sets the first visibility
    // even on a non-administrator page, where follow() returns early and all three parts would
    // otherwise stay visible together.
    follow();
    draw();
}

CompanyPlanSection::~CompanyPlanSection() = default;

// A key found in the corporate plan catalogue shows its display name. An unknown key, including an
// empty one, is shown exactly as stored.
QString CompanyPlanSection::planName(const QString& stored) {
    if (const auto plan = solvane::corporatePlanByKey(stored)) {
        return plan->displayName();
    }
    return stored;
}

QString CompanyPlanSection::seats(qint64 count) {
    // Zero and negative counts both show the dash: 0 gives "—", 12 gives "12".
    return count > 0 ? QString::number(count) : QStringLiteral("—");
}

void CompanyPlanSection::follow() {
    // Listening follows the page: an administrator's page listens to the company of the user
    // document; any other page does not listen at all.
    const bool shown = UserProfileWidget::accountType() == kCorpAdmin;
    const QString companyId = companyIdOfUser();
    if (!shown) {
        // Releases the stream object. listening_ is cleared, so becoming an administrator again
        // restarts listening even for the same company id. The snapshot and failure flag are kept;
        // the page hides the section for such accounts anyway.
        stream_.reset();
        listening_ = false;
        return;
    }
    // The same company is already followed, so redraws and user updates do not restart the
    // listener.
    if (listening_ && companyId == listeningTo_) {
        return;
    }
    listening_ = true;
    listeningTo_ = companyId;
    // Switching company clears the old snapshot and failure, so the spinner shows until the first
    // snapshot of the new company arrives.
    snapshot_.reset();
    failed_ = false;
    draw();
    QPointer<CompanyPlanSection> self(this);
    // Replacing stream_ releases the previous stream object. Both callbacks hold a guarded
    // pointer, so a snapshot or error arriving after the section is deleted is ignored; errors are
    // still logged.
    stream_ = CompaniesRecord::getDocument(
        companyRef(companyId),
        [self](const CompaniesRecord& record) {
            if (self) {
                self->showCompany(record);
            }
        },
        [self, companyId](const QString& code, const QString& message) {
            // The company id is copied into the callback, so the log names the company that failed
            // even after listening moved on.
            solvane::logLine(QStringLiteral("Company plan: cannot read company ") + companyId +
                             QStringLiteral(": ") + code + QStringLiteral(" ") + message);
            // A snapshot already shown stays: it is still the last thing known.
            if (self && !self->snapshot_) {
                self->failed_ = true;
                self->draw();
            }
        });
}

void CompanyPlanSection::showCompany(const CompaniesRecord& company) {
    // Any snapshot clears an earlier failure, so a listener that recovers brings the content back.
    snapshot_ = company;
    failed_ = false;
    draw();
}

void CompanyPlanSection::draw() {
    // Exactly one part is visible: the spinner with neither snapshot nor failure, the failure text
    // with a failure and no snapshot, and the content whenever a snapshot exists.
    waiting_->setVisible(!snapshot_ && !failed_);
    failedText_->setVisible(!snapshot_ && failed_);
    content_->setVisible(snapshot_.has_value());
    if (!snapshot_) {
        // drawn is emitted on this path too, so anything waiting sees the spinner and failure
        // states as well as the content.
        emit drawn();
        return;
    }
    const CompaniesRecord& company = *snapshot_;
    plan_->setText(planName(company.plan()));
    active_->setText(seats(company.activeSeatsCount()));
    max_->setText(seats(company.maxSeats()));
    status_->setText(company.subscriptionStatus());
    emit drawn();
}

QCoro::Task<> CompanyPlanSection::changePlan() {
    // Without a snapshot there is no pending-change field to check, so the press does nothing.
    if (!snapshot_) {
        co_return;
    }
    // A scheduled change blocks the dialog; the notice gives its effective date, formatted in the
    // app's current language.
    if (!snapshot_->pendingPlanChange().isEmpty()) {
        const QString date = dateTimeFormat(QStringLiteral("yMMMd"), snapshot_->pendingPlanEffectiveAt(),
                                            FFLocalizations::of().languageCode());
        notice(QStringLiteral("A plan change is already scheduled for.") + date);
        co_return;
    }
    // The dialog is shown over the page and titled with the same localised text as the button.
    co_await showFFDialog<>(&page_, new DialogNamedChangeplandialogWidget(),
                            FFLocalizations::of().getText(QStringLiteral("4cv6uo23")));
}

QCoro::Task<> CompanyPlanSection::revokeMember() {
    // No snapshot check: the dialog opens even while the company document is still loading.
    co_await showFFDialog<>(&page_, new DialogNamedRevokememberdialogWidget(),
                            FFLocalizations::of().getText(QStringLiteral("q13lkwnu")));
}

QCoro::Task<> CompanyPlanSection::cancelPlan() {
    if (!snapshot_) {
        co_return;
    }
    // The page can be deleted while the dialog or the call is awaited; after each await the page
    // is used only through this pointer.
    QPointer<UserProfileWidget> page(&page_);
    // The date is formatted before the dialog so the confirmation names the day access ends; "d
    // MMM y" gives day, short month and year.
    const QString date = dateTimeFormat(QStringLiteral("d MMM y"), snapshot_->cancelEffectiveAt(),
                                        FFLocalizations::of().languageCode());
    const QString text =
        QStringLiteral(
            "Subscription canceled. You and your team keep full access until your current payment cycle ends "
            "\u2014 no further charges, and no refund for time already paid. After that, each member "
            "continues with individual credits. You can delete your account after ") +
        date + QStringLiteral(".");
    const bool confirmed =
        co_await showConfirmDialog(&page_, QStringLiteral("Cancel subscription?"), text,
                                   QStringLiteral("Keep"), QStringLiteral("Confirm Cancel"));
    if (confirmed && page) {
        // The company id is re-read from the cached user record at call time, not taken from the
        // snapshot.
        const solvane::StatusCallResult result =
            co_await solvane::callCancelCorporateSubscription(companyIdOfUser());
        if (page) {
            // The status is stored whether or not the call succeeded, as an empty text when there
            // is none, so the model holds the last call's outcome.
            page->model().cancelPlanResult = result.status.value_or(QString());
            if (!result.succeeded) {
                // The section keeps showing the stored document, which the refusal left alone.
                notice(QStringLiteral("The plan was not cancelled: ") + result.error,
                       solvane::NoticeColors::error());
            } else if (result.status) {
                // A success without a status text shows no notice.
                notice(*result.status);
            }
        }
    }
    if (page) {
        // Redraws on every path, confirmed or not, so the page rebuilds and this section runs
        // follow() again.
        page->redraw();
    }
}

// ---- Management key -----------------------------------------------------------------------

KeyManagementSection::KeyManagementSection(UserProfileWidget& page)
    : page_(page) {
    setObjectName(QStringLiteral("keyManagementSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard();
    outer->addWidget(card);
    QVBoxLayout* column = card->column();

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    // The stretch pushes the close caption and icon to the trailing end of the head row.
    head->addStretch(1);
    auto* closeText = new FFLabel([](const FlutterFlowTheme& t) { return t.labelLarge(); },
                                  [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    closeText->setTextId(QStringLiteral("w1htnisz"));
    head->addWidget(closeText, 0, Qt::AlignVCenter);
    QPointer<UserProfileWidget> pagePtr(&page);
    auto* close = new FFTapArea(
        new FFIconWidget(FFIcon{FFIconData{kCloseIcon}, 24, QColor::fromRgba(kAccent)}), [pagePtr] {
            if (pagePtr) {
                // Closing only clears keyManagementOpen and redraws; the page's rebuild then hides
                // this section.
                pagePtr->closeKeyManagement();
            }
        });
    close->setObjectName(QStringLiteral("w1htnisz"));
    solvane::onLanguageChange(
        close, [close] { close->setName(FFLocalizations::of().getText(QStringLiteral("w1htnisz"))); });
    head->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(head);

    auto* title =
        new FFLabel([](const FlutterFlowTheme& t) { return t.titleLarge().override({.fontWeight = 700}); });
    title->setTextId(QStringLiteral("l302ajgf"));
    title->setWordWrap(true);
    column->addWidget(title);
    auto* explanation = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                                    [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    explanation->setTextId(QStringLiteral("0kwwr4fn"));
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto* note = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                             [](const FlutterFlowTheme& t) { return t.error(); });
    note->setTextId(QStringLiteral("iyuqn484"));
    note->setWordWrap(true);
    column->addWidget(note);

    // card_ is set inside the builder. The language and redrawn handlers below dereference it, so
    // they rely on wrapWithModel having called the builder before either can fire.
    QPointer<KeyManagementSection> self(this);
    QWidget* wrapped = wrapWithModel(
        page.model().openrouterModel,
        [this, self](QWidget* holder) -> QWidget* {
            card_ = new ApiKeyCardWidget(
                FFLocalizations::of().getText(QStringLiteral("5kc9zu9y")),
                FFLocalizations::of().getText(QStringLiteral("vup4ngwy")), hint(),
                [self] { return runWhileShown(self, &KeyManagementSection::revoke); }, holder);
            return card_;
        },
        [pagePtr] {
            if (pagePtr) {
                pagePtr->redraw();
            }
        });
    column->addWidget(wrapped);

    solvane::onLanguageChange(this, [this] {
        card_->setTitle(FFLocalizations::of().getText(QStringLiteral("5kc9zu9y")));
        card_->setStatus(FFLocalizations::of().getText(QStringLiteral("vup4ngwy")));
        // The hint is recomputed too, because its "No Key Set" text stays in English while title
        // and status are localised.
        card_->setHint(hint());
    });
    // The hint follows the session key at every drawing of the page.
    connect(&page_, &UserProfileWidget::redrawn, this, [this] {
        card_->setHint(hint());
        // Asks the card to redraw after its hint has been set.
        card_->refresh();
    });
}

QString KeyManagementSection::hint() {
    // Only that a key is held, never any of it.
    return FFAppState::instance().apiKey.isEmpty() ? QStringLiteral("No Key Set")
                                                   : QStringLiteral("sk-or-v1-") + QString(8, QChar(0x2022));
}

QCoro::Task<> KeyManagementSection::revoke() {
    // The page can be deleted during the dialog or the call; after each await it is used only
    // through this pointer.
    QPointer<UserProfileWidget> page(&page_);
    const bool confirmed = co_await showConfirmDialog(
        &page_, QStringLiteral("Revoke Key?"),
        QStringLiteral(
            "Every team member's key is deleted. Nobody on your team can send prompts until you add a "
            "new Management key."),
        QStringLiteral("Cancel"), QStringLiteral("Confirm"));
    if (confirmed && page) {
        // An empty result means success; any other text is the error message and is shown in the
        // error colours.
        const QString result = co_await solvane::callClearCompanyProvisioningKey();
        if (page) {
            // The result is stored before the notice, on success and on failure alike.
            page->model().keyRevokeResult = result;
            if (result.isEmpty()) {
                notice(QStringLiteral(
                    "Management key revoked. Team members can't send until you set a new key."));
            } else {
                notice(result, solvane::NoticeColors::error());
            }
        }
    }
    if (page) {
        // Redraws whether or not the person confirmed, so the card's hint and the page reflect the
        // current state.
        page->redraw();
    }
}

} // namespace user_profile_company
