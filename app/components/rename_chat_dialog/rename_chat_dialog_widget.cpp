/*
 * Shows a card with a heading, a filled text field holding the chat's current title, and Cancel
 * and Save buttons. Save writes the typed title to that chat through the SQLite manager, runs the
 * caller's callback and closes the layer with true. Cancel, or a blank name, closes it with false.
 * The model holds a guarded pointer to the field's line edit, and save() reads the title only
 * through it. Texts and button looks are applied again on each language or theme change.
 */
#include "components/rename_chat_dialog/rename_chat_dialog_widget.h"

#include "auth/notice_sink.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 400;
constexpr int kPadding = 24;
constexpr double kCornerRadius = 16;

// Each id is both a widget's object name and the key of that widget's translated text.
const QString kHeadingId = QStringLiteral("g1izgftx");
const QString kHintId = QStringLiteral("84mj38o4");
const QString kCancelId = QStringLiteral("ybwvln4g");
const QString kSaveId = QStringLiteral("7zfyrlm1");

QString text(const QString& id) {
    return FFLocalizations::of().getText(id);
}

// Save is white text on the primary colour; Cancel is primary-text colour on a transparent fill
// with a 1 px border in the alternate colour. Both are 110 by 40.
FFButtonOptions buttonOptions(bool primary) {
    const auto theme = FlutterFlowTheme::of();
    FFButtonOptions options;
    options.textStyle = theme->titleSmall().override(
        {.color = primary ? QColor(Qt::white) : theme->primaryText(), .fontWeight = 600});
    options.height = 40;
    options.width = 110;
    options.padding = EdgeInsets::symmetric(12, 0);
    options.color = primary ? theme->primary() : Qt::transparent;
    options.borderRadius = BorderRadius::circular(8);
    if (!primary) {
        options.borderSide = BorderSide{theme->alternate(), 1};
    }
    return options;
}

} // namespace

RenameChatDialogWidget::RenameChatDialogWidget(qint64 chatId, QString title, std::function<void()> onSaved,
                                               QWidget* parent)
    : QWidget(parent)
    , chatId_(chatId)
    , onSaved_(std::move(onSaved))
    , model_(createModel<RenameChatDialogModel>(this)) {
    setObjectName(QStringLiteral("renameChatDialog"));
    heading_ = FFLabel::fromId(
        kHeadingId,
        [](const FlutterFlowTheme& theme) { return theme.headlineSmall().override({.fontWeight = 700}); }, {},
        this);

    field_ = new FFTextField(this);
    field_->setVariant(FFFieldVariant::filled);
    field_->setCornerRadius(8);
    field_->setFillColor([](const FlutterFlowTheme& theme) { return theme.primaryBackground(); });
    field_->lineEdit()->setObjectName(kHintId);
    field_->setText(title);
    // A line edit the model already holds is kept; otherwise the model points at this field's
    // edit, and save() depends on that.
    if (!model_->textController) {
        model_->textController = field_->lineEdit();
    }

    // The button tasks capture a QPointer rather than this, so a press after the dialog is
    // destroyed does nothing.
    QPointer<RenameChatDialogWidget> self(this);
    cancel_ = new FFButtonWidget(
        QString(),
        [self]() -> QCoro::Task<> {
            if (self) {
                FFLayer::closeOf(self, false);
            }
            co_return;
        },
        buttonOptions(false), nullptr, this);
    cancel_->setObjectName(kCancelId);
    save_ = new FFButtonWidget(
        QString(),
        [self]() -> QCoro::Task<> {
            if (self) {
                co_await self->save();
            }
        },
        buttonOptions(true), nullptr, this);
    save_->setObjectName(kSaveId);
    // Return in the field saves, as the Save button does (and is ignored while a save runs).
    connect(field_, &FFTextField::submitted, this,
            [this] { solvane::startGuarded(QStringLiteral("Rename chat"), save_->press()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(16);
    layout->addWidget(heading_);
    layout->addWidget(field_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);

    solvane::onLanguageChange(this, [this] { retranslate(); });
    solvane::onThemeChange(this, [this] { retheme(); });
    // With the title preloaded, the cursor goes to its end and nothing is selected.
    field_->lineEdit()->end(false);
}

RenameChatDialogWidget::~RenameChatDialogWidget() {
    model_->maybeDispose();
}

// The width stays fixed at 400, whatever the layout asks; the height follows the layout.
QSize RenameChatDialogWidget::sizeHint() const {
    return {kWidth, QWidget::sizeHint().height()};
}

void RenameChatDialogWidget::retranslate() {
    field_->setHint(text(kHintId));
    // The dialog's heading is the label over its one field.
    field_->setNamedBy(heading_);
    cancel_->setText(text(kCancelId));
    save_->setText(text(kSaveId));
}

void RenameChatDialogWidget::retheme() {
    cancel_->setOptions(buttonOptions(false));
    save_->setOptions(buttonOptions(true));
    update();
}

void RenameChatDialogWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(kCornerRadius),
                    FlutterFlowTheme::of()->secondaryBackground(), std::nullopt);
}

QCoro::Task<> RenameChatDialogWidget::save() {
    QPointer<RenameChatDialogWidget> self(this);
    // Stored exactly as typed; a name of nothing but blanks would erase the title, so it
    // changes nothing.
    const QString title = model_->textController ? model_->textController->text() : QString();
    // A title such as "   " trims to empty, so the dialog closes as if cancelled and nothing is
    // written.
    if (solvane::trimWs(title).isEmpty()) {
        FFLayer::closeOf(this, false);
        co_return;
    }
    // Copied before the await, so these values do not depend on the dialog still existing when the
    // write finishes.
    const qint64 chatId = chatId_;
    const std::function<void()> onSaved = onSaved_;
    // The exception is captured here and reported after the try block, and the function returns
    // without closing.
    std::exception_ptr error;
    try {
        co_await SQLiteManager::instance().updateChatTitle(chatId, title);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // The dialog stays open with the name typed, so the user can try again or cancel.
        const QString reason = solvane::exceptionText(error);
        solvane::logLine(QStringLiteral("Rename chat: ") + reason);
        if (solvane::NoticeSink* sink = solvane::noticeSink()) {
            sink->showNotice(QStringLiteral("Couldn't rename the chat: ") + reason);
        }
        co_return;
    }
    // The callback runs even if the dialog was destroyed during the write; only the close needs
    // the dialog to still exist.
    if (onSaved) {
        onSaved();
    }
    if (self) {
        FFLayer::closeOf(self, true);
    }
}
