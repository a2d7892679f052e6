/*
 * Shared building blocks of the sign-in screens: text styles by role, labels, the gradient side
 * panel, the logo, a two-part link line, the screen frame, and factories for buttons, text fields
 * and the back arrow. The frame places the side panel beside a scroll area holding a centred,
 * animated card, whose header shows the logo and caption. Below the header is column_, into which
 * each screen adds its content. Factories store a text id in the object name or in a "textId"
 * property, and the matching retranslate functions read that id back to relabel after a language
 * change. Colours and styles are read from the current theme at paint or build time.
 */
#include "solvane_auth_flow/auth_screen_frame.h"

#include "auth/notice_sink.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/ff_theme_roles.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr int kCardMaxWidth = 570;
constexpr int kCardMargin = 16;
constexpr int kCardRadius = 16;
constexpr int kHeaderHeight = 140;
constexpr int kColumnPadding = 24;
constexpr char32_t kArrowBackGlyph = 0xe5c4;

// A style without a colour is drawn in black.
QColor textColourOf(const TextStyle& style) {
    return style.color.value_or(QColor(Qt::black));
}

} // namespace

// Each call reads the current theme, so a style fetched after a theme change follows it; the
// return after the switch covers values outside the enum.
TextStyle authTextStyle(AuthTextRole role) {
    const auto theme = FlutterFlowTheme::of();
    const ThemeTypography typography(*theme);
    switch (role) {
    case AuthTextRole::displaySmall:
        return typography.displaySmall();
    case AuthTextRole::labelLarge:
        return typography.labelLarge();
    case AuthTextRole::labelMedium:
        return typography.labelMedium();
    case AuthTextRole::bodyMedium:
        return typography.bodyMedium();
    case AuthTextRole::titleSmall:
        return typography.titleSmall();
    }
    return typography.bodyMedium();
}

// ---- AuthText ---------------------------------------------------------------------------------

AuthText::AuthText(QString textId, AuthTextRole role, QWidget* parent)
    : FFLabel([role](const FlutterFlowTheme&) { return authTextStyle(role); }, {}, parent) {
    setObjectName(textId);
    setTextId(textId);
    setWordWrap(true);
}

// ---- Side panel -------------------------------------------------------------------------------

AuthSidePanel::AuthSidePanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("authSidePanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void AuthSidePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto theme = FlutterFlowTheme::of();
    // The panel sits on the start side: the window's edge is the left in left-to-right
    // layouts and the right in right-to-left ones; the card is on the other side.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In left-to-right layouts the gradient runs from x = 0 at the window edge to the panel's
    // width at the card side; right-to-left swaps the two ends.
    QLinearGradient gradient(rtl ? QPointF(width(), 0) : QPointF(0, 0),
                             rtl ? QPointF(0, 0) : QPointF(width(), 0));
    gradient.setColorAt(0.0, QColor::fromRgba(kAuthBlue));
    gradient.setColorAt(1.0, theme->primaryBackground());
    painter.fillRect(rect(), gradient);
}

// ---- Logo -------------------------------------------------------------------------------------

AuthLogo::AuthLogo(QWidget* parent)
    : QWidget(parent)
    , image_(QDir(solvane::KnownFolders::assets()).filePath(QString::fromLatin1(kAuthLogoAsset))) {
    setObjectName(QStringLiteral("authLogo"));
    setFixedSize(40, 40);
    setAccessibleName(QStringLiteral("SOLVANE"));
}

void AuthLogo::paintEvent(QPaintEvent*) {
    // If the asset failed to load, the 40 by 40 area is left blank.
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    // Scaled once to the device pixels, so the 1024 px source stays sharp at any ratio.
    const qreal ratio = devicePixelRatioF();
    // For example, at ratio 1.5 the image is scaled to 60 by 60 device pixels and drawn over the
    // 40 by 40 logical area.
    QImage scaled = image_.scaled(QSize(40, 40) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), scaled);
}

// ---- Link line --------------------------------------------------------------------------------

AuthLinkLine::AuthLinkLine(QString leadTextId, QString linkTextId, QWidget* parent)
    : QAbstractButton(parent)
    , leadId_(std::move(leadTextId))
    , linkId_(std::move(linkTextId)) {
    setObjectName(linkId_);
    setCursor(Qt::PointingHandCursor);
    ensureFocusTracking();
    FFFocusRing::attach(this);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both texts are re-read after each language change; a theme change only needs a repaint,
    // because colours are read in paintEvent().
    solvane::onLanguageChange(this, [this] { retranslate(); });
    solvane::onThemeChange(this, [this] { update(); });
}

void AuthLinkLine::retranslate() {
    lead_ = FFLocalizations::of().getText(leadId_);
    link_ = FFLocalizations::of().getText(linkId_);
    // The Arabic lead texts carry no trailing blank; the two runs still read as two words.
    const QString joined = lead_.isEmpty() || lead_.endsWith(QLatin1Char(' '))
                               ? lead_ + link_
                               : lead_ + QLatin1Char(' ') + link_;
    setText(joined);
    // Trimmed so that a screen reader does not receive the lead's trailing blank.
    setAccessibleName(joined.trimmed());
    updateGeometry();
    update();
}

QSize AuthLinkLine::sizeHint() const {
    const TextStyle leadStyle = authTextStyle(AuthTextRole::labelLarge);
    const TextStyle linkStyle =
        authTextStyle(AuthTextRole::bodyMedium).override({.fontSize = 16.0, .fontWeight = 600});
    const QFontMetricsF leadMetrics(leadStyle.toFont());
    const QFontMetricsF linkMetrics(linkStyle.toFont());
    // The lead is recovered by cutting the link's length off the end of text(), so it includes any
    // joining blank. For example, a 20-character text with a 7-character link leaves a
    // 13-character lead.
    const QString lead = text().left(text().size() - link_.size());
    // The two runs use different fonts, so each is measured with its own metrics. The added 4
    // matches the 2-pixel inset on each side in paintEvent(), and the added 12 gives vertical
    // room.
    const double width = leadMetrics.horizontalAdvance(lead) + linkMetrics.horizontalAdvance(link_);
    const double height = std::max(leadMetrics.height(), linkMetrics.height());
    return QSize(static_cast<int>(std::ceil(width)) + 4, static_cast<int>(std::ceil(height)) + 12);
}

void AuthLinkLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle leadStyle = authTextStyle(AuthTextRole::labelLarge);
    const TextStyle linkStyle =
        authTextStyle(AuthTextRole::bodyMedium).override({.fontSize = 16.0, .fontWeight = 600});
    const QString lead = text().left(text().size() - link_.size());
    const QFont leadFont = leadStyle.toFont();
    const QFont linkFont = linkStyle.toFont();
    const double leadWidth = QFontMetricsF(leadFont).horizontalAdvance(lead);
    const double linkWidth = QFontMetricsF(linkFont).horizontalAdvance(link_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Runs are placed from the start side; each run is shaped on its own.
    const QRectF all = QRectF(rect()).adjusted(2, 0, -2, 0);
    // Left-to-right places the lead at the left with the link after it. Right-to-left places the
    // lead at the right edge with the link to its left.
    QRectF leadRect(rtl ? all.right() - leadWidth : all.left(), all.top(), leadWidth, all.height());
    QRectF linkRect(rtl ? leadRect.left() - linkWidth : leadRect.right(), all.top(), linkWidth, all.height());
    painter.setFont(leadFont);
    painter.setPen(textColourOf(leadStyle));
    painter.drawText(leadRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, lead);
    painter.setFont(linkFont);
    // The link is drawn in the fixed brand blue, not a theme colour, so it keeps that colour in
    // both brightnesses.
    painter.setPen(QColor::fromRgba(kAuthBlue));
    painter.drawText(linkRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, link_);
}

// ---- Frame ------------------------------------------------------------------------------------

namespace {

// The card: rounded corners of 16, filled with the page background (read when painting).
class AuthCard : public QWidget {
public:
    explicit AuthCard(QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("authCard"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(kCardRadius),
                        FlutterFlowTheme::of()->primaryBackground(), std::nullopt);
    }
};

// What the frame scrolls: as tall as its column needs at the width it is given (the scroll area
// asks heightForWidth), never by the sum of its wrapping texts' minimum heights, each measured at
// the text's narrowest; those would make it taller than the window, scroll it for nothing and
// push the card off centre.
class AuthScrollHolder : public QWidget {
public:
    // Reports a minimum height of zero, so the scroll area sizes the holder through heightForWidth
    // alone.
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

} // namespace

AuthScreenFrame::AuthScreenFrame(QString captionTextId, AnimationInfo& entrance, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    sidePanel_ = new AuthSidePanel(this);
    outer->addWidget(sidePanel_, 1);

    scroll_ = new FFScrollArea(this);
    scroll_->setObjectName(QStringLiteral("authScroll"));
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);

    auto* holder = new AuthScrollHolder;
    holder->setAutoFillBackground(false);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    holderLayout->addStretch(1);

    card_ = new AuthCard;
    // 570 minus two margins of 16 leaves a card at most 538 wide.
    card_->setMaximumWidth(kCardMaxWidth - 2 * kCardMargin);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(0, 0, 0, kColumnPadding);
    cardLayout->setSpacing(0);

    auto* header = new QWidget(card_);
    header->setObjectName(QStringLiteral("authHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(kColumnPadding, 0, kColumnPadding, 0);
    headerLayout->setSpacing(5);
    logo_ = new AuthLogo(header);
    caption_ = new AuthText(std::move(captionTextId), AuthTextRole::displaySmall, header);
    // Kept on one line so the caption is never wrapped beside the logo.
    caption_->setWordWrap(false);
    // The caption (a Latin domain, also in Arabic) sits beside the logo on the reading side.
    headerLayout->addWidget(logo_, 0, Qt::AlignVCenter);
    headerLayout->addWidget(caption_, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    cardLayout->addWidget(header);

    auto* columnHost = new QWidget(card_);
    column_ = new QVBoxLayout(columnHost);
    column_->setContentsMargins(kColumnPadding, 0, kColumnPadding, 0);
    column_->setSpacing(12);
    column_->setAlignment(Qt::AlignTop);
    cardLayout->addWidget(columnHost);

    // The animation wrapper, not the card, is what the row lays out, so it gets the same maximum
    // width.
    animatedCard_ = animateOnPageLoad(card_, entrance);
    animatedCard_->setMaximumWidth(kCardMaxWidth - 2 * kCardMargin);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // A stretch factor of 100 against 1 gives the card nearly all the spare width up to its
    // maximum; beyond that, the equal side stretches centre it.
    row->addWidget(animatedCard_, 100);
    row->addStretch(1);
    holderLayout->addLayout(row);
    // Equal stretches above and below the card centre it vertically when the window is taller than
    // the content.
    holderLayout->addStretch(1);
    scroll_->setWidget(holder);
    // Sets the panel's visibility before the first show, from the width the frame has so far.
    updateSidePanel();
}

void AuthScreenFrame::updateSidePanel() {
    const QWidget* w = window();
    // Uses the window's width rather than the frame's own, since the frame's width already
    // includes the panel; without a separate window it falls back to the frame's width.
    const int windowWidth = w && w != this ? w->width() : width();
    sidePanel_->setVisible(responsiveVisibility(windowWidth));
}

void AuthScreenFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizing and showing can change the window's width, so the panel's visibility is decided
    // again each time.
    updateSidePanel();
}

void AuthScreenFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSidePanel();
}

void AuthScreenFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
}

void AuthScreenFrame::mousePressEvent(QMouseEvent* event) {
    // A click on any empty part of the frame clears focus from whatever widget in the window holds
    // it, for example a text field.
    if (QWidget* focused = window()->focusWidget()) {
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

// ---- Buttons ----------------------------------------------------------------------------------

FFButtonWidget* makeAuthButton(const QString& textId, FFAsyncCallback onPressed, bool translucent,
                               QWidget* parent) {
    FFButtonOptions options;
    options.textStyle = authTextStyle(AuthTextRole::titleSmall).override({.color = QColor(Qt::white)});
    options.height = 44;
    options.width = 200;
    options.padding = EdgeInsets::all(0);
    options.borderRadius = BorderRadius::circular(12);
    QColor blue = QColor::fromRgba(kAuthBlue);
    if (translucent) {
        QColor fill = blue;
        // An alpha of 0x6F (111 of 255) makes the fill roughly 44% opaque, and a solid 1-pixel
        // blue border outlines it.
        fill.setAlpha(0x6F);
        options.color = fill;
        options.borderSide = BorderSide{blue, 1.0};
    } else {
        options.color = blue;
    }
    const QString label = FFLocalizations::of().getText(textId);
    auto* button = new FFButtonWidget(label, std::move(onPressed), options, nullptr, parent);
    // retranslateAuthButton() reads this object name back as the text id, so the name must stay
    // the id.
    button->setObjectName(textId);
    button->setAccessibleName(label);
    // Fixed at 200 by 44 whatever the label's length in the current language.
    button->setFixedSize(200, 44);
    return button;
}

void retranslateAuthButton(FFButtonWidget* button) {
    const QString label = FFLocalizations::of().getText(button->objectName());
    button->setText(label);
    button->setAccessibleName(label);
}

FFTextField* makeAuthTextField(const QString& labelTextId, bool password) {
    auto* field = new FFTextField;
    // The label's id is kept in a property that retranslateAuthTextField() reads, and the line
    // edit gets the id as its object name.
    field->setProperty("textId", labelTextId);
    field->lineEdit()->setObjectName(labelTextId);
    field->setVariant(FFFieldVariant::filled);
    field->setSize(FFFieldSize::regular);
    field->setCornerRadius(12);
    if (password) {
        field->setObscured(true);
        field->setVisibilityToggle(true);
    }
    // Sets the first label through the same path a later language change uses.
    retranslateAuthTextField(field);
    return field;
}

void retranslateAuthTextField(FFTextField* field) {
    field->setLabel(FFLocalizations::of().getText(field->property("textId").toString()));
}

FlutterFlowIconButton* makeAuthBackButton(FFAsyncCallback onPressed, QWidget* parent) {
    const auto theme = FlutterFlowTheme::of();
    FFIcon icon{FFIconData{kArrowBackGlyph}, 24, theme->primaryText()};
    auto* button = new FlutterFlowIconButton(Qt::transparent, icon, std::move(onPressed), 12,
                                             theme->alternate(), 1.0, parent);
    button->setObjectName(QStringLiteral("authBackButton"));
    // "Back" points to the start side (the toolkit mirrors it in right-to-left layouts); it is
    // named in the language shown.
    auto refresh = [button] {
        button->setAccessibleName(toolkitText(FFToolkitText::back));
        button->setIcon(FFIcon{FFIconData{kArrowBackGlyph}, 24, FlutterFlowTheme::of()->primaryText()});
    };
    solvane::onThemeChange(button, refresh);
    solvane::onLanguageChange(button, refresh);
    return button;
}

// ---- Notices ----------------------------------------------------------------------------------

void showAuthNotice(const QString& text) {
    // Without a notice sink, the text is dropped and nothing is shown.
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        sink->showNotice(text, kAuthNoticeDuration);
    }
}

// ---- Animations -------------------------------------------------------------------------------

AnimationInfo authScaleTiltEntrance(double tiltY) {
    // Every effect starts at once. Visibility switches on within 1 ms, and over 400 ms the card
    // fades in from 0, grows from 0.9 to full scale and tilts from tiltY back to 0.
    return AnimationInfo(AnimationTrigger::onPageLoad, [tiltY] {
        FFEffects effects;
        effects.push_back(std::make_shared<VisibilityEffect>(0ms, 1ms));
        effects.push_back(std::make_shared<FadeEffect>(0ms, 400ms, Curves::easeInOut(), 0.0, 1.0));
        effects.push_back(std::make_shared<ScaleEffect>(0ms, 400ms, Curves::easeInOut(), QPointF(0.9, 0.9),
                                                        QPointF(1.0, 1.0)));
        effects.push_back(
            std::make_shared<TiltEffect>(0ms, 400ms, Curves::easeInOut(), QPointF(0, tiltY), QPointF(0, 0)));
        return effects;
    });
}

AnimationInfo authMoveTiltEntrance() {
    return AnimationInfo(AnimationTrigger::onPageLoad, [] {
        FFEffects effects;
        effects.push_back(std::make_shared<VisibilityEffect>(0ms, 1ms));
        effects.push_back(std::make_shared<FadeEffect>(0ms, 400ms, Curves::easeInOut(), 0.0, 1.0));
        effects.push_back(
            std::make_shared<TiltEffect>(0ms, 400ms, Curves::easeInOut(), QPointF(0, 0.524), QPointF(0, 0)));
        effects.push_back(
            std::make_shared<MoveEffect>(0ms, 400ms, Curves::easeInOut(), QPointF(70, 0), QPointF(0, 0)));
        return effects;
    });
}

// An absent value or JSON null gives nullopt; a string gives its content without quotes; anything
// else gives its compact JSON text, for example 42 becomes "42".
std::optional<QString> jsonText(const std::optional<nlohmann::ordered_json>& value) {
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    return QString::fromStdString(value->dump());
}

AuthDivider::AuthDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(17);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AuthDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With the fixed height of 17, the 1-pixel line runs from y = 8.0 to 9.0, in the middle of the
    // widget.
    painter.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1.0), FlutterFlowTheme::of()->accent3());
}
