#include "components/prompt_window/answer_blocks.h"

#include "custom_code/functions/markdown_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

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
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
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

    void document(cmark_node* root) {
        for (cmark_node* child = cmark_node_first_child(root); child != nullptr;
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

    void append(const QString& piece, std::uint8_t style, int link) {
        if (piece.isEmpty()) {
            return;
        }
        const int start = int(out.text.size());
        out.text += piece;
        if (style == 0 && link < 0) {
            return;
        }
        if (out.spans.size() > size_t(spanFloor_)) {
            Span& last = out.spans.back();
            if (last.style == style && last.link == link && last.start + last.length == start) {
                last.length += int(piece.size());
                return;
            }
        }
        out.spans.push_back(Span{start, int(piece.size()), style, link});
    }

    void inlines(cmark_node* parent, std::uint8_t style, int link) {
        for (cmark_node* node = cmark_node_first_child(parent); node != nullptr;
             node = cmark_node_next(node)) {
            switch (cmark_node_get_type(node)) {
            case CMARK_NODE_TEXT:
                append(QString::fromUtf8(cmark_node_get_literal(node)), style, link);
                break;
            case CMARK_NODE_CODE:
                append(QString::fromUtf8(cmark_node_get_literal(node)), style | Code, link);
                break;
            case CMARK_NODE_SOFTBREAK:
                append(QStringLiteral(" "), style, link);
                break;
            case CMARK_NODE_LINEBREAK:
                append(QStringLiteral("\n"), style, link);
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
            QString code = QString::fromUtf8(cmark_node_get_literal(node));
            if (code.endsWith(QLatin1Char('\n'))) {
                code.chop(1);
            }
            out.text += code;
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
};

// Where a long text may be cut so that each piece reads as it would in the whole: before a
// paragraph that starts a line at its first column after a blank line, outside fenced code. Such
// a line closes every list, quote and table before it. Texts with link definitions (which
// reach across the whole text) or raw HTML (whose comments may span blank lines) are read whole.
std::vector<qsizetype> cutsOf(const QString& text) {
    std::vector<qsizetype> cuts;
    if (text.size() <= kPieceChars) {
        return cuts;
    }
    bool inFence = false;
    QChar fence;
    bool previousBlank = false;
    qsizetype pieceStart = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0) {
            end = text.size();
        }
        const QStringView line = QStringView(text).mid(at, end - at);
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' ')) {
            ++indent;
        }
        const QStringView rest = line.mid(indent);
        if (indent <= 3 && !rest.isEmpty()) {
            if (rest.at(0) == QLatin1Char('<') ||
                (rest.at(0) == QLatin1Char('[') && rest.contains(QLatin1String("]:")))) {
                return {};
            }
            if (rest.startsWith(QLatin1String("```")) || rest.startsWith(QLatin1String("~~~"))) {
                if (!inFence) {
                    inFence = true;
                    fence = rest.at(0);
                } else if (rest.at(0) == fence) {
                    inFence = false;
                }
            }
        }
        const bool blank = rest.trimmed().isEmpty();
        if (!inFence && previousBlank && indent == 0 && !line.isEmpty() && line.at(0).isLetter() &&
            at - pieceStart >= kPieceChars) {
            cuts.push_back(at);
            pieceStart = at;
        }
        previousBlank = blank && !inFence;
        at = end + 1;
    }
    return cuts;
}

} // namespace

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

Answer split(const QString& markdown) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const QString bounded = solvane::boundTableWork(markdown);
    const std::vector<qsizetype> cuts = cutsOf(bounded);

    Builder builder;
    builder.out.text.reserve(bounded.size());
    qsizetype from = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const qsizetype to = i < cuts.size() ? cuts[i] : bounded.size();
        const QByteArray utf8 = QStringView(bounded).mid(from, to - from).toUtf8();
        from = to;
        std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
        for (const char* name : kExtensions) {
            if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
                cmark_parser_attach_syntax_extension(parser.get(), extension);
            }
        }
        cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
        std::unique_ptr<cmark_node, NodeDeleter> root(cmark_parser_finish(parser.get()));
        builder.document(root.get());
    }
    builder.finish();
    builder.out.text.squeeze();
    builder.out.blocks.shrink_to_fit();
    builder.out.spans.shrink_to_fit();
    builder.out.cells.shrink_to_fit();
    return std::move(builder.out);
}

} // namespace answer_blocks
