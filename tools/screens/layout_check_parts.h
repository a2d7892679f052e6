#pragma once
// What the kinds of the whole-screen check (layout_check.h) share: the picture being checked
// with its widgets and the faults found so far, and the helpers that find texts, ink and
// scrollers in it. Each kind lives in a file of its own:
// - layout_check_text.cpp: text, squashed (and a text against a rule), spacing, overlap;
// - layout_check_geometry.cpp: scroll, outside;
// - layout_check_language.cpp: the places of a picture, mirror, words;
// - layout_check_access.cpp: access, focus;
// - layout_check_drawn.cpp: text, overlap and spacing of text a widget draws itself.

#include "layout_check.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QFont;
class QTextDocument;
class QWidget;

namespace solvane::gallery::layout {

// One picture under check: the window, as drawn now, and every widget of it that shows.
struct Picture {
    Picture(QWidget* window, const QImage& image, const CheckInput& input, PictureRecord* record);

    void fault(const QString& kind, const QWidget* widget, const QString& detail);

    QWidget* window;
    const QImage& image;
    const CheckInput& input;
    PictureRecord* record;
    double ratio;                         // device pixels per logical pixel of the image
    std::vector<QWidget*> widgets;        // every shown widget with some of it on screen, in tree order
    QHash<const QWidget*, QString> paths; // filled by recordPlaces
    std::vector<LayoutFault> faults;
};

// Geometry.
QRect rectIn(const QWidget* widget, const QWidget* window);
// The part of `widget` its ancestors leave on screen, in the window's coordinates.
QRect visibleRect(const QWidget* widget, const QWidget* window);
QRect toDevice(const QRect& logical, double ratio);
// Layers and notices lie over the page: what they cover does not overlap what they show.
const QWidget* coverOf(const QWidget* widget);

// Naming.
QString shortText(QString text);
// The text a widget shows, if it is a text widget (rich text read as plain text).
std::optional<QString> shownTextOf(const QWidget* widget);
// The whole text of a text widget, where it shows it cut with an ellipsis too.
std::optional<QString> wholeTextOf(const QWidget* widget);
// The widget, by class, object name and text, and the nearest ancestors with a name or a class
// of their own.
QString describe(const QWidget* widget);
// A key for the same widget in the English and the Arabic build of an entry.
QString pathOf(const QWidget* widget, const QWidget* window);
bool hasArabic(const QString& text);

// Ink.
int colourDistance(QRgb a, QRgb b);
// The colour that fills most of `area` (device pixels).
QRgb modeColour(const QImage& image, const QRect& area);
// The columns (or rows) the ink of `area` (device pixels) spans: what differs clearly from its
// fill.
std::optional<std::pair<int, int>> inkColumns(const QImage& image, const QRect& area);
std::optional<std::pair<int, int>> inkRows(const QImage& image, const QRect& area);

// Texts.
// The box the text of a text widget takes inside it (the widget's coordinates) and the height
// its lines need.
struct TextBox {
    QRect box;
    int neededHeight = 0;
    int neededWidth = 0; // 0: the text wraps, shrinks or is cut with an ellipsis
};
std::optional<TextBox> textBoxOf(const QWidget* widget);
// Line pitch of the lines a document sets, as a multiple of its font size, and that size.
std::optional<std::pair<double, double>> documentPitch(QTextDocument* document, const QFont& font);

// Text a widget draws itself (an answer view), read through its accessible text interface: every
// character's box, the characters on one line together.
struct DrawnLine {
    QString text;
    QRect box; // its characters' boxes (blanks aside) together, in the window's coordinates
    int lineTop = 0;
    int lineHeight = 0;
    int paragraph = 0; // lines of one block (or one table cell) share it
    bool cell = false; // a table cell's
};
std::vector<DrawnLine> drawnLinesOf(const QWidget* widget, const QWidget* window);

// Scrollers.
bool scrollsThatWay(const QWidget* clipper, Qt::Orientation orientation);
// How far the content of a scroll area really reaches, down or to the right.
int contentReach(const QWidget* widget, Qt::Orientation along);
bool isScrollInternal(const QWidget* widget);
bool isScrollContent(const QWidget* widget);

// The kinds, per widget or over the whole picture.
void checkText(Picture& picture, QWidget* w);
void checkSquashed(Picture& picture, QWidget* w);
void checkSpacing(Picture& picture, QWidget* w);
void checkOverlap(Picture& picture);
void checkRules(Picture& picture);
void checkScroll(Picture& picture, QWidget* w);
void checkOutside(Picture& picture, QWidget* w);
void recordPlaces(Picture& picture);
void checkMirror(Picture& picture);
void checkWords(Picture& picture);
void checkDrawn(Picture& picture, QWidget* w);
void checkAccess(Picture& picture);
void checkFocus(Picture& picture);

} // namespace solvane::gallery::layout
