/*
 * Builds and drives the settings page: a fixed-width sidebar with navigation rows and a user card,
 * and a scrolling, centred column of cards running from the account details down to account
 * deletion. rebuild() sets every part's visibility from the account type, the edit flag,
 * keyManagementOpen and the memory setting, refreshes the cards and user texts, then emits
 * redrawn, which the company sections follow. Any app-state change calls redraw(), which goes
 * through safeSetState; a change of the signed-in user only refreshes the user-derived texts. Once
 * the event loop has started, a guarded open sequence loads balance, memory, projects and mask
 * words into the model, at most once per page.
 */
#include "pages/user_profile/user_profile_widget.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/schema/users_record.h"
#include "custom_code/actions/account_actions.h"
#include "custom_code/actions/init_auto_updater.h"
#include "custom_code/actions/mask_word_actions.h"
#include "custom_code/actions/memory_actions.h"
#include "custom_code/actions/project_actions.h"
#include "custom_code/functions/country_list.h"
#include "custom_code/functions/initials_and_domains.h"
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/widgets/usage_table.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_image_view.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_margins.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "my_app.h"
#include "pages/user_profile/account_deletion.h"
#include "pages/user_profile/masking_card.h"
#include "pages/user_profile/memory_card.h"
#include "pages/user_profile/projects_card.h"
#include "pages/user_profile/settings_parts.h"
#include "pages/user_profile/user_profile_company.h"
#include "plugins/firestore/firestore_client.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Glyph code points for the theme button's icon and the country drop-down's arrow.
constexpr char32_t kSunIcon = 0xe430;        // "wb_sunny"
constexpr char32_t kArrowDownGlyph = 0xe313; // "keyboard_arrow_down"
// Account types compared against the cached user record: solo accounts refresh their balance on
// open, both company types hide the balance and spend tiles, and only the admin type shows the
// company plan and key management.
const QString kSolo = QStringLiteral("solvane_solo");
const QString kCorpAdmin = QStringLiteral("corp_admin");
const QString kCorpMember = QStringLiteral("corp_member");

QString money(double amount) {
    // Formats through formatNumber with a "$" symbol; refreshUserParts passes 0.0 when no user is
    // cached, so the tiles show a zero amount instead of nothing.
    return formatNumber(amount, QStringLiteral("$"));
}

// Built outside the coroutine: g++ 12 miscompiles braced initialisers inside one.
FirestoreData profileFields(const QString& name, const std::optional<QString>& country) {
    // Only the display name and country are set, so the update writes just those two profile
    // fields.
    UsersRecordFields fields;
    fields.displayName = name;
    fields.country = country;
    return createUsersRecordData(fields);
}

// The sidebar's column, on the theme's secondary background.
class SidebarPanel : public QWidget {
public:
    // The sidebar's width is fixed at 260 pixels; the settings column takes the rest of the
    // window.
    SidebarPanel() { setFixedWidth(260); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is read from the theme at each paint, so a theme change shows on the next
        // repaint without restyling.
        painter.fillRect(rect(), FlutterFlowTheme::of()->secondaryBackground());
    }
};

// The round badge with the user's initials.
class InitialsBadge : public FFLabel {
public:
    InitialsBadge()
        : FFLabel([](const FlutterFlowTheme& t) { return t.titleSmall(); },
                  [](const FlutterFlowTheme&) { return QColor(Qt::white); }) {
        // Square, so the ellipse drawn below is a circle around the centred initials.
        setFixedSize(40, 40);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The painter is scoped so it closes before FFLabel::paintEvent opens its own on the
            // same widget to draw the initials over the circle.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(0xFF4791EC));
            painter.drawEllipse(QRectF(rect()));
        }
        FFLabel::paintEvent(event);
    }
};

FFLabel* groupLabel(const QString& textId) {
    // A small heading in the secondary text colour above a group of sidebar rows; 16 pixels above
    // it separate the groups and the 12-pixel sides match the rows.
    auto* label = new FFLabel([](const FlutterFlowTheme& t) { return t.labelSmall(); },
                              [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    label->setTextId(textId);
    label->setContentsMargins(12, 16, 12, 4);
    return label;
}

// Navigation by route name. A route that is not in the table cannot be opened; the person is told.
void navigate(QWidget* context, const QString& routeName, bool push) {
    FFRouter* router = FFRouter::of(context);
    // No router reachable from this widget: nothing opens and nothing is shown.
    if (!router) {
        return;
    }
    try {
        // Only the payment row pushes, keeping the settings page beneath it; the workspace and
        // history rows go to their route instead.
        if (push) {
            router->pushNamed(routeName);
        } else {
            router->goNamed(routeName);
        }
    } catch (const std::exception& error) {
        // Only std::exception is caught; its message goes to the log, and the person gets a short
        // notice naming the route.
        solvane::logLine(QStringLiteral("Settings: cannot open ") + routeName + QStringLiteral(": ") +
                         QString::fromUtf8(error.what()));
        UserProfileWidget::showNotice(QStringLiteral("Error: cannot open ") + routeName);
    }
}

} // namespace

UserProfileWidget::UserProfileWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("UserProfile"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("o7i4na6z"));
    // Click focus lets the page itself hold the keyboard focus when a click lands outside any
    // field.
    setFocusPolicy(Qt::ClickFocus);
    // The model is created for this page; the destructor asks it to dispose.
    model_ = createModel<UserProfileModel>(this);
    FFAppState& appState = FFAppState::instance();
    // The switches start from the values stored in app state, before any card reads them.
    model_->maskingSwitchValue = appState.maskingEnabled();
    model_->memorySwitchValue = appState.memoryEnabled;

    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(buildSidebar());

    scroll_ = new FFScrollArea();
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("settingsColumn"));
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(40, 32, 40, 40);
    auto* columnWidget = new QWidget();
    // The column stops growing at 920 pixels; wider windows add equal space on both sides through
    // the stretches below.
    columnWidget->setMaximumWidth(920);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    // Centred by the stretches on both sides, not by an alignment: an aligned item would be
    // laid out at its preferred width while its height is worked out for the full width, which
    // squeezes the rows that wrap.
    outer->addStretch(0);
    outer->addWidget(columnWidget, 1);
    outer->addStretch(0);
    scroll_->setWidget(content);
    // The scroll area takes all space the sidebar leaves.
    frame->addWidget(scroll_, 1);

    // 1. Header.
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    auto* heading = new FFLabel([](const FlutterFlowTheme& t) { return t.headlineMedium(); });
    heading->setTextId(QStringLiteral("o7i4na6z"));
    auto* subtitle = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                                 [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    subtitle->setTextId(QStringLiteral("d7sffgeg"));
    subtitle->setWordWrap(true);
    header->addWidget(heading);
    header->addWidget(subtitle);
    column->addLayout(header);
    // 2. Account card (with the company plan at its end), 3. usage, 4. masking, 5. memory,
    // 6. projects, 7. key management, 8. log-out, 9. update check, 10. deletion.
    column->addWidget(buildAccountCard());
    usage_ = new UsageTable();
    column->addWidget(usage_);
    masking_ = new MaskingCard(this);
    column->addWidget(masking_);
    memory_ = new MemoryCard(this);
    column->addWidget(memory_);
    projects_ = new ProjectsCard(this);
    column->addWidget(projects_);
    // The company builders return new widgets, but the page still adds a part only when it got
    // one, and rebuild checks for null the same way.
    keyManagement_ = user_profile_company::buildKeyManagementSection(*this);
    if (keyManagement_) {
        column->addWidget(keyManagement_);
    }
    column->addWidget(new SettingsDivider());
    column->addWidget(buildLogOutRow());
    column->addWidget(new SettingsDivider());
    column->addWidget(buildUpdateRow());
    column->addWidget(new SettingsDivider());
    deletion_ = new AccountDeletionBlock(this);
    column->addWidget(deletion_);
    column->addStretch(1);

    // Any app-state change redraws the whole page, while a change of the user document only
    // refreshes the name, type, country and tiles.
    connect(&appState, &FFAppState::changed, this, [this] { redraw(); });
    authenticatedUserStream().subscribe(this, [this] { refreshUserParts(); });
    // Run once here so every part has its proper visibility before the first paint.
    rebuild();
    // The page-open sequence runs once, after the first frame.
    QTimer::singleShot(0, this,
                       [this] { solvane::startGuarded(QStringLiteral("Settings"), runOpenSequence()); });
}

UserProfileWidget::~UserProfileWidget() {
    // Lets the model release what it holds, including the company models through disposeModels.
    model_->maybeDispose();
}

QString UserProfileWidget::accountType() {
    // Empty when no user record is cached; rebuild then treats the page as neither company type.
    return cachedUserRecord() ? cachedUserRecord()->accountType() : QString();
}

void UserProfileWidget::showNotice(const QString& text) {
    // Static, so failures can be reported after the page is gone; nothing shows when no notice
    // sink is registered.
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        sink->showNotice(text);
    }
}

QWidget* UserProfileWidget::buildSidebar() {
    auto* panel = new SidebarPanel();
    panel->setObjectName(QStringLiteral("settingsSidebar"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 20, 12, 16);
    column->setSpacing(0);

    // Logo and title; the logo opens the vendor's site.
    auto* top = new QHBoxLayout();
    top->setContentsMargins(12, 0, 12, 12);
    top->setSpacing(10);
    // The logo is loaded from the app's known assets folder.
    auto* logo = new FFImageView(QDir(solvane::KnownFolders::assets())
                                     .filePath(QStringLiteral("assets/images/solvane_icon_1024.png")));
    logo->setFixedSize(36, 36);
    // Opening the site runs as a guarded coroutine started from the tap.
    auto* logoTap = new FFTapArea(logo, [] {
        solvane::startGuarded(QStringLiteral("Open web site"), launchURL(solvane::vendorSiteUrl()));
    });
    logoTap->setObjectName(QStringLiteral("settingsLogo"));
    top->addWidget(logoTap);
    auto* title = new FFLabel([](const FlutterFlowTheme& t) { return t.titleLarge(); });
    title->setTextId(QStringLiteral("tv990n40"));
    top->addWidget(title, 1);
    column->addLayout(top);
    solvane::onLanguageChange(
        logoTap, [logoTap] { logoTap->setName(FFLocalizations::of().getText(QStringLiteral("tv990n40"))); });

    // The rows between title and user card scroll when the window is too low.
    auto* rowsScroll = new FFScrollArea();
    rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsWidget = new QWidget();
    rowsWidget->setAutoFillBackground(false);
    rowsScroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(rowsWidget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // A change in any row's model redraws the whole page.
    const auto redrawPage = [this] { redraw(); };
    const auto navRow = [&](const std::shared_ptr<NavItem492b63a8Model>& model, const QString& textId,
                            const QString& fixedLabel, std::function<void()> onTap) {
        // Set by the builder; the language handler copies it after wrapWithModel has returned, so
        // it relies on the builder having run.
        NavItem492b63a8Widget* item = nullptr;
        QWidget* wrapped = wrapWithModel(
            model,
            [&item](QWidget* holder) -> QWidget* {
                item = new NavItem492b63a8Widget(QString(), holder);
                return item;
            },
            redrawPage);
        auto* tap = new FFTapArea(wrapped, std::move(onTap));
        tap->setObjectName(textId.isEmpty() ? QStringLiteral("solvaneWorkspace") : textId);
        solvane::onLanguageChange(tap, [tap, item, textId, fixedLabel] {
            // The workspace row passes an empty id, so its label stays the same English text in
            // every language; the history and payment rows follow the language.
            const QString label = textId.isEmpty() ? fixedLabel : FFLocalizations::of().getText(textId);
            item->setLabel(label);
            tap->setName(label);
        });
        rows->addWidget(tap);
    };
    rows->addWidget(groupLabel(QStringLiteral("nx4z8yzz")));
    navRow(model_->navItem492b63a8Model1, QString(), QStringLiteral("solvane Workspace"),
           [this] { navigate(this, QStringLiteral("MultiPromptWorkspace"), false); });
    navRow(model_->navItem492b63a8Model2, QStringLiteral("45mlsmb1"), QString(),
           [this] { navigate(this, QStringLiteral("ChatHistory"), false); });
    rows->addWidget(groupLabel(QStringLiteral("ib8lpx2h")));
    navRow(model_->navItem492b63a8Model3, QStringLiteral("yfxmfaei"), QString(),
           [this] { navigate(this, QStringLiteral("PaymentPage"), true); });
    // The Manage Key row is added only when the company builder returns one; its tap opens key
    // management.
    if (QWidget* manageKey = user_profile_company::buildManageKeyRow(*this)) {
        rows->addWidget(manageKey);
    }
    auto* theme = new FFTapArea(new FFIconWidget(FFIcon{FFIconData{kSunIcon}, 22, std::nullopt}),
                                [this] { toggleTheme(); });
    theme->setObjectName(QStringLiteral("themeButton"));
    theme->setName(QStringLiteral("Theme"));
    // The theme button is a fixed 40 by 40 pixel area.
    theme->setFixedSize(40, 40);
    auto* themeRow = new QHBoxLayout();
    // The margins are given start, top, end, bottom, so the indent follows the layout direction.
    setDirectionalMargins(themeRow, EdgeInsets::fromSTEB(6, 8, 0, 0));
    themeRow->addWidget(theme);
    themeRow->addStretch(1);
    rows->addLayout(themeRow);
    // The stretch keeps the rows at the top when the sidebar is taller than they need.
    rows->addStretch(1);
    rowsScroll->setWidget(rowsWidget);
    // The rows lie on the sidebar's own surface.
    rowsScroll->viewport()->setAutoFillBackground(false);
    rowsWidget->setAutoFillBackground(false);
    // Style sheets make both the scroll area and its viewport transparent, so the sidebar's
    // painted background shows behind the rows.
    rowsScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rowsScroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(rowsScroll, 1);

    // The user card: initials, display name and the raw account type.
    auto* card = new QHBoxLayout();
    card->setContentsMargins(8, 12, 8, 0);
    card->setSpacing(10);
    // The badge, name and type are filled by refreshUserParts, not here.
    initials_ = new InitialsBadge();
    initials_->setObjectName(QStringLiteral("userInitials"));
    card->addWidget(initials_);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    sidebarName_ = new FFLabel([](const FlutterFlowTheme& t) { return t.titleSmall(); });
    // One line each, so long names or types do not grow the user card.
    sidebarName_->setSingleLine(true);
    sidebarName_->setObjectName(QStringLiteral("sidebarName"));
    sidebarType_ = new FFLabel([](const FlutterFlowTheme& t) { return t.bodySmall(); },
                               [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    sidebarType_->setSingleLine(true);
    sidebarType_->setObjectName(QStringLiteral("sidebarType"));
    names->addWidget(sidebarName_);
    names->addWidget(sidebarType_);
    card->addLayout(names, 1);
    column->addLayout(card);
    return panel;
}

QWidget* UserProfileWidget::buildAccountCard() {
    auto* card = new SettingsCard();
    card->setObjectName(QStringLiteral("accountCard"));
    QVBoxLayout* column = card->column();

    nameLabel_ = new FFLabel(
        [](const FlutterFlowTheme& t) { return t.headlineSmall().override({.fontWeight = 700}); });
    nameLabel_->setObjectName(QStringLiteral("profileName"));
    column->addWidget(nameLabel_);
    nameField_ = new FFTextField();
    nameField_->setVariant(FFFieldVariant::outlined);
    nameField_->setFixedWidth(200);
    nameField_->lineEdit()->setObjectName(QStringLiteral("04m7p3oj"));
    // A new model holds no controller, so the field starts with the current display name, and the
    // model points at its editor; saveProfile reads the typed name from there.
    if (!model_->nameTextController) {
        nameField_->setText(currentUserDisplayName());
        model_->nameTextController = nameField_->lineEdit();
    }
    column->addWidget(nameField_);

    emailLabel_ = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                              [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    emailLabel_->setObjectName(QStringLiteral("profileEmail"));
    column->addWidget(emailLabel_);
    countryLabel_ = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
    countryLabel_->setObjectName(QStringLiteral("profileCountry"));
    column->addWidget(countryLabel_);
    countryBox_ = new QVBoxLayout();
    countryBox_->setContentsMargins(0, 0, 0, 0);
    countryBox_->setSpacing(4);
    // The country chooser's label, in the look of a field's label.
    countryFieldLabel_ = new FFLabel([](const FlutterFlowTheme& t) { return t.labelMedium(); });
    countryFieldLabel_->setObjectName(QStringLiteral("countryFieldLabel"));
    // Hidden until editing; rebuild shows it together with the country drop-down.
    countryFieldLabel_->hide();
    countryBox_->addWidget(countryFieldLabel_);
    column->addLayout(countryBox_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    const auto redrawPage = [this] { redraw(); };
    // Each button's model change redraws the page; the press runs the button's action.
    editProfileArea_ = makeLabelButton(QStringLiteral("u29q29pw"), model_->buttonModel1, redrawPage,
                                       [this] { editProfile(); });
    buttons->addWidget(editProfileArea_);
    saveProfileArea_ = makeLabelButton(QStringLiteral("p9ngoe7y"), model_->buttonModel2, redrawPage, [this] {
        // Saving runs as a guarded coroutine so the press returns at once.
        solvane::startGuarded(QStringLiteral("Save Profile"), saveProfile());
    });
    buttons->addWidget(saveProfileArea_);
    cancelEditArea_ = makeLabelButton(QStringLiteral("h6568eq0"), model_->buttonModel3, redrawPage,
                                      [this] { cancelEdit(); });
    buttons->addWidget(cancelEditArea_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    column->addWidget(new SettingsDivider());
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(16);
    // Each tile starts with single-space texts, replaced by refreshUserParts. It returns the inner
    // widget; rebuild hides a tile through its parent, the holder given to the builder.
    const auto tile = [&](const std::shared_ptr<ProfileStatModel>& model, const QString& name) {
        ProfileStatWidget* widget = nullptr;
        QWidget* wrapped = wrapWithModel(
            model,
            [&widget](QWidget* holder) -> QWidget* {
                widget = new ProfileStatWidget(QStringLiteral(" "), QStringLiteral(" "), holder);
                return widget;
            },
            redrawPage);
        wrapped->setObjectName(name);
        tiles->addWidget(wrapped, 1);
        return widget;
    };
    balanceTile_ = tile(model_->currentBalanceModel, QStringLiteral("12uvcf1o"));
    spendTile_ = tile(model_->monthlySpendModel, QStringLiteral("2426hbhy"));
    typeTile_ = tile(model_->accountTypeModel, QStringLiteral("bpoh3uyj"));
    column->addLayout(tiles);

    // The company plan sits at the end of the account card, under the tiles; rebuild shows it only
    // for administrators.
    companyPlan_ = user_profile_company::buildCompanyPlanSection(*this);
    if (companyPlan_) {
        column->addWidget(companyPlan_);
    }
    // On each language change the field's hint and label, the country label and name, and the
    // drop-down's texts are re-read, and the tile captions are reset.
    solvane::onLanguageChange(card, [this] {
        nameField_->setHint(FFLocalizations::of().getText(QStringLiteral("04m7p3oj")));
        // While editing, the name and the country each stand under a label that names them (the
        // sign-up form's), as a sighted person needs once the hint gives way to the name.
        nameField_->setLabel(FFLocalizations::of().getText(QStringLiteral("kdrs6kdz")));
        countryFieldLabel_->setText(countryFieldName());
        // The drop-down is rebuilt only when it exists; until the first edit it is not there to
        // refresh.
        if (countryDropDown_) {
            buildCountryDropDown();
        }
        refreshUserParts();
    });
    return card;
}

void UserProfileWidget::buildCountryDropDown() {
    // Builds the drop-down's look afresh from the current theme and language, so it can be
    // reapplied on theme or language changes.
    const auto look = [] {
        const auto theme = FlutterFlowTheme::of();
        FFDropDownOptions options;
        options.hintText = FFLocalizations::of().getText(QStringLiteral("b19ija15"));
        options.icon = FFIcon{FFIconData{kArrowDownGlyph}, 24, theme->secondaryText()};
        options.width = 240;
        options.height = 40;
        options.fillColor = theme->primaryBackground();
        options.textStyle = theme->bodyMedium();
        options.searchTextStyle = theme->bodyMedium();
        options.searchHintTextStyle = theme->labelMedium();
        options.margin = EdgeInsets::fromSTEB(12, 0, 12, 0);
        return options;
    };
    // When the drop-down already exists only its look and accessible name are refreshed; its value
    // and controller stay as they are.
    if (countryDropDown_) {
        countryDropDown_->setOptions(look());
        countryDropDown_->setAccessibleName(countryFieldName());
        return;
    }
    // The first time it is drawn: the stored country (the empty text when none) is the value.
    if (!model_->countryValue) {
        model_->countryValue = cachedUserRecord() ? cachedUserRecord()->country() : QString();
    }
    // The controller starts from the model's countryValue, so a country chosen before a cancelled
    // edit is shown again.
    model_->countryValueController = std::make_unique<FormFieldController<QString>>(model_->countryValue);
    QPointer<UserProfileWidget> self(this);
    auto* dropDown = new FlutterFlowDropDown<QString>(
        model_->countryValueController.get(), getCountryList(),
        [self](std::optional<QString> value) {
            // A choice goes into the model's countryValue, which saveProfile later writes.
            safeSetState(QPointer<QWidget>(self.data()),
                         [self, value] { self->model_->countryValue = value; });
        },
        look());
    dropDown->setObjectName(QStringLiteral("b19ija15"));
    // Named by what it holds, as the name field is: the hint "Select..." only invites a choice.
    dropDown->setAccessibleName(countryFieldName());
    // A theme change reapplies the look so its colours and text styles follow.
    solvane::onThemeChange(dropDown, [dropDown, look] { dropDown->setOptions(look()); });
    countryDropDown_ = dropDown;
    // The label's buddy is the drop-down, so the label's shortcut focuses it.
    countryFieldLabel_->setBuddy(dropDown);
    countryBox_->addWidget(dropDown, 0, Qt::AlignLeading);
}

QWidget* UserProfileWidget::buildLogOutRow() {
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes Log Out to the trailing end of the row.
    line->addStretch(1);
    LogOutWidget* face = nullptr;
    QWidget* wrapped = wrapWithModel(
        model_->logOutModel,
        [&face](QWidget* holder) -> QWidget* {
            face = new LogOutWidget(FFLocalizations::of().getText(QStringLiteral("j6o5icqg")), holder);
            return face;
        },
        [this] { redraw(); });
    auto* tap =
        new FFTapArea(wrapped, [this] { solvane::startGuarded(QStringLiteral("Log Out"), logOut()); });
    tap->setObjectName(QStringLiteral("j6o5icqg"));
    // face is copied after wrapWithModel has returned, so this relies on the builder having run.
    solvane::onLanguageChange(tap, [tap, face] {
        const QString label = FFLocalizations::of().getText(QStringLiteral("j6o5icqg"));
        face->setLabel(label);
        tap->setName(label);
    });
    line->addWidget(tap);
    return row;
}

QWidget* UserProfileWidget::buildUpdateRow() {
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(24);
    auto* text = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                             [](const FlutterFlowTheme& t) { return t.secondaryText(); });
    text->setTextId(QStringLiteral("c9i8jc58"));
    text->setWordWrap(true);
    line->addWidget(text, 1);
    QPointer<UserProfileWidget> self(this);
    // The press awaits the check only while the page exists; a press after the page is gone ends
    // at once.
    updateButton_ = makeSettingsButton(QStringLiteral("32zbsv7w"), [self]() -> QCoro::Task<> {
        if (self) {
            co_await self->checkForUpdates();
        }
    });
    line->addWidget(updateButton_, 0, Qt::AlignVCenter);
    return row;
}

QCoro::Task<> UserProfileWidget::runOpenSequence() {
    // openStarted_ makes any later call return at once, so the loads run at most once per page.
    if (openStarted_) {
        co_return;
    }
    openStarted_ = true;
    // The page's own loads: when the page goes, the sequence ends there (OwnerGone) instead of
    // loading on for nobody.
    if (accountType() == kSolo) {
        co_await solvane::whileAlive(&lifetime_, callRefreshMyBalance());
    }
    co_await solvane::whileAlive(&lifetime_, loadUserMemory());
    // The switch shows the stored flag, which may have changed since the page started.
    model_->memorySwitchValue = FFAppState::instance().memoryEnabled;
    const QList<QVariantMap> projects = co_await solvane::whileAlive(&lifetime_, loadProfileProjects());
    // The loaded copy and the shown copy start from the same list.
    model_->loadedProjects = projects;
    model_->profileProjects = projects;
    redraw();
    // Skipped when no about-me editor is registered in the model; the text then comes from app
    // state as it stands.
    if (model_->aboutMeController) {
        model_->aboutMeController->setPlainText(FFAppState::instance().aboutMe);
    }
    redraw();
    const QStringList words = co_await solvane::whileAlive(&lifetime_, loadMaskWords());
    model_->loadedMaskWords = words;
    model_->maskWords = words;
    // Set only once the mask words are in, just before the last redraw.
    openDone_ = true;
    redraw();
}

void UserProfileWidget::redraw() {
    // Goes through safeSetState with a guarded pointer, so a call after the page is deleted does
    // no harm.
    safeSetState(QPointer<QWidget>(this));
}

void UserProfileWidget::rebuild() {
    const QString type = accountType();
    // For example "corp_member" gives company true and admin false: the balance and spend tiles,
    // the company plan and key management are all hidden.
    const bool company = type == kCorpAdmin || type == kCorpMember;
    const bool admin = type == kCorpAdmin;
    const bool editing = model_->editingProfile;
    const bool memoryOn = FFAppState::instance().memoryEnabled;

    nameLabel_->setVisible(!editing);
    nameField_->setVisible(editing);
    // The drop-down is built lazily on the first edit and after that only shown or hidden.
    if (editing && !countryDropDown_) {
        buildCountryDropDown();
    }
    if (countryDropDown_) {
        countryDropDown_->setVisible(editing);
    }
    countryFieldLabel_->setVisible(editing);
    if (!editing) {
        // "Save Profile" and "Cancel Edit" end the edit and go: the focus goes back to the
        // button that starts it.
        for (QWidget* leaving :
             {static_cast<QWidget*>(saveProfileArea_), static_cast<QWidget*>(cancelEditArea_)}) {
            ffCarryFocus(leaving, editProfileArea_);
        }
    }
    saveProfileArea_->setVisible(editing);
    cancelEditArea_->setVisible(editing);
    // Company accounts do not see their own balance or monthly spend.
    balanceTile_->parentWidget()->setVisible(!company);
    spendTile_->parentWidget()->setVisible(!company);
    if (companyPlan_) {
        companyPlan_->setVisible(admin);
    }
    masking_->refresh();
    memory_->refresh();
    // The projects card is shown only while memory is enabled in app state.
    projects_->setVisible(memoryOn);
    projects_->refresh();
    if (keyManagement_) {
        // Key management needs both the admin type and the open flag, so a non-admin with the flag
        // set still sees nothing.
        keyManagement_->setVisible(admin && model_->keyManagementOpen);
    }
    deletion_->refresh();
    refreshUserParts();
    // Emitted last, so listeners such as the company sections see the finished state.
    emit redrawn();
}

void UserProfileWidget::refreshUserParts() {
    // Everything below reads the cached record; when there is none the texts fall back to empty or
    // zero values.
    const std::optional<UsersRecord>& user = cachedUserRecord();
    const QString name = currentUserDisplayName();
    const QString type = user ? user->accountType() : QString();
    initials_->setText(getInitials(name));
    sidebarName_->setText(name);
    sidebarType_->setText(type);
    nameLabel_->setText(name);
    emailLabel_->setText(currentUserEmail());
    countryLabel_->setText(user ? user->country() : QString());
    // No country stored: no empty line under the e-mail address.
    countryLabel_->setVisible(!model_->editingProfile && !countryLabel_->text().isEmpty());
    const FFLocalizations texts = FFLocalizations::of();
    balanceTile_->setLabel(texts.getText(QStringLiteral("12uvcf1o")));
    balanceTile_->setValue(money(user ? user->balance() : 0.0));
    spendTile_->setLabel(texts.getText(QStringLiteral("2426hbhy")));
    spendTile_->setValue(money(user ? user->monthlySpend() : 0.0));
    typeTile_->setLabel(texts.getText(QStringLiteral("bpoh3uyj")));
    // An empty account type shows the fixed solo label in the tile, while the sidebar line shows
    // the raw type and stays empty.
    typeTile_->setValue(type.isEmpty() ? QStringLiteral("Solvane Solo") : type);
}

void UserProfileWidget::openKeyManagement() {
    // Only sets the flag; rebuild shows the section only for administrators.
    model_->keyManagementOpen = true;
    redraw();
}

void UserProfileWidget::closeKeyManagement() {
    // Clears the flag; rebuild hides the section on the next redraw.
    model_->keyManagementOpen = false;
    redraw();
}

void UserProfileWidget::editProfile() {
    // Entering edit mode; rebuild builds the country drop-down the first time.
    model_->editingProfile = true;
    redraw();
}

void UserProfileWidget::cancelEdit() {
    // Neither the typed name nor the chosen country is reverted: the next edit shows them again.
    model_->editingProfile = false;
    redraw();
}

QCoro::Task<> UserProfileWidget::saveProfile() {
    QPointer<UserProfileWidget> self(this);
    // The name and country are read before any await, so edits made during the save are not
    // included.
    const QString name = model_->nameTextController ? model_->nameTextController->text() : QString();
    const std::optional<QString> country = model_->countryValue;
    const std::optional<DocumentReference> reference = currentUserReference();
    std::exception_ptr failure;
    try {
        // No signed-in user is turned into a failure, so it takes the same path as a failed write.
        if (!reference) {
            throw std::runtime_error("nobody is signed in");
        }
        const QString path = reference->path();
        // Writes only the display name and country to the user's document.
        co_await solvane::plugins::FirestoreClient::update(path, profileFields(name, country));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing was written: the card stays in edit mode with what was typed.
        solvane::logLine(QStringLiteral("Save Profile failed: ") + solvane::exceptionText(failure));
        // The notice is static, so it still shows if the page was deleted during the write.
        showNotice(QStringLiteral("Couldn't save your profile. Please try again."));
        co_return;
    }
    // After a successful write, a page deleted meanwhile is left alone; otherwise edit mode ends
    // and the page redraws.
    if (!self) {
        co_return;
    }
    model_->editingProfile = false;
    redraw();
}

QCoro::Task<> UserProfileWidget::logOut() {
    QPointer<UserProfileWidget> self(this);
    const QString title = QStringLiteral("Log Out");
    const QString text = QStringLiteral("Are you sure you want to log out?");
    const QString no = QStringLiteral("No");
    const QString yes = QStringLiteral("Yes");
    const bool confirmed = co_await showConfirmDialog(this, title, text, no, yes);
    if (!confirmed) {
        co_return;
    }
    // Prepared before signing out, then the stored redirect is cleared so the login does not send
    // the person back here.
    prepareAuthEvent();
    co_await authManager().signOut();
    clearRedirectLocation();
    // The page pointer is null if the page went away during sign-out; the last argument tells
    // goNamedAuth whether it still exists.
    goNamedAuth(self.data(), QStringLiteral("auth_3_Login"), !self.isNull());
}

QCoro::Task<> UserProfileWidget::checkForUpdates() {
    QPointer<UserProfileWidget> self(this);
    const QString result = co_await solvane::checkForUpdatesNow();
    if (!self) {
        co_return;
    }
    model_->updateCheckResult = result;
    // Only the exact result "failed" shows a notice; any other result is just stored in the model.
    if (result == QStringLiteral("failed")) {
        // The message is built with a typographic apostrophe character.
        showNotice(QStringLiteral("Couldn") + QChar(0x2019) +
                   QStringLiteral("t check for updates. Please try again later."));
    }
    redraw();
}

void UserProfileWidget::toggleTheme() {
    // Picks the opposite of the brightness now in effect, so dark becomes light and light becomes
    // dark even when the mode follows the system.
    const ThemeMode next =
        FlutterFlowTheme::ambientBrightness() == Brightness::dark ? ThemeMode::light : ThemeMode::dark;
    try {
        // A failure to store the setting is only logged; the person sees no notice.
        setDarkModeSetting(this, next);
    } catch (const std::exception& error) {
        solvane::logLine(QStringLiteral("Theme: ") + QString::fromUtf8(error.what()));
    }
}

void UserProfileWidget::mousePressEvent(QMouseEvent* event) {
    // A tap outside a field takes the keyboard focus away.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    // The page then takes the focus itself, which its click focus policy allows.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
