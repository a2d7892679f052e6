/*
 * Exposes an answer view to screen readers through Qt's accessibility framework, using a factory
 * that `install()` registers once. `AnswerAccessible` reads text from the shown answer
 * (`view()->d->answer`) and passes caret, selection and character geometry to the view, mapping
 * widget coordinates to the screen. Each link becomes a child only when one is first asked for.
 * `child()` registers it with `QAccessible` and caches its id by link index in `links_`.
 * `dropLinksUnlessOf` deletes these children once another answer object is shown, and each link
 * keeps the answer it was made for, so `isValid()` turns false after the text changes.
 */
#include "components/prompt_window/answer_accessible.h"

#include "components/prompt_window/answer_markdown_view.h"
#include "components/prompt_window/answer_view_impl.h"

#include <QColor>

#include <algorithm>

using answer_blocks::Answer;
using answer_blocks::Block;
using answer_blocks::Kind;
using answer_blocks::Span;

namespace {

// Qt asks this for each object that needs an accessible interface, keyed by class name; returning
// null leaves every other object to Qt's other factories and defaults.
QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("AnswerMarkdownView") && object != nullptr && object->isWidgetType()) {
        return new AnswerAccessible(static_cast<AnswerMarkdownView*>(object));
    }
    return nullptr;
}

} // namespace

// One link of an answer: the words that are linked, where they stand in the answer's text and
// where the link leads; pressed, it is followed as a click follows it.
class AnswerLinkAccessible : public QAccessibleInterface,
                             public QAccessibleHyperlinkInterface,
                             public QAccessibleActionInterface {
public:
    // The link shares ownership of the answer it was made from, so `anchor()` can still read the
    // words after the view shows another answer; `start` and `end` are offsets into that answer's
    // text, end exclusive.
    AnswerLinkAccessible(AnswerAccessible* parent, std::shared_ptr<const Answer> answer, int start, int end,
                         QString target)
        : parent_(parent)
        , answer_(std::move(answer))
        , start_(start)
        , end_(end)
        , target_(std::move(target)) {}

    AnswerMarkdownView* view() const { return parent_->view(); }

    // Both interfaces ask whether it still stands for a link shown.
    bool isValid() const override { return view() != nullptr && view()->d->answer == answer_; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return anchor();
        case QAccessible::Description:
            return target_;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The boxes of its first and last characters (a link may wrap), on screen.
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect first = view()->characterRect(start_);
        // `qMax` keeps an empty link (end == start) on its own start character instead of the one
        // before it: with start 10 and end 10, both boxes are those of character 10.
        const QRect last = view()->characterRect(qMax(start_, end_ - 1));
        // For a link that wraps, the union of the first and last boxes also covers the parts of
        // both lines between them, not only the linked words.
        const QRect local = first.united(last);
        return QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.linked = true;
        s.focusable = true;
        s.invalid = !isValid();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::HyperlinkInterface) {
            return static_cast<QAccessibleHyperlinkInterface*>(this);
        }
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    // `answer_` is held here, so the words can be read even when the link is no longer valid.
    QString anchor() const override { return answer_->text.mid(start_, end_ - start_); }
    QString anchorTarget() const override { return target_; }
    int startIndex() const override { return start_; }
    int endIndex() const override { return end_; }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Press follows the link; focus puts the caret on it, as keys would.
    void doAction(const QString& name) override {
        if (!isValid()) {
            return;
        }
        if (name == pressAction()) {
            view()->followLink(QUrl(target_));
        } else if (name == setFocusAction()) {
            view()->setFocus(Qt::OtherFocusReason);
            // An empty selection at the link's start leaves the caret at the link's first
            // character.
            view()->setSelection(start_, start_);
        }
    }

private:
    AnswerAccessible* parent_;
    std::shared_ptr<const Answer> answer_;
    int start_;
    int end_;
    QString target_;
};

AnswerAccessible::AnswerAccessible(AnswerMarkdownView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

AnswerAccessible::~AnswerAccessible() {
    // A null answer never matches the cache check, so every link child still registered is deleted
    // along with the view's interface.
    dropLinksUnlessOf(nullptr);
}

void AnswerAccessible::install() {
    // A function-local static is initialised only once, even with concurrent calls, so the factory
    // is installed a single time however often `install()` runs.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
}

AnswerMarkdownView* AnswerAccessible::view() const {
    return static_cast<AnswerMarkdownView*>(widget());
}

void* AnswerAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AnswerAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
}

QString AnswerAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) {
        // The value of the view is its whole plain text, as one multi-line string.
        return view()->toPlainText();
    }
    return QAccessibleWidget::text(t);
}

void AnswerAccessible::dropLinksUnlessOf(const std::shared_ptr<const Answer>& answer) const {
    // The cache is kept only for the very same answer object (pointer equality), so a new answer
    // with equal text still drops the old children.
    if (linksOf_ == answer && answer != nullptr) {
        return;
    }
    for (const auto& [index, id] : links_) {
        QAccessible::deleteAccessibleInterface(id);
    }
    links_.clear();
    linksOf_ = answer;
}

int AnswerAccessible::childCount() const {
    // The count comes from the links of the text shown, not from `links_`, which holds only the
    // children made so far.
    return view() ? int(view()->d->links().size()) : 0;
}

QAccessibleInterface* AnswerAccessible::child(int index) const {
    AnswerMarkdownView* v = view();
    if (v == nullptr || index < 0 || index >= int(v->d->links().size())) {
        return nullptr;
    }
    // Children made for an earlier answer are dropped before the lookup, so an index never returns
    // a link of a text no longer shown.
    dropLinksUnlessOf(v->d->answer);
    const auto found = links_.find(index);
    if (found != links_.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    const auto& range = v->d->links()[size_t(index)];
    // `child()` is `const`, but the link needs a non-const parent to report as its `parent()`.
    // `range.link` indexes the answer's list of targets.
    auto* link = new AnswerLinkAccessible(const_cast<AnswerAccessible*>(this), v->d->answer, range.start,
                                          range.end, v->d->answer->links[size_t(range.link)]);
    // The registry takes ownership of the new link; it is deleted only through
    // `deleteAccessibleInterface` in `dropLinksUnlessOf`.
    links_.emplace(index, QAccessible::registerAccessibleInterface(link));
    return link;
}

int AnswerAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Only children already made can be found here; any other interface gives -1.
    for (const auto& [index, id] : links_) {
        if (QAccessible::accessibleInterface(id) == child) {
            return index;
        }
    }
    return -1;
}

QAccessibleInterface* AnswerAccessible::childAt(int x, int y) const {
    AnswerMarkdownView* v = view();
    if (v == nullptr) {
        return nullptr;
    }
    const QPoint local = v->mapFromGlobal(QPoint(x, y));
    // A point not on a link ends the search before any offsets are computed.
    if (v->linkAt(local).isEmpty()) {
        return nullptr;
    }
    const int offset = v->offsetAt(local);
    const auto& links = v->d->links();
    // Both the offset and the one before it are tried, so a point whose offset falls just past a
    // link's last character still finds that link. For a link spanning [5, 9), offset 9 fails (9 <
    // 9 is false) and 8 succeeds.
    for (int at : {offset, offset - 1}) {
        // With the links ordered by start, `upper_bound` finds the first link that starts after
        // `at`. The link before it is the last one starting at or before `at`, and it holds `at`
        // only if `at` is below its end.
        const auto it = std::upper_bound(links.begin(), links.end(), at,
                                         [](int value, const auto& range) { return value < range.start; });
        if (it != links.begin() && at < std::prev(it)->end) {
            return child(int(std::prev(it) - links.begin()));
        }
    }
    return nullptr;
}

void AnswerAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && view()->selectionStart() != view()->selectionEnd()) {
        *startOffset = view()->selectionStart();
        *endOffset = view()->selectionEnd();
    }
}

int AnswerAccessible::selectionCount() const {
    return view()->selectionStart() != view()->selectionEnd() ? 1 : 0;
}

void AnswerAccessible::addSelection(int startOffset, int endOffset) {
    view()->setSelection(startOffset, endOffset);
}

void AnswerAccessible::removeSelection(int) {
    // Removing the selection collapses it at the caret.
    view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
}

void AnswerAccessible::setSelection(int, int startOffset, int endOffset) {
    view()->setSelection(startOffset, endOffset);
}

int AnswerAccessible::cursorPosition() const {
    return view()->cursorPosition();
}

void AnswerAccessible::setCursorPosition(int position) {
    view()->setSelection(position, position);
}

QString AnswerAccessible::text(int startOffset, int endOffset) const {
    const QString& all = view()->d->answer->text;
    // Offsets are clamped to the text, and a negative end means the text's end. With 20
    // characters, (5, -1) gives 5..20 and (30, 40) gives an empty string at 20.
    const int from = qBound(0, startOffset, int(all.size()));
    const int to = qBound(from, endOffset < 0 ? int(all.size()) : endOffset, int(all.size()));
    return all.mid(from, to - from);
}

// The units around an offset are found in the laid-out text near it: the default reading of
// these calls walks the whole text for each (milliseconds per caret step in a long answer).
QString AnswerAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                       int* startOffset, int* endOffset) const {
    const int size = characterCount();
    // The offset equal to the size is accepted for words, lines and other units (the unit that
    // ends the text), but there is no character there.
    if (offset < 0 || offset > size || (offset == size && boundaryType == QAccessible::CharBoundary)) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const auto [start, end] = view()->unitAround(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString AnswerAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const {
    const int size = characterCount();
    *startOffset = *endOffset = -1;
    if (offset <= 0 || offset > size) {
        return {};
    }
    // At the text's end, the unit before is the one holding the last character. Elsewhere it is
    // the unit holding the character just before the current unit's start.
    const int unitStart = offset == size ? size : view()->unitAround(offset, boundaryType).first;
    if (unitStart <= 0) {
        return {};
    }
    return textAtOffset(unitStart - 1, boundaryType, startOffset, endOffset);
}

QString AnswerAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const {
    const int size = characterCount();
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset >= size) {
        return {};
    }
    // The next unit begins where the current one ends; there is none when the current unit reaches
    // the text's end.
    const int unitEnd = view()->unitAround(offset, boundaryType).second;
    if (unitEnd >= size) {
        return {};
    }
    return textAtOffset(unitEnd, boundaryType, startOffset, endOffset);
}

int AnswerAccessible::characterCount() const {
    // Counts UTF-16 code units, the same units every offset here uses.
    return int(view()->d->answer->text.size());
}

QRect AnswerAccessible::characterRect(int offset) const {
    // Boxes come from the view in widget coordinates and are moved to screen coordinates, which
    // accessibility clients expect.
    const QRect local = view()->characterRect(offset);
    return QRect(view()->mapToGlobal(local.topLeft()), local.size());
}

int AnswerAccessible::offsetAtPoint(const QPoint& point) const {
    return view()->offsetAt(view()->mapFromGlobal(point));
}

void AnswerAccessible::scrollToSubstring(int startIndex, int endIndex) {
    view()->setSelection(startIndex, endIndex);
}

// The look of the run around `offset`, in the names screen readers take (those of IAccessible2,
// which the platform bridge turns into its own): a run is a span of one style within a block,
// or the plain text between spans.
QString AnswerAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    const Answer& answer = *view()->d->answer;
    const int size = int(answer.text.size());
    if (offset < 0 || offset >= size) {
        *startOffset = *endOffset = qBound(0, offset, size);
        return {};
    }
    const Block& b = answer.blocks[size_t(view()->d->blockOf(offset))];
    int start = b.start;
    // The default run is the whole block plus the line feed after it, clipped at the text's end. A
    // block at 10 with length 5 ends at 16, or at 15 if the text has 15 characters.
    int end = qMin(size, b.start + b.length + 1);
    std::uint8_t style = 0;
    int link = -1;
    const auto& spans = answer.spans;
    const auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                        [](int value, const Span& s) { return value < s.start; });
    // The offset lies inside the last span that starts at or before it, so the run is exactly that
    // span, with its style and link.
    if (after != spans.begin() && offset < std::prev(after)->start + std::prev(after)->length) {
        const Span& s = *std::prev(after);
        start = s.start;
        end = s.start + s.length;
        style = s.style;
        link = s.link;
    } else {
        // Between spans, the run narrows to the gap between them within the block. If the previous
        // span ends at 12 in a block starting at 10, the run starts at 12; if the next span starts
        // at 20, it ends there.
        if (after != spans.begin()) {
            start = qMax(start, std::prev(after)->start + std::prev(after)->length);
        }
        if (after != spans.end()) {
            end = qMin(end, after->start);
        }
    }
    *startOffset = start;
    *endOffset = end;
    QStringList attributes;
    // A heading is reported as bold throughout and a code block as monospace throughout, whatever
    // its spans say.
    const bool heading = b.kind == Kind::Heading;
    if ((style & answer_blocks::Bold) || heading) {
        attributes << QStringLiteral("font-weight:700");
    }
    // Muted text (the description a picture shows) is reported as italic, like emphasis.
    if (style & (answer_blocks::Italic | answer_blocks::Muted)) {
        attributes << QStringLiteral("font-style:italic");
    }
    if ((style & answer_blocks::Code) || b.kind == Kind::Code) {
        attributes << QStringLiteral("font-family:monospace");
    }
    if (style & answer_blocks::Strike) {
        attributes << QStringLiteral("text-line-through-type:single");
    }
    if (link >= 0) {
        const QColor colour = QColor::fromRgba(answer_view_detail::kLinkColour);
        attributes
            << QStringLiteral("text-underline-style:solid") << QStringLiteral("text-underline-type:single")
            << QStringLiteral("color:rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    }
    // Each attribute is followed by a semicolon, e.g. `font-weight:700;font-style:italic;`; a
    // plain run gives an empty string.
    return attributes.isEmpty() ? QString() : attributes.join(QLatin1Char(';')) + QLatin1Char(';');
}
