#pragma once
// An answer's markdown split into the blocks it shows: paragraphs, headings, list items, code
// blocks, tables, rules. Made once per text, off the UI thread, from values only (no font, no
// widget): the view lays out only the blocks near what is on screen, each on its own, and
// carries the others by an estimate of their height.
//
// The answer's plain text is one string: blocks one after another, a line break between two;
// a table's cells are separated by tabs and its rows by line breaks. Selections, copying and the
// screen reader's view of the text are offsets into it.

#include <QString>

#include <cstdint>
#include <vector>

namespace answer_blocks {

enum class Kind : std::uint8_t { Paragraph, Heading, Code, Table, Rule };

// What stands before a list item's first block.
enum class Marker : std::uint8_t { None, Disc, Circle, Square, Number, TaskOpen, TaskDone };

// The direction of a text's first letter that has one.
enum class Strong : std::uint8_t { None, LeftToRight, RightToLeft };

enum Style : std::uint8_t {
    Bold = 1,
    Italic = 2,
    Code = 4,
    Strike = 8,
    Link = 16,
    Muted = 32, // a picture's description
};

// A run of inline styles: [start, start + length) of the answer's text.
struct Span {
    int start = 0;
    int length = 0;
    std::uint8_t style = 0;
    int link = -1; // index into Answer::links
};

struct Cell {
    int start = 0;
    int length = 0;
    int firstSpan = 0;
    int spanCount = 0;
    std::uint8_t align = 0; // 0 the reading start, 1 centred, 2 the reading end ("right" in markdown)
    Strong strong = Strong::None;
    bool arabic = false;
    bool header = false;
};

struct Block {
    int start = 0; // in Answer::text; a table's first cell
    int length = 0;
    int firstSpan = 0;
    int spanCount = 0;
    int firstCell = 0; // tables: rows x columns cells, row by row
    int number = 0;    // Marker::Number
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    Kind kind = Kind::Paragraph;
    Marker marker = Marker::None;
    std::uint8_t level = 0; // heading level 1-6
    std::uint8_t depth = 0; // enclosing lists
    std::uint8_t quote = 0; // enclosing quotes
    std::uint8_t marginTop = 0;
    std::uint8_t marginBottom = 0;
    Strong strong = Strong::None;
    bool arabic = false; // shows Arabic letters
};

struct Answer {
    QString text;
    std::vector<Block> blocks;
    std::vector<Span> spans;
    std::vector<Cell> cells;
    std::vector<QString> links;
};

// The blocks of a GitHub-flavoured markdown text (tables, strikethrough, autolinks, task lists),
// read as the shared HTML rendering reads it (cmark-gfm, tables bounded first): raw HTML shows
// nothing, links other than web, mail and relative addresses lose their target, a picture shows
// its description. A long text is read in pieces of about 128 K characters, cut only where the
// blocks are those of the whole text, so the parser's tree is never that of the whole answer.
Answer split(const QString& markdown);

// The same, in pieces of about `pieceChars` characters (tests cut small pieces); `pieces`, when
// given, is set to the number of pieces read.
Answer splitInPieces(const QString& markdown, qsizetype pieceChars, int* pieces = nullptr);

// The direction of the first letter of `text` that has one.
Strong strongOf(QStringView text);

} // namespace answer_blocks
