#include "flutter_flow/ui/ff_label.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

bool showsArabic(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

QFont fontForText(QFont font, const QString& text) {
    if (!showsArabic(text)) {
        return font;
    }
    QStringList families = FlutterFlowTheme::arabicFamilies();
    for (const QString& family : font.families()) {
        if (!families.contains(family)) {
            families.append(family);
        }
    }
    font.setFamilies(families);
    return font;
}

namespace {

// The tooltip showWholeTextWhenElided set last on a widget.
constexpr char kElisionTip[] = "ffElisionTip";

} // namespace

void showWholeTextWhenElided(QWidget* widget, const QString& whole, bool elided) {
    const QString ours = widget->property(kElisionTip).toString();
    const QString tip = widget->toolTip();
    if (!tip.isEmpty() && tip != ours) {
        return; // the screen's own
    }
    const QString wanted = elided ? whole : QString();
    if (tip != wanted) {
        widget->setToolTip(wanted);
    }
    widget->setProperty(kElisionTip, wanted);
}

Qt::LayoutDirection paragraphDirection(const QString& text, Qt::LayoutDirection layout) {
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return layout;
}

namespace {

// A paragraph of a right-to-left screen that holds right-to-left letters is a sentence of that
// language, whatever word it starts with ("Hushguard مفعّل" reads from the right, its brand name
// first); one without them (an English sentence) keeps to its own direction.
Qt::LayoutDirection labelParagraphDirection(const QString& text, Qt::LayoutDirection layout) {
    if (layout == Qt::RightToLeft && std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        })) {
        return Qt::RightToLeft;
    }
    return paragraphDirection(text, layout);
}

int pixelSizeOf(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// Breaks `text` into lines `width` wide (as wide as they are when not wrapping), set in
// `direction` and placed in their width by `horizontal` (a visual alignment).
void buildLines(QTextLayout& layout, const QString& text, const QFont& font, Qt::LayoutDirection direction,
                Qt::Alignment horizontal, double width, bool wrap) {
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(laid);
    layout.setFont(font);
    QTextOption option(horizontal | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    option.setWrapMode(wrap && width >= 0 ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    // A label drawn again draws these glyphs (a layout frees them at its end unless told).
    layout.setCacheEnabled(true);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width >= 0 ? width : 1e6);
    }
    layout.endLayout();
}

// Every line gets a box of the same height with its baseline at the same place: the style's line
// height around the line of the style's own font (the spare height shared above and below), made
// taller where the glyphs of the text reach further (the dots under Arabic letters drop below
// Epilogue's descenders). Measured by the glyphs' ink rather than by the Arabic faces' line,
// which is twice the font size and would push a card's rows out of it.
FFTextLines linesOf(const QTextLayout& layout, const QFont& boxFont, const QFont& drawnFont,
                    const QString& text, double lineHeight) {
    const QFontMetricsF box(boxFont);
    const double natural = std::ceil(box.ascent() + box.descent());
    FFTextLines lines;
    lines.count = layout.lineCount();
    for (int i = 0; i < layout.lineCount(); ++i) {
        lines.maxWidth = std::max(lines.maxWidth, layout.lineAt(i).naturalTextWidth());
    }
    const double styled = std::max(natural, std::round(lineHeight * pixelSizeOf(boxFont)));
    const QRectF ink = QFontMetricsF(drawnFont).tightBoundingRect(
        QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    const double inkAscent = std::ceil(std::max(0.0, -ink.top()));
    const double inkDescent = std::ceil(std::max(0.0, ink.bottom())) + 1;
    lines.baseline = std::max(std::floor((styled - natural) / 2) + std::ceil(box.ascent()), inkAscent);
    lines.pitch = std::max(styled, inkAscent + inkDescent);
    lines.lastBox = std::max(styled, lines.baseline + inkDescent);
    return lines;
}

} // namespace

FFTextLines measureTextLines(const QString& text, const QFont& font, double lineHeight, double width,
                             bool wrap) {
    QTextLayout layout;
    const QFont drawn = fontForText(font, text);
    buildLines(layout, text, drawn, paragraphDirection(text, Qt::LeftToRight), Qt::AlignLeft, width, wrap);
    return linesOf(layout, font, drawn, text, lineHeight);
}

bool labelDrawnInReadingDirection(const QLabel* label) {
    const QString& text = label->text();
    // A buddy matters to the drawing only for a mnemonic ("&" marks its letter): a label that
    // names a field draws as every other text.
    const bool mnemonic = label->buddy() && text.contains(QLatin1Char('&'));
    if (text.isEmpty() || mnemonic || label->indent() > 0 || label->frameWidth() > 0 ||
        !label->pixmap().isNull() ||
        (label->textInteractionFlags() &
         (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))) {
        return false;
    }
    const Qt::TextFormat format = label->textFormat();
    return !(format == Qt::RichText || format == Qt::MarkdownText ||
             (format == Qt::AutoText && Qt::mightBeRichText(text)));
}

namespace {

struct PlacedLines {
    QTextLayout layout;
    FFTextLines lines;
    QRect area;
    double top = 0; // of the first line's box, in the label
};

// Lays the label's lines out in its contents as it draws them.
// A paragraph starts on the side of its own text; other texts on the layout's side.
void placeLines(const QLabel* label, const QString& shown, bool singleLine, bool paragraph, double lineHeight,
                PlacedLines& placed) {
    const QString& text = label->text();
    const int margin = label->margin();
    placed.area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::LayoutDirection textDirection =
        paragraph ? labelParagraphDirection(text, label->layoutDirection())
                  : (text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const Qt::Alignment align = label->alignment();
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(paragraph ? textDirection : label->layoutDirection(), align) &
        Qt::AlignHorizontal_Mask;
    const QFont font = fontForText(label->font(), text);
    QString laid = shown;
    if (singleLine) {
        laid.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    buildLines(placed.layout, laid, font, textDirection, horizontal, placed.area.width(), paragraph);
    // A paragraph that sets on one line is a value or a caption, read with the row it stands in:
    // it starts on the layout's side (an English plan name under an Arabic caption stands under
    // it, on the right), in its own direction. Only a paragraph of several lines keeps to its own
    // side, where its lines start.
    if (paragraph && placed.layout.lineCount() == 1 && textDirection != label->layoutDirection()) {
        const Qt::Alignment layoutSide =
            QStyle::visualAlignment(label->layoutDirection(), align) & Qt::AlignHorizontal_Mask;
        if (layoutSide != horizontal) {
            placed.layout.clearLayout();
            buildLines(placed.layout, laid, font, textDirection, layoutSide, placed.area.width(), paragraph);
        }
    }
    placed.lines = linesOf(placed.layout, label->font(), font, text, lineHeight);
    const double spare = placed.area.height() - placed.lines.height();
    placed.top = placed.area.top() + ((align & Qt::AlignTop)      ? 0.0
                                      : (align & Qt::AlignBottom) ? spare
                                                                  : std::floor(spare / 2));
}

} // namespace

namespace {

// What the placed lines of a label were laid out from.
struct PlacedKey {
    QString text;
    QString shown;
    QFont font;
    QRect contents;
    int margin = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::Alignment align;
    bool singleLine = false;
    bool paragraph = false;
    double lineHeight = 0;
    bool operator==(const PlacedKey&) const = default;
};

PlacedKey placedKeyOf(const QLabel* label, const QString& shown, bool singleLine, bool paragraph,
                      double lineHeight) {
    return {label->text(),      shown,
            label->font(),      label->contentsRect(),
            label->margin(),    label->layoutDirection(),
            label->alignment(), singleLine,
            paragraph,          lineHeight};
}

// The lines placed in the label as they are drawn.
void positionLines(PlacedLines& placed) {
    for (int i = 0; i < placed.layout.lineCount(); ++i) {
        QTextLine line = placed.layout.lineAt(i);
        line.setPosition(QPointF(0, placed.top - placed.area.top() + i * placed.lines.pitch +
                                        placed.lines.baseline - line.ascent()));
    }
}

void drawPlaced(QLabel* label, const PlacedLines& placed) {
    QPainter painter(label);
    painter.setPen(label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          label->foregroundRole()));
    placed.layout.draw(&painter, placed.area.topLeft());
}

bool paintLines(QLabel* label, const QString& shown, bool singleLine, bool paragraph, double lineHeight) {
    if (!labelDrawnInReadingDirection(label)) {
        return false;
    }
    PlacedLines placed;
    placeLines(label, shown, singleLine, paragraph, lineHeight, placed);
    positionLines(placed);
    drawPlaced(label, placed);
    return true;
}

} // namespace

bool paintLabelInReadingDirection(QLabel* label, const QString& shown, bool singleLine, double lineHeight) {
    return paintLines(label, shown, singleLine, !singleLine && label->wordWrap(), lineHeight);
}

struct FFLabel::Drawn {
    PlacedKey key;
    PlacedLines placed;
};

FFTextLines FFLabel::lines(double width, bool wrap) const {
    const QString& shownText = text();
    const QFont& shownFont = font();
    for (const std::optional<Measured>& entry : measured_) {
        if (entry && entry->width == width && entry->wrap == wrap && entry->lineHeight == lineHeight_ &&
            entry->text == shownText && entry->font == shownFont) {
            return entry->lines;
        }
    }
    Measured entry{shownText, shownFont, lineHeight_,
                   width,     wrap,      measureTextLines(shownText, shownFont, lineHeight_, width, wrap)};
    measured_[nextMeasured_] = entry;
    nextMeasured_ = (nextMeasured_ + 1) % measured_.size();
    return entry.lines;
}

FFLabel::FFLabel(FFThemeTextStyle style, FFThemeColor color, QWidget* parent)
    : FFLabel(TextSource{}, std::move(style), std::move(color), parent) {}

FFLabel::FFLabel(TextSource text, FFThemeTextStyle style, FFThemeColor color, QWidget* parent)
    : QLabel(parent)
    , text_(std::move(text))
    , style_(std::move(style))
    , color_(std::move(color)) {
    // Texts come from users and servers as well as from the text table: never read as markup.
    setTextFormat(Qt::PlainText);
    // The start side of the reading direction, whatever script the text itself is in.
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    solvane::onLanguageChange(this, [this] { refresh(); });
    solvane::onThemeChange(this, [this] { refresh(); });
}

FFLabel* FFLabel::fromId(const QString& textId, FFThemeTextStyle style, FFThemeColor color, QWidget* parent) {
    auto* label = new FFLabel(std::move(style), std::move(color), parent);
    label->setObjectName(textId);
    label->setTextId(textId);
    return label;
}

FFLabel* FFLabel::fixed(const QString& text, FFThemeTextStyle style, FFThemeColor color, QWidget* parent) {
    return new FFLabel([text] { return text; }, std::move(style), std::move(color), parent);
}

void FFLabel::setRole(FFThemeTextStyle style, FFThemeColor color) {
    style_ = std::move(style);
    color_ = std::move(color);
    refresh();
}

void FFLabel::setTextId(const QString& id) {
    textId_ = id;
    setTextSource(id.isEmpty() ? TextSource{}
                               : TextSource([id] { return FFLocalizations::of().getText(id); }));
}

void FFLabel::setTextSource(TextSource text) {
    text_ = std::move(text);
    refresh();
}

void FFLabel::refresh() {
    const auto theme = FlutterFlowTheme::of();
    const TextStyle style = style_ ? style_(*theme) : theme->bodyMedium();
    const QColor color = color_ ? color_(*theme) : style.color.value_or(theme->primaryText());
    setFont(style.toFont());
    lineHeight_ = style.lineHeight.value_or(0);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    // Inside a button (a tap area) a label draws with the button's foreground role.
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
    // Without a source the screen sets the text itself.
    if (text_) {
        const QString text = text_();
        if (text != QLabel::text()) {
            setText(text);
        }
    }
    updateGeometry();
}

void FFLabel::setSingleLine(bool singleLine) {
    singleLine_ = singleLine;
    setWordWrap(!singleLine && wordWrap());
    setSizePolicy(singleLine ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

QString FFLabel::shownText() const {
    if (!singleLine_) {
        return text();
    }
    return QFontMetrics(drawnFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void FFLabel::setStartsOnLayoutSide(bool layoutSide) {
    layoutSide_ = layoutSide;
    update();
}

bool FFLabel::isParagraph() const {
    return wordWrap() && !singleLine_ && !layoutSide_;
}

QFont FFLabel::drawnFont() const {
    return fontForText(font(), text());
}

namespace {

QSize marginsOf(const QLabel* label) {
    const QMargins m = label->contentsMargins();
    return {m.left() + m.right() + 2 * label->margin(), m.top() + m.bottom() + 2 * label->margin()};
}

} // namespace

QSize FFLabel::sizeHint() const {
    if (!labelDrawnInReadingDirection(this)) {
        return QLabel::sizeHint();
    }
    if (wordWrap() && !singleLine_) {
        const int width = QLabel::sizeHint().width();
        return {width, heightForWidth(width)};
    }
    const FFTextLines measured = lines(-1, false);
    const QSize extra = marginsOf(this);
    return {static_cast<int>(std::ceil(measured.maxWidth)) + extra.width(),
            static_cast<int>(std::ceil(singleLine_ ? measured.lastBox : measured.height())) + extra.height()};
}

QSize FFLabel::minimumSizeHint() const {
    if (!labelDrawnInReadingDirection(this)) {
        return singleLine_ ? QSize(0, QLabel::minimumSizeHint().height()) : QLabel::minimumSizeHint();
    }
    if (singleLine_) {
        return {0, sizeHint().height()};
    }
    if (wordWrap()) {
        const int width = QLabel::minimumSizeHint().width();
        return {width, heightForWidth(width)};
    }
    return sizeHint();
}

int FFLabel::heightForWidth(int width) const {
    if (!labelDrawnInReadingDirection(this) || !wordWrap() || singleLine_) {
        return QLabel::heightForWidth(width);
    }
    const QSize extra = marginsOf(this);
    return static_cast<int>(std::ceil(lines(std::max(1, width - extra.width()), true).height())) +
           extra.height();
}

double FFLabel::linePitch() const {
    const QSize extra = marginsOf(this);
    return lines(std::max(1, width() - extra.width()), wordWrap() && !singleLine_).pitch;
}

QRect FFLabel::firstLineRect() const {
    PlacedLines placed;
    placeLines(this, shownText(), singleLine_, isParagraph(), lineHeight_, placed);
    return QRect(
        placed.area.left(), static_cast<int>(placed.top), placed.area.width(),
        static_cast<int>(std::ceil(placed.lines.count > 1 ? placed.lines.pitch : placed.lines.lastBox)));
}

void FFLabel::paintEvent(QPaintEvent* event) {
    if (singleLine_) {
        showWholeTextWhenElided(this, text(), shownText() != text());
    }
    if (labelDrawnInReadingDirection(this)) {
        // Laid out again only when something it was laid out from changed.
        const QString shown = shownText();
        PlacedKey key = placedKeyOf(this, shown, singleLine_, isParagraph(), lineHeight_);
        if (!drawn_ || !(drawn_->key == key)) {
            auto drawn = std::make_shared<Drawn>();
            placeLines(this, shown, singleLine_, isParagraph(), lineHeight_, drawn->placed);
            positionLines(drawn->placed);
            drawn->key = std::move(key);
            drawn_ = std::move(drawn);
        }
        drawPlaced(this, drawn_->placed);
        return;
    }
    if (!singleLine_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    painter.drawText(contentsRect(), static_cast<int>(align | Qt::TextSingleLine), shownText());
}
