#include "components/prompt_window/answer_markdown_view.h"

#include "components/prompt_window/answer_accessible.h"
#include "components/prompt_window/answer_view_impl.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

using answer_blocks::Answer;
using answer_blocks::Block;
using answer_blocks::Cell;
using answer_blocks::Kind;
using answer_blocks::Span;
using namespace answer_view_detail;

namespace {

AnswerMarkdownView::LinkLauncher& linkLauncher() {
    static AnswerMarkdownView::LinkLauncher launcher;
    return launcher;
}

} // namespace

AnswerMarkdownView::AnswerMarkdownView(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>()) {
    AnswerAccessible::install();
    static const bool readsAhead = [] {
        solvane::setShownAnswerHook([](const QString& shown) { AnswerBuilds::instance().readAhead(shown); });
        return true;
    }();
    Q_UNUSED(readsAhead);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    d->page = QGuiApplication::layoutDirection();
    solvane::onThemeChange(this, [this] {
        Look look = lookOf(*FlutterFlowTheme::of(), palette());
        if (look.setsTextAs(d->look)) {
            // Colours only: they are put on at paint.
            d->look = std::move(look);
            update();
            return;
        }
        relayoutKeepingView([this, &look] {
            d->look = std::move(look);
            ++d->lookGeneration;
        });
    });
    fitHeight(0, false);
}

AnswerMarkdownView::~AnswerMarkdownView() = default;

void AnswerMarkdownView::setLinkLauncherForTests(LinkLauncher launcher) {
    linkLauncher() = std::move(launcher);
}

int AnswerMarkdownView::pendingBuilds() {
    return AnswerBuilds::instance().pending();
}

quint64 AnswerMarkdownView::startedBuilds() {
    return buildsStarted;
}

void AnswerMarkdownView::waitForBuildsForTests() {
    AnswerBuilds::instance().waitForRunning();
}

void AnswerMarkdownView::finishBuilds() {
    AnswerBuilds::instance().finishAll();
}

void AnswerMarkdownView::setInstallBudgetForTests(std::chrono::nanoseconds budget) {
    AnswerBuilds::instance().installs.setBudget(budget);
}

void AnswerMarkdownView::setBuildStepObserverForBench(BuildStepObserver observer) {
    buildStepObserver = std::move(observer);
}

const QString& AnswerMarkdownView::markdownText() const {
    return d->markdown;
}

const QString& AnswerMarkdownView::shownMarkdown() const {
    return d->shown;
}

bool AnswerMarkdownView::isBuilding() const {
    return d->shownGeneration != d->wantedGeneration;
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
    if (markdown == d->markdown) {
        return;
    }
    d->markdown = markdown;
    rebuild();
}

void AnswerMarkdownView::rebuild() {
    ++d->wantedGeneration;
    if (d->markdown.isEmpty()) {
        // Nothing to split: shown at once (a split still running is dropped when it arrives).
        auto made = std::make_shared<Made>();
        made->answer = std::make_shared<const Answer>();
        made->estimates.answer = made->answer;
        install(std::move(made), QString());
        d->shownGeneration = d->wantedGeneration;
        return;
    }
    // One split in the making per view: a newer text waits for it and is split next.
    if (d->buildingGeneration == 0) {
        startBuildUnlessHidden();
    }
}

void AnswerMarkdownView::startBuildUnlessHidden() {
    // Nobody sees a view whose page is under another: its newest text is split when it is shown.
    d->waitsForShow = waitsUntilShown(this);
    if (!d->waitsForShow) {
        startBuild();
    }
}

void AnswerMarkdownView::startBuild() {
    d->waitsForShow = false;
    if (d->markdown.isEmpty() || d->shownGeneration == d->wantedGeneration) {
        return;
    }
    d->buildingGeneration = d->wantedGeneration;
    ++buildsStarted;
    AnswerBuilds::instance().start(this, d->markdown, d->buildingGeneration, d->width(this),
                                   d->look.metrics());
}

void AnswerMarkdownView::built(std::shared_ptr<Made> made, quint64 generation, const QString& markdown) {
    d->buildingGeneration = 0;
    if (generation != d->wantedGeneration) {
        releaseOffThread(std::move(made));
        startBuildUnlessHidden(); // a newer text came meanwhile: it is split now instead
        return;
    }
    AnswerBuilds::instance().installs.post(this,
                                           [this, made = std::move(made), generation, markdown]() mutable {
                                               if (generation != d->wantedGeneration) {
                                                   releaseOffThread(std::move(made));
                                                   return; // superseded while it waited for its turn
                                               }
                                               install(std::move(made), markdown);
                                               d->shownGeneration = generation;
                                               emit documentShown();
                                           });
}

void AnswerMarkdownView::install(std::shared_ptr<Made> made, const QString& markdown) {
    const QString before = QAccessible::isActive() ? toPlainText() : QString();
    // A selection is kept when the new text holds the same text at the same place (the same
    // answer again); otherwise it goes.
    const QString selected = selectedText();
    // The text shown before and its heights go on the work pool: a long answer's arrays are
    // megabytes. (Layouts hold the UI thread's fonts: they go here.)
    d->laid.clear();
    releaseOffThread(std::exchange(d->answer, std::move(made->answer)));
    releaseOffThread(std::exchange(d->estimates, std::move(made->estimates)));
    d->shown = markdown;
    d->laidAt = d->width(this);
    requestEstimates();
    if (selected.isEmpty() || selectedText() != selected) {
        d->anchor = d->position = 0;
    }
    prepare();
    fitHeight(0, false);
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, before, toPlainText());
        QAccessible::updateAccessibility(&event);
    }
}

QString AnswerMarkdownView::toPlainText() const {
    return d->answer->text;
}

int AnswerMarkdownView::blockCount() const {
    return d->blocks();
}

int AnswerMarkdownView::laidOutBlocks() const {
    return int(d->laid.size());
}

void AnswerMarkdownView::requestEstimates() {
    const int width = d->width(this);
    if (d->blocks() == 0 || d->estimatesCurrent(width)) {
        return;
    }
    // One job per view: when it arrives at a width or look that has gone meanwhile, the next
    // one starts for the current ones.
    if (!d->estimating) {
        d->estimating = true;
        AnswerBuilds::instance().estimate(this, d->answer, width, d->look.metrics());
    }
}

void AnswerMarkdownView::estimated(std::shared_ptr<Estimates> made) {
    d->estimating = false;
    const int width = d->width(this);
    if (made->answer != d->answer || made->width != width || made->metrics != d->look.metrics()) {
        releaseOffThread(std::move(made));
        requestEstimates();
        return;
    }
    // What stands at the top of the view stays there while the heights above it change.
    const QRect seen = visibleArea();
    const bool atEnd = !seen.isEmpty() && seen.bottom() >= height() - 1 && seen.top() > 0;
    const int anchor = seen.isEmpty() ? -1 : d->index.at(seen.top());
    const int into = anchor < 0 ? 0 : seen.top() - d->top(anchor);
    d->takeEstimates(std::move(*made), width);
    releaseOffThread(std::move(made));
    fitHeight(anchor < 0 || atEnd ? 0 : d->top(anchor) + into - seen.top(), atEnd);
    prepare();
    update();
}

QScrollArea* AnswerMarkdownView::body() const {
    if (!d->body) {
        for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                d->body = area;
                // Found on first need, which may be a reading of the view.
                auto* self = const_cast<AnswerMarkdownView*>(this);
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, self, [self] {
                    if (!self->d->adjusting) {
                        self->prepare();
                    }
                });
                break;
            }
        }
    }
    return d->body;
}

QRect AnswerMarkdownView::visibleArea() const {
    if (!isVisible()) {
        return {};
    }
    if (QScrollArea* area = body()) {
        const QWidget* port = area->viewport();
        const QPoint topLeft = mapFrom(port, QPoint(0, 0));
        return QRect(topLeft, port->size()).intersected(rect());
    }
    const QRect seen = visibleRegion().boundingRect();
    return seen.isEmpty() ? rect() : seen;
}

void AnswerMarkdownView::prepare() {
    const int n = d->blocks();
    if (n == 0) {
        return;
    }
    const int width = d->width(this);
    requestEstimates();
    const QRect seen = visibleArea();
    if (seen.isEmpty()) {
        fitHeight(0, false);
        return;
    }
    // What stands at the top of the visible part stays there: the block there and how far
    // into it the view's top is, or the end when the view is scrolled to its end.
    const bool atEnd = seen.bottom() >= height() - 1 && seen.top() > 0;
    const int anchorBlock = d->index.at(seen.top());
    const int anchorInto = seen.top() - d->top(anchorBlock);
    // The visible blocks now, at least once each: heights settle as the blocks above the view
    // keep their place.
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        // Scrolled to the end, the view stays there: what is in view is counted from the end.
        const int shift = d->top(anchorBlock) + anchorInto - seen.top();
        const int low = atEnd ? d->index.total() - seen.height() : seen.top() + shift;
        const int high = atEnd ? d->index.total() : seen.bottom() + shift + 1;
        for (int i = d->index.at(low); i < n && d->top(i) < high; ++i) {
            const int was = d->heights[size_t(i)];
            d->layOut(i, width);
            changed = changed || d->heights[size_t(i)] != was;
        }
        if (!changed) {
            break;
        }
    }
    const int scrollBy = atEnd ? 0 : d->top(anchorBlock) + anchorInto - seen.top();
    fitHeight(scrollBy, atEnd);
    // The blocks just beyond the visible part are laid out in the next turns, before anyone
    // scrolls to them.
    if (!d->aheadQueued) {
        d->aheadQueued = true;
        QTimer::singleShot(0, this, [this] {
            d->aheadQueued = false;
            const QRect area = visibleArea();
            if (area.isEmpty() || d->blocks() == 0) {
                return;
            }
            const int w = d->width(this);
            const int reach = int(area.height() * kAhead);
            const int first = d->index.at(area.top() - reach);
            const int last = d->index.at(area.bottom() + reach);
            const int anchor = d->index.at(area.top());
            const int into = area.top() - d->top(anchor);
            QElapsedTimer spent;
            spent.start();
            bool more = false;
            for (int i = first; i <= last && i < d->blocks(); ++i) {
                if (spent.nsecsElapsed() > 4'000'000) {
                    more = true;
                    break;
                }
                d->layOut(i, w);
            }
            d->trim(first, last);
            const bool end = area.bottom() >= height() - 1 && area.top() > 0;
            fitHeight(end ? 0 : d->top(anchor) + into - area.top(), end);
            if (more) {
                prepare();
            }
        });
    }
}

void AnswerMarkdownView::fitHeight(int scrollBy, bool keepEnd) {
    const int total = qMax(d->blocks() == 0 ? 0 : 1, d->index.total());
    QScrollArea* area = body();
    if (total != height() || minimumHeight() != total) {
        setFixedHeight(total);
        if (area != nullptr && area->widget() != nullptr && area->widget()->layout() != nullptr) {
            // The body's range follows now, so that the scroll below lands where it should.
            area->widget()->layout()->activate();
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(area, &request);
        }
    }
    if (area == nullptr || (scrollBy == 0 && !keepEnd)) {
        return;
    }
    QScrollBar* bar = area->verticalScrollBar();
    const bool was = std::exchange(d->adjusting, true);
    if (keepEnd) {
        bar->setValue(bar->maximum());
    } else {
        bar->setValue(bar->value() + scrollBy);
    }
    d->adjusting = was;
}

void AnswerMarkdownView::relayoutKeepingView(const std::function<void()>& change) {
    // The character at the top of the view, and how far below the top its line is: found in
    // the layout as it is before the change (the old width, look or page).
    const QRect seen = visibleArea();
    int keep = -1;
    int keepAt = 0;
    if (d->blocks() > 0 && !seen.isEmpty() && d->laidAt > 0) {
        keep = offsetAtWidth(QPoint(seen.left() + 1, seen.top() + 1), d->laidAt);
        keepAt = characterRectAtWidth(keep, d->laidAt).top() - seen.top();
    }
    const bool atEnd = !seen.isEmpty() && seen.bottom() >= height() - 1 && seen.top() > 0;
    if (change) {
        change();
    }
    const int width = d->width(this);
    d->laidAt = width;
    d->dropStale(width);
    if (d->blocks() == 0) {
        fitHeight(0, false);
        return;
    }
    // Until the estimates at the new width arrive, the blocks not laid out keep their heights.
    requestEstimates();
    if (keep < 0) {
        prepare();
        update();
        return;
    }
    // The new layout of the kept character's block and those after it on screen first.
    d->layOut(d->blockOf(keep), width);
    const int scrollBy = atEnd ? 0 : characterRect(keep).top() - keepAt - seen.top();
    fitHeight(scrollBy, atEnd);
    prepare();
    update();
}

QSize AnswerMarkdownView::sizeHint() const {
    return {QWidget::sizeHint().width(), qMax(d->blocks() == 0 ? 0 : 1, d->index.total())};
}

QSize AnswerMarkdownView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void AnswerMarkdownView::setExpectedTextWidth(int width) {
    d->expectedWidth = width;
}

void AnswerMarkdownView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (d->waitsForShow && d->buildingGeneration == 0) {
        startBuild();
    }
    body();
    prepare();
}

void AnswerMarkdownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool first = !d->resized;
    d->resized = true;
    if ((event->size().width() != event->oldSize().width() || first) && d->laidAt != d->width(this)) {
        relayoutKeepingView({});
    }
}

void AnswerMarkdownView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Blocks without a letter of their own direction follow the page.
        // Only they are laid out again; a block with letters of its own keeps its layout.
        const Qt::LayoutDirection page = QGuiApplication::layoutDirection();
        if (page != d->page) {
            relayoutKeepingView([this, page] { d->page = page; });
        }
    } else if (event->type() == QEvent::PaletteChange) {
        d->look.highlight = palette().color(QPalette::Active, QPalette::Highlight);
        d->look.highlightedText = palette().color(QPalette::Active, QPalette::HighlightedText);
        update();
    }
}

int AnswerMarkdownView::offsetAt(QPoint point) const {
    if (d->blocks() == 0) {
        return 0;
    }
    const int width = d->width(this);
    return offsetAtWidth(point, width);
}

int AnswerMarkdownView::offsetAtWidth(QPoint point, int width) const {
    const int i = d->index.at(point.y());
    Laid& l = d->layOut(i, width);
    const Block& b = d->answer->blocks[size_t(i)];
    const QPointF local(point.x(), point.y() - d->top(i));
    if (l.text) {
        return offsetIn(*l.text, local);
    }
    if (b.kind == Kind::Rule) {
        return b.start;
    }
    // A table: the cell under the point, or the nearest one.
    int best = 0;
    double bestDistance = 1e18;
    for (size_t c = 0; c < l.cellBoxes.size(); ++c) {
        const QRectF box = l.cellBoxes[c];
        const double dx =
            local.x() < box.left() ? box.left() - local.x() : std::max(0.0, local.x() - box.right());
        const double dy =
            local.y() < box.top() ? box.top() - local.y() : std::max(0.0, local.y() - box.bottom());
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(c);
        }
    }
    return l.cells.empty() ? b.start : offsetIn(*l.cells[size_t(best)], local);
}

QRect AnswerMarkdownView::characterRect(int offset) const {
    if (d->blocks() == 0) {
        return QRect(0, 0, 1, d->look.pitch);
    }
    const int width = d->width(this);
    return characterRectAtWidth(offset, width);
}

QRect AnswerMarkdownView::characterRectAtWidth(int offset, int width) const {
    const int i = d->blockOf(qBound(0, offset, int(d->answer->text.size())));
    Laid& l = d->layOut(i, width);
    const Block& b = d->answer->blocks[size_t(i)];
    const int top = d->top(i);
    const LaidText* text = textAt(l, *d->answer, b, offset);
    if (text == nullptr) {
        return QRect(0, top + b.marginTop, 1, l.height - b.marginTop - b.marginBottom);
    }
    QRectF caret = caretIn(*text, offset);
    const int local = offset - text->base;
    if (local < text->layout.text().size()) {
        const QTextLine line = text->layout.lineForTextPosition(local);
        const double next = line.cursorToX(local + 1);
        caret.setWidth(std::max(1.0, std::abs(next - line.cursorToX(local))));
        caret.moveLeft(text->origin.x() + std::min(next, line.cursorToX(local)));
    }
    return caret.translated(0, top).toAlignedRect();
}

QString AnswerMarkdownView::linkAt(QPoint point) const {
    if (d->blocks() == 0 || point.y() < 0 || point.y() >= d->index.total()) {
        return {};
    }
    const int offset = offsetAt(point);
    // The character on the side of the point, and the point within its drawn box.
    for (const int at : {offset, offset - 1}) {
        if (at < 0) {
            continue;
        }
        const QRect box = characterRect(at);
        if (!box.adjusted(-1, 0, 1, 0).contains(point)) {
            continue;
        }
        const QString link = linkAtOffset(at);
        if (!link.isEmpty()) {
            return link;
        }
    }
    return {};
}

QString AnswerMarkdownView::linkAtOffset(int offset) const {
    const auto& spans = d->answer->spans;
    const auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                        [](int value, const Span& s) { return value < s.start; });
    if (after == spans.begin()) {
        return {};
    }
    const Span& span = *std::prev(after);
    if (span.link < 0 || offset >= span.start + span.length) {
        return {};
    }
    return d->answer->links[size_t(span.link)];
}

QString AnswerMarkdownView::textIn(const QRect& area) const {
    QStringList lines;
    const int n = d->blocks();
    if (n == 0 || area.isEmpty()) {
        return {};
    }
    const int width = d->width(this);
    for (int i = d->index.at(area.top()); i < n && d->top(i) <= area.bottom(); ++i) {
        Laid& l = d->layOut(i, width);
        const int top = d->top(i);
        std::vector<const LaidText*> texts;
        if (l.text) {
            texts.push_back(l.text.get());
        }
        for (const auto& cell : l.cells) {
            texts.push_back(cell.get());
        }
        for (const LaidText* text : texts) {
            for (int k = 0; k < text->layout.lineCount(); ++k) {
                const QTextLine line = text->layout.lineAt(k);
                const double lineTop = top + text->origin.y() + k * text->pitch;
                if (lineTop + text->pitch <= area.top() || lineTop > area.bottom()) {
                    continue;
                }
                lines.append(text->layout.text()
                                 .mid(line.textStart(), line.textLength())
                                 .replace(QChar::LineSeparator, QLatin1Char(' '))
                                 .trimmed());
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString AnswerMarkdownView::selectedText() const {
    const int from = selectionStart();
    return d->answer->text.mid(from, selectionEnd() - from);
}

int AnswerMarkdownView::selectionStart() const {
    return qMin(d->anchor, d->position);
}

int AnswerMarkdownView::selectionEnd() const {
    return qMax(d->anchor, d->position);
}

int AnswerMarkdownView::cursorPosition() const {
    return d->position;
}

void AnswerMarkdownView::setSelection(int anchor, int position) {
    d->goalX = -1;
    place(anchor, position);
}

void AnswerMarkdownView::selectAll() {
    setSelection(0, int(d->answer->text.size()));
}

void AnswerMarkdownView::place(int anchor, int position) {
    const int size = int(d->answer->text.size());
    const int wasStart = selectionStart();
    const int wasEnd = selectionEnd();
    const int wasPosition = d->position;
    d->anchor = qBound(0, anchor, size);
    d->position = qBound(0, position, size);
    update();
    // A screen reader reads the selection when it changes and the text at the caret when the
    // caret moves (the selection's event does not say that the caret moved).
    const bool selected = wasStart != wasEnd || selectionStart() != selectionEnd();
    if (selected && (selectionStart() != wasStart || selectionEnd() != wasEnd)) {
        QAccessibleTextSelectionEvent event(this, selectionStart(), selectionEnd());
        event.setCursorPosition(d->position);
        ffUpdateAccessibility(&event);
    }
    if (d->position != wasPosition) {
        QAccessibleTextCursorEvent event(this, d->position);
        ffUpdateAccessibility(&event);
    }
}

void AnswerMarkdownView::copySelection() const {
    if (selectionStart() == selectionEnd()) {
        return;
    }
    QGuiApplication::clipboard()->setText(selectedText());
}
