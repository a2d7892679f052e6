#include "layout_check.h"

#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_label_box.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace solvane::gallery {

namespace {

// ---------------------------------------------------------------------------------------------
// What a screen's own rules prescribe although the check would flag it. One line per case: the
// picture (a regular expression over "<entry>-<en|ar>-<theme>-<dpi>[-h720]"), the kind of fault,
// a regular expression over the widget's description, and the reason.
struct Prescribed {
    const char* picture;
    const char* kind;
    const char* where;
    const char* reason;
};

const Prescribed kPrescribed[] = {
    {"^settings-.*-ar-", "mirror", "UsageTable",
     "the usage table's cost columns stand to the right in both languages; only its first column "
     "follows the reading direction"},
    {"^settings-.*-ar-", "words", "UsageTable",
     "the usage table's texts are fixed English texts, shown as they are in both languages"},
    {"^settings-.*-ar-", "words", "solvane Workspace",
     "the sidebar's workspace row is a fixed product name, the same in every language"},
    {"-ar-", "words", "CorpCardFULLWidget|#companyPlan|#readyPlan|#selectedPlanName",
     "the corporate plans' names and seat ranges are the same in both languages"},
    {"-ar-", "words", "#companyStatus",
     "the company's subscription status is shown as the backend stores it"},
    {"-ar-", "words", "NoticeOverlay",
     "the screens' passing notices are fixed English texts (the sign-in manager's and the pages' own)"},
    {"-ar-", "words", "FFConfirmDialog", "confirmation dialogs carry fixed English titles and texts"},
    {".", "access", "#changePlan(Cancel|Save) .*is drawn unlike its 1 like neighbours",
     "the plan-change dialog's Cancel and Save are two actions of the same box, Cancel in the "
     "secondary look and Save filled green, not two choices of which one is chosen"},
    {"^toolkit-.*-ar-", "mirror", "^QLabel ",
     "the toolkit entries' own captions and sample texts (plain labels of the gallery) stand after a "
     "caption column as wide as its text in each language"},
    {"^toolkit-.*-ar-", "words", ".",
     "the toolkit entries show each control with sample texts of the gallery, not texts of the program"},
};

// Texts that hold what the user wrote (projects, facts, the text about them), which stay as
// written in every language: the widget (a regular expression over its description).
const char* const kUserWords[] = {
    "#factText", "in FFExpandableHeader < FFExpandableCard#project_",
    "#f8fovkq1", // the text about the user
};

// ---------------------------------------------------------------------------------------------
// Small helpers.

QRect rectIn(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The part of `widget` its ancestors leave on screen, in the window's coordinates.
QRect visibleRect(const QWidget* widget, const QWidget* window) {
    QRect rect = rectIn(widget, window);
    for (const QWidget* up = widget->parentWidget(); up && up != window->parentWidget();
         up = up->parentWidget()) {
        rect &= rectIn(up, window);
        if (up == window) {
            break;
        }
    }
    return rect;
}

bool isPlainContainer(const QWidget* widget) {
    return widget->metaObject() == &QWidget::staticMetaObject && !widget->autoFillBackground();
}

QString shortText(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.simplified();
    if (text.size() > 40) {
        text = text.left(39) + QChar(0x2026);
    }
    return text;
}

// The text a widget shows, if it is a text widget.
std::optional<QString> shownTextOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const FFLabel*>(widget)) {
        return label->shownText();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->pixmap().isNull() && !label->text().isEmpty()) {
            return label->text();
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
        return line->text().isEmpty() ? line->placeholderText() : line->text();
    }
    if (const auto* drop = qobject_cast<const FFDropDownView*>(widget)) {
        return drop->shownText();
    }
    return std::nullopt;
}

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
    for (const QWidget* up = widget->parentWidget(); up && within.size() < 2; up = up->parentWidget()) {
        if (up->isWindow()) {
            break;
        }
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
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        if (qobject_cast<const FFLayer*>(up) || up->inherits("NoticeOverlay")) {
            return up;
        }
    }
    return nullptr;
}

bool hasArabic(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

double ratioOf(const QImage& image) {
    return image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
}

QRect toDevice(const QRect& logical, double ratio) {
    return QRect(
        QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
        QPoint(qRound((logical.right() + 1) * ratio) - 1, qRound((logical.bottom() + 1) * ratio) - 1));
}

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

int colourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
           std::abs(qAlpha(a) - qAlpha(b));
}

// The columns (or rows) the ink of `area` (device pixels) spans: what differs clearly from its
// fill.
std::optional<std::pair<int, int>> inkSpan(const QImage& image, const QRect& area, Qt::Orientation along) {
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

std::optional<std::pair<int, int>> inkColumns(const QImage& image, const QRect& area) {
    return inkSpan(image, area, Qt::Horizontal);
}

std::optional<std::pair<int, int>> inkRows(const QImage& image, const QRect& area) {
    return inkSpan(image, area, Qt::Vertical);
}

// The box the text of a text widget takes inside it (the widget's coordinates) and the height
// its lines need.
struct TextBox {
    QRect box;
    int neededHeight = 0;
    int neededWidth = 0; // 0: the text wraps, shrinks or is cut with an ellipsis
};

std::optional<TextBox> textBoxOf(const QWidget* widget) {
    TextBox out;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (!label->pixmap().isNull() || label->text().trimmed().isEmpty()) {
            return std::nullopt;
        }
        const QRect contents = label->contentsRect();
        const QMargins margins = label->contentsMargins();
        const QSize hint = label->sizeHint();
        const auto* ff = qobject_cast<const FFLabel*>(label);
        const bool elided = ff && ff->isSingleLine() && ff->shownText() != ff->text();
        if (label->wordWrap() && label->hasHeightForWidth()) {
            out.neededHeight = label->heightForWidth(label->width());
        } else {
            out.neededHeight = hint.height();
            if (!elided && !(ff && ff->isSingleLine())) {
                out.neededWidth = hint.width();
            }
        }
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
        out.neededHeight = fitted->minimumSizeHint().height();
        out.box = fitted->rect();
        return out;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        if (line->text().isEmpty() && line->placeholderText().isEmpty()) {
            return std::nullopt;
        }
        const QMargins margins = line->textMargins();
        out.neededHeight = QFontMetrics(line->font()).height() + margins.top() + margins.bottom();
        out.box = line->rect();
        return out;
    }
    return std::nullopt;
}

bool scrollsThatWay(const QWidget* clipper, Qt::Orientation orientation) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(clipper ? clipper->parentWidget() : nullptr);
    if (!area || area->viewport() != clipper) {
        return false;
    }
    if (orientation == Qt::Vertical) {
        return area->verticalScrollBar()->maximum() > 0 &&
               area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    }
    return area->horizontalScrollBar()->maximum() > 0;
}

// How far the content of a scroll area really reaches, down or to the right: the laid-out items
// of a widget with a layout, a leaf's own size. Downwards through every level (a column stretched
// by its layout holds blank space below its items); to the right, the items' own widths.
int contentReach(const QWidget* widget, Qt::Orientation along) {
    const bool down = along == Qt::Vertical;
    const int size = down ? widget->height() : widget->width();
    if (!widget->layout()) {
        return size;
    }
    int reach = 0;
    bool any = false;
    for (const QObject* child : widget->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(widget)) {
            continue;
        }
        any = true;
        reach = std::max(reach, down ? w->y() + contentReach(w, along) : w->x() + w->width());
    }
    if (!any) {
        return size;
    }
    const QMargins margins = widget->layout()->contentsMargins();
    reach += down ? margins.bottom() : margins.right();
    return std::min(reach, size);
}

bool isScrollInternal(const QWidget* widget) {
    // The scroll bars' containers and the viewport of a scroll area are Qt's own.
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QAbstractScrollArea*>(parent) != nullptr;
}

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
    std::optional<QRectF> previousBox;
    int previousFormat = -1;
    int looked = 0;
    for (QTextBlock block = document->begin(); block.isValid() && looked < 60;
         block = block.next(), ++looked) {
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0 || block.text().trimmed().isEmpty() || !block.isVisible()) {
            previousBox.reset();
            continue;
        }
        const QFont blockFont = block.charFormat().font();
        const double pixelSize = blockFont.pixelSize() > 0    ? blockFont.pixelSize()
                                 : blockFont.pointSizeF() > 0 ? blockFont.pointSizeF() * 96.0 / 72.0
                                 : font.pixelSize() > 0       ? font.pixelSize()
                                                              : font.pointSizeF() * 96.0 / 72.0;
        for (int i = 1; i < layout->lineCount(); ++i) {
            pitches.push_back((layout->lineAt(i).y() - layout->lineAt(i - 1).y()) / pixelSize);
            size = pixelSize;
        }
        const QRectF box = documentLayout->blockBoundingRect(block);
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
    return std::make_pair(pitches[pitches.size() / 2], size);
}

// ---------------------------------------------------------------------------------------------

class Checker {
public:
    Checker(QWidget* window, const QImage& image, const CheckInput& input, PictureRecord* record)
        : window_(window)
        , image_(image)
        , input_(input)
        , record_(record)
        , ratio_(ratioOf(image)) {
        collect(window_);
    }

    std::vector<LayoutFault> run() {
        for (QWidget* w : widgets_) {
            checkText(w);
            checkSquashed(w);
            checkScroll(w);
            checkOutside(w);
            checkSpacing(w);
        }
        checkOverlap();
        checkRules();
        recordPlaces();
        if (input_.language == QLatin1String("ar") && input_.english) {
            checkMirror();
            checkWords();
        }
        checkAccess();
        checkFocus();
        return std::move(faults_);
    }

private:
    void fault(const QString& kind, const QWidget* widget, const QString& detail) {
        faults_.push_back({kind, describe(widget), detail});
    }

    void collect(QWidget* widget) {
        for (QObject* child : widget->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isWindow() || !w->isVisible()) {
                continue;
            }
            if (visibleRect(w, window_).isEmpty()) {
                continue;
            }
            widgets_.push_back(w);
            collect(w);
        }
    }

    // Text: the lines need more than the box they got.
    void checkText(QWidget* w) {
        const std::optional<TextBox> text = textBoxOf(w);
        if (!text) {
            return;
        }
        if (text->neededHeight > w->height() + 1) {
            fault(QStringLiteral("text"), w,
                  QStringLiteral("its lines need %1 px of height, its box is %2 px")
                      .arg(text->neededHeight)
                      .arg(w->height()));
            return;
        }
        if (text->neededWidth > w->width() + 1) {
            fault(QStringLiteral("text"), w,
                  QStringLiteral("its line needs %1 px of width, its box is %2 px")
                      .arg(text->neededWidth)
                      .arg(w->width()));
            return;
        }
        // Cut by an ancestor that cannot be scrolled to show it.
        const QRect box(text->box.topLeft() + w->mapTo(window_, QPoint(0, 0)), text->box.size());
        for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
            const QRect clip = rectIn(up, window_);
            const bool cutV = box.top() < clip.top() - 1 || box.bottom() > clip.bottom() + 1;
            const bool cutH = box.left() < clip.left() - 1 || box.right() > clip.right() + 1;
            if ((cutV && !scrollsThatWay(up, Qt::Vertical)) ||
                (cutH && !scrollsThatWay(up, Qt::Horizontal))) {
                const QRect shown = box & clip;
                fault(QStringLiteral("text"), w,
                      QStringLiteral("its text (%1x%2 px) is cut to %3x%4 px by %5")
                          .arg(box.width())
                          .arg(box.height())
                          .arg(shown.width())
                          .arg(shown.height())
                          .arg(QString::fromLatin1(up->metaObject()->className())));
                return;
            }
            if (cutV || cutH || up == window_) {
                return; // inside a scroller that can show it
            }
        }
    }

    // A container given less than its layout's minimum.
    void checkSquashed(QWidget* w) {
        QLayout* layout = w->layout();
        if (!layout || isScrollContent(w)) {
            return;
        }
        const QSize minimum = layout->minimumSize();
        const int minHeight =
            layout->hasHeightForWidth() ? layout->minimumHeightForWidth(w->width()) : minimum.height();
        if (w->height() + 1 < minHeight) {
            fault(QStringLiteral("squashed"), w,
                  QStringLiteral("gets %1 px of height, its content needs at least %2 px")
                      .arg(w->height())
                      .arg(minHeight));
        } else if (w->width() + 1 < minimum.width()) {
            fault(QStringLiteral("squashed"), w,
                  QStringLiteral("gets %1 px of width, its content needs at least %2 px")
                      .arg(w->width())
                      .arg(minimum.width()));
        }
    }

    void checkScroll(QWidget* w) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area) {
            return;
        }
        QScrollBar* vbar = area->verticalScrollBar();
        QScrollBar* hbar = area->horizontalScrollBar();
        const QSize viewport = area->viewport()->size();
        if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget()) {
            const QWidget* content = scroll->widget();
            const int usedHeight = contentReach(content, Qt::Vertical);
            const int usedWidth = contentReach(content, Qt::Horizontal);
            const int blank = content->height() - std::max(usedHeight, viewport.height());
            if (blank > 2) {
                fault(QStringLiteral("scroll"), w,
                      QStringLiteral("its scroll range runs %1 px past the content (content %2 px, "
                                     "scrolled page %3 px)")
                          .arg(blank)
                          .arg(usedHeight)
                          .arg(content->height()));
            } else if (drawn(vbar) && usedHeight <= viewport.height() + 1) {
                fault(QStringLiteral("scroll"), w,
                      QStringLiteral("shows a scroll bar though its content (%1 px) fits its %2 px")
                          .arg(usedHeight)
                          .arg(viewport.height()));
            }
            if (drawn(hbar) && usedWidth <= viewport.width() + 1) {
                fault(QStringLiteral("scroll"), w,
                      QStringLiteral("shows a sideways scroll bar though its content (%1 px) fits its %2 px")
                          .arg(usedWidth)
                          .arg(viewport.width()));
            }
            return;
        }
        if ((drawn(vbar) && vbar->maximum() == 0) || (drawn(hbar) && hbar->maximum() == 0)) {
            fault(QStringLiteral("scroll"), w, QStringLiteral("shows a scroll bar with nothing to scroll"));
        }
    }

    // A scroll bar a person sees: shown, and not drawn as empty space (a gutter kept for a bar
    // that appears only when there is something to scroll).
    bool drawn(QScrollBar* bar) const {
        if (!bar->isVisible()) {
            return false;
        }
        // The bar drawn alone: one colour means it draws nothing.
        const QImage alone = bar->grab().toImage();
        if (alone.isNull()) {
            return false;
        }
        const QRgb first = alone.pixel(0, 0);
        for (int y = 0; y < alone.height(); ++y) {
            for (int x = 0; x < alone.width(); ++x) {
                if (colourDistance(alone.pixel(x, y), first) > 24) {
                    return true;
                }
            }
        }
        return false;
    }

    void checkOutside(QWidget* w) {
        QWidget* parent = w->parentWidget();
        if (!parent || isScrollContent(w) || isScrollInternal(w)) {
            return;
        }
        const QRect inner = parent->rect();
        const QRect place = w->geometry();
        const int left = inner.left() - place.left();
        const int top = inner.top() - place.top();
        const int right = place.right() - inner.right();
        const int bottom = place.bottom() - inner.bottom();
        const int worst = std::max({left, top, right, bottom});
        if (worst > 1) {
            fault(
                QStringLiteral("outside"), w,
                QStringLiteral("sticks out of its parent %1 by %2 px (left %3, top %4, right %5, bottom %6)")
                    .arg(describe(parent))
                    .arg(worst)
                    .arg(left)
                    .arg(top)
                    .arg(right)
                    .arg(bottom));
        }
    }

    // Multi-line text set with a line pitch unlike the styles' (1.2 to 1.5 times the size; Arabic
    // glyphs may need a little more).
    void checkSpacing(QWidget* w) {
        QTextDocument* document = nullptr;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            document = plain->document();
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            document = rich->document();
        }
        if (!document) {
            return;
        }
        const auto pitch = documentPitch(document, w->font());
        if (!pitch) {
            return;
        }
        if (pitch->first < 1.2 || pitch->first > 1.9) {
            fault(QStringLiteral("spacing"), w,
                  QStringLiteral(
                      "its lines stand %1 times the font size (%2 px) apart; the styles ask 1.2 to 1.5")
                      .arg(pitch->first, 0, 'f', 2)
                      .arg(pitch->second, 0, 'f', 0));
        }
    }

    void checkOverlap() {
        struct Placed {
            QWidget* widget;
            QRect box;
            const QWidget* cover;
        };
        std::vector<Placed> texts;
        for (QWidget* w : widgets_) {
            const std::optional<TextBox> text = textBoxOf(w);
            if (!text) {
                continue;
            }
            const QRect box = QRect(text->box.topLeft() + w->mapTo(window_, QPoint(0, 0)), text->box.size()) &
                              visibleRect(w, window_);
            if (box.isEmpty()) {
                continue;
            }
            texts.push_back({w, box, coverOf(w)});
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            for (size_t j = i + 1; j < texts.size(); ++j) {
                const Placed& a = texts[i];
                const Placed& b = texts[j];
                if (a.cover != b.cover || a.widget->isAncestorOf(b.widget) ||
                    b.widget->isAncestorOf(a.widget)) {
                    continue;
                }
                const QRect both = a.box & b.box;
                if (both.width() > 2 && both.height() > 2) {
                    fault(QStringLiteral("overlap"), a.widget,
                          QStringLiteral("its text overlaps the text of %1 by %2x%3 px")
                              .arg(describe(b.widget))
                              .arg(both.width())
                              .arg(both.height()));
                }
            }
        }
    }

    // Text set against a rule (a divider line of a table or list): its ink within 2 px of the line
    // reads as squashed onto it.
    void checkRules() {
        std::vector<QRect> rules;
        for (QWidget* w : widgets_) {
            if (w->children().isEmpty() && w->height() <= 2 && w->width() >= 24 && !shownTextOf(w)) {
                rules.push_back(rectIn(w, window_));
            }
        }
        if (rules.empty()) {
            return;
        }
        // Under an open layer the page is dimmed and partly covered: its ink is not its own.
        const bool layerOpen = std::any_of(widgets_.begin(), widgets_.end(), [](const QWidget* w) {
            return qobject_cast<const FFLayer*>(w) != nullptr;
        });
        for (QWidget* w : widgets_) {
            if (!qobject_cast<QLabel*>(w) || !textBoxOf(w) || (layerOpen && !coverOf(w))) {
                continue;
            }
            const QRect place = visibleRect(w, window_);
            const auto rows = inkRows(image_, toDevice(place, ratio_));
            if (!rows) {
                continue;
            }
            const double top = rows->first / ratio_;
            const double bottom = (rows->second + 1) / ratio_;
            for (const QRect& rule : rules) {
                if (rule.right() < place.left() || rule.left() > place.right()) {
                    continue;
                }
                const double below = rule.top() - bottom;
                const double above = top - (rule.bottom() + 1);
                const double gap = below >= -1 ? below : above;
                if ((below >= -1 && below < 2) || (above >= -1 && above < 2 && below < -1)) {
                    fault(QStringLiteral("squashed"), w,
                          QStringLiteral(
                              "its text stands %1 px from a rule (a line's text needs room above and below)")
                              .arg(gap, 0, 'f', 1));
                    break;
                }
            }
        }
    }

    void recordPlaces() {
        const bool layerOpen = std::any_of(widgets_.begin(), widgets_.end(), [](const QWidget* w) {
            return qobject_cast<const FFLayer*>(w) != nullptr;
        });
        for (QWidget* w : widgets_) {
            PlaceRecord place;
            place.parent = pathOf(w->parentWidget(), window_);
            place.rect = w->geometry();
            place.parentWidth = w->parentWidget()->width();
            if (const auto text = shownTextOf(w)) {
                place.text = *text;
                place.isText = true;
            }
            // Texts under an open layer are drawn dimmed and partly covered: their ink is not theirs.
            const bool underLayer = layerOpen && !coverOf(w);
            if (!underLayer && (qobject_cast<QLabel*>(w) || qobject_cast<FFFittedLabel*>(w))) {
                if (const auto ink = inkColumns(image_, toDevice(visibleRect(w, window_), ratio_))) {
                    const QRect onWindow = rectIn(w, window_);
                    const int left = qRound(ink->first / ratio_) - onWindow.left();
                    const int right = onWindow.right() - qRound((ink->second + 1) / ratio_) + 1;
                    place.hasInk = true;
                    const bool rtl = w->layoutDirection() == Qt::RightToLeft;
                    place.inkStart = rtl ? right : left;
                    place.inkEnd = rtl ? left : right;
                }
            }
            const QString path = pathOf(w, window_);
            (*record_)[path] = place;
            paths_[w] = path;
        }
    }

    struct Gaps {
        int start = 0;
        int end = 0;
    };

    static Gaps gapsOf(const PlaceRecord& place, bool rtl) {
        const int left = place.rect.left();
        const int right = place.parentWidth - place.rect.left() - place.rect.width();
        return rtl ? Gaps{right, left} : Gaps{left, right};
    }

    // The nearest sibling on the start (or end) side that shares some height, and the gap to it.
    static std::optional<std::pair<QString, int>> neighbour(const PictureRecord& record, const QString& path,
                                                            const PlaceRecord& place, bool rtl,
                                                            bool startSide) {
        std::optional<std::pair<QString, int>> best;
        for (auto it = record.cbegin(); it != record.cend(); ++it) {
            const PlaceRecord& other = it.value();
            if (it.key() == path || other.parent != place.parent) {
                continue;
            }
            if (other.rect.bottom() < place.rect.top() || other.rect.top() > place.rect.bottom()) {
                continue;
            }
            // Physical side: start side is the left in English, the right in Arabic.
            const bool leftSide = startSide != rtl;
            int gap = -1;
            if (leftSide && other.rect.right() < place.rect.left()) {
                gap = place.rect.left() - other.rect.right() - 1;
            } else if (!leftSide && other.rect.left() > place.rect.right()) {
                gap = other.rect.left() - place.rect.right() - 1;
            }
            if (gap >= 0 && (!best || gap < best->second)) {
                best = std::make_pair(it.key(), gap);
            }
        }
        return best;
    }

    void checkMirror() {
        const PictureRecord& english = *input_.english;
        for (QWidget* w : widgets_) {
            // Scrolled content stands where the scroll position puts it.
            if (isScrollContent(w)) {
                continue;
            }
            const QString& path = paths_[w];
            const auto en = english.constFind(path);
            if (en == english.cend()) {
                continue;
            }
            const PlaceRecord& ar = (*record_)[path];
            const Gaps e = gapsOf(*en, false);
            const Gaps a = gapsOf(ar, true);
            bool mirrored = std::abs(a.start - e.start) <= 1 || std::abs(a.end - e.end) <= 1 ||
                            std::abs((a.start - a.end) - (e.start - e.end)) <= 2;
            if (!mirrored) {
                bool sameNeighbours = true;
                for (const bool startSide : {true, false}) {
                    const auto nEn = neighbour(english, path, *en, false, startSide);
                    const auto nAr = neighbour(*record_, path, ar, true, startSide);
                    if (nEn && nAr && nEn->first == nAr->first && std::abs(nEn->second - nAr->second) <= 1) {
                        mirrored = true;
                    }
                    sameNeighbours = sameNeighbours && nEn && nAr && nEn->first == nAr->first;
                }
                // Between the same two neighbours on the mirrored sides: a row that shares its
                // spare width out (stretches) places it by the widths of texts of each language.
                mirrored = mirrored || sameNeighbours;
            }
            if (!mirrored) {
                fault(QStringLiteral("mirror"), w,
                      QStringLiteral("stands %1 px from its parent's start and %2 px from its end in Arabic; "
                                     "the mirror of English is %3 and %4")
                          .arg(a.start)
                          .arg(a.end)
                          .arg(e.start)
                          .arg(e.end));
                continue;
            }
            // The text inside: compared where the Arabic text holds Arabic (an English sentence
            // keeps to its own side).
            if (ar.hasInk && en->hasInk && hasArabic(ar.text) && ar.text != en->text) {
                const bool inkMirrored =
                    std::abs(ar.inkStart - en->inkStart) <= 2 || std::abs(ar.inkEnd - en->inkEnd) <= 2 ||
                    std::abs((ar.inkStart - ar.inkEnd) - (en->inkStart - en->inkEnd)) <= 3;
                if (!inkMirrored) {
                    fault(QStringLiteral("mirror"), w,
                          QStringLiteral("its text stands %1 px from the start and %2 px from the end in "
                                         "Arabic; in English %3 and %4")
                              .arg(ar.inkStart)
                              .arg(ar.inkEnd)
                              .arg(en->inkStart)
                              .arg(en->inkEnd));
                }
            }
        }
    }

    // English words left on an Arabic screen: a text the same as in English with a word of
    // plain small letters in it, which is neither data the user wrote nor a name.
    void checkWords() {
        static const QRegularExpression word(QStringLiteral("^[a-z]{2,}[.,:;!?)]*$"));
        static const QStringList names{QStringLiteral("solvane"), QStringLiteral("e-mail")};
        for (QWidget* w : widgets_) {
            const auto en = input_.english->constFind(paths_[w]);
            const PlaceRecord& ar = (*record_)[paths_[w]];
            if (en == input_.english->cend() || !ar.isText || en->text != ar.text || hasArabic(ar.text)) {
                continue;
            }
            // What a person typed into a field is theirs.
            if ((qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->text().isEmpty())) {
                continue;
            }
            QString text = ar.text;
            if (text.endsWith(QChar(0x2026))) {
                text.chop(1);
            }
            const QString where = describe(w);
            if (std::any_of(std::begin(kUserWords), std::end(kUserWords), [&](const char* pattern) {
                    return QRegularExpression(QString::fromUtf8(pattern)).match(where).hasMatch();
                })) {
                continue;
            }
            if (std::any_of(input_.dataTexts.begin(), input_.dataTexts.end(), [&](const QString& data) {
                    return !data.isEmpty() && (data.contains(text.trimmed()) || text.contains(data));
                })) {
                continue;
            }
            const QStringList tokens =
                text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            const bool english = std::any_of(tokens.begin(), tokens.end(), [&](const QString& token) {
                return word.match(token).hasMatch() && !names.contains(token);
            });
            if (english) {
                fault(QStringLiteral("words"), w, QStringLiteral("shows English words on an Arabic screen"));
            }
        }
    }

    static bool isControlRole(QAccessible::Role role) {
        switch (role) {
        case QAccessible::NoRole:
        case QAccessible::Client:
        case QAccessible::Pane:
        case QAccessible::Window:
        case QAccessible::Grouping:
        case QAccessible::StaticText:
        case QAccessible::Graphic:
        case QAccessible::Separator:
        case QAccessible::Border:
            return false;
        default:
            return true;
        }
    }

    std::vector<QWidget*> focusables() const {
        std::vector<QWidget*> out;
        for (QWidget* w : widgets_) {
            if (!w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) {
                continue;
            }
            if (qobject_cast<QScrollBar*>(w)) {
                continue;
            }
            out.push_back(w);
        }
        return out;
    }

    void checkAccess() {
        for (QWidget* w : focusables()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            if (!iface) {
                fault(QStringLiteral("access"), w,
                      QStringLiteral("is a Tab stop that assistive technology cannot read"));
                continue;
            }
            const QString name = iface->text(QAccessible::Name).trimmed();
            QString hint;
            if (auto* line = qobject_cast<QLineEdit*>(w)) {
                hint = line->placeholderText();
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
                hint = plain->placeholderText();
            } else if (auto* drop = qobject_cast<FFDropDownView*>(w)) {
                hint = drop->options().hintText.value_or(QString());
            }
            if (name.isEmpty()) {
                fault(QStringLiteral("access"), w, QStringLiteral("is a Tab stop without a name"));
            } else if (!hint.trimmed().isEmpty() && name == hint.trimmed()) {
                fault(QStringLiteral("access"), w,
                      QStringLiteral("is named by its hint \"%1\"").arg(shortText(hint)));
            }
            const auto* textView = qobject_cast<QTextEdit*>(w);
            const bool readOnlyText =
                textView && textView->isReadOnly() &&
                (iface->role() == QAccessible::StaticText || iface->role() == QAccessible::Document);
            if (!isControlRole(iface->role()) && !readOnlyText) {
                fault(QStringLiteral("access"), w,
                      QStringLiteral("is a Tab stop with the role %1, not a control's")
                          .arg(int(iface->role())));
            }
            // Value of choosers and fields.
            if (auto* drop = qobject_cast<FFDropDownView*>(w); drop && !drop->showsHint()) {
                QString value = iface->text(QAccessible::Value);
                if (value.isEmpty() && iface->valueInterface()) {
                    value = iface->valueInterface()->currentValue().toString();
                }
                if (value.trimmed().isEmpty()) {
                    fault(QStringLiteral("access"), w,
                          QStringLiteral("reads no value though \"%1\" is chosen").arg(drop->shownText()));
                }
            }
            if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->text().isEmpty() &&
                                                          line->echoMode() == QLineEdit::Normal &&
                                                          iface->text(QAccessible::Value).isEmpty()) {
                fault(QStringLiteral("access"), w, QStringLiteral("reads no value though it holds text"));
            }
            // Checked state of what is checkable.
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
                const QAccessible::State state = iface->state();
                if (!state.checkable || bool(state.checked) != button->isChecked()) {
                    fault(QStringLiteral("access"), w,
                          QStringLiteral("reads %1 though it is drawn %2")
                              .arg(state.checkable ? (state.checked ? QStringLiteral("checked")
                                                                    : QStringLiteral("unchecked"))
                                                   : QStringLiteral("no checked state"),
                                   button->isChecked() ? QStringLiteral("checked")
                                                       : QStringLiteral("unchecked")));
                }
            }
        }
        checkChosenLooks();
    }

    // A row of like tap areas (same parent, same size) of which some are drawn unlike the others
    // shows a choice: each must read as checkable with its state.
    void checkChosenLooks() {
        // Like tap areas: the same parent and the same size. Within a pixel: a row of equal tiles
        // shares its width out in whole pixels, so at 144 DPI some tiles come out one wider.
        std::vector<std::vector<FFTapArea*>> groups;
        for (QWidget* w : widgets_) {
            auto* tap = qobject_cast<FFTapArea*>(w);
            // Icons differ by their glyph; choices are tiles, rows and pills.
            if (!tap || !tap->isEnabled() || tap->width() < 48 || tap->height() < 28) {
                continue;
            }
            const auto like = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
                const FFTapArea* first = group.front();
                return first->parentWidget() == tap->parentWidget() &&
                       std::abs(first->width() - tap->width()) <= 1 &&
                       std::abs(first->height() - tap->height()) <= 1;
            });
            if (like == groups.end()) {
                groups.push_back({tap});
            } else {
                like->push_back(tap);
            }
        }
        for (auto& members : groups) {
            if (members.size() < 2) {
                continue;
            }
            // The look of a choice shows at its edge (its fill or outline): the mean colour of a
            // band three logical pixels deep inside the edge. A mean rather than the colour of
            // each device pixel ring: at 144 DPI a one-pixel outline covers one and a half device
            // pixels, shared out between rings by the tile's place, which the mean does not see.
            // Looks closer than kSameLook are one look.
            constexpr int kSameLook = 36;
            std::vector<QRgb> lookColours; // one per look, as first seen
            std::map<int, int> looks;      // look -> members drawn with it
            std::vector<int> lookOf;
            const int depth = static_cast<int>(std::ceil(3 * ratio_));
            for (FFTapArea* tap : members) {
                const QRect device = toDevice(rectIn(tap, window_), ratio_) & image_.rect();
                const QRect inner = device.adjusted(depth, depth, -depth, -depth);
                double sum[3] = {0, 0, 0};
                int count = 0;
                for (int y = device.top(); y <= device.bottom(); ++y) {
                    for (int x = device.left(); x <= device.right(); ++x) {
                        if (inner.contains(x, y)) {
                            x = inner.right();
                            continue;
                        }
                        const QRgb pixel = image_.pixel(x, y);
                        sum[0] += qRed(pixel);
                        sum[1] += qGreen(pixel);
                        sum[2] += qBlue(pixel);
                        ++count;
                    }
                }
                const int n = std::max(count, 1);
                const QRgb colour = qRgb(qRound(sum[0] / n), qRound(sum[1] / n), qRound(sum[2] / n));
                const auto same = std::find_if(lookColours.begin(), lookColours.end(), [&](QRgb seen) {
                    return colourDistance(seen, colour) <= kSameLook;
                });
                const int look = static_cast<int>(same - lookColours.begin());
                if (same == lookColours.end()) {
                    lookColours.push_back(colour);
                }
                lookOf.push_back(look);
                ++looks[look];
            }
            if (looks.size() < 2) {
                continue;
            }
            // Checkable members: the one drawn as chosen must read checked, and one at least must.
            bool allCheckable = true;
            int checkedCount = 0;
            for (FFTapArea* tap : members) {
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tap);
                allCheckable = allCheckable && iface && iface->state().checkable;
                checkedCount += iface && iface->state().checked ? 1 : 0;
            }
            if (allCheckable && looks.size() == 2) {
                for (size_t i = 0; i < members.size(); ++i) {
                    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(members[i]);
                    const bool odd = looks[lookOf[i]] * 2 < static_cast<int>(members.size());
                    if ((odd && !iface->state().checked) || checkedCount == 0) {
                        fault(QStringLiteral("access"), members[i],
                              QStringLiteral("is one of %1 like choices drawn with one chosen, but %2")
                                  .arg(members.size())
                                  .arg(checkedCount == 0 ? QStringLiteral("none reads checked")
                                                         : QStringLiteral("it does not read checked")));
                        break;
                    }
                }
                continue;
            }
            for (size_t i = 0; i < members.size(); ++i) {
                FFTapArea* tap = members[i];
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tap);
                if (iface && iface->state().checkable) {
                    continue;
                }
                // Only the odd ones out are drawn as chosen.
                if (looks[lookOf[i]] * 2 > static_cast<int>(members.size()) && looks.size() == 2) {
                    continue;
                }
                fault(
                    QStringLiteral("access"), tap,
                    QStringLiteral("is drawn unlike its %1 like neighbours (as the chosen one) but reads no "
                                   "checked state")
                        .arg(members.size() - 1));
            }
        }
    }

    // Each Tab stop drawn with and without keyboard focus: a person moving with Tab must see it.
    void checkFocus() {
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        QObject keySource;
        // An open layer keeps Tab inside itself: the controls of the page beneath (covered by it and
        // dimmed) cannot take keyboard focus until it closes, and are seen in the pictures without it.
        const FFLayer* topLayer = nullptr;
        for (QWidget* w : widgets_) {
            if (auto* layer = qobject_cast<FFLayer*>(w); layer && !layer->isDismissed()) {
                const QList<FFLayer*> open = FFLayer::openLayers(layer->parentWidget());
                topLayer = open.isEmpty() ? nullptr : open.last();
                break;
            }
        }
        for (QWidget* w : focusables()) {
            if (!w->isVisible() || (topLayer && !topLayer->isAncestorOf(w))) {
                continue;
            }
            // A field draws its focus on its box around the editor: the widget that hands its
            // focus to this one is the area to compare.
            const QWidget* drawn = w;
            for (QWidget* up = w->parentWidget(); up && up != window_; up = up->parentWidget()) {
                if (up->focusProxy() == w) {
                    drawn = up;
                }
            }
            const QRect area = rectIn(drawn, window_).adjusted(-4, -4, 4, 4) & window_->rect();
            if (area.isEmpty()) {
                continue;
            }
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->clearFocus();
            }
            QCoreApplication::processEvents();
            const QImage before = window_->grab(area).toImage();
            // What a Tab key press looks like to the focus tracking: a key, then the focus moving.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
            QCoreApplication::sendEvent(&keySource, &key);
            w->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            const bool took = w->hasFocus();
            const QImage after = window_->grab(area).toImage();
            w->clearFocus();
            QCoreApplication::processEvents();
            if (!took) {
                fault(QStringLiteral("focus"), w,
                      QStringLiteral("is a Tab stop that does not take the focus"));
                continue;
            }
            int differing = 0;
            if (before.size() == after.size()) {
                for (int y = 0; y < before.height(); ++y) {
                    const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
                    const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
                    for (int x = 0; x < before.width(); ++x) {
                        if (colourDistance(a[x], b[x]) > 24) {
                            ++differing;
                        }
                    }
                }
            }
            // A quarter of a one-pixel ring around the control: far more than a text caret.
            const int needed = std::max(30, qRound((drawn->width() + drawn->height()) * ratio_ / 2));
            if (differing < needed) {
                fault(QStringLiteral("focus"), w,
                      QStringLiteral("looks the same with keyboard focus (%1 px differ, a ring needs %2)")
                          .arg(differing)
                          .arg(needed));
            }
        }
    }

    QWidget* window_;
    const QImage& image_;
    const CheckInput& input_;
    PictureRecord* record_;
    double ratio_;
    std::vector<QWidget*> widgets_;
    QHash<const QWidget*, QString> paths_;
    std::vector<LayoutFault> faults_;
};

} // namespace

std::vector<LayoutFault> checkPicture(QWidget* window, const QImage& image, const CheckInput& input,
                                      PictureRecord* record) {
    PictureRecord own;
    Checker checker(window, image, input, record ? record : &own);
    std::vector<LayoutFault> faults = checker.run();
    return faults;
}

bool isPrescribed(const QString& picture, const LayoutFault& fault, QString* reason) {
    for (const Prescribed& entry : kPrescribed) {
        if (fault.kind != QLatin1String(entry.kind)) {
            continue;
        }
        if (!QRegularExpression(QString::fromUtf8(entry.picture)).match(picture).hasMatch()) {
            continue;
        }
        if (!QRegularExpression(QString::fromUtf8(entry.where))
                 .match(fault.where + QLatin1Char(' ') + fault.detail)
                 .hasMatch()) {
            continue;
        }
        if (reason) {
            *reason = QString::fromUtf8(entry.reason);
        }
        return true;
    }
    return false;
}

} // namespace solvane::gallery
