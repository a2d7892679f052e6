/*
 * Builds the settings card for the management key: a title, a status pill, a masked key field and
 * two buttons. The pill redraws from FFAppState::apiKey on every change notification and after
 * each save. "Save key" sends the typed text to the backend through a coroutine and reports the
 * outcome through the notice sink. "Revoke Key" only awaits the callback the page hands in. The
 * buttons' lambdas hold a QPointer to the card, so a press or a late reply after the card is gone
 * does nothing.
 */
#include "components/api_key_card/api_key_card_widget.h"

#include "app_state.h"
#include "auth/notice_sink.h"
#include "components/new_session/new_session_widget.h"
#include "custom_code/actions/billing_actions.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr char32_t kCheckIcon = 0xe86c; // "check_circle"

// The default field hint: a fixed prefix, twelve copies of one character, then a fixed suffix.
QString sampleHint() {
    return QStringLiteral("sk-proj-") + QString(12, QChar(0x2022)) + QStringLiteral("a1B9");
}

bool holdsSessionKey() {
    // Any non-empty apiKey counts as holding a key; its content is not checked.
    return !FFAppState::instance().apiKey.isEmpty();
}

} // namespace

// The status pill: a check icon and the status text, in the success colours while the
// workspace holds a session key and in the error colours while it holds none.
class ApiKeyCardWidget::Pill : public QWidget {
public:
    // The icon is created without a colour; show() sets it. On a theme change, show() runs again
    // with the current text and flag, so the icon, text and fill switch to the new theme's
    // colours.
    Pill() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(6);
        icon_ = new FFIconWidget(FFIcon{FFIconData{kCheckIcon}, 16, std::nullopt});
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        text_ = new FFLabel(
            [](const FlutterFlowTheme& t) { return t.labelMedium().override({.fontWeight = 600}); });
        row->addWidget(text_, 0, Qt::AlignVCenter);
        solvane::onThemeChange(this, [this] { show(text_->text(), showsKey_); });
    }
    void show(const QString& text, bool hasKey) {
        // The flag is stored before update() so that paintEvent picks the matching fill.
        showsKey_ = hasKey;
        text_->setText(text);
        const auto theme = FlutterFlowTheme::of();
        const QColor tone = hasKey ? theme->success() : theme->error();
        icon_->setIcon(FFIcon{FFIconData{kCheckIcon}, 16, tone});
        text_->setRole(
            [](const FlutterFlowTheme& t) { return t.labelMedium().override({.fontWeight = 600}); },
            [hasKey](const FlutterFlowTheme& t) { return hasKey ? t.success() : t.error(); });
        setAccessibleName(text);
        update();
    }
    QString text() const { return text_->text(); }
    bool showsKey() const { return showsKey_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QColor fill = showsKey_ ? theme->success() : theme->error();
        fill.setAlphaF(0.15);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A corner radius of half the height gives fully round ends; a 28 px pill gets a radius of
        // 14.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    FFIconWidget* icon_;
    FFLabel* text_;
    bool showsKey_ = false;
};

void ApiKeyCardModel::initState(QWidget* context) {
    Q_UNUSED(context);
    // Each button gets its own NewSessionModel; the context widget is not needed.
    buttonModel1 = std::make_shared<NewSessionModel>();
    buttonModel2 = std::make_shared<NewSessionModel>();
}

void ApiKeyCardModel::dispose() {
    // The editor is the card's widget and goes with it.
    apiKeyFieldTextController.clear();
}

ApiKeyCardWidget::ApiKeyCardWidget(QString title, QString status, QString hint, FFAsyncCallback onRevoke,
                                   QWidget* parent)
    : FFPanel([](const FlutterFlowTheme& t) { return t.primaryBackground(); }, 12, parent)
    , onRevoke_(std::move(onRevoke)) {
    setBorder([](const FlutterFlowTheme& t) { return t.alternate().lighter(130); });
    model_ = createModel<ApiKeyCardModel>(this);
    setObjectName(QStringLiteral("apiKeyCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    title_ =
        new FFLabel([](const FlutterFlowTheme& t) { return t.titleMedium().override({.fontWeight = 700}); });
    title_->setWordWrap(true);
    head->addWidget(title_, 1, Qt::AlignVCenter);
    pill_ = new Pill();
    pill_->setObjectName(QStringLiteral("apiKeyStatus"));
    head->addWidget(pill_, 0, Qt::AlignVCenter);
    column->addLayout(head);

    field_ = new FFTextField();
    field_->setVariant(FFFieldVariant::outlined);
    // apiKeyFieldVisibility starts false, so the key starts obscured. The connection below keeps
    // the model's flag in step with the eye toggle.
    field_->setObscured(!model_->apiKeyFieldVisibility);
    field_->setVisibilityToggle(true);
    field_->lineEdit()->setObjectName(QStringLiteral("apiKeyField"));
    // A key is pasted, not typed word by word: no completion or spelling help.
    field_->lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                            Qt::ImhNoAutoUppercase);
    connect(field_, &FFTextField::obscuredChanged, this,
            [this](bool obscured) { model_->apiKeyFieldVisibility = !obscured; });
    // A model handed down may already hold an editor; only an empty slot is filled with this
    // card's line edit.
    if (!model_->apiKeyFieldTextController) {
        model_->apiKeyFieldTextController = field_->lineEdit();
    }
    column->addWidget(field_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    // The tap handlers and the model callbacks may outlive the card, so they reach it only through
    // this guarded pointer.
    QPointer<ApiKeyCardWidget> self(this);
    // The lambda captures by reference, which is safe because it runs only inside this
    // constructor. face is copied into the language handler after wrapWithModel returns, so that
    // handler holds whatever the builder wrote by then.
    const auto button = [&](const QString& textId, const std::shared_ptr<NewSessionModel>& model,
                            std::function<void()> onTap) {
        NewSessionWidget* face = nullptr;
        QWidget* wrapped = wrapWithModel(
            model,
            [&face, textId](QWidget* holder) -> QWidget* {
                face = new NewSessionWidget(FFLocalizations::of().getText(textId), holder);
                return face;
            },
            [self] {
                if (self) {
                    self->refresh();
                }
            });
        auto* area = new FFTapArea(wrapped, std::move(onTap));
        area->setObjectName(textId);
        // A language change updates both the tap area's accessible name and the visible button
        // text from the same text id.
        solvane::onLanguageChange(area, [area, face, textId] {
            const QString label = FFLocalizations::of().getText(textId);
            area->setName(label);
            face->setText(label);
        });
        buttons->addWidget(area);
    };
    // No busy state: every press starts its own call, and each shows its own notice.
    button(QStringLiteral("vkkibn1q"), model_->buttonModel1, [self] {
        if (self) {
            solvane::startGuarded(QStringLiteral("Save key"), self->saveKey());
        }
    });
    button(QStringLiteral("d3lkjq0x"), model_->buttonModel2, [self] {
        if (self) {
            solvane::startGuarded(QStringLiteral("Revoke Key"), self->revoke());
        }
    });
    buttons->addStretch(1);
    column->addLayout(buttons);

    // These setters run only after every child widget exists, because setStatus calls refresh(),
    // which needs pill_.
    setTitle(title);
    setStatus(status);
    setHint(hint);
    // The pill follows every notifying change of the app state's session key.
    connect(&FFAppState::instance(), &FFAppState::changed, this, [this] { refresh(); });
    refresh();
}

ApiKeyCardWidget::~ApiKeyCardWidget() {
    model_->maybeDispose();
}

void ApiKeyCardWidget::setTitle(const QString& title) {
    title_->setText(title.isEmpty() ? QStringLiteral("AI Provider") : title);
}

void ApiKeyCardWidget::setStatus(const QString& status) {
    status_ = status.isEmpty() ? QStringLiteral("active") : status;
    refresh();
}

void ApiKeyCardWidget::setHint(const QString& hint) {
    const QString shown = hint.isEmpty() ? sampleHint() : hint;
    field_->setHint(shown);
    // Lets the title label name the field for assistive technology.
    field_->setNamedBy(title_);
}

void ApiKeyCardWidget::refresh() {
    // Without a session key the pill says so in words, not only by its red.
    const bool hasKey = holdsSessionKey();
    // With a key and the default status, the pill reads "active" in the success colours; without a
    // key it reads "No Key Set" in the error colours, whatever the status is.
    pill_->show(hasKey ? status_ : QStringLiteral("No Key Set"), hasKey);
}

QString ApiKeyCardWidget::pillText() const {
    return pill_->text();
}

bool ApiKeyCardWidget::pillShowsKey() const {
    return pill_->showsKey();
}

QCoro::Task<> ApiKeyCardWidget::saveKey() {
    QPointer<ApiKeyCardWidget> self(this);
    // The text is read before the await, so edits made while the call runs are not sent.
    const QString typed = field_->text();
    const QString result = co_await solvane::callSetCompanyProvisioningKey(typed);
    // The card may be destroyed during the await; after this check, using members through this is
    // valid.
    if (!self) {
        co_return;
    }
    model_->saveKeyResult = result;
    solvane::NoticeSink* sink = solvane::noticeSink();
    // An empty result means success. On failure the typed text stays in the field, so the user can
    // correct it and retry.
    if (result.isEmpty()) {
        // The backend holds the key now: it leaves the screen and is hidden again.
        field_->setText(QString());
        field_->setObscured(true);
        // Without a sink, the outcome is recorded in the model but no notice is shown.
        if (sink) {
            sink->showNotice(QStringLiteral("OpenRouter Management key updated."));
        }
    } else if (sink) {
        sink->showNotice(result, solvane::kDefaultNoticeDuration, solvane::NoticeColors::error());
    }
    refresh();
}

QCoro::Task<> ApiKeyCardWidget::revoke() {
    // With no callback, the task completes immediately without doing anything.
    if (onRevoke_) {
        co_await onRevoke_();
    }
}
