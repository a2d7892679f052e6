#include "components/prompt_window/answer_blocks.h"

#include "custom_code/functions/markdown_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

namespace answer_blocks {

namespace {

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};

// Pieces of about this many characters are read one at a time.
constexpr qsizetype kPieceChars = 128 * 1024;

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

// The parser's memory for the pieces of a long text: slabs kept by the thread, handed out in
// order and taken back all at once when a piece has been read. A 5 MB answer's pieces make
// hundreds of thousands of nodes and buffers; freeing them one by one was a seventh of the
// split, and memory given back between pieces was faulted in again for the next.
class PieceArena {
public:
    static PieceArena& ofThisThread() {
        thread_local PieceArena arena;
        return arena;
    }
    static cmark_mem* allocator() {
        static cmark_mem mem{&PieceArena::callocate, &PieceArena::reallocate, &PieceArena::release};
        return &mem;
    }
    // Everything handed out goes back; the first slabs stay for the next piece.
    void reset() {
        while (slabs_.size() > kKeptSlabs) {
            slabs_.pop_back();
        }
        slab_ = 0;
        used_ = 0;
    }

private:
    static constexpr size_t kSlabBytes = 1 << 20;
    static constexpr size_t kKeptSlabs = 4;
    static constexpr size_t kAlign = alignof(std::max_align_t);
    // Each allocation is preceded by its size, for reallocate.
    static constexpr size_t kHeader = kAlign;

    struct Slab {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };

    void* allocate(size_t size) {
        const size_t need = kHeader + (size + kAlign - 1) / kAlign * kAlign;
        while (slab_ < slabs_.size() && used_ + need > slabs_[slab_].size) {
            ++slab_;
            used_ = 0;
        }
        if (slab_ == slabs_.size()) {
            const size_t bytes = std::max(kSlabBytes, need);
            slabs_.push_back(Slab{std::unique_ptr<char[]>(new char[bytes]), bytes});
            used_ = 0;
        }
        char* at = slabs_[slab_].bytes.get() + used_;
        used_ += need;
        std::memcpy(at, &size, sizeof size);
        return at + kHeader;
    }

    static void* callocate(size_t count, size_t size) {
        const size_t bytes = count * size;
        void* p = ofThisThread().allocate(bytes);
        std::memset(p, 0, bytes);
        return p;
    }
    static void* reallocate(void* old, size_t size) {
        void* p = ofThisThread().allocate(size);
        if (old != nullptr) {
            size_t had = 0;
            std::memcpy(&had, static_cast<char*>(old) - kHeader, sizeof had);
            std::memcpy(p, old, std::min(had, size));
        }
        return p;
    }
    static void release(void*) {}

    std::vector<Slab> slabs_;
    size_t slab_ = 0; // the slab being filled
    size_t used_ = 0; // bytes of it handed out
};

// A parsed tree: freed node by node, or with its piece's arena.
struct NodeDeleter {
    bool inArena = false;
    void operator()(cmark_node* node) const {
        if (inArena) {
            PieceArena::ofThisThread().reset();
        } else {
            cmark_node_free(node);
        }
    }
};

bool isArabic(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF) ||
           (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

bool showsArabic(QStringView text) {
    for (const QChar c : text) {
        if (isArabic(c)) {
            return true;
        }
    }
    return false;
}

// As the HTML rendering's safe mode: script, file and data addresses (but pictures) lose their
// target.
QString safeUrl(const char* url) {
    const QString address = QString::fromUtf8(url).trimmed();
    const QString lower = address.toLower();
    if (lower.startsWith(QLatin1String("javascript:")) || lower.startsWith(QLatin1String("vbscript:")) ||
        lower.startsWith(QLatin1String("file:")) || lower.startsWith(QLatin1String("data:"))) {
        return {};
    }
    return address;
}

bool typeIs(cmark_node* node, const char* name) {
    const char* type = cmark_node_get_type_string(node);
    return type != nullptr && std::strcmp(type, name) == 0;
}

class Builder {
public:
    Answer out;

    // The blocks of the document's level before `end` (all of them when it is null).
    void document(cmark_node* root, cmark_node* end = nullptr) {
        for (cmark_node* child = cmark_node_first_child(root); child != end && child != nullptr;
             child = cmark_node_next(child)) {
            block(child);
        }
    }

    void finish() {
        for (Block& b : out.blocks) {
            if (b.kind == Kind::Table) {
                continue;
            }
            const QStringView text = QStringView(out.text).mid(b.start, b.length);
            b.strong = strongOf(text);
            b.arabic = showsArabic(text);
        }
        for (Cell& c : out.cells) {
            const QStringView text = QStringView(out.text).mid(c.start, c.length);
            c.strong = strongOf(text);
            c.arabic = showsArabic(text);
        }
        for (Block& b : out.blocks) {
            if (b.kind != Kind::Table) {
                continue;
            }
            for (int i = 0; i < b.rows * b.columns && b.strong == Strong::None; ++i) {
                b.strong = out.cells[size_t(b.firstCell + i)].strong;
            }
            for (int i = 0; i < b.rows * b.columns && !b.arabic; ++i) {
                b.arabic = out.cells[size_t(b.firstCell + i)].arabic;
            }
        }
    }

private:
    // The block that is being filled.
    Block& open(Kind kind, int marginTop, int marginBottom) {
        if (!out.blocks.empty()) {
            out.text += QLatin1Char('\n');
        }
        Block b;
        b.kind = kind;
        b.start = int(out.text.size());
        b.firstSpan = int(out.spans.size());
        b.depth = std::uint8_t(qMin(depth_, 255));
        b.quote = std::uint8_t(qMin(quote_, 255));
        b.marginTop = std::uint8_t(marginTop);
        b.marginBottom = std::uint8_t(marginBottom);
        b.marker = pendingMarker_;
        b.number = pendingNumber_;
        pendingMarker_ = Marker::None;
        out.blocks.push_back(b);
        return out.blocks.back();
    }

    void close() {
        Block& b = out.blocks.back();
        b.length = int(out.text.size()) - b.start;
        b.spanCount = int(out.spans.size()) - b.firstSpan;
    }

    void append(QStringView piece, std::uint8_t style, int link) {
        const int start = int(out.text.size());
        out.text += piece;
        spanned(start, style, link);
    }

    // A node's text, decoded straight into the answer's text: a 5 MB answer has a hundred
    // thousand of them, and a string made for each was a fifth of the split.
    void appendUtf8(const char* literal, std::uint8_t style, int link) {
        const QByteArrayView bytes(literal);
        const qsizetype start = out.text.size();
        out.text.resize(start + decoder_.requiredSpace(bytes.size()));
        QChar* end = decoder_.appendToBuffer(out.text.data() + start, bytes);
        out.text.resize(end - out.text.constData());
        spanned(int(start), style, link);
    }

    // The style of what was appended since `start`: the last span goes on, or a new one starts.
    void spanned(int start, std::uint8_t style, int link) {
        const int length = int(out.text.size()) - start;
        if (length == 0 || (style == 0 && link < 0)) {
            return;
        }
        if (out.spans.size() > size_t(spanFloor_)) {
            Span& last = out.spans.back();
            if (last.style == style && last.link == link && last.start + last.length == start) {
                last.length += length;
                return;
            }
        }
        out.spans.push_back(Span{start, length, style, link});
    }

    void inlines(cmark_node* parent, std::uint8_t style, int link) {
        for (cmark_node* node = cmark_node_first_child(parent); node != nullptr;
             node = cmark_node_next(node)) {
            switch (cmark_node_get_type(node)) {
            case CMARK_NODE_TEXT:
                appendUtf8(cmark_node_get_literal(node), style, link);
                break;
            case CMARK_NODE_CODE:
                appendUtf8(cmark_node_get_literal(node), style | Code, link);
                break;
            case CMARK_NODE_SOFTBREAK:
                append(u" ", style, link);
                break;
            case CMARK_NODE_LINEBREAK:
                append(u"\n", style, link);
                break;
            case CMARK_NODE_EMPH:
                inlines(node, style | Italic, link);
                break;
            case CMARK_NODE_STRONG:
                inlines(node, style | Bold, link);
                break;
            case CMARK_NODE_LINK: {
                out.links.push_back(safeUrl(cmark_node_get_url(node)));
                inlines(node, style | Link, int(out.links.size()) - 1);
                break;
            }
            case CMARK_NODE_IMAGE:
                // Nothing is fetched for an answer: a picture shows its description.
                inlines(node, style | Muted, link);
                break;
            case CMARK_NODE_HTML_INLINE:
                break; // raw HTML shows nothing
            default:
                if (typeIs(node, "strikethrough")) {
                    inlines(node, style | Strike, link);
                } else {
                    inlines(node, style, link);
                }
                break;
            }
        }
    }

    bool tight() const { return !tight_.empty() && tight_.back(); }

    void block(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            open(Kind::Paragraph, 0, tight() ? 0 : 8);
            spanFloor_ = int(out.spans.size());
            inlines(node, 0, -1);
            close();
            return;
        case CMARK_NODE_HEADING: {
            Block& b = open(Kind::Heading, 8, 6);
            b.level = std::uint8_t(qBound(1, cmark_node_get_heading_level(node), 6));
            spanFloor_ = int(out.spans.size());
            inlines(node, 0, -1);
            close();
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            open(Kind::Code, 4, 8);
            const qsizetype start = out.text.size();
            appendUtf8(cmark_node_get_literal(node), 0, -1);
            if (out.text.size() > start && out.text.endsWith(QLatin1Char('\n'))) {
                out.text.chop(1);
            }
            close();
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            open(Kind::Rule, 4, 8);
            close();
            return;
        case CMARK_NODE_BLOCK_QUOTE:
            ++quote_;
            for (cmark_node* child = cmark_node_first_child(node); child != nullptr;
                 child = cmark_node_next(child)) {
                block(child);
            }
            --quote_;
            return;
        case CMARK_NODE_LIST:
            list(node);
            return;
        case CMARK_NODE_HTML_BLOCK:
            return; // raw HTML shows nothing
        default:
            if (typeIs(node, "table")) {
                table(node);
            }
            return;
        }
    }

    void list(cmark_node* node) {
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        int number = cmark_node_get_list_start(node);
        ++depth_;
        tight_.push_back(cmark_node_get_list_tight(node) != 0);
        const size_t before = out.blocks.size();
        for (cmark_node* item = cmark_node_first_child(node); item != nullptr; item = cmark_node_next(item)) {
            if (typeIs(item, "tasklist")) {
                pendingMarker_ = cmark_gfm_extensions_get_tasklist_item_checked(item) ? Marker::TaskDone
                                                                                      : Marker::TaskOpen;
            } else if (ordered) {
                pendingMarker_ = Marker::Number;
            } else {
                pendingMarker_ = depth_ == 1 ? Marker::Disc : depth_ == 2 ? Marker::Circle : Marker::Square;
            }
            pendingNumber_ = number++;
            for (cmark_node* child = cmark_node_first_child(item); child != nullptr;
                 child = cmark_node_next(child)) {
                block(child);
            }
            if (pendingMarker_ != Marker::None) {
                // An empty item still shows its marker.
                open(Kind::Paragraph, 0, 0);
                close();
            }
        }
        tight_.pop_back();
        --depth_;
        // A list as a whole keeps the space of a paragraph after it.
        if (depth_ == 0 && out.blocks.size() > before) {
            Block& last = out.blocks.back();
            last.marginBottom = std::max<std::uint8_t>(last.marginBottom, 8);
        }
    }

    void table(cmark_node* node) {
        const int columns = qMax(1, int(cmark_gfm_extensions_get_table_columns(node)));
        const std::uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
        Block& b = open(Kind::Table, 0, 8);
        b.columns = std::uint16_t(qMin(columns, 65535));
        b.firstCell = int(out.cells.size());
        // A cell starts where the text stands now, after the tab that parts it from the one before.
        const auto openCell = [this](int column, bool inHeader) {
            if (column > 0) {
                out.text += QLatin1Char('\t');
            }
            Cell c;
            c.start = int(out.text.size());
            c.firstSpan = int(out.spans.size());
            c.header = inHeader;
            return c;
        };
        int rows = 0;
        for (cmark_node* row = cmark_node_first_child(node); row != nullptr; row = cmark_node_next(row)) {
            if (rows > 0) {
                out.text += QLatin1Char('\n');
            }
            const bool header = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
            int column = 0;
            for (cmark_node* cell = cmark_node_first_child(row); cell != nullptr && column < columns;
                 cell = cmark_node_next(cell), ++column) {
                Cell c = openCell(column, header);
                const std::uint8_t a = alignments != nullptr ? alignments[column] : 0;
                c.align = a == 'c' ? 1 : a == 'r' ? 2 : 0;
                spanFloor_ = int(out.spans.size());
                inlines(cell, header ? Bold : 0, -1);
                c.length = int(out.text.size()) - c.start;
                c.spanCount = int(out.spans.size()) - c.firstSpan;
                out.cells.push_back(c);
            }
            // The library pads short rows; any row it did not is padded here.
            for (; column < columns; ++column) {
                out.cells.push_back(openCell(column, header));
            }
            ++rows;
        }
        Block& table = out.blocks.back();
        table.rows = std::uint16_t(qMin(rows, 65535));
        close();
    }

    int depth_ = 0;
    int quote_ = 0;
    std::vector<bool> tight_;
    Marker pendingMarker_ = Marker::None;
    int pendingNumber_ = 0;
    int spanFloor_ = 0; // spans of earlier blocks are never extended
    // Each node's text on its own, a byte order mark kept as the character it is.
    QStringDecoder decoder_{QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
};

// Whether a text may define link references ("[label]: target"): a definition reaches across
// the whole text, so such a text is read whole. A definition starts a paragraph (after any quote
// and list markers) with a label of at most 999 characters and no unescaped bracket inside,
// followed by a colon; what looks like one in code is counted too.
bool mayDefineLinks(QStringView text) {
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0) {
            end = size;
        }
        qsizetype i = at;
        // Leading room and the markers of quotes and list items.
        while (i < end) {
            const QChar c = text.at(i);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('>') ||
                c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('*') || c.isDigit() ||
                ((c == QLatin1Char('.') || c == QLatin1Char(')')) && i > at && text.at(i - 1).isDigit())) {
                ++i;
            } else {
                break;
            }
        }
        if (i < end && text.at(i) == QLatin1Char('[')) {
            const qsizetype limit = qMin(size, i + 1 + 1000);
            for (qsizetype k = i + 1; k < limit; ++k) {
                const QChar c = text.at(k);
                if (c == QLatin1Char('\\')) {
                    ++k;
                } else if (c == QLatin1Char('[')) {
                    break;
                } else if (c == QLatin1Char(']')) {
                    if (k + 1 < size && text.at(k + 1) == QLatin1Char(':')) {
                        return true;
                    }
                    break;
                }
            }
        }
        at = end + 1;
    }
    return false;
}

using Parser = std::unique_ptr<cmark_parser, ParserDeleter>;
using Root = std::unique_ptr<cmark_node, NodeDeleter>;

// The tree of `text`; `inArena` takes its memory from the thread's piece arena, which is
// reset when the tree goes (one such tree per thread at a time).
Root parse(QStringView text, bool inArena = false) {
    const QByteArray utf8 = text.toUtf8();
    Parser parser(inArena ? cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, PieceArena::allocator())
                          : cmark_parser_new(CMARK_OPT_DEFAULT));
    for (const char* name : kExtensions) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return Root(cmark_parser_finish(parser.get()), NodeDeleter{inArena});
}

// Where each line of `text` starts, as the parser counts lines: a line ends at a line feed, a
// carriage return, or both together. starts[k] is where line k + 1 starts.
std::vector<qsizetype> lineStarts(QStringView text) {
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        } else if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            continue;
        }
        starts.push_back(i + 1);
    }
    return starts;
}

bool blankLine(QStringView line) {
    for (const QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r')) {
            return false;
        }
    }
    return true;
}

// The end of the line that holds `at` (after its line break), or the text's end.
qsizetype lineEndAfter(QStringView text, qsizetype at) {
    if (at >= text.size()) {
        return text.size();
    }
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            return i + 1;
        }
        if (c == QLatin1Char('\r')) {
            return i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n') ? i + 2 : i + 1;
        }
    }
    return text.size();
}

} // namespace

Answer split(const QString& markdown) {
    return splitInPieces(markdown, kPieceChars, nullptr);
}

// A long text is read in windows of about `pieceChars` characters. In each, the parser itself
// tells where a block of the document's own level starts: all that stands before such a line is
// closed when it comes (a fence, a list, a quote, an HTML block, a table), so the text before it
// reads the same alone as in the whole, and the text from it on reads as the whole's rest. The
// blocks before the last such start in the window (after a blank line, past the window's first
// line) are taken, and the next window starts there; a window without one grows until it has
// one or reaches the text's end. A text that may define link references is read whole.
Answer splitInPieces(const QString& markdown, qsizetype pieceChars, int* pieces) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const QString bounded = solvane::boundTableWork(markdown);
    const QStringView all(bounded);

    Builder builder;
    builder.out.text.reserve(bounded.size());
    int read = 1;
    if (bounded.size() <= pieceChars || mayDefineLinks(all)) {
        builder.document(parse(all).get());
    } else {
        qsizetype from = 0;
        qsizetype window = qMax<qsizetype>(1, pieceChars);
        while (from < bounded.size()) {
            const qsizetype to = lineEndAfter(all, from + window);
            const QStringView piece = all.mid(from, to - from);
            const Root root = parse(piece, true);
            if (to == bounded.size()) {
                builder.document(root.get());
                break;
            }
            const std::vector<qsizetype> starts = lineStarts(piece);
            // The last line that starts a block of the document's level after a blank line; not the
            // window's last line, whose next lines the window does not hold. The block before it
            // must lie wholly before it by the parser's own count (a table taken out of a
            // paragraph's last line leaves that paragraph without lines of its own).
            cmark_node* cut = nullptr;
            int line = 0;
            for (cmark_node* child = cmark_node_last_child(root.get()); child != nullptr;
                 child = cmark_node_previous(child)) {
                line = cmark_node_get_start_line(child);
                cmark_node* previous = cmark_node_previous(child);
                if (line < 2 || size_t(line) + 1 >= starts.size() || previous == nullptr ||
                    cmark_node_get_start_line(previous) < 1 || cmark_node_get_end_line(previous) >= line) {
                    continue;
                }
                const qsizetype start = starts[size_t(line - 1)];
                const qsizetype before = starts[size_t(line - 2)];
                // A byte order mark is dropped at a text's start only, so no piece starts with one.
                if (blankLine(piece.mid(before, start - before)) && !blankLine(piece.mid(start, 1)) &&
                    piece.at(start) != QChar(0xFEFF)) {
                    cut = child;
                    break;
                }
            }
            if (cut == nullptr) {
                window *= 2;
                continue;
            }
            builder.document(root.get(), cut);
            from += starts[size_t(line - 1)];
            ++read;
            window = qMax<qsizetype>(1, pieceChars);
        }
    }
    if (pieces != nullptr) {
        *pieces = read;
    }
    builder.finish();
    builder.out.text.squeeze();
    builder.out.blocks.shrink_to_fit();
    builder.out.spans.shrink_to_fit();
    builder.out.cells.shrink_to_fit();
    return std::move(builder.out);
}

Strong strongOf(QStringView text) {
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Strong::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Strong::RightToLeft;
        default:
            break;
        }
    }
    return Strong::None;
}

} // namespace answer_blocks
