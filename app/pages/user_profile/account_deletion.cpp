/*
 * Builds the account deletion block of the user profile page. It has a forfeit notice with a
 * confirmation checkbox, shown only while the cached balance is at least one cent, and a row with
 * a title, an explanation and a delete control. The checkbox writes into the page's model through
 * setForfeitChecked, and refresh reads it back into the box. refreshFromUser rebuilds the amount
 * line whenever the language, the theme or the user document changes. deleteAccount stops while a
 * balance is not yet accepted as forfeit, then asks for confirmation and calls the deletion
 * action. On a "deleted" result it signs out, clears the key and the local data, and goes to the
 * create-account route.
 */
#include "pages/user_profile/account_deletion.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "components/delete_account/delete_account_widget.h"
#include "custom_code/actions/account_actions.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr char32_t kDeleteIcon = 0xe872; // "delete"
// Balances under one cent count as nothing to forfeit. For example, 0.004 hides the notice, and
// deletion then goes ahead without the tick.
constexpr double kForfeitThreshold = 0.01;

// A sentence followed by its control on one line: it asks for the width of its whole line and
// wraps only where the row is narrower than that (a wrapping label otherwise settles for a
// third of its text's width however much room the row has).
class LeadingSentence : public FFLabel {
public:
    using FFLabel::FFLabel;

    // The width is the text's one-line advance plus the contents margins, twice margin() and one
    // pixel. The height is heightForWidth at that width, so the label is one line high when the
    // row gives it its full width.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int oneLine = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
        return {oneLine, heightForWidth(oneLine)};
    }
};

// With no cached user record the balance reads 0, which hides the notice and skips the forfeit
// check.
double balanceNow() {
    return cachedUserRecord() ? cachedUserRecord()->balance() : 0.0;
}

} // namespace

AccountDeletionBlock::AccountDeletionBlock(UserProfileWidget* page)
    : page_(page) {
    setObjectName(QStringLiteral("accountDeletion"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    notice_ = new QWidget();
    auto* noticeColumn = new QVBoxLayout(notice_);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(8);
    const auto errorColour = [](const FlutterFlowTheme& t) { return t.error(); };
    // One wrapped line of three runs: the two texts in the error colour, the amount between them.
    forfeitLine_ = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    forfeitLine_->setObjectName(QStringLiteral("forfeitNotice"));
    forfeitLine_->setTextFormat(Qt::RichText);
    forfeitLine_->setWordWrap(true);
    noticeColumn->addWidget(forfeitLine_);
    auto* tickRow = new QHBoxLayout();
    auto* understand = new LeadingSentence([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    understand->setTextId(QStringLiteral("svstggr5"));
    understand->setWordWrap(true);
    tickRow->setSpacing(8);
    tickRow->addWidget(understand);
    column->addWidget(notice_);
    noticeColumn->addLayout(tickRow);
    checkbox_ = new QCheckBox();
    checkbox_->setObjectName(QStringLiteral("svstggr5"));
    tickRow->addWidget(checkbox_);
    tickRow->addStretch(1); // the box right after its sentence, not across the page from it
    connect(checkbox_, &QCheckBox::toggled, this, [this](bool checked) { setForfeitChecked(checked); });

    auto* rowWidget = new QWidget();
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24); // spacing, not a margin: layouts do not mirror margins in Arabic
    auto* texts = new QWidget();
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(4);
    auto* title = new FFLabel([](const FlutterFlowTheme& t) { return t.titleMedium(); }, errorColour);
    title->setTextId(QStringLiteral("ke9nm7xm"));
    auto* explanation = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                                    [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    explanation->setTextId(QStringLiteral("mqlhd7vp"));
    textColumn->addWidget(title);
    explanation->setWordWrap(true);
    textColumn->addWidget(explanation);
    row->addWidget(texts, 1);
    auto* face = new DeleteAccountWidget(FFIcon{FFIconData{kDeleteIcon}, 24, QColor(Qt::white)},
                                         FFLocalizations::of().getText(QStringLiteral("53y37svk")));
    // The tap handler runs asynchronously, so the QPointer lets it skip deleteAccount if the block
    // has been destroyed before the tap runs.
    QPointer<AccountDeletionBlock> self(this);
    control_ = new FFTapArea(face);
    control_->setObjectName(QStringLiteral("53y37svk"));
    control_->setOnTapAsync([self]() -> QCoro::Task<> {
        if (self) {
            co_await self->deleteAccount();
        }
    });
    row->addWidget(control_, 0, Qt::AlignVCenter);
    column->addWidget(rowWidget);

    // The control's label, its accessible name and the checkbox's accessible name are read again
    // from the localisations. The forfeit line is rebuilt too, because its texts are localised.
    solvane::onLanguageChange(this, [this, face] {
        const QString label = FFLocalizations::of().getText(QStringLiteral("53y37svk"));
        face->setLabel(label);
        control_->setName(label);
        checkbox_->setAccessibleName(FFLocalizations::of().getText(QStringLiteral("svstggr5")));
        refreshFromUser();
    });
    solvane::onThemeChange(this, [this] { refreshFromUser(); });
    // The notice's amount and the control follow every new user document.
    authenticatedUserStream().subscribe(this, [this] { refreshFromUser(); });
    refresh();
}

void AccountDeletionBlock::refresh() {
    UserProfileModel& model = page_->model();
    // Visibility follows the balance on every refresh. isHidden on the next line reads this same
    // flag, so the model is seeded only while the notice should show, even before the page itself
    // is visible.
    notice_->setVisible(balanceNow() >= kForfeitThreshold);
    // The negation is true only when the optional is empty, so a stored false or true is kept as
    // it is.
    if (!notice_->isHidden() && !model.forfeitCheckboxValue) {
        model.forfeitCheckboxValue = false; // the first time the checkbox is drawn
    }
    const bool checked = model.forfeitCheckboxValue.value_or(false);
    // The blocker stops toggled from firing during this sync, so setForfeitChecked does not run
    // and the page is not redrawn a second time.
    if (checkbox_->isChecked() != checked) {
        const QSignalBlocker quiet(checkbox_);
        checkbox_->setChecked(checked);
    }
    refreshFromUser();
}

void AccountDeletionBlock::refreshFromUser() {
    const auto theme = FlutterFlowTheme::of();
    const FFLocalizations texts = FFLocalizations::of();
    const QString error = theme->error().name();
    // Both texts and the amount are HTML-escaped before they go into rich text. The amount is
    // isolated left-to-right so that "$12.50" keeps its order inside a right-to-left sentence. %1
    // fills both colour spans.
    const QString html =
        QStringLiteral("<span style=\"color:%1\">%2</span> <b>%3</b> <span style=\"color:%1\">%4</span>")
            .arg(error, texts.getText(QStringLiteral("4w5ec7r2")).toHtmlEscaped(),
                 solvane::isolateLeftToRight(formatNumber(balanceNow(), QStringLiteral("$"))).toHtmlEscaped(),
                 texts.getText(QStringLiteral("1dzg96ex")).toHtmlEscaped());
    forfeitLine_->setText(html);
    // Screen readers get the plain version from forfeitText, without markup or isolation marks.
    forfeitLine_->setAccessibleName(forfeitText());
}

QString AccountDeletionBlock::forfeitText() const {
    const FFLocalizations texts = FFLocalizations::of();
    return texts.getText(QStringLiteral("4w5ec7r2")) + QLatin1Char(' ') +
           formatNumber(balanceNow(), QStringLiteral("$")) + QLatin1Char(' ') +
           texts.getText(QStringLiteral("1dzg96ex"));
}

// The checkbox state and forfeitAccepted receive the same value, and the page is redrawn after
// each one.
void AccountDeletionBlock::setForfeitChecked(bool checked) {
    UserProfileModel& model = page_->model();
    model.forfeitCheckboxValue = checked;
    page_->redraw();
    model.forfeitAccepted = checked;
    page_->redraw();
}

QCoro::Task<> AccountDeletionBlock::deleteAccount() {
    QPointer<AccountDeletionBlock> self(this);
    QPointer<UserProfileWidget> page(page_);
    UserProfileModel& model = page_->model();
    const double balance = balanceNow();
    // The check reads forfeitAccepted, not the checkbox value. For example, with a balance of 5.00
    // and the box never ticked, a notice is shown and no dialog opens.
    if (balance >= kForfeitThreshold && !model.forfeitAccepted) {
        UserProfileWidget::showNotice(QStringLiteral("Please confirm that you forfeit") + QChar(0x2026));
        page_->redraw();
        co_return;
    }
    const QString title = QStringLiteral("Delete Account?");
    const QString text =
        QStringLiteral("Are you sure you want to permanently delete your account? This cannot be "
                       "undone. Any remaining credits will be forfeited.");
    const QString cancel = QStringLiteral("Cancel");
    const QString confirm = QStringLiteral("Delete");
    // The block or the page may be destroyed while the dialog is open, so only the guarded pointer
    // is used after this await.
    const bool confirmed = co_await showConfirmDialog(this, title, text, cancel, confirm);
    if (!page) {
        co_return;
    }
    if (!confirmed) {
        page->redraw();
        co_return;
    }
    const QString uid = currentUserUid();
    // forfeitAccepted is read again after the dialog. The uid is taken before the deletion and
    // sign-out and passed to forgetDeletedAccount afterwards.
    const bool forfeit = page->model().forfeitAccepted;
    const std::optional<QString> result = co_await callDeleteMyAccount(forfeit);
    if (page) {
        page->model().deleteAccountResult = result;
    }
    // An empty optional never equals "deleted", so a failed call falls through to the redraw
    // below.
    if (result == QStringLiteral("deleted")) {
        prepareAuthEvent();
        co_await authManager().signOut();
        // Nothing of the deleted account stays that only this program could reach: its database
        // file and the session key (signOut has dropped the remembered sign-in).
        FFAppState::instance().apiKey.clear();
        co_await forgetDeletedAccount(uid);
        clearRedirectLocation();
        // The page passed here may already be null, and it goes along with whether it still
        // exists.
        goNamedAuth(page.data(), QStringLiteral("auth_3_Create"), !page.isNull());
        co_return;
    }
    // Any other result text is shown as a notice. An empty result shows nothing and only redraws
    // the page.
    if (result) {
        UserProfileWidget::showNotice(*result);
    }
    if (page) {
        page->redraw();
    }
}
