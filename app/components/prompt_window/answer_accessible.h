#pragma once
// What a screen reader reads of an answer view: a read-only text of several lines, its whole
// text, the selection and the caret, and where each character is.

#include <QAccessibleWidget>

class AnswerMarkdownView;

class AnswerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AnswerAccessible(AnswerMarkdownView* view);

    // Makes screen readers see every answer view through this interface (once per process).
    static void install();

    AnswerMarkdownView* view() const;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};
