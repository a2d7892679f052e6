/*
 * Supports a layout check that inspects a live widget window together with a captured image of it.
 * Picture gathers every shown widget in tree order when constructed, and the kinds of the check
 * then add faults to it through fault. The helpers map widgets into window coordinates and name
 * them for reports. Others read the text a widget shows, find ink in the image, and test scroll
 * areas. textBoxOf and documentPitch measure the room text needs and its line pitch.
 */
#include "layout_check_parts.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_label_box.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <map>

namespace solvane::gallery::layout {

// Uses the widget's own size, placed where its origin falls in the window; Qt's mapTo expects
// `window` to be an ancestor of `widget`.
QRect rectIn(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The part of `widget` its ancestors leave on screen, in the window's coordinates.
QRect visibleRect(const QWidget* widget, const QWidget* window) {
    QRect rect = rectIn(widget, window);
    // Clipping includes the window's own rectangle, then stops there; the break also ends the walk
    // when the window has no parent. Example: a 100x50 widget at (10,10) inside an 80x40 parent at
    // (0,0) leaves (10,10) 70x30.
    for (const QWidget* up = widget->parentWidget(); up && up != window->parentWidget();
         up = up->parentWidget()) {
        rect &= rectIn(up, window);
        if (up == window) {
            break;
        }
    }
    return rect;
}

namespace {

// Only an exact QWidget, not a subclass, that paints no background counts as plain, so describe
// skips such anonymous wrappers.
bool isPlainContainer(const QWidget* widget) {
    return widget->metaObject() == &QWidget::staticMetaObject && !widget->autoFillBackground();
}

} // namespace

// Newlines become spaces and simplified collapses runs of blanks, so a result never exceeds 40
// characters. Example: 50 characters give the first 39 plus an ellipsis.
QString shortText(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.simplified();
    if (text.size() > 40) {
        text = text.left(39) + QChar(0x2026);
    }
    return text;
}

namespace {

// A label's text as a person reads it: rich text without its markup.
QString plainTextOf(const QLabel* label) {
    // AutoText is resolved with the same Qt::mightBeRichText guess a QLabel uses to decide how to
    // draw it.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

} // namespace

// An FFLabel passes for a QLabel here, so its full text, not its possibly elided shown text, is
// read first; other widgets fall back to what they show.
std::optional<QString> wholeTextOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const FFLabel*>(widget)) {
        return plainTextOf(label);
    }
    if (const auto* fitted = qobject_cast<const FFFittedLabel*>(widget)) {
        return fitted->text();
    }
    return shownTextOf(widget);
}

// The text a widget shows, if it is a text widget.
std::optional<QString> shownTextOf(const QWidget* widget) {
    // FFLabel is checked before QLabel because it is one; a single-line FFLabel reports its shown,
    // possibly elided, text.
    if (const auto* label = qobject_cast<const FFLabel*>(widget)) {
        return label->isSingleLine() ? label->shownText() : plainTextOf(label);
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // Pixmap labels and empty labels count as non-text widgets, so callers skip them.
        if (label->pixmap().isNull() && !label->text().isEmpty()) {
            return plainTextOf(label);
        }
        return std::nullopt;
    }
    if (const auto* fitted = qobject_cast<const FFFittedLabel*>(widget)) {
        return fitted->shownText();
    }
    if (const auto* box = qobject_cast<const FFLabelBox*>(widget)) {
        return box->label();
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        // An empty field reports the placeholder it shows instead.
        return line->text().isEmpty() ? line->placeholderText() : line->text();
    }
    if (const auto* drop = qobject_cast<const FFDropDownView*>(widget)) {
        return drop->shownText();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        const QString typed = plain->toPlainText();
        return typed.isEmpty() ? plain->placeholderText() : typed;
    }
    return std::nullopt;
}

// Builds "Class#name "text" in Parent#name < Grandparent", with the nearest ancestor first and the
// text cut by shortText.
QString describe(const QWidget* widget) {
    QString out = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) {
        out += QLatin1Char('#') + widget->objectName();
    }
    if (const auto text = shownTextOf(widget); text && !text->trimmed().isEmpty()) {
        out += QStringLiteral(" \"%1\"").arg(shortText(*text));
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
               button && !button->accessibleName().isEmpty()) {
        out += QStringLiteral(" \"%1\"").arg(shortText(button->accessibleName()));
    }
    // The nearest ancestors with a name or a class of their own say where it is.
    QStringList within;
    // At most two ancestors are listed, and the walk never passes a window.
    for (const QWidget* up = widget->parentWidget(); up && within.size() < 2; up = up->parentWidget()) {
        if (up->isWindow()) {
            break;
        }
        // Names starting with qt_ are those Qt gives its own internal widgets, so they count as
        // unnamed.
        const bool named = !up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"));
        if (named || !isPlainContainer(up)) {
            QString part = QString::fromLatin1(up->metaObject()->className());
            if (named) {
                part += QLatin1Char('#') + up->objectName();
            }
            within << part;
        }
    }
    if (!within.isEmpty()) {
        out += QStringLiteral(" in ") + within.join(QStringLiteral(" < "));
    }
    return out;
}

// A key for the same widget in the English and the Arabic build of an entry.
QString pathOf(const QWidget* widget, const QWidget* window) {
    QStringList parts;
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        int index = 0;
        if (parent) {
            // children() keeps creation order, and only earlier siblings of the same class and
            // name are counted, so builds that create widgets in the same order yield the same
            // key.
            for (const QObject* sibling : parent->children()) {
                if (sibling == w) {
                    break;
                }
                if (sibling->isWidgetType() && sibling->metaObject() == w->metaObject() &&
                    sibling->objectName() == w->objectName()) {
                    ++index;
                }
            }
        }
        parts.prepend(QStringLiteral("%1#%2[%3]")
                          .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                          .arg(index));
    }
    return parts.join(QLatin1Char('/'));
}

// Layers and notices lie over the page: what they cover does not overlap what they show.
const QWidget* coverOf(const QWidget* widget) {
    // The walk starts at the widget itself, so a layer is its own cover; NoticeOverlay is matched
    // by class name through inherits.
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        if (qobject_cast<const FFLayer*>(up) || up->inherits("NoticeOverlay")) {
            return up;
        }
    }
    return nullptr;
}

// True as soon as any single UTF-16 unit belongs to the Arabic script.
bool hasArabic(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

namespace {

double ratioOf(const QImage& image) {
    // A non-positive ratio is treated as 1.0 so scaling never collapses or flips.
    return image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
}

} // namespace

// Edges are scaled rather than the size, so adjacent rectangles stay adjacent. Example: (1,1) 3x3
// at 1.5 gives left 2 and right qRound(6)-1 = 5, a 4x4 box at (2,2).
QRect toDevice(const QRect& logical, double ratio) {
    return QRect(
        QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
        QPoint(qRound((logical.right() + 1) * ratio) - 1, qRound((logical.bottom() + 1) * ratio) - 1));
}

// An area wholly outside the image yields no samples and returns 0. Ties go to the lowest QRgb
// value, since the map iterates keys in order and only a strictly larger count replaces the best.
QRgb modeColour(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect clipped = area & image.rect();
    // A grid of samples is enough to find the colour that fills most of the area.
    const int step = std::max(1, std::min(clipped.width(), clipped.height()) / 24);
    for (int y = clipped.top(); y <= clipped.bottom(); y += step) {
        for (int x = clipped.left(); x <= clipped.right(); x += step) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            best = colour;
            most = count;
        }
    }
    return best;
}

// Sums absolute differences over all four channels, from 0 to 1020; opaque white against opaque
// black is 765.
int colourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
           std::abs(qAlpha(a) - qAlpha(b));
}

namespace {

// The columns (or rows) the ink of `area` (device pixels) spans: what differs clearly from its
// fill.
std::optional<std::pair<int, int>> inkSpan(const QImage& image, const QRect& area, Qt::Orientation along) {
    // The fill is the area's most common colour, and each outer line stops at its first differing
    // pixel. The result is the first and last outer index, in device pixels, or nothing when the
    // area is empty or holds no ink.
    const QRect clipped = area & image.rect();
    if (clipped.isEmpty()) {
        return std::nullopt;
    }
    const QRgb fill = modeColour(image, clipped);
    const bool columns = along == Qt::Horizontal;
    const int outerFirst = columns ? clipped.left() : clipped.top();
    const int outerLast = columns ? clipped.right() : clipped.bottom();
    const int innerFirst = columns ? clipped.top() : clipped.left();
    const int innerLast = columns ? clipped.bottom() : clipped.right();
    int first = -1;
    int last = -1;
    for (int outer = outerFirst; outer <= outerLast; ++outer) {
        for (int inner = innerFirst; inner <= innerLast; ++inner) {
            const QRgb pixel = columns ? image.pixel(outer, inner) : image.pixel(inner, outer);
            // Only a difference above 120 counts, so faint antialiasing or gentle shading near the
            // fill is not ink.
            if (colourDistance(pixel, fill) > 120) {
                if (first < 0) {
                    first = outer;
                }
                last = outer;
                break;
            }
        }
    }
    if (first < 0) {
        return std::nullopt;
    }
    return std::make_pair(first, last);
}

} // namespace

std::optional<std::pair<int, int>> inkColumns(const QImage& image, const QRect& area) {
    return inkSpan(image, area, Qt::Horizontal);
}

std::optional<std::pair<int, int>> inkRows(const QImage& image, const QRect& area) {
    return inkSpan(image, area, Qt::Vertical);
}

// Box is in the widget's coordinates. neededWidth is set only for a label that neither wraps nor
// is a single-line FFLabel, which can elide instead of overflowing.
std::optional<TextBox> textBoxOf(const QWidget* widget) {
    TextBox out;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // Picture labels and blank labels give no text box.
        if (!label->pixmap().isNull() || label->text().trimmed().isEmpty()) {
            return std::nullopt;
        }
        const QRect contents = label->contentsRect();
        const QMargins margins = label->contentsMargins();
        const QSize hint = label->sizeHint();
        const auto* ff = qobject_cast<const FFLabel*>(label);
        const bool elided = ff && ff->isSingleLine() && ff->shownText() != ff->text();
        // A wrapping label's height is measured at its current width, because wrapping changes how
        // many lines it needs.
        if (label->wordWrap() && label->hasHeightForWidth()) {
            out.neededHeight = label->heightForWidth(label->width());
        } else {
            out.neededHeight = hint.height();
            if (!elided && !(ff && ff->isSingleLine())) {
                out.neededWidth = hint.width();
            }
        }
        // The text is sized from the hint without margins, capped by the contents rect.
        // alignedRect then places it within that rect, mirroring horizontal alignment for
        // right-to-left. Sizes stay at least 1 so the box is never empty.
        const int textWidth = std::min(hint.width() - margins.left() - margins.right(), contents.width());
        const int textHeight =
            std::min(out.neededHeight - margins.top() - margins.bottom(), contents.height());
        out.box = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                      QSize(std::max(textWidth, 1), std::max(textHeight, 1)), contents);
        return out;
    }
    if (const auto* fitted = qobject_cast<const FFFittedLabel*>(widget)) {
        if (fitted->shownText().trimmed().isEmpty()) {
            return std::nullopt;
        }
        // A fitted label claims its whole rect, needing the height of its minimum size hint.
        out.neededHeight = fitted->minimumSizeHint().height();
        out.box = fitted->rect();
        return out;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        if (line->text().isEmpty() && line->placeholderText().isEmpty()) {
            return std::nullopt;
        }
        const QMargins margins = line->textMargins();
        // A field needs one line of its font plus its text margins, whatever its text.
        out.neededHeight = QFontMetrics(line->font()).height() + margins.top() + margins.bottom();
        out.box = line->rect();
        return out;
    }
    return std::nullopt;
}

// Only a scroll area's viewport can scroll. Scrolling counts only when that direction's bar has a
// range and is not switched off; a null clipper gives false.
bool scrollsThatWay(const QWidget* clipper, Qt::Orientation orientation) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(clipper ? clipper->parentWidget() : nullptr);
    if (!area || area->viewport() != clipper) {
        return false;
    }
    if (orientation == Qt::Vertical) {
        return area->verticalScrollBar()->maximum() > 0 &&
               area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    }
    // A scroller whose sideways bar is switched off shows no sign that it scrolls sideways and
    // takes no key that would: what it cuts stays cut.
    return area->horizontalScrollBar()->maximum() > 0 &&
           area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

// How far the content of a scroll area really reaches, down or to the right: the laid-out items
// of a widget with a layout, a leaf's own size. Downwards through every level (a column stretched
// by its layout holds blank space below its items); to the right, the items' own widths.
int contentReach(const QWidget* widget, Qt::Orientation along) {
    // Example: a 400 px column whose lowest child sits at y 10 and reaches 100, with a bottom
    // margin of 8, reaches min(118, 400) = 118.
    const bool down = along == Qt::Vertical;
    const int size = down ? widget->height() : widget->width();
    if (!widget->layout()) {
        return size;
    }
    int reach = 0;
    bool any = false;
    for (const QObject* child : widget->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // Hidden children and separate windows add nothing to the reach.
        if (!w || w->isWindow() || !w->isVisibleTo(widget)) {
            continue;
        }
        any = true;
        // Downwards the reach recurses into each child; to the right it takes the child's own
        // width.
        reach = std::max(reach, down ? w->y() + contentReach(w, along) : w->x() + w->width());
    }
    if (!any) {
        return size;
    }
    const QMargins margins = widget->layout()->contentsMargins();
    reach += down ? margins.bottom() : margins.right();
    // The reach never exceeds the widget's own size.
    return std::min(reach, size);
}

// Any direct child of a scroll area counts, which covers the viewport and the bar containers.
bool isScrollInternal(const QWidget* widget) {
    // The scroll bars' containers and the viewport of a scroll area are Qt's own.
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QAbstractScrollArea*>(parent) != nullptr;
}

// True for the widget a scroll area scrolls: a child of that area's viewport.
bool isScrollContent(const QWidget* widget) {
    const QWidget* viewport = widget->parentWidget();
    const auto* area =
        qobject_cast<const QAbstractScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
    return area && area->viewport() == viewport;
}

// Line pitch of the lines a document sets, as a multiple of its font size: the pitch inside
// wrapped paragraphs, and between consecutive one-line paragraphs of one look (list items, table
// rows of a text, lines of a field), whose distance is their line pitch too.
std::optional<std::pair<double, double>> documentPitch(QTextDocument* document, const QFont& font) {
    std::vector<double> pitches;
    double size = 0;
    QAbstractTextDocumentLayout* documentLayout = document->documentLayout();
    // A plain-text editor's layout gives every paragraph's box at the top: the editor stacks them,
    // each below the one before.
    const bool stacked = qobject_cast<QPlainTextDocumentLayout*>(documentLayout) != nullptr;
    double stackedTop = 0;
    std::optional<QRectF> previousBox;
    int previousFormat = -1;
    int looked = 0;
    for (QTextBlock block = document->begin(); block.isValid() && looked < 60;
         block = block.next(), ++looked) {
        QRectF box = documentLayout->blockBoundingRect(block);
        // stackedTop grows even for blocks skipped below, so later blocks keep their true place.
        if (stacked) {
            box.moveTop(stackedTop);
            stackedTop += box.height();
        }
        QTextLayout* layout = block.layout();
        // A skipped block resets previousBox, so paragraphs on either side of a blank one are
        // never paired.
        if (!layout || layout->lineCount() == 0 || block.text().trimmed().isEmpty() || !block.isVisible()) {
            previousBox.reset();
            continue;
        }
        const QFont blockFont = block.charFormat().font();
        // The size comes from the block's pixel size, its point size at 96 dpi, then the widget's
        // font in the same order. Example: 12 pt gives 16 px.
        const double pixelSize = blockFont.pixelSize() > 0    ? blockFont.pixelSize()
                                 : blockFont.pointSizeF() > 0 ? blockFont.pointSizeF() * 96.0 / 72.0
                                 : font.pixelSize() > 0       ? font.pixelSize()
                                                              : font.pointSizeF() * 96.0 / 72.0;
        for (int i = 1; i < layout->lineCount(); ++i) {
            // Example: lines at y 0 and 24 in a 16 px font give a pitch of 1.5.
            pitches.push_back((layout->lineAt(i).y() - layout->lineAt(i - 1).y()) / pixelSize);
            size = pixelSize;
        }
        // Two consecutive one-line paragraphs are paired only when they share one block format and
        // the later one sits lower.
        if (layout->lineCount() == 1 && previousBox && block.blockFormatIndex() == previousFormat &&
            box.top() > previousBox->top()) {
            pitches.push_back((box.top() - previousBox->top()) / pixelSize);
            size = pixelSize;
        }
        previousBox = layout->lineCount() == 1 ? std::optional<QRectF>(box) : std::nullopt;
        previousFormat = block.blockFormatIndex();
    }
    if (pitches.empty()) {
        return std::nullopt;
    }
    std::sort(pitches.begin(), pitches.end());
    // Takes the upper median: sorted pitches 1.2, 1.3, 1.5, 1.6 give index 2, 1.5. The size is the
    // last block that added a pitch.
    return std::make_pair(pitches[pitches.size() / 2], size);
}

namespace {

// Depth-first pre-order keeps tree order. A hidden, separate or fully clipped widget is skipped
// with its whole subtree, since its children are clipped by it too.
void collect(Picture& picture, QWidget* widget) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisible()) {
            continue;
        }
        if (visibleRect(w, picture.window).isEmpty()) {
            continue;
        }
        picture.widgets.push_back(w);
        collect(picture, w);
    }
}

} // namespace

// image and input are held by reference, so the caller must keep them alive as long as the
// Picture. The widgets are collected only after window is set, because collect reads it.
Picture::Picture(QWidget* window_, const QImage& image_, const CheckInput& input_, PictureRecord* record_)
    : window(window_)
    , image(image_)
    , input(input_)
    , record(record_)
    , ratio(ratioOf(image_)) {
    collect(*this, window);
}

// The widget is described when the fault is raised, so the report names it as it stands then.
void Picture::fault(const QString& kind, const QWidget* widget, const QString& detail) {
    faults.push_back({kind, describe(widget), detail, exceptionsFor(kind, widget, detail)});
}

} // namespace solvane::gallery::layout
