/*
 * Builds a PDF from element trees. Small constructors make Text, Gap, Rule, Band, Padded and Row
 * elements. PdfDocument registers its fonts with the font database on construction and removes
 * them on destruction. save lays out each element for the text width with Layouter, which yields a
 * Box (a height plus a draw callback), so the page loop can check the fit before painting. Text
 * runs choose between a main and a companion face by glyph coverage, with no fallback to system
 * fonts, and each new page gets its header drawn again.
 */
#include "custom_code/pdf/pdf_document.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace solvane::pdf {

// Own spans come first, then each child's text in order, depth-first.
QString Element::plainText() const {
    QString out;
    for (const Span& span : spans) {
        out += span.text;
    }
    for (const Element& child : children) {
        out += child.plainText();
    }
    return out;
}

Element text(QList<Span> spans, Direction direction) {
    Element e;
    e.kind = Element::Kind::Text;
    e.spans = std::move(spans);
    e.direction = direction;
    return e;
}

Element gap(double height) {
    Element e;
    e.kind = Element::Kind::Gap;
    e.height = height;
    return e;
}

Element rule(QColor color, double thickness) {
    Element e;
    e.kind = Element::Kind::Rule;
    e.color = color;
    e.thickness = thickness;
    // A rule's height is fixed at kRuleHeight whatever its thickness, and the line is centred in
    // that height when drawn.
    e.height = kRuleHeight;
    return e;
}

Element band(QColor color, QMarginsF padding, Element child) {
    Element e;
    e.kind = Element::Kind::Band;
    e.color = color;
    e.padding = padding;
    e.children.push_back(std::move(child));
    return e;
}

Element padded(QMarginsF padding, Element child) {
    Element e;
    e.kind = Element::Kind::Padded;
    e.padding = padding;
    e.children.push_back(std::move(child));
    return e;
}

// children[0] is laid out at the start and children[1] at the end; prepare reads exactly these
// two.
Element row(Element start, Element end) {
    Element e;
    e.kind = Element::Kind::Row;
    e.children.push_back(std::move(start));
    e.children.push_back(std::move(end));
    return e;
}

namespace {

// One face registered with the font database for the life of a document, plus its raw form
// for asking which characters it has glyphs for.
struct Face {
    int id = -1;
    QString family;
    int weight = QFont::Normal;
    QFont::Style style = QFont::StyleNormal;
    QRawFont raw;
};

// Checks in order that the bytes are present, that they form a valid raw font and that they
// register with a family name. An id registered without a family is removed before throwing, so
// nothing stays behind in the font database.
Face loadFace(const QByteArray& data, const char* what) {
    if (data.isEmpty()) {
        throw PdfError(std::string("the ") + what + " font is missing");
    }
    Face face;
    face.raw = QRawFont(data, 12);
    if (!face.raw.isValid()) {
        throw PdfError(std::string("the ") + what + " font is not a TrueType font");
    }
    face.id = QFontDatabase::addApplicationFontFromData(data);
    face.family = QFontDatabase::applicationFontFamilies(face.id).value(0);
    if (face.id < 0 || face.family.isEmpty()) {
        if (face.id >= 0) {
            QFontDatabase::removeApplicationFont(face.id);
        }
        throw PdfError(std::string("the ") + what + " font cannot be used");
    }
    face.weight = face.raw.weight();
    face.style = face.raw.style();
    return face;
}

} // namespace

struct PdfDocument::Fonts {
    std::vector<Face> faces; // regular, bold, then the companions when given

    // This also runs when the constructor throws after some faces were loaded, because fonts_ is
    // already constructed by then, so those registrations are undone too.
    ~Fonts() {
        for (const Face& face : faces) {
            QFontDatabase::removeApplicationFont(face.id);
        }
    }

    const Face& main(bool bold) const { return faces[bold ? 1 : 0]; }
    const Face* companion(bool bold) const {
        // Companions sit at indices 2 and 3 and are present together or not at all; without them
        // this yields nullptr for either weight.
        const size_t index = bold ? 3 : 2;
        return index < faces.size() ? &faces[index] : nullptr;
    }

    QFont font(const Face& face, double size, const QPaintDevice* device) const {
        QFont f(face.family);
        f.setFamilies({face.family});
        f.setWeight(QFont::Weight(face.weight));
        f.setStyle(face.style);
        f.setPointSizeF(size);
        // Only the document's own faces: a character missing from them is not drawn with
        // some other font of the machine.
        f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setKerning(true);
        // The font is re-created for the paint device, so its metrics follow the writer's 72 dpi
        // rather than the screen's.
        return QFont(f, device);
    }
};

PdfDocument::PdfDocument(PageTheme theme)
    : theme_(std::move(theme))
    , fonts_(std::make_unique<Fonts>()) {
    fonts_->faces.push_back(loadFace(theme_.regularFont, "regular"));
    fonts_->faces.push_back(loadFace(theme_.boldFont, "bold"));
    // Giving either companion font requires both: an empty one then throws from loadFace as
    // missing.
    if (!theme_.companionRegularFont.isEmpty() || !theme_.companionBoldFont.isEmpty()) {
        fonts_->faces.push_back(loadFace(theme_.companionRegularFont, "companion regular"));
        fonts_->faces.push_back(loadFace(theme_.companionBoldFont, "companion bold"));
    }
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::addPage(MultiPage page) {
    pages_.push_back(std::move(page));
}

namespace {

// An element laid out for a width: its height and how to draw it with its top-left corner at
// a point.
struct Box {
    // naturalWidth is the widest line the content actually uses, at most the width it was prepared
    // for; Row uses it to shrink its parts.
    double height = 0;
    double naturalWidth = 0;
    std::function<void(QPainter&, QPointF)> draw;
};

// Non-letters and combining marks take the face of their surroundings instead of choosing by
// coverage, so a combining mark stays with its base letter.
bool followsNeighbour(char32_t c) {
    return !QChar::isLetter(c) || QChar::category(c) == QChar::Mark_NonSpacing ||
           QChar::category(c) == QChar::Mark_SpacingCombining || QChar::category(c) == QChar::Mark_Enclosing;
}

class Layouter {
public:
    Layouter(const std::function<QFont(const Face&, double)>& fontFor,
             const std::function<const Face&(bool)>& mainFace,
             const std::function<const Face*(bool)>& companionFace)
        : fontFor_(fontFor)
        , mainFace_(mainFace)
        , companionFace_(companionFace) {}

    Box prepare(const Element& e, double width) const {
        switch (e.kind) {
        case Element::Kind::Text:
            return prepareText(e, width);
        case Element::Kind::Gap:
            return Box{e.height, 0, [](QPainter&, QPointF) {}};
        case Element::Kind::Rule: {
            const QColor color = e.color;
            const double thickness = e.thickness;
            return Box{kRuleHeight, width, [=](QPainter& p, QPointF at) {
                           p.fillRect(
                               QRectF(at.x(), at.y() + (kRuleHeight - thickness) / 2, width, thickness),
                               color);
                       }};
        }
        case Element::Kind::Band:
        case Element::Kind::Padded: {
            const QMarginsF pad = e.padding;
            // Padding is subtracted before the child is laid out, clamped at zero; a band fills
            // the full given width, not just the child's width.
            const Box child = prepare(e.children.at(0), std::max(0.0, width - pad.left() - pad.right()));
            const double height = pad.top() + child.height + pad.bottom();
            const bool filled = e.kind == Element::Kind::Band;
            const QColor color = e.color;
            auto drawChild = child.draw;
            return Box{height, child.naturalWidth + pad.left() + pad.right(), [=](QPainter& p, QPointF at) {
                           if (filled) {
                               p.fillRect(QRectF(at.x(), at.y(), width, height), color);
                           }
                           drawChild(p, at + QPointF(pad.left(), pad.top()));
                       }};
        }
        case Element::Kind::Row: {
            // The end part is measured at full width and then given at most half the row; the
            // start part gets the rest, shrunk to its own natural width. Example: width 400 with
            // an end part naturally 120 wide gives the end 120, lays out the start in up to 280,
            // and draws the end at x 280.
            const Box endNatural = prepare(e.children.at(1), width);
            const double endWidth = std::min(endNatural.naturalWidth, width / 2);
            const Box end = prepare(e.children.at(1), endWidth);
            const Box startNatural = prepare(e.children.at(0), width - endWidth);
            const Box start =
                prepare(e.children.at(0), std::min(startNatural.naturalWidth, width - endWidth));
            auto drawStart = start.draw;
            auto drawEnd = end.draw;
            return Box{std::max(start.height, end.height), width, [=](QPainter& p, QPointF at) {
                           drawStart(p, at);
                           drawEnd(p, at + QPointF(width - endWidth, 0));
                       }};
        }
        }
        return {};
    }

private:
    // The spans as one text with a format per run; each run is drawn by the main face of its
    // weight, or by the companion face when the main one has no glyph for its letters.
    Box prepareText(const Element& e, double width) const {
        QString all;
        QList<QTextLayout::FormatRange> formats;
        for (const Span& span : e.spans) {
            const Face& main = mainFace_(span.bold);
            const Face* companion = companionFace_(span.bold);
            // runStart is the span's offset in the joined text, because format ranges address the
            // whole layout string.
            const auto runStart = all.size();
            all += span.text;
            // Face per code unit: letters choose by coverage; other characters stay with the
            // face of the text around them when it has them.
            std::vector<const Face*> chosen(size_t(span.text.size()), nullptr);
            const Face* current = nullptr;
            auto pick = [&](char32_t c) -> const Face* {
                // The main face wins when it has the glyph, or when the companion lacks it as
                // well; only a character that the companion alone covers goes to the companion.
                if (main.raw.supportsCharacter(c) || !companion || !companion->raw.supportsCharacter(c)) {
                    return &main;
                }
                return companion;
            };
            for (qsizetype i = 0; i < span.text.size();) {
                char32_t c = span.text.at(i).unicode();
                qsizetype len = 1;
                // A valid surrogate pair is judged as one code point and both of its units get the
                // same face; a lone half is judged by its own value.
                if (QChar::isHighSurrogate(c) && i + 1 < span.text.size() &&
                    span.text.at(i + 1).isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(span.text.at(i), span.text.at(i + 1));
                    len = 2;
                }
                if (followsNeighbour(c)) {
                    if (!current) {
                        // Take the face of the first letter ahead, when it has this character.
                        for (qsizetype j = i + len; j < span.text.size(); ++j) {
                            const char32_t ahead = span.text.at(j).unicode();
                            if (!followsNeighbour(ahead)) {
                                current = pick(ahead);
                                break;
                            }
                        }
                    }
                    // The current face is kept when it covers this character; otherwise coverage
                    // decides afresh, without changing the current face.
                    const Face* face = current && current->raw.supportsCharacter(c) ? current : pick(c);
                    for (qsizetype k = 0; k < len; ++k) {
                        chosen[size_t(i + k)] = face;
                    }
                } else {
                    current = pick(c);
                    for (qsizetype k = 0; k < len; ++k) {
                        chosen[size_t(i + k)] = current;
                    }
                }
                i += len;
            }
            // Consecutive units with the same face merge into one format range. Example: two
            // letters in the main face followed by two companion letters give the ranges (0,2) and
            // (2,2), both offset by runStart.
            for (qsizetype i = 0; i < span.text.size();) {
                qsizetype j = i;
                while (j < span.text.size() && chosen[size_t(j)] == chosen[size_t(i)]) {
                    ++j;
                }
                QTextCharFormat format;
                format.setFont(fontFor_(*chosen[size_t(i)], span.size));
                format.setForeground(span.color);
                formats.append(QTextLayout::FormatRange{int(runStart + i), int(j - i), format});
                i = j;
            }
        }
        // The layout's base font is the first span's main face; an element with no spans uses a
        // default-constructed Span here.
        const Span first = e.spans.value(0);
        auto layout = std::make_shared<QTextLayout>(all, fontFor_(mainFace_(first.bold), first.size));
        QTextOption option;
        option.setUseDesignMetrics(true);
        // Words wrap at word boundaries, but a word longer than the width is broken anywhere
        // rather than overflowing.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const bool rtl = e.direction == Direction::RightToLeft;
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // A paragraph starts at its reading edge: right-to-left text hangs from the right.
        option.setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);
        layout->setTextOption(option);
        layout->setFormats(formats);
        // The layout lives in a shared_ptr captured by the draw callback, so the shaping done here
        // is reused when drawing.
        layout->setCacheEnabled(true);
        double height = 0;
        double natural = 0;
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
            natural = std::max(natural, line.naturalTextWidth());
        }
        layout->endLayout();
        return Box{height, std::min(width, natural),
                   [layout](QPainter& p, QPointF at) { layout->draw(&p, at); }};
    }

    std::function<QFont(const Face&, double)> fontFor_;
    std::function<const Face&(bool)> mainFace_;
    std::function<const Face*(bool)> companionFace_;
};

// Names the element by its size only: its text is the user's and stays out of error messages.
QString describeTooTall(const Element& e, double height) {
    return QStringLiteral("an element is taller than a page (%1 points, %2 characters)")
        .arg(height, 0, 'f', 1)
        .arg(e.plainText().size());
}

} // namespace

// Lays out and paints in one pass with no measuring ahead, so page breaks are decided element by
// element.
QByteArray PdfDocument::save() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // One device unit is one point.
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(theme_.pageSize, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // The lambdas capture the writer by reference so that every font is built for this PDF device;
    // the layouter is used only inside save.
    const Fonts& fonts = *fonts_;
    const Layouter layouter([&](const Face& face, double size) { return fonts.font(face, size, &writer); },
                            [&](bool bold) -> const Face& { return fonts.main(bold); },
                            [&](bool bold) { return fonts.companion(bold); });

    const QMarginsF m = theme_.margins;
    const double width = theme_.pageSize.width() - m.left() - m.right();
    const double textHeight = theme_.pageSize.height() - m.top() - m.bottom();
    // Example: a 595 × 842 page with 72-point margins leaves 451 × 698 for content.
    if (width <= 0 || textHeight <= 0) {
        throw PdfError("the margins leave no room on the page");
    }
    const QPointF origin(m.left(), m.top());
    // A tiny tolerance so that rounding in the text metrics does not push an element that
    // exactly fills the page onto a page of its own.
    constexpr double kSlack = 0.01;

    QPainter painter;
    if (!painter.begin(&writer)) {
        throw PdfError("the PDF cannot be started");
    }
    int pages = 0;
    for (const MultiPage& page : pages_) {
        double headerHeight = 0;
        double y = 0;
        // Page numbers start at 1 and are passed to the header function; the first page needs no
        // newPage call because the writer starts with one.
        auto startPage = [&] {
            if (pages > 0 && !writer.newPage()) {
                throw PdfError("a new page cannot be started");
            }
            ++pages;
            headerHeight = 0;
            if (page.header) {
                const Box header = layouter.prepare(page.header(pages), width);
                // A header that exactly fills the page is accepted, and the first element with any
                // height then fails as too tall.
                if (header.height > textHeight + kSlack) {
                    throw PdfError("the page header is taller than the page");
                }
                header.draw(painter, origin);
                headerHeight = header.height;
            }
            y = headerHeight;
        };
        startPage();
        // Each MultiPage starts on a fresh page, and y counts from the top of the text area, below
        // the header.
        for (const Element& element : page.elements) {
            const Box box = layouter.prepare(element, width);
            if (y + box.height > textHeight + kSlack) {
                // A page holding only its header is not abandoned for another one: an element too
                // tall for an empty page is reported instead of causing a loop.
                if (y > headerHeight) {
                    startPage();
                }
                if (y + box.height > textHeight + kSlack) {
                    throw PdfError(describeTooTall(element, box.height).toStdString());
                }
            }
            box.draw(painter, origin + QPointF(0, y));
            y += box.height;
        }
    }
    if (!painter.end()) {
        throw PdfError("the PDF cannot be finished");
    }
    // pageCount_ is set only after a save that completes; a throw leaves it as it was.
    pageCount_ = pages;
    return buffer.data();
}

} // namespace solvane::pdf
