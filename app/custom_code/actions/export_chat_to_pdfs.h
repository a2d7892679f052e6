#pragma once
// Writes a stored chat as PDF files under Documents/SOLVANE Prompt PDFs: one file per AI
// provider of the chat, listing every prompt with its answer, oldest first.

#include "custom_code/pdf/pdf_document.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace solvane {

// The chat folder's path, or "" when the chat has no stored answers or anything failed (the
// failure is logged as "PDF export failed: <error>"; files written before it stay).
QCoro::Task<QString> exportChatToPdfs(qint64 chatId, QString title);

// The steps of the export, one by one.
namespace pdf_export {

// The text before the model id's first "/" (or else first "_") when that is not its first
// character; otherwise the whole id; "General" when there is no id.
QString providerOf(const std::optional<QString>& modelId);
// The vendor's own spelling of a known provider; others get a capital first letter.
QString displayProvider(const QString& provider);
// Every character but ASCII letters, digits, "_", white space and "-" replaced by "_", then
// trimmed: safe inside a file or folder name.
QString safeName(const QString& text);
// Symbols the document's font has no glyphs for, replaced by plain-text look-alikes.
QString sanitize(const QString& text);
// True when the text holds a letter of the Arabic blocks.
bool hasArabic(const QString& text);
pdf::Direction dirFor(const QString& text);

// A text with a little markdown (headings, rules, bullets, numbered items, code fences, bold
// and code spans) as page elements appended to `elements`.
void renderMarkdown(std::vector<pdf::Element>& elements, const QString& text);
// One paragraph (cut into pieces of at most 1200 characters), with a left indent and a bullet
// before its first piece.
void addPara(std::vector<pdf::Element>& elements, const QString& text, double size, double indent = 0,
             const QString& bullet = QString());
// Plain, bold ("**bold**") and code ("`code`") spans of a text.
QList<pdf::Span> inlineSpans(const QString& text, double size);
// One line of a code block on its grey band.
void addCodeLine(std::vector<pdf::Element>& elements, const QString& line);

} // namespace pdf_export

} // namespace solvane
