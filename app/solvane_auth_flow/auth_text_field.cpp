/*
 * Builds the sign-in form's text field: a frameless QLineEdit inside a widget that paints the
 * rounded, filled box itself, with an eye toggle added for passwords. The constructor sets up the
 * editor and layout, then calls retranslate and applyTheme. Later language and palette changes run
 * those two again through changeEvent. Focus changes on the editor reach the frame through the
 * event filter, which repaints so the focused border appears or goes. The toggle only emits
 * visibilityToggleClicked; the owner decides and calls setTextVisible, which keeps the echo mode,
 * the glyph and the toggle's accessible name in step.
 */
#include "solvane_auth_flow/auth_text_field.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr char32_t kVisibilityGlyph = 0xe8f4;
constexpr char32_t kVisibilityOffGlyph = 0xe8f5;

// Draws one icon-font glyph chosen by `open`; that flag is its only state, and setTextVisible sets
// it.
class EyeToggle : public QAbstractButton {
public:
    explicit EyeToggle(QWidget* parent)
        : QAbstractButton(parent) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        // Keyboard traversal skips the toggle; the mouse and assistive technology still reach it.
        setFocusPolicy(Qt::NoFocus);
    }
    // True while the password text is shown. It is read only when painting, so a change needs
    // update() to appear.
    bool open = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font(QStringLiteral("Material Icons"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(FlutterFlowTheme::of()->secondaryText());
        // The pen colour is read from the theme at each paint, so a theme change needs only a
        // repaint; the glyph follows `open`.
        painter.drawText(rect(), Qt::AlignCenter,
                         QString::fromUcs4(open ? &kVisibilityGlyph : &kVisibilityOffGlyph, 1));
    }
};
} // namespace

AuthTextField::AuthTextField(QString labelTextId, bool password, QWidget* parent)
    : QWidget(parent)
    , labelId_(std::move(labelTextId))
    , edit_(new QLineEdit(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed while the width stretches, so the rounded box drawn in paintEvent keeps
    // a constant height.
    setFixedHeight(52);
    // The editor's objectName is the label id, so it can be found by that id.
    edit_->setObjectName(labelId_);
    // The editor has no frame of its own: the border and fill come from this widget's paintEvent.
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The filter watches focus in and out on the editor so that the frame repaints its focus
    // border.
    edit_->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(edit_, 1);
    if (password) {
        auto* eye = new EyeToggle(this);
        toggle_ = eye;
        layout->addWidget(eye);
        connect(eye, &QAbstractButton::clicked, this, &AuthTextField::visibilityToggleClicked);
        // A password field starts hidden. This call also sets the toggle's glyph and accessible
        // name, so it must come after toggle_ is assigned.
        setTextVisible(false);
    } else {
        // A plain field gets 8 px at its end where the toggle would be.
        layout->addSpacing(8);
    }
    // Focus given to the frame goes on to the editor, and the editor's hasFocus decides whether
    // the border is drawn.
    setFocusProxy(edit_);
    retranslate();
    applyTheme();
}

void AuthTextField::setTextVisible(bool visible) {
    edit_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    if (toggle_) {
        // The cast holds because the constructor only ever assigns an EyeToggle to toggle_.
        static_cast<EyeToggle*>(toggle_)->open = visible;
        toggle_->setAccessibleName(visible ? QStringLiteral("Hide password")
                                           : QStringLiteral("Show password"));
        toggle_->update();
    }
}

void AuthTextField::retranslate() {
    const QString label = FFLocalizations::of().getText(labelId_);
    edit_->setPlaceholderText(label);
    edit_->setAccessibleName(label);
}

void AuthTextField::applyTheme() {
    // While this is set, changeEvent ignores palette changes, so the palette set below cannot
    // start applyTheme again.
    applying_ = true;
    const auto theme = FlutterFlowTheme::of();
    const ThemeTypography typography(*theme);
    edit_->setFont(typography.bodyMedium().toFont());
    QPalette palette = edit_->palette();
    // A transparent base lets the rounded fill painted by the frame show through the editor.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme->primaryText());
    palette.setColor(QPalette::PlaceholderText, theme->secondaryText());
    edit_->setPalette(palette);
    applying_ = false;
    update();
}

void AuthTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto theme = FlutterFlowTheme::of();
    std::optional<BorderSide> border;
    // The border is 2 px in the primary colour, and only while the editor has focus; otherwise no
    // border is drawn.
    if (edit_->hasFocus()) {
        border = BorderSide{theme->primary(), 2.0};
    }
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(12), theme->secondaryBackground(),
                    border);
}

void AuthTextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (!applying_ && (event->type() == QEvent::ApplicationPaletteChange ||
                              event->type() == QEvent::PaletteChange)) {
        applyTheme();
    }
    QWidget::changeEvent(event);
}

bool AuthTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // The event is never consumed, so the editor still receives it.
    return QWidget::eventFilter(watched, event);
}
