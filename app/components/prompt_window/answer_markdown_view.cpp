#include "components/prompt_window/answer_markdown_view.h"

#include "custom_code/functions/markdown_html.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_turn_queue.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "flutter_flow/work_pool.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <list>
#include <utility>

using namespace std::chrono_literals;

namespace {

AnswerMarkdownView::LinkLauncher& linkLauncher() {
    static AnswerMarkdownView::LinkLauncher launcher;
    return launcher;
}

void applyBlockDirections(QTextDocument* document, Qt::LayoutDirection page) {
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const Qt::LayoutDirection direction = paragraphDirection(block.text(), page);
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

// Where a bullet list keeps the bullet it asked for: the text layout draws no bullet for it (its
// bullet would stand a space's width from the text and be centred on the font's height from the
// top of the line, which in a line set in an Arabic face puts it at the top), the view draws it.
constexpr int kBulletStyle = QTextFormat::UserProperty + 1;

void takeOverBullets(QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        if (list == nullptr) {
            continue;
        }
        QTextListFormat format = list->format();
        const QTextListFormat::Style style = format.style();
        if (style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle &&
            style != QTextListFormat::ListSquare) {
            continue;
        }
        format.setProperty(kBulletStyle, int(style));
        format.setStyle(QTextListFormat::ListStyleUndefined);
        list->setFormat(format);
    }
}

// Draws the bullets of the lists whose bullets the view took over: on the first line of each
// item, centred on the middle of the line's lower-case letters above its baseline, a gap of
// half the font's size before the text's reading start.
void drawBullets(QPainter& painter, QTextDocument* document, const QColor& color, const QRectF& clip) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextList* list = block.textList();
        if (list == nullptr || !list->format().hasProperty(kBulletStyle) || block.layout() == nullptr ||
            block.layout()->lineCount() == 0) {
            continue;
        }
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        if (!clip.isEmpty() && !box.intersects(clip)) {
            continue;
        }
        const QTextLine line = block.layout()->lineAt(0);
        const QFont font = block.charFormat().font().resolve(document->defaultFont());
        const QFontMetricsF metrics(font);
        const double size = qMax(4.0, std::round(metrics.xHeight() * 0.55));
        const double gap = std::round(QFontInfo(font).pixelSize() * 0.55);
        const QRectF text = line.naturalTextRect().translated(box.topLeft());
        const double baseline = box.top() + line.y() + line.ascent();
        const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
        const double left = rightToLeft ? text.right() + gap : text.left() - gap - size;
        const QRectF bullet(std::round(left), std::round(baseline - metrics.xHeight() / 2 - size / 2), size,
                            size);
        const auto style = QTextListFormat::Style(list->format().intProperty(kBulletStyle));
        painter.setPen(style == QTextListFormat::ListCircle ? QPen(color, 1) : Qt::NoPen);
        painter.setBrush(style == QTextListFormat::ListCircle ? QBrush() : QBrush(color));
        if (style == QTextListFormat::ListSquare) {
            painter.drawRect(bullet);
        } else {
            painter.drawEllipse(style == QTextListFormat::ListCircle ? bullet.adjusted(0.5, 0.5, -0.5, -0.5)
                                                                     : bullet);
        }
    }
    painter.restore();
}

QString cssColor(const QColor& color) {
    return color.name(QColor::HexRgb);
}

QString styleSheetOf(const FlutterFlowTheme& theme) {
    const QString text = cssColor(theme.primaryText());
    const QString muted = cssColor(theme.secondaryText());
    const QString rule = cssColor(theme.alternate());
    const QString codeBack = cssColor(theme.primaryBackground());
    const QString link = cssColor(QColor::fromRgba(0xFF4791EC));
    return QStringLiteral(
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
        .arg(text, link, codeBack, muted, rule);
}

// What a document is made from: values only, nothing of the view (the view may be gone by the
// time the document is made).
struct DocumentInput {
    QString markdown;
    QFont font;
    QString styleSheet;
    Qt::LayoutDirection pageDirection;
    int width; // the view's text width when the document was asked for
    // Where the document goes when made: the view's thread, taken when the build starts. (At
    // exit the application object may be gone while a build still runs: the pool is waited for
    // only after that.)
    QThread* uiThread;
};

// Each line of a laid-out block keeps the font engine it was shaped with, and a paint shapes the
// line again with it. The engines of the thread that made the document belong to that thread:
// used on the UI thread they would be shared with that thread's next build, and they are freed
// with the thread's fonts when an idle pool thread ends (an untouched preview then drew with
// freed fonts). Setting a block's font again drops the engine it keeps and leaves its lines
// where they are; the first paint shapes with the UI thread's engines. Done where the document
// is made, as its last use there: for a long answer it is a walk over a hundred thousand blocks
// (35–40 ms for 5 MB), which the UI thread did on the document's arrival.
void forgetTheMakersFonts(QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (QTextLayout* layout = block.layout()) {
            layout->setFont(layout->font());
        }
    }
}

// Frees a document nobody shows any more on the work pool. A long answer's document takes
// 100–200 ms to free (every block, line and format: 5 MB of answer), which the UI thread spent
// whenever a newer answer, a closed window or a newer text took its place. Nothing of the UI
// thread may refer to it any more (no view, no cursor, no guarded pointer it still reads).
void discardDocument(QTextDocument* document) {
    if (document == nullptr) {
        return;
    }
    document->setParent(nullptr);
    // A timer of this thread cannot be stopped from another one: a text edit's document still
    // being laid out in steps (it was taken over a moment ago) is freed here, as before.
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance()) {
        QObjectList parts = document->children();
        parts.append(document);
        for (QObject* part : parts) {
            if (!events->registeredTimers(part).isEmpty()) {
                delete document;
                return;
            }
        }
    }
    document->moveToThread(nullptr);
    solvane::startOnWorkPool(
        [document] {
            document->moveToThread(QThread::currentThread()); // an object of no thread may be taken
            delete document;
        },
        // Before documents still to be made: it gives memory back.
        solvane::WorkOrder::Prompt);
}

// Runs on a pool thread. QTextDocument, QFont, the HTML import and text layout are reentrant
// (images are sized from QImage off the GUI thread); the document is handed to the UI thread.
QTextDocument* makeDocument(const DocumentInput& input) {
    auto* document = new QTextDocument;
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    // The document's own provider, so that no application-wide one (which may fetch from the
    // network) is asked for the images of an answer.
    document->setResourceProvider([](const QUrl&) { return QVariant(); });
    // An answer that shows Arabic is set in the Arabic faces first (Latin letters still come from
    // the body face): every line, a table cell of digits as much as one of words, then has the
    // same ascent, and the runs beside each other share one baseline.
    document->setDefaultFont(fontForText(input.font, input.markdown));
    document->setDefaultStyleSheet(input.styleSheet);
    // A code block ends in a line break inside <pre>, which Qt would draw as an empty last line.
    QString html = solvane::gfmToHtml(input.markdown);
    html.replace(QLatin1String("\n</code></pre>"), QLatin1String("</code></pre>"));
    document->setHtml(html);
    takeOverBullets(document);
    applyBlockDirections(document, input.pageDirection);
    // Laid out here, at the view's width: the view paints it as it is until a touch or a quiet
    // moment hands it to the text edit (which lays out every document it is given once more).
    // Laying out to the end leaves no layout timer running in this thread.
    document->setTextWidth(input.width);
    document->documentLayout()->documentSize();
    forgetTheMakersFonts(document);
    // Finishing the layout leaves a zero timer of the layout's (its size change reported): it
    // fires here, so the document reaches the UI thread with no timer of its own.
    QCoreApplication::processEvents();
    document->moveToThread(input.uiThread);
    return document;
}

} // namespace

// The documents in the making for all views, and the queue that installs the made ones a few
// per turn of the event loop. Lives as long as the process.
class AnswerDocumentBuilds : public QObject {
public:
    static AnswerDocumentBuilds& instance() {
        static auto* builds = new AnswerDocumentBuilds;
        return *builds;
    }

    void start(AnswerMarkdownView* view, DocumentInput input, quint64 generation) {
        auto* watcher = new QFutureWatcher<QTextDocument*>(this);
        running_.push_back({view, generation, input.markdown, input.pageDirection, watcher, input.width});
        // A document waits in the queue only for its install; one that is made while answers
        // still arrive is handed to its text edit once they have settled.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { arrived(watcher); });
        watcher->setFuture(solvane::runOnWorkPool([input = std::move(input)] { return makeDocument(input); },
                                                  solvane::WorkOrder::Display));
    }

    int pending() const { return int(running_.size() + installs.size()); }

    // Waits for the documents in the making.
    void waitForRunning() {
        for (const Running& build : running_) {
            build.watcher->waitForFinished();
        }
    }

    void finishAll() {
        while (!running_.empty() || !installs.isEmpty()) {
            while (!running_.empty()) {
                QFutureWatcher<QTextDocument*>* watcher = running_.front().watcher;
                watcher->disconnect(this);
                watcher->waitForFinished();
                // The document's move to this thread is complete before it is touched here.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
                arrived(watcher);
            }
            installs.runAll();
        }
        adoptAll();
    }

    // A view now paints a made document of its own. While a screen reader is listening, which
    // reads the text edit's document, the text edits take theirs over once no document has come
    // for a while, a few per turn; otherwise at the first touch.
    void previewing(AnswerMarkdownView* view) {
        if (!QAccessible::isActive() && !screenReaderForTests) {
            return;
        }
        previews_.append(view);
        if (!settle_) {
            settle_ = new QTimer(this);
            settle_->setSingleShot(true);
            connect(settle_, &QTimer::timeout, this, [this] {
                for (const QPointer<AnswerMarkdownView>& waiting : std::exchange(previews_, {})) {
                    if (waiting) {
                        installs.post(waiting, [view = waiting.data()] { view->adoptPreview(); });
                    }
                }
            });
        }
        settle_->start(settleDelay);
    }

    // Every view's text edit takes its painted document over now.
    void adoptAll() {
        previews_.clear();
        for (AnswerMarkdownView* view : views_) {
            view->adoptPreview();
        }
        installs.runAll();
    }

    QList<AnswerMarkdownView*> views_; // every view alive

    std::chrono::milliseconds settleDelay{400};
    bool screenReaderForTests = false;

    // A long answer takes milliseconds to lay out on installing, and many answers can end in
    // the same frame: past the budget the rest waits for the next turn.
    FFTurnQueue installs{8ms};

private:
    struct Running {
        QPointer<AnswerMarkdownView> view;
        quint64 generation;
        QString markdown;
        Qt::LayoutDirection pageDirection;
        QFutureWatcher<QTextDocument*>* watcher;
        int width;
    };

    void arrived(QFutureWatcher<QTextDocument*>* watcher) {
        auto it = std::find_if(running_.begin(), running_.end(),
                               [watcher](const Running& r) { return r.watcher == watcher; });
        if (it == running_.end()) {
            return;
        }
        const Running build = *it;
        running_.erase(it);
        QTextDocument* document = watcher->result();
        watcher->deleteLater();
        if (!build.view) {
            discardDocument(document); // the view was closed while its document was made
            return;
        }
        build.view->built(document, build.generation, build.markdown, build.pageDirection, build.width);
    }

    std::list<Running> running_;
    QList<QPointer<AnswerMarkdownView>> previews_;
    QTimer* settle_ = nullptr;
};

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
    document()->setResourceProvider([](const QUrl&) { return QVariant(); });
    connect(this, &QTextBrowser::anchorClicked, this, &AnswerMarkdownView::followLink);
    solvane::onThemeChange(this, [this] {
        // A view that never had a text shows its own empty document, in the font a made one
        // would have (its one empty line is as high): no document is made for it (sixteen
        // windows opening made sixteen empty ones, only to drop them).
        if (wantedGeneration_ == 0 && markdown_.isEmpty()) {
            document()->setDefaultFont(FlutterFlowTheme::of()->bodyMedium().toFont());
            fitHeight();
            return;
        }
        rebuild();
    });
    AnswerDocumentBuilds::instance().views_.append(this);
}

AnswerMarkdownView::~AnswerMarkdownView() {
    AnswerDocumentBuilds::instance().views_.removeOne(this);
    // The documents of the view (shown, painted, waiting for their turn) are freed on the work
    // pool: the text edit lets go of its document first (it takes an empty one of its own).
    if (document()->parent() == this) {
        setDocument(nullptr);
    }
    preview_ = nullptr;
    for (QTextDocument* made : findChildren<QTextDocument*>(Qt::FindDirectChildrenOnly)) {
        discardDocument(made);
    }
}

void AnswerMarkdownView::setLinkLauncherForTests(LinkLauncher launcher) {
    linkLauncher() = std::move(launcher);
}

int AnswerMarkdownView::pendingBuilds() {
    return AnswerDocumentBuilds::instance().pending();
}

namespace {
quint64 documentsStarted = 0;
} // namespace

quint64 AnswerMarkdownView::startedBuilds() {
    return documentsStarted;
}

void AnswerMarkdownView::waitForMadeDocumentsForTests() {
    AnswerDocumentBuilds::instance().waitForRunning();
}

void AnswerMarkdownView::finishBuilds() {
    AnswerDocumentBuilds::instance().finishAll();
}

void AnswerMarkdownView::setInstallBudgetForTests(std::chrono::nanoseconds budget) {
    AnswerDocumentBuilds::instance().installs.setBudget(budget);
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
    if (markdown == markdown_) {
        return;
    }
    markdown_ = markdown;
    rebuild();
}

void AnswerMarkdownView::rebuild() {
    ++wantedGeneration_;
    // One document in the making per view: a newer text waits for it and is made next.
    if (buildingGeneration_ == 0) {
        startBuildUnlessHidden();
    }
}

void AnswerMarkdownView::startBuildUnlessHidden() {
    // Nobody sees a view whose page is under another: its newest text is made when it is shown
    // (a chat opened in a page on top made every document twice, once for the page underneath).
    waitsForShow_ = waitsUntilShown(this);
    if (!waitsForShow_) {
        startBuild();
    }
}

void AnswerMarkdownView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    if (waitsForShow_ && buildingGeneration_ == 0) {
        startBuild();
    }
}

void AnswerMarkdownView::startBuild() {
    waitsForShow_ = false;
    buildingGeneration_ = wantedGeneration_;
    ++documentsStarted;
    const auto theme = FlutterFlowTheme::of();
    AnswerDocumentBuilds::instance().start(
        this,
        DocumentInput{markdown_, theme->bodyMedium().toFont(), styleSheetOf(*theme),
                      QGuiApplication::layoutDirection(), buildWidth(), thread()},
        buildingGeneration_);
}

void AnswerMarkdownView::built(QTextDocument* document, quint64 generation, const QString& markdown,
                               Qt::LayoutDirection pageDirection, int width) {
    buildingGeneration_ = 0;
    if (generation != wantedGeneration_) {
        discardDocument(document); // a newer text came meanwhile: it is made now instead
        startBuildUnlessHidden();
        return;
    }
    // Owned by the view from here on: a view closed before its turn takes the document with it.
    document->setParent(this);
    QPointer<QTextDocument> made(document);
    AnswerDocumentBuilds::instance().installs.post(
        this, [this, made, generation, markdown, pageDirection, width] {
            if (!made) {
                return;
            }
            if (generation != wantedGeneration_) {
                discardDocument(made.data()); // superseded while it waited for its turn
                return;
            }
            // Made at a width the view no longer has (its window was laid out or resized
            // meanwhile): made again at the new one, off this thread, unless someone is at work
            // in the view (they get the text edit's document at once, laid out here).
            if (width != buildWidth() && !hasFocus() && !underMouse()) {
                discardDocument(made.data());
                rebuild();
                return;
            }
            install(made.data(), pageDirection, width);
            shownGeneration_ = generation;
            shown_ = markdown;
            emit documentShown();
        });
}

void AnswerMarkdownView::install(QTextDocument* document, Qt::LayoutDirection pageDirection, int width) {
    QTextDocument* painted = std::exchange(preview_, nullptr);
    if (painted != nullptr && painted != document) {
        discardDocument(painted);
    }
    // The page's direction changed while the document was made: neutral lines follow it.
    if (pageDirection != QGuiApplication::layoutDirection()) {
        ::applyBlockDirections(document, QGuiApplication::layoutDirection());
    }
    // Someone at work in the view (a selection, the pointer over a link) gets the text edit's
    // document at once; otherwise the view paints the made document as it was laid out.
    if (width != buildWidth() || hasFocus() || underMouse()) {
        adopt(document);
    } else {
        preview_ = document;
        fitHeight();
        viewport()->update();
        AnswerDocumentBuilds::instance().previewing(this);
    }
}

void AnswerMarkdownView::adoptPreview() {
    if (preview_ == nullptr) {
        return;
    }
    QTextDocument* document = preview_;
    preview_ = nullptr;
    adopt(document);
}

void AnswerMarkdownView::adopt(QTextDocument* document) {
    // A selection is kept when the new text holds the same text at the same place (a new look,
    // or the same answer again). (No cursor on the previous document outlives the change: it
    // is freed on another thread.)
    QString selected;
    int anchor = 0;
    int position = 0;
    {
        const QTextCursor before = textCursor();
        selected = before.selectedText();
        anchor = before.anchor();
        position = before.position();
    }

    // The first document is the text control's own, which it deletes itself on the change.
    QTextDocument* previous = this->document();
    const bool ownPrevious = previous != document && previous->parent() == this;
    setDocument(document);
    if (ownPrevious) {
        discardDocument(previous);
    }
    fitHeight();

    const int end = document->characterCount() - 1;
    if (!selected.isEmpty() && anchor <= end && position <= end) {
        QTextCursor again(document);
        again.setPosition(anchor);
        again.setPosition(position, QTextCursor::KeepAnchor);
        if (again.selectedText() == selected) {
            setTextCursor(again);
        }
    }
    viewport()->update();
}

void AnswerMarkdownView::setExpectedTextWidth(int width) {
    expectedWidth_ = width;
}

int AnswerMarkdownView::buildWidth() const {
    return qMax(1, laidOut_ || expectedWidth_ <= 0 ? viewport()->width() : expectedWidth_);
}

QTextDocument* AnswerMarkdownView::shownDocument() const {
    return preview_ != nullptr ? preview_.data() : document();
}

void AnswerMarkdownView::setSettleDelayForTests(std::chrono::milliseconds delay) {
    AnswerDocumentBuilds::instance().settleDelay = delay;
}

void AnswerMarkdownView::setScreenReaderListeningForTests(bool listening) {
    AnswerDocumentBuilds::instance().screenReaderForTests = listening;
}

void AnswerMarkdownView::applyBlockDirections() {
    ::applyBlockDirections(document(), QGuiApplication::layoutDirection());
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
    if (preview_ == nullptr) {
        const int width = qMax(1, viewport()->width());
        if (document()->textWidth() != width) {
            document()->setTextWidth(width);
        }
    }
    const int height = qCeil(shownDocument()->size().height()) + 2 * frameWidth();
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
}

QSize AnswerMarkdownView::sizeHint() const {
    return {QTextBrowser::sizeHint().width(), qCeil(shownDocument()->size().height()) + 2 * frameWidth()};
}

QSize AnswerMarkdownView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void AnswerMarkdownView::paintEvent(QPaintEvent* event) {
    if (preview_ == nullptr) {
        QTextBrowser::paintEvent(event);
    } else {
        // As the text edit paints its document: the widget's palette, nothing selected, no cursor.
        QPainter painter(viewport());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.clip = event->rect();
        preview_->documentLayout()->draw(&painter, context);
    }
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    drawBullets(
        painter, shownDocument(), FlutterFlowTheme::of()->primaryText(),
        QRectF(event->rect()).translated(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

void AnswerMarkdownView::resizeEvent(QResizeEvent* event) {
    laidOut_ = true;
    // The made document was laid out at the old width: the text edit lays it out at the new one.
    if (preview_ != nullptr && qRound(preview_->textWidth()) != viewport()->width()) {
        adoptPreview();
    }
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

bool AnswerMarkdownView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
        // Selecting, links and the context menu are the text edit's: it takes the document over.
        adoptPreview();
        break;
    default:
        break;
    }
    return QTextBrowser::viewportEvent(event);
}

bool AnswerMarkdownView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
        adoptPreview();
        applyBlockDirections();
        break;
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        adoptPreview();
        break;
    default:
        break;
    }
    return QTextBrowser::event(event);
}
