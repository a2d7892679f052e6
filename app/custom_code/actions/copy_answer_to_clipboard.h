#pragma once
// Copies the exchange an answer window shows to the system clipboard: the question as a bold
// heading, the stamp line left out, the answer rendered from markdown to HTML, together with a
// plain-text version of the same content.

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace solvane {

// What one copy puts on the clipboard.
struct AnswerClipboardContent {
    QString heading; // the question without its "**" pair; empty: no heading
    QString body;    // the paragraphs after the heading and the stamp line, as markdown
    QString plainText;
    QString html;
};

// Splits an exchange text into heading, stamp line and body and builds both representations.
// An absent message, or one of only white space, gives none.
std::optional<AnswerClipboardContent> answerClipboardContent(const std::optional<QString>& message);

// Writes the content through the rich clipboard (HTML and plain text in one item); when that
// fails, puts the plain text on the plain clipboard. True when either reached the clipboard;
// false for an empty message or when both writes failed. Shows and logs nothing.
QCoro::Task<bool> copyAnswerToClipboard(std::optional<QString> message);

// Replaces the plain clipboard write (QClipboard::setText, checked by reading it back) for tests;
// the function returns whether the text was placed. An empty function restores it.
void setPlainClipboardWriterForTests(std::function<bool(const QString&)> writer);

} // namespace solvane
