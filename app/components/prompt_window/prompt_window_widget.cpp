#include "components/prompt_window/prompt_window_widget.h"

#include "auth/notice_sink.h"
#include "components/prompt_window/answer_markdown_view.h"
#include "custom_code/actions/copy_answer_to_clipboard.h"
#include "custom_code/widgets/local_audio_player.h"
#include "custom_code/widgets/local_image_view.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace prompt_window_detail {

// One line of text cut with an ellipsis at the end side, drawn at an opacity (the title fades in).
class ElidedText : public QWidget {
public:
    explicit ElidedText(QWidget* parent = nullptr)
        : QWidget(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setLook(const QString& text, const TextStyle& style) {
        if (text == text_ && style == style_) {
            return;
        }
        text_ = text;
        style_ = style;
        setAccessibleName(text);
        setFixedHeight(QFontMetrics(font()).height());
        update();
    }
    const QString& text() const { return text_; }
    QFont font() const { return fontForText(style_.toFont(), text_); }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.setFont(font());
        painter.setPen(style_.color.value_or(palette().color(QPalette::WindowText)));
        const QFontMetrics metrics(painter.font());
        const QString shown = metrics.elidedText(text_, Qt::ElideRight, width());
        // Set in the text's own direction, placed at the start side of the page.
        const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeading;
        painter.drawText(rect(), static_cast<int>(align), shown);
    }

private:
    QString text_;
    TextStyle style_;
    double opacity_ = 1;
};

// The thin status bar with round ends; it pulses from its first frame on.
class StatusBar : public QWidget {
public:
    explicit StatusBar(QWidget* parent = nullptr)
        : QWidget(parent)
        , pulse_(new QVariantAnimation(this)) {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // One period is 0.94 s up and 0.94 s down, eased both ways.
        const int half = solvane::scaledMilliseconds(940ms);
        if (half <= 0) {
            opacity_ = 1; // animations off: the bar stands still, fully drawn
        } else {
            pulse_->setStartValue(0.0);
            pulse_->setEndValue(2.0);
            pulse_->setDuration(2 * half);
            pulse_->setLoopCount(-1);
            connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                const double t = value.toDouble();
                const double eased =
                    QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t <= 1 ? t : 2 - t);
                opacity_ = 0.235 + (1 - 0.235) * eased;
                update();
            });
            pulse_->start();
        }
    }
    void setColor(const QColor& color) {
        if (color != color_) {
            color_ = color;
            update();
        }
    }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        const double r = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    QVariantAnimation* pulse_;
    QColor color_;
    double opacity_ = 0.235;
};

} // namespace prompt_window_detail

using prompt_window_detail::ElidedText;
using prompt_window_detail::StatusBar;

namespace {

constexpr char32_t kArrowDown = 0xe313;
constexpr char32_t kArrowUp = 0xe316;
constexpr char32_t kCopyIcon = 0xe14d;
constexpr char32_t kFileIcon = 0xe24d;
constexpr QRgb kDoneBlue = 0xFF4791EC;
constexpr int kImageHeight = 320;
constexpr int kAudioHeight = 72;
// The window's padding, the body's frame and the body's padding on each side.
constexpr int kWindowPadding = 12;
constexpr int kBodyFrame = 1;
constexpr int kBodyPadding = 14;
// What one frame tick may spend on redrawing windows before it lets the event loop run.
std::chrono::nanoseconds& renderBudget() {
    static std::chrono::nanoseconds budget = std::chrono::milliseconds(8);
    return budget;
}

bool arabic() {
    return FFLocalizations::currentLocale().languageCode == QLatin1String("ar");
}

QString olderName() {
    return arabic() ? QStringLiteral("إجابة أقدم") : QStringLiteral("Older answer");
}
QString newerName() {
    return arabic() ? QStringLiteral("إجابة أحدث") : QStringLiteral("Newer answer");
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

// The shared frame tick: windows with new inputs wait here and are drawn together, once.
struct RenderTick {
    QTimer timer;
    std::vector<QPointer<PromptWindowWidget>> pending;
};

RenderTick& renderTick() {
    static RenderTick* tick = [] {
        auto* t = new RenderTick;
        t->timer.setSingleShot(true);
        QObject::connect(&t->timer, &QTimer::timeout,
                         [] { PromptWindowWidget::renderScheduledWithinFrame(); });
        return t;
    }();
    return *tick;
}

// A box of fixed height with rounded corners on the body's colour (the slots of the body).
class SlotBox : public QWidget {
public:
    explicit SlotBox(int height, bool framed, QWidget* parent = nullptr)
        : QWidget(parent)
        , framed_(framed) {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!framed_) {
            return;
        }
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme->alternate(), 1));
        painter.setBrush(theme->secondaryBackground());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    bool framed_;
};

// The body's scroll bar keeps its place whether or not there is anything to scroll, and is drawn
// only when there is: a bar that came and went would change the answer's width, and a long
// answer would be laid out twice (milliseconds each) whenever it grew past the body's height.
class GutterScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (maximum() > minimum()) {
            QScrollBar::paintEvent(event);
        }
    }
};

// The question: a paragraph that can be selected. QLabel lays its text out again at every
// asking of its height, and a layout pass asks several times, at every page-wide change and at
// each change of the answer's height: measured once per width, text and font.
class QuestionLabel : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override {
        const Key key{width, text(), font(), contentsMargins(), margin()};
        if (!measured_ || !(measured_->first == key)) {
            measured_.emplace(key, QLabel::heightForWidth(width));
        }
        return measured_->second;
    }

private:
    struct Key {
        int width;
        QString text;
        QFont font;
        QMargins margins;
        int margin;
        bool operator==(const Key&) const = default;
    };
    mutable std::optional<std::pair<Key, int>> measured_;
};

// The framed body: a rounded box on the page's background colour.
class BodyFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme->alternate(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

PromptWindowWidget::PromptWindowWidget(PromptWindowInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
    , model_(createModel<PromptWindowModel>(this)) {
    build();
    solvane::onLanguageChange(this, [this] { retranslate(); });
    solvane::onThemeChange(this, [this] { retheme(); });
    if (inputs_.width > 0) {
        setFixedWidth(qRound(inputs_.width));
        expectAnswerWidth();
    }
    render();
}

PromptWindowWidget::~PromptWindowWidget() {
    model_->maybeDispose();
}

void PromptWindowWidget::build() {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kWindowPadding, kWindowPadding, kWindowPadding, kWindowPadding);
    column->setSpacing(10);

    statusBar_ = new StatusBar(this);
    column->addWidget(statusBar_);

    auto* header = new QHBoxLayout();
    header->setSpacing(4);
    title_ = new ElidedText(this);
    header->addWidget(title_, 1);
    auto arrow = [this](char32_t glyph, std::function<void()> onTap) {
        auto* icon = new FFIconWidget(FFIcon{FFIconData{glyph}, 22, std::nullopt});
        auto* area = new FFTapArea(icon, std::move(onTap), this);
        area->setFixedSize(28, 28);
        return area;
    };
    olderArrow_ = arrow(kArrowDown, [this] { showOlder(); });
    counter_ = new QLabel(this);
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setMinimumWidth(36);
    newerArrow_ = arrow(kArrowUp, [this] { showNewer(); });
    header->addWidget(olderArrow_);
    header->addWidget(counter_);
    header->addWidget(newerArrow_);
    column->addLayout(header);

    body_ = new BodyFrame(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(kBodyFrame, kBodyFrame, kBodyFrame, kBodyFrame);
    scroll_ = new FFScrollArea(body_);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBar(new GutterScrollBar(Qt::Vertical, scroll_));
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->viewport()->setAutoFillBackground(false);
    bodyLayout->addWidget(scroll_);
    column->addWidget(body_, 1);

    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(kBodyPadding, 12, kBodyPadding, 12);
    items->setSpacing(12);

    question_ = new QuestionLabel(content);
    question_->setWordWrap(true);
    question_->setTextFormat(Qt::PlainText);
    question_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    items->addWidget(question_);

    imageSlot_ = new SlotBox(kImageHeight, false, content);
    image_ = new LocalImageView(inputs_.width, kImageHeight, QString(), imageSlot_);
    auto* imageLayout = new QVBoxLayout(imageSlot_);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->addWidget(image_);
    items->addWidget(imageSlot_);

    // The audio player is made when an audio exchange is shown and released when none is.
    audioSlot_ = new SlotBox(kAudioHeight, false, content);
    auto* audioLayout = new QVBoxLayout(audioSlot_);
    audioLayout->setContentsMargins(0, 0, 0, 0);
    items->addWidget(audioSlot_);

    answer_ = new AnswerMarkdownView(content);
    items->addWidget(answer_);

    docLine_ = new QWidget(content);
    auto* docRow = new QHBoxLayout(docLine_);
    docRow->setContentsMargins(0, 0, 0, 0);
    docRow->setSpacing(10);
    docRow->addWidget(new FFIconWidget(FFIcon{FFIconData{kFileIcon}, 24, std::nullopt}, docLine_), 0,
                      Qt::AlignTop);
    auto* docTexts = new QVBoxLayout();
    docTexts->setSpacing(2);
    docName_ = new ElidedText(docLine_);
    docNote_ = new QLabel(docLine_);
    docNote_->setWordWrap(true);
    docTexts->addWidget(docName_);
    docTexts->addWidget(docNote_);
    docRow->addLayout(docTexts, 1);
    items->addWidget(docLine_);

    auto* copyRow = new QHBoxLayout();
    copyRow->addStretch(1);
    copyButton_ = new FFButtonWidget(
        QString(), [this]() -> QCoro::Task<> { return copyShownAnswer(); }, FFButtonOptions{},
        new FFIconWidget(FFIcon{FFIconData{kCopyIcon}, 18, std::nullopt}), content);
    copyButton_->setObjectName(QStringLiteral("vebum96i"));
    copyRow->addWidget(copyButton_);
    items->addLayout(copyRow);
    items->addStretch(1);

    scroll_->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on; the frame's corners show through
}

void PromptWindowWidget::expectAnswerWidth() {
    // The answer's width in a window of this width, known before the window is laid out: its
    // document is made at that width from the start.
    const int chrome =
        2 * (kWindowPadding + kBodyFrame + kBodyPadding) + scroll_->verticalScrollBar()->sizeHint().width();
    answer_->setExpectedTextWidth(qRound(inputs_.width) - chrome);
}

void PromptWindowWidget::retranslate() {
    const FFLocalizations texts = FFLocalizations::of();
    copyButton_->setText(texts.getText(QStringLiteral("vebum96i")));
    docNote_->setText(texts.getText(QStringLiteral("78xqcstg")));
    olderArrow_->setName(olderName());
    newerArrow_->setName(newerName());
    title_->setLook(titleText(), FlutterFlowTheme::of()->titleMedium());
}

void PromptWindowWidget::retheme() {
    const auto theme = FlutterFlowTheme::of();
    title_->setLook(titleText(), theme->titleMedium());
    setTextColor(counter_, theme->secondaryText());
    counter_->setFont(theme->labelMedium().toFont());
    question_->setFont(theme->bodyMedium().override({.fontWeight = 700}).toFont());
    setTextColor(question_, theme->primaryText());
    docName_->setLook(docName_->text(), theme->bodyMedium().override({.color = theme->primaryText()}));
    docNote_->setFont(theme->bodySmall().toFont());
    setTextColor(docNote_, theme->secondaryText());
    for (FFTapArea* arrow : {olderArrow_, newerArrow_}) {
        setTextColor(arrow->content(), theme->secondaryText());
    }
    FFButtonOptions options;
    options.textStyle = theme->titleSmall().override({.color = theme->primaryText(), .fontSize = 14});
    options.height = 36;
    options.padding = EdgeInsets::symmetric(14, 0);
    options.iconPadding = EdgeInsets::fromSTEB(0, 0, 6, 0);
    options.color = theme->secondaryBackground();
    options.borderRadius = BorderRadius::circular(8);
    options.borderSide = BorderSide{theme->alternate(), 1};
    copyButton_->setOptions(options);
    if (auto* icon = dynamic_cast<FFIconWidget*>(copyButton_->icon())) {
        icon->setIcon(FFIcon{FFIconData{kCopyIcon}, 18, theme->primaryText()});
    }
    statusBar_->setColor(statusColor());
    update();
}

LocalAudioPlayer* PromptWindowWidget::audioPlayer() const {
    return audio_.data();
}

std::optional<QString> PromptWindowWidget::itemAt(const std::optional<QStringList>& list) const {
    const int index = model_->exchangeIndex;
    if (!list || index < 0 || index >= list->size()) {
        return std::nullopt;
    }
    return list->at(index);
}

QColor PromptWindowWidget::statusColor() const {
    const auto theme = FlutterFlowTheme::of();
    if (inputs_.status == QLatin1String("thinking")) {
        return theme->success();
    }
    if (inputs_.responseType == QLatin1String("error")) {
        return theme->error();
    }
    return QColor::fromRgba(kDoneBlue);
}

QString PromptWindowWidget::titleText() const {
    return inputs_.name.isEmpty() ? QStringLiteral("Thinking...") : inputs_.name;
}

QString PromptWindowWidget::counterText() const {
    const int n = inputs_.exchanges ? static_cast<int>(inputs_.exchanges->size()) : 0;
    return QStringLiteral("%1/%2").arg(n - model_->exchangeIndex).arg(n);
}

void PromptWindowWidget::showOlder() {
    const int n = inputs_.exchanges ? static_cast<int>(inputs_.exchanges->size()) : 0;
    if (model_->exchangeIndex < n - 1) {
        ++model_->exchangeIndex;
        render();
    }
}

void PromptWindowWidget::showNewer() {
    if (model_->exchangeIndex > 0) {
        --model_->exchangeIndex;
        render();
    }
}

QCoro::Task<> PromptWindowWidget::copyShownAnswer() {
    QPointer<PromptWindowWidget> self(this);
    const std::shared_ptr<PromptWindowModel> model = model_;
    const bool copied = co_await solvane::copyAnswerToClipboard(itemAt(inputs_.exchanges));
    model->copied = copied;
    if (copied) {
        if (solvane::NoticeSink* sink = solvane::noticeSink()) {
            sink->showNotice(QStringLiteral("Copied"), 1000ms);
        }
    }
    if (self) {
        self->render();
    }
}

void PromptWindowWidget::setInputs(PromptWindowInputs inputs) {
    if (inputs == inputs_) {
        return;
    }
    const bool newWidth = inputs.width != inputs_.width && inputs.width > 0;
    inputs_ = std::move(inputs);
    if (newWidth) {
        setFixedWidth(qRound(inputs_.width));
        expectAnswerWidth();
    }
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    RenderTick& tick = renderTick();
    tick.pending.emplace_back(this);
    if (!tick.timer.isActive()) {
        tick.timer.start(qMax(0, solvane::scaledMilliseconds(16ms)));
    }
}

void PromptWindowWidget::renderScheduledWithinFrame() {
    renderPending(renderBudget());
}

void PromptWindowWidget::setRenderBudgetForTests(std::chrono::nanoseconds budget) {
    renderBudget() = budget;
}

void PromptWindowWidget::flushScheduledRenders() {
    renderPending(std::nullopt);
    AnswerMarkdownView::finishBuilds();
}

void PromptWindowWidget::renderPending(std::optional<std::chrono::nanoseconds> budget) {
    RenderTick& tick = renderTick();
    tick.timer.stop();
    QElapsedTimer spent;
    spent.start();
    while (!tick.pending.empty()) {
        const QPointer<PromptWindowWidget> window = tick.pending.front();
        tick.pending.erase(tick.pending.begin());
        if (window && window->scheduled_) {
            window->render();
        }
        // A long answer takes milliseconds to lay out, and many answers can end in the same
        // frame: past the budget the rest waits for the next turn of the event loop, so input
        // and painting are not held up for all of them at once.
        if (budget && std::chrono::nanoseconds(spent.nsecsElapsed()) >= *budget && !tick.pending.empty()) {
            tick.timer.start(0);
            return;
        }
    }
}

void PromptWindowWidget::render() {
    scheduled_ = false;
    ++renderCount_;
    const int n = inputs_.exchanges ? static_cast<int>(inputs_.exchanges->size()) : 0;
    // A record that now holds fewer exchanges than the index (another chat of the same model)
    // would count backwards ("-1/1") and show nothing: the oldest one it has is shown instead.
    model_->exchangeIndex = qBound(0, model_->exchangeIndex, qMax(0, n - 1));

    statusBar_->setColor(statusColor());
    title_->setLook(titleText(), FlutterFlowTheme::of()->titleMedium());
    // The answer takes the focus (its text can be selected with the keys): named by its model,
    // as the window's title shows it.
    answer_->setAccessibleName(titleText());
    counter_->setText(counterText());
    counter_->setAccessibleName(counterText());
    question_->setText(inputs_.question);
    question_->setMinimumHeight(question_->fontMetrics().height());

    const QString type = itemAt(inputs_.exchangeTypes).value_or(QString());
    const QString media = itemAt(inputs_.exchangeMedia).value_or(QString());
    imageSlot_->setVisible(type == QLatin1String("image"));
    if (type == QLatin1String("image")) {
        image_->setPath(media);
    }
    const bool audio = type == QLatin1String("audio");
    audioSlot_->setVisible(audio);
    if (audio && !audio_) {
        audio_ = new LocalAudioPlayer(inputs_.width, kAudioHeight, media, audioSlot_);
        audioSlot_->layout()->addWidget(audio_);
        audio_->show(); // a layout shows a child added to a visible widget only later
    } else if (audio) {
        audio_->setPath(media);
    } else if (audio_) {
        delete audio_.data();
    }
    // No answer yet: the body stays empty while the bar says the model is thinking.
    answer_->setMarkdownText(itemAt(inputs_.exchanges).value_or(QString()));

    docLine_->setVisible(!inputs_.docPath.isEmpty());
    const auto theme = FlutterFlowTheme::of();
    docName_->setLook(inputs_.docName, theme->bodyMedium().override({.color = theme->primaryText()}));
}

void PromptWindowWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (titleFaded_) {
        return;
    }
    titleFaded_ = true;
    // The title fades in once, when the window first appears.
    const int duration = solvane::scaledMilliseconds(1110ms);
    if (duration <= 0) {
        return;
    }
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.35);
    fade->setEndValue(1.0);
    fade->setDuration(duration);
    connect(fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { title_->setOpacity(value.toDouble()); });
    title_->setOpacity(0.35);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PromptWindowWidget::paintEvent(QPaintEvent*) {
    const auto theme = FlutterFlowTheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme->alternate(), 1));
    painter.setBrush(theme->secondaryBackground());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
