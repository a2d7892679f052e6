/*
 * Turns an answer window's exchange text into clipboard content and writes it. The text is split
 * at blank lines into paragraphs; a "**…**" first paragraph becomes the heading, and a stamp line
 * right after it (or first, if there is no heading) is dropped. The rest is the markdown body,
 * which gets plain and HTML forms. Writing tries the native rich clipboard first and falls back to
 * a plain-text write, which tests can replace through a function held in a static.
 */
#include "custom_code/actions/copy_answer_to_clipboard.h"

#include "custom_code/functions/engine_text.h"
#include "custom_code/functions/markdown_html.h"
#include "flutter_flow/text_util.h"
#include "plugins/native_extensions/native_extensions_client.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>

namespace solvane {

namespace {

// The stamp line that heads every answer: name - HH:mm - dd-MM-yyyy - ZDR mark, then anything.
const QRegularExpression& stampPattern() {
    static const QRegularExpression pattern =
        ecma(QStringLiteral("^.+ - \\d{2}:\\d{2} - \\d{2}-\\d{2}-\\d{4} - ZDR [\u2713\u2717]"));
    return pattern;
}

const QRegularExpression& paragraphSeparator() {
    // A paragraph break is a newline, an optional run of white space, and another newline, so a
    // line of only spaces also separates paragraphs.
    static const QRegularExpression pattern = ecma(QStringLiteral("\\n\\s*\\n"));
    return pattern;
}

QString escapeHeading(QString text) {
    // The ampersand is escaped first; otherwise the "&" in "&lt;" would be escaped again into
    // "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

std::function<bool(const QString&)>& plainWriterOverride() {
    static std::function<bool(const QString&)> writer;
    return writer;
}

bool writePlainClipboard(const QString& text) {
    if (plainWriterOverride()) {
        return plainWriterOverride()(text);
    }
    // Without a GUI application there is no system clipboard to reach, so the plain write reports
    // failure.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text);
    // QClipboard reports no failure; the text counts as placed when the clipboard hands it back.
    return clipboard->text() == text;
}

} // namespace

std::optional<AnswerClipboardContent> answerClipboardContent(const std::optional<QString>& message) {
    // Lone surrogates would keep the expressions from matching at all.
    const QString text = trimWs(engine_text::wellFormed(message.value_or(QString())));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QStringList paragraphs;
    for (const QString& part : text.split(paragraphSeparator())) {
        const QString trimmed = trimWs(part);
        if (!trimmed.isEmpty()) {
            paragraphs.append(trimmed);
        }
    }

    AnswerClipboardContent content;
    qsizetype bodyStart = 0;
    // The trimmed text is non-empty and starts with a non-space character, so the first split part
    // is non-empty and at least one paragraph exists.
    const QString& first = paragraphs.first();
    // The length check rejects "**" and "****"; for example "**Why?**" gives the heading "Why?".
    if (first.startsWith(QLatin1String("**")) && first.endsWith(QLatin1String("**")) && first.size() > 4) {
        content.heading = trimWs(first.mid(2, first.size() - 4));
        bodyStart = 1;
    }
    // The stamp is recognised only in this one position, so a matching line further down stays in
    // the body.
    if (bodyStart < paragraphs.size() && stampPattern().match(paragraphs.at(bodyStart)).hasMatch()) {
        ++bodyStart;
    }
    content.body = trimWs(paragraphs.mid(bodyStart).join(QStringLiteral("\n\n")));

    const bool hasHeading = !content.heading.isEmpty();
    // For "**Why?**\n\nBecause." the plain text is "Why?\n\nBecause." and the HTML holds a bold
    // paragraph followed by the rendered body.
    content.plainText = hasHeading ? content.heading + QStringLiteral("\n\n") + content.body : content.body;
    content.html = QStringLiteral("<html><body>");
    if (hasHeading) {
        content.html +=
            QStringLiteral("<p><strong>") + escapeHeading(content.heading) + QStringLiteral("</strong></p>");
    }
    content.html += gfmToHtml(content.body) + QStringLiteral("</body></html>");
    return content;
}

QCoro::Task<bool> copyAnswerToClipboard(std::optional<QString> message) {
    const std::optional<AnswerClipboardContent> content = answerClipboardContent(message);
    if (!content) {
        co_return false;
    }
    const engine::MethodReply reply = co_await plugins::NativeExtensionsClient::writeClipboard(
        content->html.toStdString(), content->plainText.toStdString());
    if (reply.kind == engine::MethodReply::Kind::Success) {
        co_return true;
    }
    // Any reply other than Success, including an error from the native side, leads to the
    // plain-only fallback, and its result decides the outcome.
    co_return writePlainClipboard(content->plainText);
}

void setPlainClipboardWriterForTests(std::function<bool(const QString&)> writer) {
    plainWriterOverride() = std::move(writer);
}

} // namespace solvane
