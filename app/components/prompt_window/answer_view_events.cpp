// The answer view's events: painting what is in view, the pointer, the keys, the context menu
// and the focus.

#include "components/prompt_window/answer_markdown_view.h"

#include "components/prompt_window/answer_view_impl.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using answer_blocks::Block;
using answer_blocks::Kind;
using answer_blocks::Marker;
using namespace answer_view_detail;

namespace {

// A word, for a double-click, runs over letters, digits, underscores and combining marks, so a
// letter written with a combining accent stays inside its word.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

} // namespace

// Accepting the shortcut override for Copy and Select All makes Qt send those keys on to
// `keyPressEvent`, rather than letting a shortcut elsewhere in the window take them.
bool AnswerMarkdownView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Only blocks that meet the damaged rectangle are painted. The loop starts at the block `index.at`
// gives for the clip's top and stops at the first block whose top is below the clip. Each block is
// laid out on demand through `layOut`, and the painter is moved to the block's top so that layout
// coordinates stay relative to the block.
void AnswerMarkdownView::paintEvent(QPaintEvent* event) {
    const int n = d->blocks();
    if (n == 0) {
        return;
    }
    const int width = d->width(this);
    QPainter painter(this);
    const QRect clip = event->rect();
    const int from = selectionStart();
    const int to = selectionEnd();
    const Look& look = d->look;
    // Laying a block out can replace its estimated height with its real one, so the total is
    // recorded here to find out whether this paint changed it.
    const int totalBefore = d->index.total();
    for (int i = d->index.at(clip.top()); i < n; ++i) {
        const int top = d->top(i);
        if (top > clip.bottom()) {
            break;
        }
        Laid& l = d->layOut(i, width);
        const Block& b = d->answer->blocks[size_t(i)];
        painter.save();
        painter.translate(0, top);
        const QColor ink = b.quote > 0 ? look.muted : look.text;
        if (b.kind == Kind::Code) {
            painter.fillRect(l.band, look.codeBack);
        } else if (b.kind == Kind::Rule) {
            painter.fillRect(l.band, look.rule);
        } else if (b.kind == Kind::Table && l.headerBottom > 0) {
            painter.fillRect(
                QRect(l.band.left(), l.band.top(), l.band.width(), l.headerBottom - l.band.top()),
                look.codeBack);
        }
        // A block's own text and each of its table cells are separate layouts, each with its own
        // origin and its own offset (`base`) into the answer's text.
        std::vector<LaidText*> texts;
        if (l.text) {
            texts.push_back(l.text.get());
        }
        for (auto& cell : l.cells) {
            texts.push_back(cell.get());
        }
        for (LaidText* text : texts) {
            for (const QRectF& band : text->codeBands) {
                painter.fillRect(band.translated(text->origin), look.codeBack);
            }
            QList<QTextLayout::FormatRange> selected;
            const int length = int(text->layout.text().size());
            // `a` and `z` are the selection clipped to this text and made local to it. For
            // example, with base 100, length 20 and a selection of [110, 150), a = 10 and z = 20;
            // with a selection of [50, 90), a = 0 and z = -10, so nothing here is selected.
            const int a = qMax(from, text->base) - text->base;
            const int z = qMin(to, text->base + length) - text->base;
            // A text selected whole is drawn in the selection's colour in one pass: drawn with
            // a selection, a layout clips by paths twice per line (the blocks between the ends of
            // a long selection are all selected whole). Links keep their colour unless drawn so.
            const bool whole = length > 0 && a <= 0 && z >= length && !text->links;
            if (!text->muted.empty() && !whole) {
                // A picture's description in the muted colour, but where it is selected.
                QTextCharFormat format;
                format.setForeground(look.muted);
                for (const auto& [start, end] : text->muted) {
                    // Each muted range is split around the selection into the part before `a` and
                    // the part after `z`. For example, muted [5, 15) with a = 8 and z = 12 gives
                    // [5, 8) and [12, 15). With no selection the second part is [end, end), which
                    // is empty and skipped.
                    const std::pair<int, int> parts[] = {{start, qMin(end, a < z ? a : end)},
                                                         {qMax(start, a < z ? z : end), end}};
                    for (const auto& [s, e] : parts) {
                        if (s < e) {
                            selected.append({s, e - s, format});
                        }
                    }
                }
            }
            if (a < z) {
                // The selection's band is the whole line pitch, whatever fonts the line holds.
                for (int k = 0; k < text->layout.lineCount(); ++k) {
                    const QTextLine line = text->layout.lineAt(k);
                    const int s = qMax(a, line.textStart());
                    const int e = qMin(z, line.textStart() + line.textLength());
                    if (s >= e) {
                        continue;
                    }
                    // The min and abs keep the band's width positive where x2 lies left of x1, as
                    // it does in a line that reads from the right.
                    const double x1 = line.cursorToX(s);
                    const double x2 = line.cursorToX(e);
                    painter.fillRect(QRectF(text->origin.x() + std::min(x1, x2),
                                            text->origin.y() + k * text->pitch, std::abs(x2 - x1),
                                            text->pitch),
                                     look.highlight);
                }
                if (!whole) {
                    // With its band's colour as its background (drawn over ours, the same): a
                    // layout skips a selection of a colour alone where it touches one drawn
                    // before it (a picture's description beside the selection's end).
                    QTextCharFormat format;
                    format.setForeground(look.highlightedText);
                    format.setBackground(look.highlight);
                    selected.append({a, z - a, format});
                }
            }
            // The pen gives the colour of text that no format range overrides: the highlighted
            // colour for a text selected whole, otherwise the block's ink.
            painter.setPen(whole ? look.highlightedText : ink);
            text->layout.draw(&painter, text->origin, selected);
        }
        // The grid is the band's top and left edges, plus one line for each entry in `rowLines`
        // and in `columnLines`.
        if (b.kind == Kind::Table) {
            painter.setPen(QPen(look.rule, 1));
            const QRect box = l.band;
            painter.drawLine(box.left(), box.top(), box.right(), box.top());
            for (int y : l.rowLines) {
                painter.drawLine(box.left(), y, box.right(), y);
            }
            painter.drawLine(box.left(), box.top(), box.left(), box.bottom());
            for (int x : l.columnLines) {
                painter.drawLine(x, box.top(), x, box.bottom());
            }
        }
        // Markers are drawn only for blocks that have their own text with at least one line,
        // beside that first line's natural text rectangle.
        if (b.marker != Marker::None && l.text && l.text->lines() > 0) {
            // On the first line, a gap of half the font's size before the text's reading start;
            // a bullet centred on the middle of the lower-case letters above the baseline.
            const QTextLine line = l.text->layout.lineAt(0);
            const QFontMetricsF metrics(fontOf(d->look, b));
            // For example, a 16 px font gives a gap of round(8.8) = 9 px.
            const double gap = std::round(pixelSizeOf(fontOf(d->look, b)) * 0.55);
            const QRectF natural = line.naturalTextRect().translated(l.text->origin);
            const bool rightToLeft = l.direction == Qt::RightToLeft;
            const double baseline = l.text->origin.y() + l.text->baseline;
            const double start = rightToLeft ? natural.right() : natural.left();
            painter.setRenderHint(QPainter::Antialiasing);
            if (b.marker == Marker::Number) {
                // In a line that reads from the right, the period comes first, as in ".3", so it
                // sits next to the text.
                const QString number =
                    rightToLeft ? QStringLiteral(".%1").arg(b.number) : QStringLiteral("%1.").arg(b.number);
                painter.setFont(fontOf(d->look, b));
                painter.setPen(ink);
                const double w = metrics.horizontalAdvance(number);
                // From left to right the number ends a gap before the text starts; from right to
                // left it starts a gap after the text's right edge.
                const double x = rightToLeft ? start + gap : start - gap - w;
                painter.drawText(QPointF(x, baseline), number);
            } else {
                const bool task = b.marker == Marker::TaskOpen || b.marker == Marker::TaskDone;
                // For example, with an x-height of 8, a task box is round(10.4) = 10 px and a
                // bullet is max(4, round(4.4)) = 4 px.
                const double size = task ? std::round(metrics.xHeight() * 1.3)
                                         : qMax(4.0, std::round(metrics.xHeight() * 0.55));
                const double left = rightToLeft ? start + gap : start - gap - size;
                // The mark is centred at half the x-height above the baseline; its corners are
                // rounded to whole pixels.
                const QRectF mark(std::round(left), std::round(baseline - metrics.xHeight() / 2 - size / 2),
                                  size, size);
                // Discs and squares are filled with no outline; the other markers are outlined
                // with a 1 px pen and left unfilled.
                painter.setPen(b.marker == Marker::Disc || b.marker == Marker::Square ? Qt::NoPen
                                                                                      : QPen(ink, 1));
                painter.setBrush(b.marker == Marker::Disc || b.marker == Marker::Square ? QBrush(ink)
                                                                                        : QBrush());
                switch (b.marker) {
                case Marker::Square:
                    painter.drawRect(mark);
                    break;
                case Marker::Circle:
                    // Moving the edges in by half a pixel keeps the 1 px stroke inside the mark's
                    // square.
                    painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
                    break;
                case Marker::TaskOpen:
                case Marker::TaskDone:
                    painter.drawRoundedRect(mark.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
                    if (b.marker == Marker::TaskDone) {
                        // The check mark is a polyline at fixed fractions of the box's size, so it
                        // scales with the font.
                        painter.drawPolyline(
                            QPolygonF{QPointF(mark.left() + size * 0.22, mark.top() + size * 0.52),
                                      QPointF(mark.left() + size * 0.42, mark.top() + size * 0.72),
                                      QPointF(mark.left() + size * 0.78, mark.top() + size * 0.28)});
                    }
                    break;
                // Any other marker, the disc among them, is a filled circle.
                default:
                    painter.drawEllipse(mark);
                    break;
                }
            }
        }
        // The caret is drawn only while the view has focus, the selection is empty and this block
        // holds the caret's offset; it goes into the text (the block's own or a table cell's) that
        // `textAt` finds for that offset.
        if (hasFocus() && from == to && d->blockOf(d->position) == i) {
            if (const LaidText* text = textAt(l, *d->answer, b, d->position)) {
                painter.fillRect(caretIn(*text, d->position), ink);
            }
        }
        painter.restore();
    }
    // `prepare` is queued on a zero-delay timer, so it runs from the event loop after this paint
    // has returned.
    if (d->index.total() != totalBefore) {
        // Blocks laid out while painting changed the height: the view follows after this paint.
        QTimer::singleShot(0, this, [this] { prepare(); });
    }
}

// Only the left button selects. A press resets `goalX`, remembers its point and any link under it,
// and moves the caret there; with Shift the selection reaches from the old anchor to the press.
void AnswerMarkdownView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    d->pressed = true;
    d->dragging = false;
    d->pressPoint = at;
    d->pressedLink = linkAt(at);
    const int offset = offsetAt(at);
    d->goalX = -1;
    place(event->modifiers() & Qt::ShiftModifier ? d->anchor : offset, offset);
}

void AnswerMarkdownView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (d->pressed && (event->buttons() & Qt::LeftButton)) {
        // Dragging starts only once the pointer has moved the platform's drag distance. A small
        // wobble while clicking a link therefore neither selects nor stops the link from being
        // followed.
        if ((at - d->pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            d->dragging = true;
        }
        if (d->dragging) {
            place(d->anchor, offsetAt(at));
        }
        return;
    }
    // With no button held, the cursor shows whether the pointer is over a link.
    setCursor(linkAt(at).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void AnswerMarkdownView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !d->pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    d->pressed = false;
    const QPoint at = event->position().toPoint();
    // A link is followed only when the press was not a drag and the release lands on the same link
    // the press was on.
    if (!d->dragging && !d->pressedLink.isEmpty() && linkAt(at) == d->pressedLink) {
        followLink(QUrl(d->pressedLink));
    }
    d->dragging = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the platform has a selection clipboard, a non-empty selection is put there when the
    // button is released.
    if (clipboard->supportsSelection() && selectionStart() != selectionEnd()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

// The word is found by extending both ways from the pointer's offset over word characters. In
// "foo_bar baz", offset 5 selects [0, 7), "foo_bar". An offset just after a word, such as 7,
// selects that word too.
void AnswerMarkdownView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The word under the pointer.
    const QString& text = d->answer->text;
    const int at = offsetAt(event->position().toPoint());
    int start = at;
    int end = at;
    while (start > 0 && isWordChar(text.at(start - 1))) {
        --start;
    }
    while (end < text.size() && isWordChar(text.at(end))) {
        ++end;
    }
    // Clearing `pressed` sends the release that follows the double-click to `QWidget`, so it
    // neither follows a link nor copies to the selection clipboard.
    d->pressed = false;
    setSelection(start, end);
}

void AnswerMarkdownView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copySelection();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const int key = event->key();
    // Return or Enter follows a link when the caret's offset is inside one; otherwise the key is
    // passed on.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString link = linkAtOffset(d->position);
        if (!link.isEmpty()) {
            followLink(QUrl(link));
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    enum class Step { Character, Word, Line, Page, LineEdge, Whole };
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Step step;
        bool forward;
    };
    // The first row whose move or select sequence matches wins; the select sequence turns the move
    // into an extension of the selection from the anchor.
    static constexpr Binding kBindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Step::Character, true},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Step::Character, false},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Step::Word, true},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Step::Word, false},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Step::Line, true},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Step::Line, false},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Step::Page, true},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Step::Page, false},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Step::Whole, false},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Step::Whole, true},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Step::LineEdge, false},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Step::LineEdge, true},
    };
    const Binding* binding = nullptr;
    bool extend = false;
    for (const Binding& b : kBindings) {
        if (event->matches(b.move) || event->matches(b.select)) {
            binding = &b;
            extend = event->matches(b.select);
            break;
        }
    }
    // A reading view takes the reader to the start and the end with Home and End (the platform's
    // keys for the start and the end of the document do too); a line's ends are the platform's
    // other keys for them, where it has some.
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        static constexpr Binding kHome{QKeySequence::MoveToStartOfDocument,
                                       QKeySequence::SelectStartOfDocument, Step::Whole, false};
        static constexpr Binding kEnd{QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
                                      Step::Whole, true};
        binding = key == Qt::Key_Home ? &kHome : &kEnd;
        extend = event->modifiers() & Qt::ShiftModifier;
    }
    if (binding == nullptr) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int size = int(d->answer->text.size());
    int position = d->position;
    // Left and right are visual: in a line that reads from the right, left goes on.
    bool forward = binding->forward;
    // Only character and word steps are visual. For example, in a block read from the right,
    // MoveToNextChar (forward true) gives forward = (true == false) = false, so the caret goes
    // back in the text.
    if (binding->step == Step::Character || binding->step == Step::Word) {
        // With no blocks, a default block stands in and gives the page's direction.
        const Block& b =
            d->answer->blocks.empty() ? Block{} : d->answer->blocks[size_t(d->blockOf(position))];
        forward = forward == (d->directionOf(b) == Qt::LeftToRight);
    }
    switch (binding->step) {
    case Step::Character:
        position = stepCursor(position, forward, QTextLayout::SkipCharacters);
        break;
    case Step::Word:
        position = stepCursor(position, forward, QTextLayout::SkipWords);
        break;
    case Step::Line:
        position = stepLine(position, forward);
        break;
    case Step::Page: {
        // A view's height on, the caret as far down the view as it was.
        const int page = qMax(d->look.pitch, visibleArea().height() - d->look.pitch);
        const QRect caret = characterRect(position);
        // `goalX` is set on the first of a run of page or line steps, so the caret keeps to one x
        // over several steps.
        if (d->goalX < 0) {
            d->goalX = caret.left();
        }
        // The target y is clamped into the view, so the first and last pages land on the first and
        // last lines.
        const int y = qBound(0, caret.center().y() + (forward ? page : -page), qMax(0, height() - 1));
        position = offsetAt(QPoint(int(d->goalX), y));
        if (QScrollArea* area = body()) {
            QScrollBar* bar = area->verticalScrollBar();
            // Scrolling by the same page keeps the caret at the same height in the view.
            bar->setValue(bar->value() + (forward ? page : -page));
        }
        break;
    }
    case Step::LineEdge:
        position = lineEdge(position, forward);
        break;
    case Step::Whole:
        position = forward ? size : 0;
        break;
    }
    // Only line and page steps keep `goalX`; every other step makes the next vertical move take
    // the caret's own x again.
    if (binding->step != Step::Line && binding->step != Step::Page) {
        d->goalX = -1;
    }
    place(extend ? d->anchor : position, position);
    if (binding->step == Step::Whole) {
        // The whole window's body to its start or end, not only the caret's line into view.
        if (QScrollArea* area = body()) {
            QScrollBar* bar = area->verticalScrollBar();
            bar->setValue(forward ? bar->maximum() : bar->minimum());
        }
    }
    // Called after the scroll above, so it moves the view only if the caret is still out of sight.
    ensureCursorVisible();
}

// The menu deletes itself when closed. Copy is disabled when the selection is empty. The link
// action copies a captured copy of the link, so it stays valid however the view changes.
void AnswerMarkdownView::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(tr("&Copy"), this, [this] { copySelection(); });
    copy->setEnabled(selectionStart() != selectionEnd());
    const QString link = linkAt(event->pos());
    if (!link.isEmpty()) {
        menu->addAction(tr("Copy &Link Location"), this,
                        [link] { QGuiApplication::clipboard()->setText(link); });
    }
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, [this] { selectAll(); });
    menu->popup(event->globalPos());
}

// Repainting shows the caret, which is drawn only while the view has focus.
void AnswerMarkdownView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

// Repainting hides the caret now that the view has lost focus.
void AnswerMarkdownView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
