#pragma once
// What a screen reader reads of an answer view: a read-only text of several lines, its whole
// text, the selection and the caret, where each character is, the units around an offset (a
// character, a word, a sentence, a laid-out line, a paragraph) and the look of a run of text
// (bold, italic, code, struck, a link's underline and colour). Each link of the text is a child
// of the view: a hyperlink of its text (its place in the text, its target) with the link role,
// named by its words, which a press follows.

#include <QAccessibleWidget>

#include <memory>
#include <unordered_map>

class AnswerMarkdownView;
namespace answer_blocks {
struct Answer;
}

class AnswerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AnswerAccessible(AnswerMarkdownView* view);
    ~AnswerAccessible() override;

    // Makes screen readers see every answer view through this interface (once per process).
    static void install();

    AnswerMarkdownView* view() const;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    // The links of the text shown, as children.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    // The link children made so far for the text shown, by their index among its links; let go
    // of when another text is shown.
    void dropLinksUnlessOf(const std::shared_ptr<const answer_blocks::Answer>& answer) const;
    mutable std::shared_ptr<const answer_blocks::Answer> linksOf_;
    mutable std::unordered_map<int, QAccessible::Id> links_;
};
