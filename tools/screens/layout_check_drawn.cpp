// The kinds of the whole-screen check over text a widget draws itself (an answer view), read as
// assistive technology reads it: the accessible text interface gives every character's box, and
// the characters standing on one line make a line. Text, overlap and spacing are checked here;
// mirror and words read the same lines (layout_check_language.cpp).
#include "layout_check_parts.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QWidget>

#include <algorithm>

namespace solvane::gallery::layout {

std::vector<DrawnLine> drawnLinesOf(const QWidget* widget, const QWidget* window) {
    std::vector<DrawnLine> lines;
    // The toolkit's and Qt's text widgets are read as such.
    if (shownTextOf(widget)) {
        return lines;
    }
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
    if (!text) {
        return lines;
    }
    const int count = text->characterCount();
    const QString all = text->text(0, count);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    int paragraph = 0;
    bool afterTab = false;
    bool open = false; // the last line takes the next character of its paragraph if it stands on it
    for (int i = 0; i < int(all.size()); ++i) {
        const QChar c = all.at(i);
        // Blocks are apart by line breaks, a table's cells by tabs: each a text of its own.
        if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QLatin1Char('\t')) {
            if (c == QLatin1Char('\t') && open) {
                for (auto it = lines.rbegin(); it != lines.rend() && it->paragraph == paragraph; ++it) {
                    it->cell = true;
                }
            }
            ++paragraph;
            afterTab = c == QLatin1Char('\t');
            open = false;
            continue;
        }
        // The second half of a pair is part of the character the first half began.
        if (c.isLowSurrogate() && open) {
            lines.back().text += c;
            continue;
        }
        const QRect box = text->characterRect(i).translated(-origin);
        const bool blank = c.isSpace();
        if (open && box.top() == lines.back().lineTop && box.height() == lines.back().lineHeight) {
            DrawnLine& line = lines.back();
            line.text += c;
            if (!blank) {
                line.box = line.box.isNull() ? box : line.box.united(box);
            }
            continue;
        }
        DrawnLine line;
        line.text = c;
        line.box = blank ? QRect() : box;
        line.lineTop = box.top();
        line.lineHeight = box.height();
        line.paragraph = paragraph;
        line.cell = afterTab;
        lines.push_back(line);
        open = true;
    }
    // A line of blanks only has nothing to show.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const DrawnLine& l) { return l.box.isNull(); }),
                lines.end());
    return lines;
}

namespace {

// The lines of `w` some of which shows on screen.
std::vector<DrawnLine> shownLines(const Picture& picture, const QWidget* w, const QRect& shown) {
    std::vector<DrawnLine> lines = drawnLinesOf(w, picture.window);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const DrawnLine& l) {
                                   return l.box.bottom() < shown.top() || l.box.top() > shown.bottom();
                               }),
                lines.end());
    return lines;
}

// A fill behind characters (the band of inline code) that runs from one line into the next
// unbroken, in the columns both lines share: the two read as one box. A fill that reaches past
// both lines' characters on either side is their block's (a code block, a table's header row),
// whose lines sit on it by design.
int touchingFill(const Picture& picture, const DrawnLine& upper, const DrawnLine& lower, const QRect& shown,
                 QRgb background) {
    const QRect a = toDevice(upper.box, picture.ratio);
    const QRect b = toDevice(lower.box, picture.ratio);
    const QRect inside = toDevice(shown, picture.ratio) & picture.image.rect();
    const int from = std::max({a.left(), b.left(), inside.left()});
    const int to = std::min({a.right(), b.right(), inside.right()});
    const int top = (a.top() + a.bottom()) / 2;
    const int bottom = (b.top() + b.bottom()) / 2;
    if (to - from < 2 || bottom <= top || top < inside.top() || bottom > inside.bottom()) {
        return 0;
    }
    const int seam = (a.bottom() + b.top()) / 2;
    const int margin = qRound(4 * picture.ratio);
    const auto isFill = [&](int x, QRgb fill) {
        return x >= inside.left() && x <= inside.right() &&
               colourDistance(picture.image.pixel(x, seam), fill) <= 24;
    };
    int touching = 0;
    for (int x = from; x <= to; ++x) {
        const QRgb fill = picture.image.pixel(x, seam);
        if (colourDistance(fill, background) <= 24) {
            continue;
        }
        bool unbroken = true;
        for (int y = top; y <= bottom && unbroken; ++y) {
            unbroken = colourDistance(picture.image.pixel(x, y), background) > 24;
        }
        if (!unbroken) {
            continue;
        }
        const int left = std::min(a.left(), b.left()) - margin;
        const int right = std::max(a.right(), b.right()) + margin;
        if (isFill(left, fill) || isFill(right, fill)) {
            continue;
        }
        ++touching;
    }
    return touching;
}

} // namespace

void checkDrawn(Picture& picture, QWidget* w) {
    const QRect shown = visibleRect(w, picture.window);
    if (shown.isEmpty()) {
        return;
    }
    const std::vector<DrawnLine> lines = shownLines(picture, w, shown);
    if (lines.empty()) {
        return;
    }
    // Text: a line reaching past what shows of the widget sideways, where nothing scrolls that way.
    bool scrollsSideways = false;
    for (const QWidget* up = w; up && up != picture.window; up = up->parentWidget()) {
        scrollsSideways = scrollsSideways || scrollsThatWay(up, Qt::Horizontal);
    }
    for (const DrawnLine& line : lines) {
        if (!scrollsSideways &&
            (line.box.left() < shown.left() - 1 || line.box.right() > shown.right() + 1)) {
            picture.fault(QStringLiteral("text"), w,
                          QStringLiteral("its line \"%1\" spans %2 to %3 px, but it shows from %4 to %5 px")
                              .arg(shortText(line.text))
                              .arg(line.box.left())
                              .arg(line.box.right())
                              .arg(shown.left())
                              .arg(shown.right()));
        }
    }
    // Overlap: lines drawn over each other; fills behind neighbouring lines that touch.
    const QRgb background = modeColour(picture.image, toDevice(shown, picture.ratio));
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const QRect both = lines[i].box & lines[j].box;
            if (both.width() > 2 && both.height() > 2) {
                picture.fault(QStringLiteral("overlap"), w,
                              QStringLiteral("its line \"%1\" overlaps its line \"%2\" by %3x%4 px")
                                  .arg(shortText(lines[i].text))
                                  .arg(shortText(lines[j].text))
                                  .arg(both.width())
                                  .arg(both.height()));
                continue;
            }
            const DrawnLine& upper = lines[i].box.top() <= lines[j].box.top() ? lines[i] : lines[j];
            const DrawnLine& lower = &upper == &lines[i] ? lines[j] : lines[i];
            const int gap = lower.box.top() - upper.box.bottom() - 1;
            if (gap < -2 || gap > 2) {
                continue;
            }
            if (const int columns = touchingFill(picture, upper, lower, shown, background); columns >= 2) {
                picture.fault(QStringLiteral("overlap"), w,
                              QStringLiteral("the fill behind \"%1\" runs into the fill behind \"%2\" on the "
                                             "next line, %3 device px wide")
                                  .arg(shortText(upper.text))
                                  .arg(shortText(lower.text))
                                  .arg(columns));
            }
        }
    }
    // Spacing: the lines of one paragraph stand the same distance apart.
    for (size_t i = 2; i < lines.size(); ++i) {
        const DrawnLine& a = lines[i - 2];
        const DrawnLine& b = lines[i - 1];
        const DrawnLine& c = lines[i];
        if (a.paragraph != c.paragraph || a.cell) {
            continue;
        }
        const int first = b.lineTop - a.lineTop;
        const int second = c.lineTop - b.lineTop;
        if (std::abs(first - second) > 1) {
            picture.fault(QStringLiteral("spacing"), w,
                          QStringLiteral("the lines of its paragraph \"%1\" stand %2 and then %3 px apart")
                              .arg(shortText(b.text))
                              .arg(first)
                              .arg(second));
        }
    }
}

} // namespace solvane::gallery::layout
