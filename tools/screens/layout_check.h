#pragma once
// The whole-screen check (solvane-screens --check): walks the live widget tree of a gallery
// picture once it is shown and settled, and reports what a person would see as broken or what
// assistive technology and the keyboard would miss:
// - text: a text whose lines (line height x lines, ink of every script) need more room than the
//   box it got, unless it is cut with an ellipsis or inside a scroller that scrolls that way;
//   a widget squashed below its own minimum; multi-line text set tighter or looser than a line
//   and a half (1.2 to 1.9 times the font size apart);
// - scroll: a scroll range reaching past the content, a scroll bar shown while the content fits;
// - geometry: a child sticking out of its parent; two texts drawn over each other;
// - mirror: in Arabic, a widget (or the text inside a label) not standing where the mirror of its
//   English place puts it (within 1 px; 2 px for the ink of text, whose glyphs differ);
// - words: English words on an Arabic screen that are neither the user's data nor a name;
// text a widget draws itself (an answer view) is read through its accessible text interface,
// every character's box, and its lines meet the text, overlap (fills behind neighbouring lines
// touching too), spacing, mirror and words kinds as well;
// - access: every control reached by Tab named (not by its hint), with a control's role, its
//   value (choosers, fields) and its checked state (checkable buttons, and a control drawn
//   unlike its like siblings as the chosen one); and drawn visibly differently while it holds
//   focus that came from the keyboard (renders with and without that focus compared; the
//   controls Tab can reach: only those of the topmost layer while one is open).
// Faults a screen's own rules prescribe are listed, with their reason, in one table of exceptions
// in layout_check.cpp, each naming its text or widget.

#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class QImage;
class QWidget;

namespace solvane::gallery {

struct LayoutFault {
    QString kind;   // text, squashed, spacing, scroll, outside, overlap, mirror, words, access, focus
    QString where;  // the widget, by class, object name and text
    QString detail; // what is wrong, with the figures
    // The indices in exceptions() of the screens' rules that prescribe it (the same text may be
    // named by several ids); empty: none.
    std::vector<int> exceptions;
};

// What the screens' own rules prescribe although the check would flag it, one line per text or
// widget: the kind of fault; the text by its text id or the widget by its object name or class
// (the faulty widget itself or an ancestor of it); where only some of its faults are meant, a
// regular expression over the fault's detail; and the reason. An exception that no picture needs
// is a fault of the table (solvane-screens --check reports it).
struct Exception {
    const char* kind;
    const char* widget;
    const char* detail; // nullptr: any fault of that kind
    const char* reason;
};
const std::vector<Exception>& exceptions();

// What the English picture of an entry looked like, for the mirror and words checks of its
// Arabic picture (same entry, theme, DPI and size).
struct PlaceRecord {
    QString parent; // path of the parent
    QRect rect;     // in the parent's coordinates, logical pixels
    int parentWidth = 0;
    bool hasInk = false;
    int inkStart = 0; // distance of the text's ink from the widget's start edge
    int inkEnd = 0;   // from its end edge
    QString text;     // the text shown, for texts
    bool isText = false;
    bool readingSide = false; // a one-line text, which starts on the reading side in any script
    // Text a widget draws itself: how far from its start edge the lines that read in the
    // picture's direction begin (list items, quotes and code each their own indent).
    std::vector<int> lineStarts;
};
using PictureRecord = QHash<QString, PlaceRecord>;

struct CheckInput {
    QString picture;  // name of the picture, for the fault lines
    QString language; // "en" or "ar"
    // Texts that hold the user's own data (chat titles, prompts, answers, names), which stay as
    // written in every language.
    QStringList dataTexts;
    const PictureRecord* english = nullptr; // for Arabic pictures
};

// Checks `window` (shown, settled, the variant's language and theme applied). Fills `record` with
// the places of this picture. `image` is the window drawn as it is now. Moves the keyboard focus
// (and puts it back nowhere) for the focus comparison.
std::vector<LayoutFault> checkPicture(QWidget* window, const QImage& image, const CheckInput& input,
                                      PictureRecord* record);

// The exceptions of the table that cover a fault of `kind` with `detail` at `widget`.
std::vector<int> exceptionsFor(const QString& kind, const QWidget* widget, const QString& detail);

} // namespace solvane::gallery
