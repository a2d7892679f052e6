#include "components/prompt_window/answer_markdown_view.h"

#include "custom_code/functions/markdown_html.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextBlock>

namespace {

AnswerMarkdownView::LinkLauncher& linkLauncher() {
    static AnswerMarkdownView::LinkLauncher launcher;
    return launcher;
}

// The direction a block is set in: that of its first letter with a direction of its own, else
// the layout direction of the application (a line of only digits or symbols follows the page).
Qt::LayoutDirection directionOf(const QString& text) {
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return QGuiApplication::layoutDirection();
}

QString cssColor(const QColor& color) {
    return color.name(QColor::HexRgb);
}

} // namespace

AnswerMarkdownView::AnswerMarkdownView(QWidget* parent)
    : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // The document's own provider, so that no application-wide one (which may fetch from the
    // network) is asked for the images of an answer.
    document()->setResourceProvider([](const QUrl&) { return QVariant(); });
    connect(this, &QTextBrowser::anchorClicked, this, &AnswerMarkdownView::followLink);
    solvane::onThemeChange(this, [this] { applyLook(); });
}

void AnswerMarkdownView::setLinkLauncherForTests(LinkLauncher launcher) {
    linkLauncher() = std::move(launcher);
}

void AnswerMarkdownView::followLink(const QUrl& target) {
    const QString scheme = target.scheme().toLower();
    // Anything but a web address (javascript:, file:, data:, a bare anchor) stays inert.
    if (target.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return;
    }
    const QString address = target.toString(QUrl::FullyEncoded);
    if (linkLauncher()) {
        linkLauncher()(address);
        return;
    }
    solvane::startGuarded(QStringLiteral("Open link"), launchURL(address));
}

void AnswerMarkdownView::setMarkdownText(const QString& markdown) {
    if (markdown == markdown_ && !document()->isEmpty()) {
        return;
    }
    markdown_ = markdown;
    applyLook();
}

void AnswerMarkdownView::applyLook() {
    const auto theme = FlutterFlowTheme::of();
    const QString text = cssColor(theme->primaryText());
    const QString muted = cssColor(theme->secondaryText());
    const QString rule = cssColor(theme->alternate());
    const QString codeBack = cssColor(theme->primaryBackground());
    const QString link = cssColor(QColor::fromRgba(0xFF4791EC));
    document()->setDefaultFont(theme->bodyMedium().toFont());
    document()->setDefaultStyleSheet(
        QStringLiteral(
            "body { color: %1; }"
            "a { color: %2; text-decoration: underline; }"
            "p, ul, ol { margin-top: 0px; margin-bottom: 8px; }"
            "h1, h2, h3, h4 { margin-top: 8px; margin-bottom: 6px; }"
            "pre { background-color: %3; font-family: monospace; margin-top: 4px; margin-bottom: 8px; }"
            "code { font-family: monospace; background-color: %3; }"
            "blockquote { color: %4; margin-left: 12px; margin-right: 12px; }"
            "table { border-collapse: collapse; margin-bottom: 8px; }"
            "th, td { border: 1px solid %5; padding: 4px 8px; }"
            "th { font-weight: 600; background-color: %3; }")
            .arg(text, link, codeBack, muted, rule));
    // A code block ends in a line break inside <pre>, which Qt would draw as an empty last line.
    QString html = solvane::gfmToHtml(markdown_);
    html.replace(QLatin1String("\n</code></pre>"), QLatin1String("</code></pre>"));
    setHtml(html);
    applyBlockDirections();
    fitHeight();
}

void AnswerMarkdownView::applyBlockDirections() {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const Qt::LayoutDirection direction = directionOf(block.text());
        QTextBlockFormat format = block.blockFormat();
        // A block without a direction of its own already takes that of its first strong letter;
        // setting it anyway lays the block out a second time (milliseconds for a long answer).
        if (format.layoutDirection() == direction ||
            (format.layoutDirection() == Qt::LayoutDirectionAuto && block.textDirection() == direction)) {
            continue;
        }
        format.setLayoutDirection(direction);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

QVariant AnswerMarkdownView::loadResource(int type, const QUrl& name) {
    // Nothing is fetched for a rendered answer: a remote image would tell a third party that
    // (and when) the answer was read. Local image files are shown.
    if (type == QTextDocument::ImageResource && name.isLocalFile()) {
        return QTextBrowser::loadResource(type, name);
    }
    return {};
}

void AnswerMarkdownView::fitHeight() {
    const int width = qMax(1, viewport()->width());
    if (document()->textWidth() != width) {
        document()->setTextWidth(width);
    }
    const int height = qCeil(document()->size().height()) + 2 * frameWidth();
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
}

QSize AnswerMarkdownView::sizeHint() const {
    return {QTextBrowser::sizeHint().width(), qCeil(document()->size().height()) + 2 * frameWidth()};
}

QSize AnswerMarkdownView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void AnswerMarkdownView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

bool AnswerMarkdownView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        applyBlockDirections();
    }
    return QTextBrowser::event(event);
}
