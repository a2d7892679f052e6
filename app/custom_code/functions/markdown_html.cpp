#include "custom_code/functions/markdown_html.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace solvane {

namespace {

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// One line of the text as the library splits them (at LF, CR LF or CR).
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;   // where its line break begins
    qsizetype pipes = 0; // pipes that are not escaped
    bool blank = false;  // only spaces, tabs and quote marks: no table goes on past it
    bool delimiter = false;
    qsizetype keep = -1;  // pipes it keeps; -1: all
    bool neutral = false; // its last kept pipe is escaped too
};

bool isDelimiterChar(QChar c) {
    switch (c.unicode()) {
    case '|':
    case ':':
    case '-':
    case ' ':
    case '\t':
    case '\v':
    case '\f':
    case '>': // quotes and lists hold tables
    case '*':
    case '+':
    case '.':
    case ')':
        return true;
    default:
        return c.unicode() >= '0' && c.unicode() <= '9';
    }
}

// A pipe is escaped by an odd number of backslashes right before it: whether `c` is a pipe that
// is not, `backslashes` counting the run of them before it (and after it, on return).
bool unescapedPipe(QChar c, qsizetype& backslashes) {
    const bool pipe = c == QLatin1Char('|') && backslashes % 2 == 0;
    backslashes = c == QLatin1Char('\\') ? backslashes + 1 : 0;
    return pipe;
}

template <typename OnPipe> void forEachPipe(const QString& text, const Line& line, OnPipe onPipe) {
    qsizetype backslashes = 0;
    for (qsizetype k = line.start; k < line.end; ++k) {
        if (unescapedPipe(text.at(k), backslashes)) {
            onPipe(k);
        }
    }
}

// Hands each line of the text to `onLine`, in order, without keeping them: a long answer has a
// hundred thousand lines, and an array of them was most of the time to bound its tables.
template <typename OnLine> void forEachLine(const QString& text, OnLine onLine) {
    qsizetype start = 0;
    while (start <= text.size()) {
        Line line;
        line.start = start;
        qsizetype k = start;
        bool blank = true;
        bool delimiter = true;
        bool dash = false;
        // One pass over the line: its kind and its pipes, as forEachPipe counts them.
        qsizetype backslashes = 0;
        while (k < text.size() && text.at(k) != QLatin1Char('\n') && text.at(k) != QLatin1Char('\r')) {
            const QChar c = text.at(k);
            blank = blank && (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('>'));
            delimiter = delimiter && isDelimiterChar(c);
            dash = dash || c == QLatin1Char('-');
            line.pipes += unescapedPipe(c, backslashes) ? 1 : 0;
            ++k;
        }
        line.end = k;
        line.blank = blank;
        line.delimiter = delimiter && dash && !blank;
        onLine(line);
        if (k >= text.size()) {
            break;
        }
        start =
            k + (text.at(k) == QLatin1Char('\r') && k + 1 < text.size() && text.at(k + 1) == QLatin1Char('\n')
                     ? 2
                     : 1);
    }
}

} // namespace

QString boundTableWork(const QString& markdown) {
    // A table can begin at every delimiter row (its header is the line above) and go on until a
    // blank line; such a region is read as if all its lines were rows as wide as its widest
    // delimiter row, which is at least as much as the library can make of it. Only the lines
    // whose pipes are escaped are kept, in order.
    std::vector<Line> edits;
    std::vector<Line> region; // from its delimiter row on
    Line previous;
    bool hasPrevious = false;
    qsizetype width = 0;
    qsizetype chars = 0;
    const auto edited = [](const Line& line) {
        return line.neutral || (line.keep >= 0 && line.pipes > line.keep);
    };
    const auto endRegion = [&] {
        if (width * qsizetype(region.size()) > kTableCellsPerChar * chars) {
            for (Line& line : region) {
                line.neutral = line.delimiter && line.pipes > 0;
            }
        }
        for (const Line& line : region) {
            if (edited(line)) {
                edits.push_back(line);
            }
        }
        region.clear();
    };
    forEachLine(markdown, [&](Line line) {
        if (!region.empty() && line.blank) {
            endRegion();
        } else if (region.empty() && line.delimiter) {
            width = 0;
            chars = 0;
            if (hasPrevious && !previous.blank) {
                Line header = previous;
                header.keep = kTableRowPipes;
                chars += header.end - header.start + 1;
                if (edited(header)) {
                    edits.push_back(header);
                }
            }
        }
        if (!line.blank && (!region.empty() || line.delimiter)) {
            if (line.delimiter) {
                line.keep = kTableDelimiterPipes;
                width = std::max(width, std::min<qsizetype>(line.pipes, kTableDelimiterPipes) + 1);
            } else {
                line.keep = kTableRowPipes;
            }
            chars += line.end - line.start + 1;
            region.push_back(line);
        }
        previous = line;
        hasPrevious = true;
    });
    if (!region.empty()) {
        endRegion();
    }
    if (edits.empty()) {
        return markdown;
    }
    QString out;
    out.reserve(markdown.size() + 64);
    qsizetype copied = 0;
    for (const Line& line : edits) {
        const qsizetype kept = std::min(line.keep, line.pipes);
        qsizetype seen = 0;
        forEachPipe(markdown, line, [&](qsizetype at) {
            ++seen;
            if (seen > kept || (line.neutral && seen == kept)) {
                out.append(QStringView(markdown).mid(copied, at - copied));
                out.append(QLatin1Char('\\'));
                copied = at;
            }
        });
    }
    out.append(QStringView(markdown).mid(copied));
    return out;
}

QString gfmToHtml(const QString& markdown) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    const int options = CMARK_OPT_DEFAULT;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    for (const char* name : kExtensions) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    const QByteArray utf8 = boundTableWork(markdown).toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    char* html = cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get()));
    const QString result = QString::fromUtf8(html);
    std::free(html);
    return result;
}

} // namespace solvane
