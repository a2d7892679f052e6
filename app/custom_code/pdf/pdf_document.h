#pragma once
// A small PDF writer for documents that are one flow of text elements over many pages: a page
// theme (size, margins, regular and bold TrueType faces), a header drawn at the top of every
// page, and elements that are placed one below the other, moving to a new page when the next
// one does not fit. Text stays real text in the file (searchable and extractable); Arabic is
// shaped and runs right to left per paragraph. Built on Qt Gui only (QPdfWriter, QTextLayout).

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace solvane::pdf {

// Any failure of the writer: a face that is not a usable font, an element that cannot fit on
// an empty page, or the document that cannot be produced.
class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Direction { LeftToRight, RightToLeft };

// A run of text in one style. Sizes are in points.
struct Span {
    QString text;
    double size = 11;
    bool bold = false;
    QColor color = QColor(Qt::black);

    friend bool operator==(const Span&, const Span&) = default;
};

// One element of the flow. Elements are never split: one that is taller than a page's text
// height (after the header) makes the document fail.
struct Element {
    enum class Kind {
        Text,   // spans as one paragraph, wrapped to the width, in `direction`
        Gap,    // empty vertical space of `height`
        Rule,   // a horizontal line of `color` and `thickness`, centred in 16 points of height
        Band,   // a full-width box filled with `color`, `padding` around its text child
        Padded, // `padding` around its child
        Row,    // two children: the first at the start, the second at the end of the width
    };

    Kind kind = Kind::Gap;
    QList<Span> spans;
    Direction direction = Direction::LeftToRight;
    double height = 0;
    QColor color;
    double thickness = 1;
    QMarginsF padding;
    std::vector<Element> children;

    // All text of the element and its children, in order (for tests and messages).
    QString plainText() const;
};

Element text(QList<Span> spans, Direction direction = Direction::LeftToRight);
Element gap(double height);
Element rule(QColor color, double thickness = 1);
Element band(QColor color, QMarginsF padding, Element child);
Element padded(QMarginsF padding, Element child);
Element row(Element start, Element end);

// Height a rule occupies; its line is centred in it.
inline constexpr double kRuleHeight = 16;

// Page size and margins in points, and the faces as TrueType data. The companion faces draw
// the characters the main faces have no glyph for (Latin letters, for an Arabic typeface);
// no other font on the machine is ever used.
struct PageTheme {
    QSizeF pageSize;
    QMarginsF margins;
    QByteArray regularFont;
    QByteArray boldFont;
    QByteArray companionRegularFont;
    QByteArray companionBoldFont;
};

// A flow of elements over as many pages as needed, with the header built for each page
// (page numbers from 1).
struct MultiPage {
    std::function<Element(int pageNumber)> header;
    std::vector<Element> elements;
};

class PdfDocument {
public:
    // Throws PdfError when a face is missing or is not a TrueType font.
    explicit PdfDocument(PageTheme theme);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    void addPage(MultiPage page);

    // Lays out and draws every page; the PDF file's bytes. Throws PdfError.
    QByteArray save();
    // The number of pages the last save() produced.
    int pageCount() const { return pageCount_; }

private:
    struct Fonts;
    PageTheme theme_;
    std::vector<MultiPage> pages_;
    std::unique_ptr<Fonts> fonts_;
    int pageCount_ = 0;
};

} // namespace solvane::pdf
