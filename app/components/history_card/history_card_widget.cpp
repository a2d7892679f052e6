/*
 * Builds one chat-history card and runs its actions. build() lays out the title tap area, two date
 * rows, the export button, a separator, and the edit, delete, star and Open Chat controls. Each
 * control is wired through a guard that runs a member coroutine only while the card still exists.
 * retranslate() reapplies texts on a language change, retheme() reapplies colours and icons on a
 * theme change, and paintEvent draws the rounded frame. The action coroutines copy the model
 * pointer and the inputs they need before their first suspension, so their notices and page
 * updates still run if the card is destroyed while they wait.
 */
#include "components/history_card/history_card_widget.h"

#include "auth/notice_sink.h"
#include "backend/sqlite/sqlite_manager.h"
#include "components/rename_chat_dialog/rename_chat_dialog_widget.h"
#include "custom_code/actions/delete_chat.h"
#include "custom_code/actions/export_chat_to_pdfs.h"
#include "custom_code/actions/load_chat_into_workspace.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr char32_t kClockGlyph = 0xe192;  // "access_time"
constexpr char32_t kEditGlyph = 0xe3c9;   // "edit"
constexpr char32_t kDeleteGlyph = 0xe872; // "delete"
constexpr char32_t kStarGlyph = 0xe83a;   // "star_border": the same outlined star either way
constexpr QRgb kStarredAmber = 0xFFFFC107;
constexpr QRgb kUnstarredDim = 0xFF2E3450;
constexpr QRgb kButtonBlue = 0xFF4791EC;
// Square tap box around each 22-pixel bottom-row icon.
constexpr int kIconBox = 36;

const QString kDateCreatedId = QStringLiteral("vjsjrmle");
const QString kDateUpdatedId = QStringLiteral("hdhjnfir");
const QString kExportId = QStringLiteral("efpnt5x8");
const QString kOpenChatId = QStringLiteral("a8eudo4w");
const QString kRenameId = QStringLiteral("g1izgftx");
const QString kStarredId = QStringLiteral("mvqzd5ks");
const QString kUntitledId = QStringLiteral("hunt1tld");
const QString kDeleteTitleId = QStringLiteral("hdel7cht");
const QString kDeleteTextId = QStringLiteral("hdel7txt");
const QString kNoId = QStringLiteral("hconf0no");
const QString kYesId = QStringLiteral("hconf1ys");
const QString kDatePattern = QStringLiteral("yyyy-MM-dd HH:mm");

// Looks the text up at call time, so each retranslate() picks up the current language.
QString text(const QString& id) {
    return FFLocalizations::of().getText(id);
}

bool arabic() {
    return FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
}

// Accessible name of the delete icon, chosen from the locale: Arabic for "ar", English for any
// other language.
QString deleteIconName() {
    return arabic() ? QStringLiteral("حذف المحادثة") : QStringLiteral("Delete chat");
}

// Does nothing when no notice sink is registered.
void notify(const QString& message) {
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        sink->showNotice(message);
    }
}

TextStyle dateLabelStyle(const FlutterFlowTheme& theme) {
    return theme.labelSmall().override({.fontWeight = 700});
}

TextStyle dateStyle(const FlutterFlowTheme& theme) {
    return theme.labelSmall();
}

QColor dateColor(const FlutterFlowTheme& theme) {
    return theme.secondaryText();
}

// Built anew on each call from the current theme, so retheme() gets fresh button colours and text
// style by calling it again.
FFButtonOptions buttonOptions() {
    const auto theme = FlutterFlowTheme::of();
    FFButtonOptions options;
    options.textStyle =
        theme->titleSmall().override({.color = QColor(Qt::white), .fontSize = 14, .fontWeight = 600});
    options.height = 40;
    options.padding = EdgeInsets::symmetric(16, 0);
    options.color = QColor::fromRgba(kButtonBlue);
    options.borderRadius = BorderRadius::circular(8);
    return options;
}

// The icon starts with no colour of its own; retheme() sets one. iconOut hands the icon back to a
// caller that needs to recolour it directly.
FFTapArea* iconTap(char32_t glyph, QWidget* parent, FFIconWidget** iconOut = nullptr) {
    auto* icon = new FFIconWidget(FFIcon{FFIconData{glyph}, 22, std::nullopt});
    auto* area = new FFTapArea(icon, {}, parent);
    area->setFixedSize(kIconBox, kIconBox);
    if (iconOut) {
        *iconOut = icon;
    }
    return area;
}

} // namespace

HistoryCardWidget::HistoryCardWidget(HistoryCardInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
    , model_(createModel<HistoryCardModel>(this)) {
    // For chat 42 the name is "historyCard_42".
    setObjectName(QStringLiteral("historyCard_") + QString::number(inputs_.chatId));
    build();
    solvane::onLanguageChange(this, [this] { retranslate(); });
    solvane::onThemeChange(this, [this] { retheme(); });
}

HistoryCardWidget::~HistoryCardWidget() {
    model_->maybeDispose();
}

void HistoryCardWidget::build() {
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);

    QPointer<HistoryCardWidget> self(this);
    // Turns a member coroutine into a tap handler that holds only a QPointer. A tap on a card that
    // is already gone completes without doing anything.
    auto action = [self](QCoro::Task<> (HistoryCardWidget::*step)()) {
        return [self, step]() -> QCoro::Task<> {
            if (self) {
                co_await ((*self).*step)();
            }
        };
    };

    // Top row: title and dates at the start, the export button at the end.
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    title_ = new FFLabel([this] { return shownTitle(); },
                         [](const FlutterFlowTheme& theme) {
                             return theme.titleMedium().override(
                                 {.color = theme.primaryText(), .fontWeight = 600});
                         });
    title_->setSingleLine(true);
    // Taps pass through the label to titleArea_, so tapping the title starts a rename.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleArea_ = new FFTapArea(title_, {}, this);
    titleArea_->setObjectName(QStringLiteral("historyCardTitle"));
    titleArea_->setOnTapAsync(action(&HistoryCardWidget::rename));
    // Ignored width lets a long single-line title shrink to the row instead of widening the card.
    titleArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(titleArea_);

    auto* dates = new QHBoxLayout();
    dates->setSpacing(4);
    // clock is taken by reference, so createdClock_ and updatedClock_ are set here for retheme()
    // to recolour.
    auto dateParts = [this, dates](const QString& labelId, FFLabel::TextSource dateText,
                                   FFIconWidget*& clock) {
        auto* label = FFLabel::fromId(
            labelId, dateLabelStyle, [](const FlutterFlowTheme& theme) { return theme.primaryText(); }, this);
        clock = new FFIconWidget(FFIcon{FFIconData{kClockGlyph}, 14, std::nullopt}, this);
        clock->setFixedSize(16, 16);
        auto* date = new FFLabel(std::move(dateText), dateStyle, dateColor, this);
        for (FFLabel* l : {label, date}) {
            // The date texts take no clicks or selection.
            l->setTextInteractionFlags(Qt::NoTextInteraction);
        }
        dates->addWidget(label);
        dates->addWidget(clock);
        dates->addWidget(date);
    };
    dateParts(
        kDateCreatedId, [this] { return createdText(); }, createdClock_);
    dates->addSpacing(16);
    dateParts(
        kDateUpdatedId, [this] { return updatedText(); }, updatedClock_);
    dates->addStretch(1);
    texts->addLayout(dates);
    top->addLayout(texts, 1);

    // Starts with empty text; retranslate() fills it in.
    exportButton_ =
        new FFButtonWidget(QString(), action(&HistoryCardWidget::exportPdf), buttonOptions(), nullptr, this);
    exportButton_->setObjectName(kExportId);
    top->addWidget(exportButton_, 0, Qt::AlignTop);
    column->addLayout(top);

    separator_ = new QWidget(this);
    separator_->setFixedHeight(1);
    // Without auto-fill, the Window colour that retheme() sets in the palette would never be
    // painted.
    separator_->setAutoFillBackground(true);
    column->addWidget(separator_);

    // Bottom row, at the end side: edit, delete, star, Open Chat.
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(6);
    // The leading stretch pushes the controls to the end side of the row.
    bottom->addStretch(1);
    editIcon_ = iconTap(kEditGlyph, this);
    editIcon_->setObjectName(QStringLiteral("historyCardRename"));
    editIcon_->setOnTapAsync(action(&HistoryCardWidget::rename));
    deleteIcon_ = iconTap(kDeleteGlyph, this);
    deleteIcon_->setObjectName(QStringLiteral("historyCardDelete"));
    deleteIcon_->setOnTapAsync(action(&HistoryCardWidget::deleteChat));
    starIcon_ = iconTap(kStarGlyph, this, &starGlyph_);
    starIcon_->setObjectName(QStringLiteral("historyCardStar"));
    // Read as a toggle: its colour is the only sign of a starred chat on screen, so assistive
    // technology gets the state instead.
    starIcon_->setCheckable(true);
    // Only the value 1 counts as starred, here and in starColor().
    starIcon_->setChecked(inputs_.isStarred == 1);
    starIcon_->setOnTapAsync(action(&HistoryCardWidget::toggleStar));
    openButton_ =
        new FFButtonWidget(QString(), action(&HistoryCardWidget::openChat), buttonOptions(), nullptr, this);
    openButton_->setObjectName(kOpenChatId);
    for (QWidget* w : {static_cast<QWidget*>(editIcon_), static_cast<QWidget*>(deleteIcon_),
                       static_cast<QWidget*>(starIcon_)}) {
        bottom->addWidget(w, 0, Qt::AlignVCenter);
    }
    bottom->addSpacing(6);
    bottom->addWidget(openButton_, 0, Qt::AlignVCenter);
    column->addLayout(bottom);
}

QString HistoryCardWidget::shownTitle() const {
    // Only an empty title is replaced; a title of spaces is shown as stored.
    return inputs_.title.isEmpty() ? text(kUntitledId) : inputs_.title;
}

QString HistoryCardWidget::createdText() const {
    return dateTimeFormat(kDatePattern, inputs_.createdAt, FFLocalizations::currentLocale().languageCode);
}

QString HistoryCardWidget::updatedText() const {
    return dateTimeFormat(kDatePattern, inputs_.updatedAt, FFLocalizations::currentLocale().languageCode);
}

QColor HistoryCardWidget::starColor() const {
    // For example, isStarred 2 is treated as unstarred and gets the dim or secondary-text colour.
    if (inputs_.isStarred == 1) {
        return QColor::fromRgba(kStarredAmber);
    }
    // The dim colour is the dark theme's own card edge colour and would vanish into the card
    // there: the unstarred star is drawn as an "off" outline in the theme's secondary text colour,
    // plainly less bright than the amber of a starred one.
    const auto theme = FlutterFlowTheme::of();
    return theme->brightness() == Brightness::dark ? theme->secondaryText() : QColor::fromRgba(kUnstarredDim);
}

void HistoryCardWidget::retranslate() {
    titleArea_->setName(shownTitle());
    exportButton_->setText(text(kExportId));
    openButton_->setText(text(kOpenChatId));
    editIcon_->setName(text(kRenameId));
    deleteIcon_->setName(deleteIconName());
    starIcon_->setName(text(kStarredId));
}

void HistoryCardWidget::retheme() {
    const auto theme = FlutterFlowTheme::of();
    title_->refresh();
    // The title is one line: the tap area is as tall as that line asks (an Arabic title's dots
    // drop below Epilogue's line).
    titleArea_->setFixedHeight(title_->sizeHint().height());
    for (FFIconWidget* clock : {createdClock_, updatedClock_}) {
        clock->setIcon(FFIcon{FFIconData{kClockGlyph}, 14, dateColor(*theme)});
    }
    // Each icon keeps its own glyph and only takes the new colour.
    for (FFTapArea* area : {editIcon_, deleteIcon_}) {
        if (auto* icon = qobject_cast<FFIconWidget*>(area->content())) {
            icon->setIcon(FFIcon{icon->icon().icon, 22, theme->secondaryText()});
        }
    }
    // The star gets its colour from starColor(), so it follows both the theme and the starred
    // state.
    starGlyph_->setIcon(FFIcon{FFIconData{kStarGlyph}, 24, starColor()});
    QPalette separatorPalette = separator_->palette();
    separatorPalette.setColor(QPalette::Window, theme->alternate());
    separator_->setPalette(separatorPalette);
    exportButton_->setOptions(buttonOptions());
    openButton_->setOptions(buttonOptions());
    update();
}

void HistoryCardWidget::paintEvent(QPaintEvent*) {
    const auto theme = FlutterFlowTheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so its outer half is not
    // clipped at the widget edge.
    paintRoundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BorderRadius::circular(12),
                    theme->secondaryBackground(), BorderSide{theme->alternate(), 1});
}

QCoro::Task<> HistoryCardWidget::exportPdf() {
    QPointer<HistoryCardWidget> self(this);
    std::shared_ptr<HistoryCardModel> model = model_;
    const qint64 chatId = inputs_.chatId;
    const QString title = inputs_.title;
    const QString folder = co_await solvane::exportChatToPdfs(chatId, title);
    // Set through the copied model, so it is recorded even if the card is gone. An empty folder
    // marks a failed export.
    model->lastExportFolder = folder;
    if (folder.isEmpty()) {
        notify(QStringLiteral("Export failed — nothing was saved."));
    } else {
        notify(QStringLiteral("PDFs exported successfully into SOLVANE Prompt PDFs!"));
    }
    // Only a card that still exists is repainted.
    if (self) {
        self->update();
    }
}

QCoro::Task<> HistoryCardWidget::rename() {
    std::shared_ptr<HistoryCardModel> model = model_;
    // The list shows the new title and its new place at once, keeping its filter and search.
    // The dialog runs this itself: the card may have been built anew while it was open.
    auto* dialog =
        new RenameChatDialogWidget(inputs_.chatId, inputs_.title, [model] { model->updatePage({}); });
    // The dialog's result is not used; the list update comes from the callback handed to the
    // dialog.
    co_await showFFDialog<bool>(this, dialog, text(kRenameId));
}

QCoro::Task<> HistoryCardWidget::deleteChat() {
    std::shared_ptr<HistoryCardModel> model = model_;
    const qint64 chatId = inputs_.chatId;
    const bool confirmed = co_await showConfirmDialog(this, text(kDeleteTitleId), text(kDeleteTextId),
                                                      text(kNoId), text(kYesId));
    // A declined confirmation leaves the chat and the list untouched.
    if (!confirmed) {
        co_return;
    }
    bool filesRemoved = true;
    std::exception_ptr error;
    try {
        // Returns whether all of the chat's files were removed; any exception means the chat
        // itself was not deleted.
        filesRemoved = co_await solvane::deleteChatWithFiles(chatId);
    } catch (...) {
        error = std::current_exception();
    }
    // On an error the failure is logged and shown, and the list is not reloaded.
    if (error) {
        const QString reason = solvane::exceptionText(error);
        solvane::logLine(QStringLiteral("Delete chat: ") + reason);
        notify(QStringLiteral("Couldn't delete the chat: ") + reason);
        co_return;
    }
    // The stored chat is gone either way, so the list is still reloaded below.
    if (!filesRemoved) {
        notify(QStringLiteral("The chat was deleted, but some of its files could not be removed."));
    }
    model->updatePage({});
}

QCoro::Task<> HistoryCardWidget::toggleStar() {
    std::shared_ptr<HistoryCardModel> model = model_;
    const qint64 chatId = inputs_.chatId;
    std::exception_ptr error;
    try {
        co_await SQLiteManager::instance().toggleStarred(chatId);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const QString reason = solvane::exceptionText(error);
        solvane::logLine(QStringLiteral("Star chat: ") + reason);
        notify(QStringLiteral("Couldn't change the star: ") + reason);
    }
    // Reloaded in either case: the list then shows what is really stored.
    model->updatePage({});
}

QCoro::Task<> HistoryCardWidget::openChat() {
    // Taken before the suspension, so navigation happens only if the router still exists after the
    // load.
    QPointer<FFRouter> router = FFRouter::of(this);
    const qint64 chatId = inputs_.chatId;
    // A card that is not in a window passes a width of 0.
    const double width = window() ? window()->width() : 0.0;
    std::exception_ptr error;
    try {
        co_await solvane::loadChatIntoWorkspace(chatId, width);
    } catch (...) {
        error = std::current_exception();
    }
    // After a failed load the user stays on the current page.
    if (error) {
        const QString reason = solvane::exceptionText(error);
        solvane::logLine(QStringLiteral("Open chat: ") + reason);
        notify(QStringLiteral("Couldn't open the chat: ") + reason);
        co_return;
    }
    if (router) {
        router->go(QStringLiteral("/multiPromptWorkspace"));
    }
}
