/*
 * Shows the stored chats as a searchable list of cards, with a filter for starred chats only. Each
 * load reads the chat rows from the SQLite manager on a coroutine, turns them into card inputs,
 * and shows the list, or an error with its reason. A load is started at construction, after a
 * pause in typing in the search field, on a filter change, on a card's update and when a page
 * pushed over this one is popped. A generation counter lets only the newest load reach the screen.
 * The chips, labels and error text are redrawn when the language or the theme changes.
 */
#include "pages/chat_history/chat_history_widget.h"

#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "components/history_card/history_card_widget.h"
#include "components/text_field/text_field_widget.h"
#include "custom_code/functions/openrouter_request.h"
#include "flutter_flow/debouncer.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_lazy_list.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr char32_t kSearchGlyph = 0xe8b6;  // "search"
constexpr char32_t kAccountGlyph = 0xe853; // "account_circle"
constexpr char32_t kCheckGlyph = 0xe5ca;   // "check"
constexpr QRgb kBlue = 0xFF4791EC;
constexpr int kSidePadding = 24;

const QString kProductNameId = QStringLiteral("0s936g53");
const QString kTitleId = QStringLiteral("5ndkqnc7");
const QString kWorkspaceLinkId = QStringLiteral("vcbl8vrr");
const QString kAllSessionsId = QStringLiteral("9qc8qob2");
const QString kStarredId = QStringLiteral("mvqzd5ks");
const QString kSearchHintId = QStringLiteral("hsrch7q2");
const QString kLoadErrorId = QStringLiteral("hload3er");

// Looks up the localized text for a text id in the current language.
QString text(const QString& id) {
    return FFLocalizations::of().getText(id);
}

// True when the current locale's language code is "ar"; picks the accessible names set in
// retranslate.
bool arabic() {
    return FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
}

// A theme text style made semi-bold or bold.
FFThemeTextStyle weighted(TextStyle (FlutterFlowTheme::*style)() const, int weight) {
    // Returns a style callable rather than a fixed style, so the weight is applied to whatever the
    // theme gives at paint time; for example, headlineMedium with weight 700 becomes the product
    // name's style.
    return [style, weight](const FlutterFlowTheme& theme) {
        return (theme.*style)().override({.fontWeight = weight});
    };
}

// The pill behind a filter chip: the theme's secondary colour while highlighted, else the
// page's background with a thin outline.
class ChipBox : public QWidget {
public:
    explicit ChipBox(QWidget* content) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 0, 14, 0);
        layout->addWidget(content, 0, Qt::AlignCenter);
        setFixedHeight(34);
        // Clicks pass through to the enclosing FFTapArea, which handles the tap and the checked
        // state.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setHighlighted(bool on) {
        highlighted_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insets by half a pixel so the one-pixel outline falls on pixel centres; at the fixed
        // height of 34 the box is 33 high, so the pill radius is 16.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const BorderRadius pill = BorderRadius::circular(box.height() / 2);
        if (highlighted_) {
            paintRoundedBox(painter, box, pill, theme->secondary(), std::nullopt);
        } else {
            paintRoundedBox(painter, box, pill, theme->primaryBackground(),
                            BorderSide{theme->alternate(), 1});
        }
    }

private:
    bool highlighted_ = false;
};

// Valid only for the two chips built in build(), whose content is always a ChipBox.
ChipBox* chipBoxOf(FFTapArea* chip) {
    return static_cast<ChipBox*>(chip->content());
}

// The thin line that closes the header band.
class Rule : public QWidget {
public:
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), FlutterFlowTheme::of()->alternate());
    }
};

// A row of the chat list as a card's inputs. Read leniently: a row whose dates are missing or
// unreadable is still listed (its card shows no date), and a stray value type never stops the
// list from showing.
HistoryCardInputs cardInputsOf(const GetAllChatsRow& row) {
    HistoryCardInputs inputs;
    inputs.chatId = row.value(QStringLiteral("id")).toLongLong();
    inputs.title = row.value(QStringLiteral("title")).toString();
    const auto date = [&row](const char* column) -> std::optional<QString> {
        const QVariant value = row.value(QString::fromLatin1(column));
        // Only string values count as dates; an integer or null column gives nullopt, and the card
        // shows no date.
        if (!value.isValid() || value.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return value.toString();
    };
    inputs.createdAt = parseSqliteDate(date("created_at"));
    inputs.updatedAt = parseSqliteDate(date("updated_at"));
    // Starred only when the column reads exactly 1; 2, null or text all give 0.
    inputs.isStarred = row.value(QStringLiteral("is_starred")).toLongLong() == 1 ? 1 : 0;
    return inputs;
}

} // namespace

ChatHistoryWidget::ChatHistoryWidget(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ChatHistory"));
    // Which page this is, for a screen reader (the page takes the focus when it has no field).
    setFFPageNameFromText(this, QStringLiteral("5ndkqnc7"));
    model_ = createModel<ChatHistoryModel>(this);
    build();
    solvane::onLanguageChange(this, [this] { retranslate(); });
    solvane::onThemeChange(this, [this] { retheme(); });
    // The first load starts right away; the spinner page shows until it finishes.
    solvane::startGuarded(QStringLiteral("Chat history"), reload());
}

ChatHistoryWidget::~ChatHistoryWidget() {
    // The key includes this object's address, so each page has its own debounce timer; cancelling
    // that key here keeps a pending search from starting a reload on a destroyed page.
    FFDebouncer::instance().cancel(QStringLiteral("chatHistorySearch/") +
                                   QString::number(reinterpret_cast<quintptr>(this)));
    // Releases the page model, with its search field model and the card models, through its
    // dispose().
    model_->maybeDispose();
}

void ChatHistoryWidget::build() {
    setFocusPolicy(Qt::ClickFocus);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header band.
    auto* header = new QVBoxLayout();
    header->setContentsMargins(kSidePadding, 16, kSidePadding, 14);
    header->setSpacing(10);
    auto* brandRow = new QHBoxLayout();
    brandRow->setSpacing(12);
    logo_ = new FFTapArea(new AuthLogo(), {}, this);
    logo_->setObjectName(QStringLiteral("historyLogo"));
    logo_->setFixedSize(40, 40);
    logo_->setOnTapAsync([]() -> QCoro::Task<> { co_await launchURL(solvane::vendorSiteUrl()); });
    brandRow->addWidget(logo_);
    auto* brandTexts = new QVBoxLayout();
    brandTexts->setSpacing(0);
    productName_ = FFLabel::fromId(kProductNameId, weighted(&FlutterFlowTheme::headlineMedium, 700),
                                   fixedColor(QColor::fromRgba(kBlue)), this);
    pageTitle_ = FFLabel::fromId(kTitleId, weighted(&FlutterFlowTheme::titleLarge, 600), {}, this);
    brandTexts->addWidget(productName_);
    brandTexts->addWidget(pageTitle_);
    brandRow->addLayout(brandTexts);
    brandRow->addStretch(1);

    // The tap callbacks hold a guarded pointer, so a tap that arrives after the page is gone does
    // nothing.
    QPointer<ChatHistoryWidget> self(this);
    // The link carries the text id; its text does not, so a search by id finds the link.
    workspaceLinkText_ =
        new FFLabel(weighted(&FlutterFlowTheme::titleSmall, 600), fixedColor(QColor::fromRgba(kBlue)));
    workspaceLinkText_->setTextId(kWorkspaceLinkId);
    workspaceLink_ = new FFTapArea(workspaceLinkText_, {}, this);
    workspaceLink_->setObjectName(kWorkspaceLinkId);
    workspaceLink_->setCursor(Qt::PointingHandCursor);
    workspaceLink_->setOnTap([self] {
        if (FFRouter* router = self ? FFRouter::of(self) : nullptr) {
            router->go(QStringLiteral("/multiPromptWorkspace"));
        }
    });
    brandRow->addWidget(workspaceLink_, 0, Qt::AlignVCenter);
    accountButton_ = new FlutterFlowIconButton(
        Qt::transparent, FFIcon{FFIconData{kAccountGlyph}, 28, std::nullopt},
        [self]() -> QCoro::Task<> {
            if (FFRouter* router = self ? FFRouter::of(self) : nullptr) {
                router->push(QStringLiteral("/userProfile"));
            }
            co_return;
        },
        20);
    accountButton_->setObjectName(QStringLiteral("historyAccount"));
    brandRow->addWidget(accountButton_, 0, Qt::AlignVCenter);
    header->addLayout(brandRow);

    // No-op update callbacks: a change to the text field model does not rebuild anything; the
    // search runs through the textChanged connection instead.
    model_->textFieldModel->setOnUpdate([] {});
    auto* searchHolder = wrapWithModel(
        model_->textFieldModel,
        [this](QWidget* holder) {
            search_ = new TextFieldWidget(FFIcon{FFIconData{kSearchGlyph}, 20, std::nullopt}, kSearchHintId,
                                          holder);
            return search_;
        },
        [] {}, this);
    header->addWidget(searchHolder);
    page->addLayout(header);

    // The search applies as the user types, once the typing pauses.
    connect(search_, &TextFieldWidget::textChanged, this, [this] {
        // Each keystroke restarts the same keyed timer, so only the last change within
        // kSearchDebounce starts a reload.
        FFDebouncer::instance().debounce(
            QStringLiteral("chatHistorySearch/") + QString::number(reinterpret_cast<quintptr>(this)),
            kSearchDebounce, [this] { solvane::startGuarded(QStringLiteral("Chat history"), reload()); },
            this);
    });

    headerRule_ = new Rule();
    page->addWidget(headerRule_);

    // Filter row; scrolls sideways when the window is too narrow for it.
    auto* filters = new QWidget();
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(kSidePadding, 12, kSidePadding, 12);
    filterRow->setSpacing(10);
    allSessions_ = FFLabel::fromId(kAllSessionsId, weighted(&FlutterFlowTheme::labelLarge, 600),
                                   [](const FlutterFlowTheme& theme) { return theme.primaryText(); });
    filterRow->addWidget(allSessions_);
    auto* check = new FFIconWidget(FFIcon{FFIconData{kCheckGlyph}, 20, std::nullopt});
    check->setFixedSize(20, 20);
    allChip_ = new FFTapArea(
        new ChipBox(check), [this] { setStarredOnly(false); }, filters);
    allChip_->setObjectName(QStringLiteral("historyAllChip"));
    allChip_->setCheckable(true);
    // Exclusive checkable chips, so only one of the two shows as checked.
    allChip_->setExclusive(true);
    filterRow->addWidget(allChip_);
    // Black on the highlighted chip, as the check of the other chip is.
    starredChipText_ =
        new FFLabel(weighted(&FlutterFlowTheme::labelMedium, 600), [this](const FlutterFlowTheme& theme) {
            // Read on each refresh, so the colour follows starredOnly once retheme calls
            // refresh().
            return model_->starredOnly ? QColor(Qt::black) : theme.primaryText();
        });
    starredChipText_->setTextId(kStarredId);
    starredChip_ = new FFTapArea(
        new ChipBox(starredChipText_), [this] { setStarredOnly(true); }, filters);
    starredChip_->setObjectName(kStarredId);
    starredChip_->setCheckable(true);
    starredChip_->setExclusive(true);
    filterRow->addWidget(starredChip_);
    filterRow->addStretch(1);
    auto* filterScroll = new FFScrollArea();
    filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterScroll->setWidget(filters);
    // Both stay unfilled, so the page background from paintEvent shows behind the filter row.
    filterScroll->viewport()->setAutoFillBackground(false);
    filters->setAutoFillBackground(false);
    // Fixed at the row's natural height, so the area never scrolls vertically and only scrolls
    // sideways when the row is wider than the window.
    filterScroll->setFixedHeight(filters->sizeHint().height());
    page->addWidget(filterScroll);

    // The list area: the spinner until the first result, then the list (or the error).
    listArea_ = new QStackedWidget();
    auto* spinnerPage = new QWidget();
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new FFCircularProgressIndicator(QColor::fromRgba(kBlue));
    spinner_->setFixedSize(40, 40);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // Added first, so the spinner page is the stack's current page until showChats or showError
    // switches it.
    listArea_->addWidget(spinnerPage);

    errorText_ = new FFLabel({}, [](const FlutterFlowTheme& theme) { return theme.error(); });
    errorText_->setObjectName(kLoadErrorId);
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setContentsMargins(kSidePadding, 24, kSidePadding, 24);
    listArea_->addWidget(errorText_);

    list_ = new FFLazyList();
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setRowHeight(HistoryCardWidget::kHeight);
    list_->setSpacing(12);
    list_->setRowMargins(QMargins(kSidePadding, 4, kSidePadding, 24));
    list_->setRowBuilder([this](int index) { return buildCard(index); });
    // A card stands for its chat: starring (which reloads the list and moves the chat to the
    // top) keeps the focus on the same card's star.
    list_->setRowKey([this](int index) {
        // An index outside chats_ gets an empty key instead of reading past the vector.
        return index >= 0 && index < static_cast<int>(chats_.size())
                   ? QString::number(chats_[static_cast<std::size_t>(index)].chatId)
                   : QString();
    });
    // Each time the list's built rows change, the models of the visible cards are requested again
    // so they are kept.
    connect(list_, &FFLazyList::rowsChanged, this, [this] { keepCardModels(); });
    listArea_->addWidget(list_);
    page->addWidget(listArea_, 1);

    // Coming back from the settings page (pushed on top) shows what may have changed there.
    connect(&routeObserver(), &FFRouteObserver::didPop, this, [this](QWidget*, QWidget* revealed) {
        // The popped page's revealed page contains this one, so the history is on screen again and
        // its data is reloaded.
        if (revealed && revealed->isAncestorOf(this)) {
            rebuild();
        }
    });
}

void ChatHistoryWidget::retranslate() {
    workspaceLink_->setName(text(kWorkspaceLinkId));
    logo_->setName(arabic() ? QStringLiteral("موقع solvane") : QStringLiteral("solvane website"));
    accountButton_->setAccessibleName(arabic() ? QStringLiteral("الإعدادات") : QStringLiteral("Settings"));
    allChip_->setName(text(kAllSessionsId));
    starredChip_->setName(text(kStarredId));
    // The stored raw reason is shown again under the newly translated prefix.
    if (state_ == ListState::error) {
        showError(errorText_->property("reason").toString());
    }
    // Dates and "Untitled Chat" are drawn in the language: the cards in view are built anew.
    if (state_ == ListState::list) {
        // Resetting with the same count drops the built cards, so they are built again with dates
        // and titles in the new language.
        list_->reset(static_cast<int>(chats_.size()));
    }
}

void ChatHistoryWidget::retheme() {
    const auto theme = FlutterFlowTheme::of();
    accountButton_->setColors(Qt::transparent);
    accountButton_->setIcon(FFIcon{FFIconData{kAccountGlyph}, 28, theme->primaryText()});
    // The highlighted chip, the check colour and the checked states below all come from this one
    // flag, so they always agree.
    const bool starred = model_->starredOnly;
    starredChipText_->refresh();
    if (auto* check = allChip_->content()->findChild<FFIconWidget*>()) {
        check->setIcon(
            FFIcon{FFIconData{kCheckGlyph}, 20, !starred ? QColor(Qt::black) : theme->primaryText()});
    }
    chipBoxOf(allChip_)->setHighlighted(!starred);
    chipBoxOf(starredChip_)->setHighlighted(starred);
    allChip_->setChecked(!starred);
    starredChip_->setChecked(starred);
    spinner_->setColor(QColor::fromRgba(kBlue));
    update();
}

void ChatHistoryWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
}

void ChatHistoryWidget::mousePressEvent(QMouseEvent* event) {
    // Only presses that no child widget took reach here; they take the focus away from, for
    // example, the search field.
    if (QWidget* focused = window() ? window()->focusWidget() : nullptr) {
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

void ChatHistoryWidget::rebuild() {
    solvane::startGuarded(QStringLiteral("Chat history"), reload());
}

void ChatHistoryWidget::setStarredOnly(bool starredOnly) {
    // Set before the reload, which reads the flag when it starts.
    model_->starredOnly = starredOnly;
    retheme();
    rebuild();
}

QCoro::Task<> ChatHistoryWidget::reload() {
    QPointer<ChatHistoryWidget> self(this);
    // Each load takes a new number; if loads 3 and 4 overlap and 3 finishes last, its result is
    // dropped because generation_ is already 4.
    const quint64 generation = ++generation_;
    const int starredOnly = model_->starredOnly ? 1 : 0;
    // Untrimmed: the title must contain exactly what was typed.
    const QString search = model_->textFieldModel->text();
    std::vector<HistoryCardInputs> chats;
    std::exception_ptr error;
    try {
        const std::vector<GetAllChatsRow> rows =
            co_await SQLiteManager::instance().getAllChats(starredOnly, search);
        chats.reserve(rows.size());
        for (const GetAllChatsRow& row : rows) {
            chats.push_back(cardInputsOf(row));
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Checked after the await: the page may have been destroyed, or a newer load started, while
    // the query ran.
    if (!self || generation != self->generation_) {
        co_return; // the page is gone, or a newer load has started
    }
    if (error) {
        const QString reason = solvane::exceptionText(error);
        solvane::logLine(QStringLiteral("Chat history: ") + reason);
        self->showError(reason);
    } else {
        self->showChats(std::move(chats));
    }
    // Counted, and listShown emitted, for both a list and an error, but never for a dropped load.
    ++self->loadsFinished_;
    emit self->listShown();
}

void ChatHistoryWidget::showChats(std::vector<HistoryCardInputs> chats) {
    chats_ = std::move(chats);
    // state_ tells retranslate which of the list and the error to redraw.
    state_ = ListState::list;
    listArea_->setCurrentWidget(list_);
    list_->reset(static_cast<int>(chats_.size()));
}

void ChatHistoryWidget::showError(const QString& reason) {
    state_ = ListState::error;
    // The untranslated reason is kept on the label, so retranslate can rebuild the text in another
    // language.
    errorText_->setProperty("reason", reason);
    errorText_->setText(text(kLoadErrorId) + QStringLiteral("\n") + reason);
    listArea_->setCurrentWidget(errorText_);
}

QWidget* ChatHistoryWidget::buildCard(int index) {
    // An out-of-range row gives no widget.
    if (index < 0 || index >= static_cast<int>(chats_.size())) {
        return nullptr;
    }
    // Copied by value, so the card's build callable keeps its own inputs even after chats_ is
    // replaced by a later load.
    const HistoryCardInputs inputs = chats_[static_cast<std::size_t>(index)];
    std::shared_ptr<HistoryCardModel> cardModel =
        model_->historyCardModels->getModel(QString::number(inputs.chatId), index);
    QPointer<ChatHistoryWidget> self(this);
    return wrapWithModel(
        cardModel, [inputs](QWidget* holder) { return new HistoryCardWidget(inputs, holder); },
        [self] {
            if (self) {
                self->rebuild();
            }
        });
}

void ChatHistoryWidget::keepCardModels() {
    // The card models of every card in view stay; those of cards scrolled away are released
    // after this frame (their cards are gone, and only the last export's folder is lost).
    for (int index : list_->builtRows()) {
        // Skips built rows beyond the current chats_, which can happen right after the list
        // shrinks.
        if (index < static_cast<int>(chats_.size())) {
            model_->historyCardModels->getModel(
                QString::number(chats_[static_cast<std::size_t>(index)].chatId), index);
        }
    }
}
