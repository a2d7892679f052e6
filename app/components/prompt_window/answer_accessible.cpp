#include "components/prompt_window/answer_accessible.h"

#include "components/prompt_window/answer_markdown_view.h"

namespace {

QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("AnswerMarkdownView") && object != nullptr && object->isWidgetType()) {
        return new AnswerAccessible(static_cast<AnswerMarkdownView*>(object));
    }
    return nullptr;
}

} // namespace

AnswerAccessible::AnswerAccessible(AnswerMarkdownView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

void AnswerAccessible::install() {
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
        return view()->toPlainText();
    }
    return QAccessibleWidget::text(t);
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
    const QString all = view()->toPlainText();
    const int from = qBound(0, startOffset, int(all.size()));
    const int to = qBound(from, endOffset < 0 ? int(all.size()) : endOffset, int(all.size()));
    return all.mid(from, to - from);
}

int AnswerAccessible::characterCount() const {
    return int(view()->toPlainText().size());
}

QRect AnswerAccessible::characterRect(int offset) const {
    const QRect local = view()->characterRect(offset);
    return QRect(view()->mapToGlobal(local.topLeft()), local.size());
}

int AnswerAccessible::offsetAtPoint(const QPoint& point) const {
    return view()->offsetAt(view()->mapFromGlobal(point));
}

void AnswerAccessible::scrollToSubstring(int startIndex, int endIndex) {
    view()->setSelection(startIndex, endIndex);
}

QString AnswerAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}
