#include "flutter_flow/ui/ff_text_field.h"

#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The layout of a multi-line field's text: its lines stand the text style's line height apart
// (further where a line's glyphs need it), as a label sets them. Qt's plain-text layout sets them
// at the font's own line spacing, about 1.07 times Epilogue's size, so typed paragraphs were
// crammed beside every label and answer of the page.
class SpacedPlainTextLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    void setPitch(double pitch) { pitch_ = pitch; }

    QRectF blockBoundingRect(const QTextBlock& block) const override {
        QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
        if (pitch_ <= 0 || !layout || !block.isVisible() || layout->lineCount() == 0) {
            return rect;
        }
        double y = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            const double step = std::max(pitch_, std::ceil(line.height()));
            line.setPosition(QPointF(line.position().x(), y + std::floor((step - line.height()) / 2)));
            y += step;
        }
        rect.setHeight(y + (block.next().isValid() ? 0 : document()->documentMargin()));
        return rect;
    }

private:
    double pitch_ = 0;
};

} // namespace

namespace {

constexpr char32_t kVisibilityGlyph = 0xe8f4;    // "visibility"
constexpr char32_t kVisibilityOffGlyph = 0xe8f5; // "visibility_off"
constexpr double kFocusBorderWidth = 2.0;
constexpr int kLineEditMaxDefault = 32767;

// The rounded box behind the editor; it asks the field how to look at every paint.
class FieldBox : public QWidget {
public:
    explicit FieldBox(FFTextField* field)
        : QWidget(field)
        , field_(field) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double r = radius;
        paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(r), field_->boxFill(),
                        field_->boxBorder());
        if (field_->boxShowsFocusRing()) {
            paintFFFocusRing(painter, QRectF(rect()), r);
        }
    }

public:
    double radius = 8;

private:
    FFTextField* field_;
};

} // namespace

FFFieldVariant fieldVariantFromText(const QString& variant, FFFieldVariant emptyMeans) {
    if (variant.isEmpty()) {
        return emptyMeans;
    }
    if (variant == QStringLiteral("filled")) {
        return FFFieldVariant::filled;
    }
    if (variant == QStringLiteral("ghost")) {
        return FFFieldVariant::ghost;
    }
    return FFFieldVariant::outlined;
}

FFFieldSize fieldSizeFromText(const QString& size) {
    if (size == QStringLiteral("small")) {
        return FFFieldSize::small;
    }
    if (size == QStringLiteral("large")) {
        return FFFieldSize::large;
    }
    return FFFieldSize::regular;
}

// ---- Eye toggle -----------------------------------------------------------------------------

FFVisibilityToggle::FFVisibilityToggle(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(toolkitText(FFToolkitText::showPassword));
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

char32_t FFVisibilityToggle::glyph() const {
    return isChecked() ? kVisibilityGlyph : kVisibilityOffGlyph;
}

void FFVisibilityToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(FlutterFlowTheme::of()->secondaryText());
    const char32_t g = glyph();
    painter.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&g, 1));
}

// ---- Field ----------------------------------------------------------------------------------

FFTextField::FFTextField(QWidget* parent)
    : QWidget(parent)
    , labelWidget_(new FFLabel(
          [this](const FlutterFlowTheme& theme) {
              return labelStyle_ ? labelStyle_(theme) : theme.labelMedium();
          },
          {}, this))
    , box_(new FieldBox(this))
    , boxLayout_(new QHBoxLayout(box_))
    , toggle_(new FFVisibilityToggle(box_))
    , errorWidget_(new FFLabel([](const FlutterFlowTheme& theme) { return theme.bodySmall(); },
                               [](const FlutterFlowTheme& theme) { return theme.error(); }, this))
    , counter_(new FFLabel([](const FlutterFlowTheme& theme) { return theme.bodySmall(); },
                           [](const FlutterFlowTheme& theme) { return theme.secondaryText(); }, this)) {
    ensureFocusTracking();
    labelWidget_->hide();
    labelWidget_->setWordWrap(true);
    errorWidget_->hide();
    errorWidget_->setWordWrap(true);
    // Both belong to the box and start where it starts, in whatever script they are written.
    labelWidget_->setStartsOnLayoutSide(true);
    errorWidget_->setStartsOnLayoutSide(true);
    counter_->hide();
    // The counter keeps to the end side, under the end of the box, with or without an error
    // text beside it.
    counter_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    toggle_->hide();
    connect(toggle_, &QAbstractButton::toggled, this, [this](bool shown) { setObscured(!shown); });

    boxLayout_->setSpacing(8);
    boxLayout_->addWidget(toggle_, 0, Qt::AlignVCenter);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(errorWidget_, 1);
    bottom->addWidget(counter_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(labelWidget_);
    layout->addWidget(box_);
    layout->addLayout(bottom);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buildEditor();
}

QWidget* FFTextField::editor() const {
    return lineEdit_ ? static_cast<QWidget*>(lineEdit_) : static_cast<QWidget*>(plainEdit_);
}

void FFTextField::buildEditor() {
    const QString current = editor() ? text() : QString();
    // The field lets go of the old editor before deleting it: the deletion sends its viewport's
    // events through this field's filter, which must find no half-destroyed editor there, and
    // nothing the editor or its document still signal reaches the field.
    QWidget* old = editor();
    if (plainEdit_) {
        plainEdit_->document()->disconnect(this);
    }
    if (old) {
        old->disconnect(this);
    }
    lineEdit_ = nullptr;
    plainEdit_ = nullptr;
    delete old;
    if (isMultiLine()) {
        plainEdit_ = new QPlainTextEdit(box_);
        auto* document = new QTextDocument(plainEdit_);
        document->setDocumentLayout(new SpacedPlainTextLayout(document));
        plainEdit_->setDocument(document);
        plainEdit_->setFrameShape(QFrame::NoFrame);
        plainEdit_->setTabChangesFocus(true);
        plainEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plainEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        plainEdit_->setPlainText(current);
        connect(plainEdit_->document(), &QTextDocument::contentsChange, this,
                [this](int position, int, int added) {
                    lastChangePosition_ = position;
                    lastChangeAdded_ = added;
                });
        connect(plainEdit_, &QPlainTextEdit::textChanged, this, [this] {
            if (trimming_) {
                return;
            }
            enforceMaxLength(lastChangePosition_, lastChangeAdded_);
            refreshParagraphSide();
            updateLines();
            refreshCounter();
            emit textChanged(text());
        });
    } else {
        lineEdit_ = new QLineEdit(box_);
        lineEdit_->setFrame(false);
        lineEdit_->setText(current);
        connect(lineEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
            refreshCounter();
            refreshEditorFont();
            emit textChanged(t);
        });
        connect(lineEdit_, &QLineEdit::returnPressed, this, [this] { emit submitted(text()); });
    }
    QWidget* e = editor();
    e->installEventFilter(this);
    if (plainEdit_) {
        // Wrapping depends on the viewport's width, which settles after the field's own resize.
        plainEdit_->viewport()->installEventFilter(this);
    }
    e->setAttribute(Qt::WA_MacShowFocusRect, false);
    ffDrawsItsOwnFocus(e); // the box shows the focus, around the editor

    boxLayout_->insertWidget(iconWidget_ ? 1 : 0, e, 1);
    setFocusProxy(e);
    labelWidget_->setBuddy(e);
    setMaxLength(maxLength_);
    setReadOnly(readOnly_);
    setObscured(obscured_);
    refresh();
}

QString FFTextField::text() const {
    return lineEdit_ ? lineEdit_->text() : plainEdit_->toPlainText();
}

void FFTextField::setText(const QString& text) {
    if (lineEdit_) {
        lineEdit_->setText(text);
    } else {
        plainEdit_->setPlainText(text);
    }
}

void FFTextField::setLabel(const QString& label) {
    label_ = label;
    labelWidget_->setText(label);
    labelWidget_->setVisible(!label.isEmpty());
    refreshName();
}

void FFTextField::setHint(const QString& hint) {
    hint_ = hint;
    if (lineEdit_) {
        lineEdit_->setPlaceholderText(hint);
        refreshEditorFont();
    } else {
        plainEdit_->setPlaceholderText(hint);
    }
    refreshName();
}

void FFTextField::refreshEditorFont() {
    if (!lineEdit_) {
        return;
    }
    // Typed text and hint share one baseline and a line as tall as their glyphs.
    const QString shown = lineEdit_->text().isEmpty() ? hint_ : lineEdit_->text();
    const bool arabic = showsArabic(shown);
    if (arabic == arabicFont_) {
        return;
    }
    arabicFont_ = arabic;
    lineEdit_->setFont(fontForText(textStyleNow(*FlutterFlowTheme::of()).toFont(), shown));
}

void FFTextField::setClearButton(bool shown) {
    if (!lineEdit_) {
        return;
    }
    lineEdit_->setClearButtonEnabled(shown);
    nameClearButton();
}

void FFTextField::nameClearButton() {
    if (!lineEdit_ || !lineEdit_->isClearButtonEnabled()) {
        return;
    }
    // Qt's clear button is a bare icon: it gets the name of what it does.
    const QString name = toolkitText(FFToolkitText::clearText);
    if (auto* action = lineEdit_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        action->setText(name);
        action->setToolTip(name);
    }
    for (QToolButton* button : lineEdit_->findChildren<QToolButton*>()) {
        button->setAccessibleName(name);
    }
}

void FFTextField::setAccessibleFieldName(const QString& name) {
    name_ = name;
    refreshName();
}

void FFTextField::refreshName() {
    // A visible label is the name a person sees; a screen that shows none names the field with
    // setAccessibleFieldName. The hint never names it: it is an example or an invitation, gone
    // once something is typed, and a screen reader reads it as the field's description.
    editor()->setAccessibleName(!label_.isEmpty() ? label_ : name_);
    editor()->setAccessibleDescription(!error_.isEmpty() ? error_ : hint_);
}

void FFTextField::setVariant(FFFieldVariant variant) {
    variant_ = variant;
    box_->update();
}

void FFTextField::setSize(FFFieldSize size) {
    size_ = size;
    refresh();
}

void FFTextField::setCornerRadius(double radius) {
    radius_ = radius;
    static_cast<FieldBox*>(box_)->radius = radius;
    box_->update();
}

void FFTextField::setFocusBorder(bool on) {
    focusBorder_ = on;
    box_->update();
}

void FFTextField::setLabelStyle(FFThemeTextStyle style) {
    labelStyle_ = std::move(style);
    refresh();
}

void FFTextField::setTextStyle(FFThemeTextStyle style) {
    textStyle_ = std::move(style);
    refresh();
}

void FFTextField::setHintStyle(FFThemeTextStyle style) {
    hintStyle_ = std::move(style);
    refresh();
}

void FFTextField::setFillColor(FFThemeColor color) {
    fill_ = std::move(color);
    box_->update();
}

void FFTextField::setBorderColor(FFThemeColor color) {
    border_ = std::move(color);
    box_->update();
}

void FFTextField::setLeadingIcon(std::optional<FFIcon> icon) {
    leadingIcon_ = std::move(icon);
    if (leadingIcon_ && !iconWidget_) {
        iconWidget_ = new FFIconWidget(*leadingIcon_, box_);
        boxLayout_->insertWidget(0, iconWidget_, 0, Qt::AlignVCenter);
    } else if (leadingIcon_) {
        iconWidget_->setIcon(*leadingIcon_);
    } else if (iconWidget_) {
        delete iconWidget_;
        iconWidget_ = nullptr;
    }
    refresh();
}

void FFTextField::setObscured(bool obscured) {
    const bool changed = obscured_ != obscured;
    obscured_ = obscured;
    if (lineEdit_) {
        lineEdit_->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    }
    {
        const QSignalBlocker block(toggle_);
        toggle_->setChecked(!obscured);
    }
    toggle_->update();
    if (changed) {
        emit obscuredChanged(obscured);
    }
}

void FFTextField::setVisibilityToggle(bool shown) {
    toggleShown_ = shown;
    toggle_->setVisible(shown && !isMultiLine());
    refresh();
}

void FFTextField::setMaxLength(int maxLength) {
    maxLength_ = std::max(0, maxLength);
    if (lineEdit_) {
        lineEdit_->setMaxLength(maxLength_ > 0 ? maxLength_ : kLineEditMaxDefault);
    } else if (maxLength_ > 0 && plainEdit_->toPlainText().size() > maxLength_) {
        plainEdit_->setPlainText(plainEdit_->toPlainText().left(maxLength_));
    }
    refreshCounter();
}

void FFTextField::setCounterVisible(bool visible) {
    counterVisible_ = visible;
    refreshCounter();
}

void FFTextField::refreshCounter() {
    counter_->setVisible(maxLength_ > 0 && counterVisible_);
    counter_->setText(QStringLiteral("%1/%2").arg(text().size()).arg(maxLength_));
}

void FFTextField::enforceMaxLength(int position, int added) {
    if (trimming_ || maxLength_ <= 0 || !plainEdit_) {
        return;
    }
    QTextDocument* doc = plainEdit_->document();
    const int length = doc->characterCount() - 1; // without the closing paragraph separator
    int excess = length - maxLength_;
    if (excess <= 0) {
        return;
    }
    // Drop the end of what was just typed or pasted, never what was there before.
    const int end = std::min(position + added, length);
    excess = std::min(excess, end - position);
    if (excess <= 0) {
        return;
    }
    int from = end - excess;
    // Do not split a surrogate pair.
    if (from > position && doc->characterAt(from).isLowSurrogate()) {
        --from;
    }
    trimming_ = true;
    QTextCursor cursor(doc);
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    trimming_ = false;
}

void FFTextField::setLineRange(int minLines, int maxLines) {
    minLines = std::max(1, minLines);
    maxLines = std::max(minLines, maxLines);
    const bool wasMulti = isMultiLine();
    minLines_ = minLines;
    maxLines_ = maxLines;
    if (wasMulti != isMultiLine()) {
        const QString keepHint = hint_;
        buildEditor();
        setHint(keepHint);
    }
    setVisibilityToggle(toggleShown_);
    updateLines();
}

void FFTextField::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (lineEdit_) {
        lineEdit_->setReadOnly(readOnly);
    } else {
        plainEdit_->setReadOnly(readOnly);
    }
    box_->update();
}

void FFTextField::setErrorText(const QString& error) {
    error_ = error;
    errorWidget_->setText(error);
    errorWidget_->setVisible(!error.isEmpty());
    refreshName();
    box_->update();
}

int FFTextField::paddingH() const {
    switch (size_) {
    case FFFieldSize::small:
        return 10;
    case FFFieldSize::large:
        return 18;
    case FFFieldSize::regular:
        break;
    }
    return 14;
}

int FFTextField::singleLineHeight() const {
    switch (size_) {
    case FFFieldSize::small:
        return 32;
    case FFFieldSize::large:
        return 52;
    case FFFieldSize::regular:
        break;
    }
    return 40;
}

TextStyle FFTextField::textStyleNow(const FlutterFlowTheme& theme) const {
    if (textStyle_) {
        return textStyle_(theme);
    }
    return size_ == FFFieldSize::small ? theme.bodySmall() : theme.bodyMedium();
}

bool FFTextField::boxShowsFocusBorder() const {
    return focusBorder_ && editor()->hasFocus() && !boxShowsFocusRing();
}

bool FFTextField::boxShowsFocusRing() const {
    // Focus the keys brought is drawn as on every other control, also on a field without the
    // border (a read-only address to copy): the primary colour alone stands out too little from
    // the light theme's fills.
    return ffShowsFocusRing(editor());
}

QColor FFTextField::boxFill() const {
    const auto theme = FlutterFlowTheme::of();
    if (fill_) {
        return fill_(*theme);
    }
    return variant_ == FFFieldVariant::filled ? theme->secondaryBackground() : QColor(Qt::transparent);
}

std::optional<BorderSide> FFTextField::boxBorder() const {
    const auto theme = FlutterFlowTheme::of();
    if (boxShowsFocusBorder()) {
        return BorderSide{theme->primary(), kFocusBorderWidth};
    }
    if (!error_.isEmpty()) {
        return BorderSide{theme->error(), 1.0};
    }
    if (variant_ == FFFieldVariant::outlined) {
        return BorderSide{border_ ? border_(*theme) : theme->alternate(), 1.0};
    }
    return std::nullopt;
}

void FFTextField::refresh() {
    if (plainEdit_) {
        refreshParagraphSide();
    }
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    const auto theme = FlutterFlowTheme::of();
    labelWidget_->refresh(); // its style may have been set anew

    const TextStyle textStyle = textStyleNow(*theme);
    const TextStyle hintStyle = hintStyle_ ? hintStyle_(*theme) : theme->labelMedium();
    QWidget* e = editor();
    const QString shown = !lineEdit_ ? QString() : lineEdit_->text().isEmpty() ? hint_ : lineEdit_->text();
    arabicFont_ = showsArabic(shown);
    e->setFont(fontForText(textStyle.toFont(), shown));
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, textStyle.color.value_or(theme->primaryText()));
    pal.setColor(QPalette::PlaceholderText, hintStyle.color.value_or(theme->secondaryText()));
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    e->setPalette(pal);
    if (plainEdit_) {
        plainEdit_->viewport()->setAutoFillBackground(false);
    }
    if (iconWidget_ && leadingIcon_ && !leadingIcon_->color) {
        QPalette iconPal = iconWidget_->palette();
        iconPal.setColor(QPalette::WindowText, theme->secondaryText());
        iconWidget_->setPalette(iconPal);
    }
    // Box layouts do not mirror their margins: the narrow side next to the eye is the end side.
    const int startPad = paddingH();
    const int endPad = toggleShown_ && !isMultiLine() ? 4 : paddingH();
    const int vPad = isMultiLine() ? 6 : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    boxLayout_->setContentsMargins(rtl ? endPad : startPad, vPad, rtl ? startPad : endPad, vPad);
    if (lineEdit_) {
        // A line edit aligns by its text's own direction (an empty one by the keyboard's), so in
        // Arabic a typed e-mail address or the caret of an empty field sat on the left. The text
        // starts on the start side of the field, as every text of a right-to-left page does.
        lineEdit_->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                                Qt::AlignVCenter);
    }
    updateLines();
    box_->update();
    refreshing_ = false;
}

void FFTextField::refreshParagraphSide() {
    // Several lines are running text, set in the direction of their own first letter with one
    // (an English note in an Arabic page reads from the left), the page's while they have none
    // (so the caret of an empty field waits on the start side). The plain-text editor would set
    // every line at the absolute left.
    const Qt::LayoutDirection direction = paragraphDirection(plainEdit_->toPlainText(), layoutDirection());
    QTextOption option = plainEdit_->document()->defaultTextOption();
    const Qt::Alignment side = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    if ((option.alignment() & Qt::AlignHorizontal_Mask) != side || option.textDirection() != direction) {
        option.setAlignment(side | Qt::AlignAbsolute);
        option.setTextDirection(direction);
        plainEdit_->document()->setDefaultTextOption(option);
    }
}

void FFTextField::updateLines() {
    if (!plainEdit_) {
        shownLines_ = 1;
        box_->setFixedHeight(singleLineHeight());
        return;
    }
    // Count the visual lines at the editor's width ourselves: the plain-text layout only lays
    // out the blocks it shows, so its own line count is not reliable for long text.
    const QFont font = plainEdit_->font();
    const double margin = plainEdit_->document()->documentMargin();
    const double width = std::max(10.0, plainEdit_->viewport()->width() - 2 * margin);
    int lines = 0;
    // The height the editor gives one line (never below the font's line spacing).
    double lineHeight = QFontMetricsF(font).lineSpacing();
    if (plainEdit_->document()->isEmpty() && !hint_.isEmpty()) {
        // An empty field shows its hint: an Arabic hint's line is much taller than Epilogue's.
        QTextLayout layout(hint_, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(width);
            line.setLeadingIncluded(true);
            lineHeight = std::max(lineHeight, std::ceil(line.height()));
        }
        layout.endLayout();
    }
    for (QTextBlock block = plainEdit_->document()->begin(); block.isValid() && lines <= maxLines_;
         block = block.next()) {
        QTextLayout layout(block.text(), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int blockLines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            line.setLeadingIncluded(true);
            lineHeight = std::max(lineHeight, std::ceil(line.height()));
            ++blockLines;
        }
        layout.endLayout();
        lines += std::max(1, blockLines);
    }
    shownLines_ = std::clamp(lines, minLines_, maxLines_);
    // QPlainTextEdit counts a line as visible only when the viewport is a document margin and a
    // pixel taller than its lines (each as high as its laid-out line, rounded up) with their
    // margins; without that slack a field shows a scroll bar while its lines still fit.
    // Epilogue's own line is tighter than the text style's line height, so the smallest box is
    // measured in the style's lines: a field of four lines looks four lines tall, not three.
    const TextStyle style = textStyleNow(*FlutterFlowTheme::of());
    const double styleLine = style.fontSize.value_or(0) * style.lineHeight.value_or(1.0);
    if (auto* spaced = dynamic_cast<SpacedPlainTextLayout*>(plainEdit_->document()->documentLayout())) {
        spaced->setPitch(styleLine);
        plainEdit_->viewport()->update();
    }
    lineHeight = std::max(lineHeight, std::ceil(styleLine));
    const double linesHeight = shownLines_ * lineHeight;
    const int editorHeight = static_cast<int>(std::ceil(linesHeight + 3 * margin)) + 1 +
                             plainEdit_->contentsMargins().top() + plainEdit_->contentsMargins().bottom();
    plainEdit_->setFixedHeight(editorHeight);
    const QMargins m = boxLayout_->contentsMargins();
    box_->setFixedHeight(editorHeight + m.top() + m.bottom());
}

void FFTextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLines();
}

bool FFTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        box_->update();
    }
    if (plainEdit_ && watched == plainEdit_->viewport() && event->type() == QEvent::Resize) {
        updateLines();
    }
    return QWidget::eventFilter(watched, event);
}

bool FFTextField::event(QEvent* event) {
    if (event->type() == solvane::themeChangeEventType()) {
        refresh();
    }
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        refresh();
        break;
    case QEvent::LanguageChange:
        toggle_->setAccessibleName(toolkitText(FFToolkitText::showPassword));
        nameClearButton();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
