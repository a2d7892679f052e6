#pragma once

#include <QString>

namespace solvane {

// Renders GitHub Flavored Markdown (tables, strikethrough, autolinks, task lists) to HTML with
// cmark-gfm in its safe mode: raw HTML in the text is left out and links with script or data
// addresses lose their target, so pasted answers carry no active content.
//
// Tables are bounded first (boundTableWork): the library's work on a table row grows with the
// square of the row's cells, and it pads every row to the header's width, so a few kilobytes of
// wide rows or of short rows under a wide header would take it minutes and gigabytes.
QString gfmToHtml(const QString& markdown);

// The pipes a delimiter row keeps (so a table has at most kTableDelimiterPipes + 1 columns),
// and the pipes any other line of a table keeps (two more, so that every cell up to the
// widest header stays as written).
inline constexpr int kTableDelimiterPipes = 256;
inline constexpr int kTableRowPipes = kTableDelimiterPipes + 2;
// The cells a table may give per character of its text (header, delimiter and rows) once its
// rows are padded to the header's width.
inline constexpr int kTableCellsPerChar = 8;

// The markdown with the library's table work bounded, unchanged for every ordinary text. A line
// that can belong to a table (a delimiter row: only "|", ":", "-", white space and the marks of
// quotes and lists; the line above it; the lines below it up to a blank one) keeps its first
// kTableDelimiterPipes (delimiter rows) or kTableRowPipes unescaped pipes; those after them are
// escaped, which shows them as they are and keeps them from making cells. A table that would
// give more than kTableCellsPerChar cells per character has its delimiter rows' last pipe
// escaped and reads as text.
QString boundTableWork(const QString& markdown);

} // namespace solvane
