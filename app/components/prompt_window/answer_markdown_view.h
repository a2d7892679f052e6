#pragma once
// The answer text of an answer window: GitHub-flavoured markdown rendered read-only, selectable
// with the mouse and the keys, copied with the keys or the context menu, read by screen readers.
// Answers come from models and can hold anything, so the view is inert on purpose: raw HTML
// never becomes markup, nothing is fetched (a picture shows its description), and only http and
// https links leave the view (through the link launcher). Each paragraph, list item and table
// cell is set in its own text's direction, so an Arabic answer reads right to left while an
// English one beside it reads left to right.
//
// An answer can be megabytes long (a window's text is the answer followed by earlier exchanges),
// so what the view costs follows what is on screen, not the answer's length: the text is split
// into its blocks once, on the work pool; only the blocks in and near the visible part of the
// view are laid out (each on its own, a few microseconds to a millisecond), the others are
// carried by an estimate of their height and laid out as they come near. When a block laid out
// above the visible part turns out taller or shorter than its estimate, the window's body is
// scrolled by the difference, so the text in view stays where it is; a new width lays out the
// visible blocks first and keeps the same text at the top of the view. Selection, copy and the
// screen reader's text are offsets into the answer's plain text and need no layout.
//
// Every line of a block is the style's line height apart, whatever scripts it holds: a fallback
// font (Arabic, an emoji) does not make its line taller, and the base font's lines are not
// tighter than the style asks. The baseline sits where the style's own font puts it.
//
// A view hidden in a shown window (its page is under another one) splits no text: the text
// asked for last is split once the view is shown again.

#include <QTextLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QScrollArea;

namespace answer_blocks {
struct Answer;
}
namespace answer_view_detail {
struct Made;
struct Estimates;
} // namespace answer_view_detail

class AnswerMarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit AnswerMarkdownView(QWidget* parent = nullptr);
    ~AnswerMarkdownView() override;

    // Shows the markdown once its blocks are made; the same text as before changes nothing.
    void setMarkdownText(const QString& markdown);
    // The text asked for last (it may still be in the making).
    const QString& markdownText() const;
    // The markdown whose text is shown.
    const QString& shownMarkdown() const;
    // Whether the text shown is not yet that of the markdown asked for last.
    bool isBuilding() const;

    // What a person sees and does with the text shown.
    // The plain text of the answer shown: blocks one a line, table cells separated by tabs.
    QString toPlainText() const;
    // The text of the lines that stand in `area` (the view's coordinates), one line a line.
    QString textIn(const QRect& area) const;
    // The part of the view that is on screen (within the window's body), in its coordinates.
    QRect visibleArea() const;
    QString selectedText() const;
    int selectionStart() const;
    int selectionEnd() const;
    int cursorPosition() const;
    // Selects from `anchor` to `position` (offsets into toPlainText()); the caret goes to
    // `position`.
    void setSelection(int anchor, int position);
    void selectAll();
    // Puts the selected text on the clipboard (nothing when nothing is selected).
    void copySelection() const;
    // The offset into toPlainText() under a point of the view (the nearest one).
    int offsetAt(QPoint point) const;
    // Where the character at `offset` is drawn, in the view's coordinates.
    QRect characterRect(int offset) const;
    // The target of the link under a point, empty when none.
    QString linkAt(QPoint point) const;
    // The target of the link that holds the character at `offset`, empty when none.
    QString linkAtOffset(int offset) const;
    // Blocks that are laid out now (the rest carry estimates).
    int laidOutBlocks() const;
    // Blocks of the text shown.
    int blockCount() const;

    // Splits being made or waiting to be shown, in all views.
    static int pendingBuilds();
    // Splits started in all views since the process began (tests and benches count the work).
    static quint64 startedBuilds();
    // Waits for every split in the making and shows the current ones now (tests and the
    // gallery; the event loop does this by itself).
    static void finishBuilds();
    // Waits until no split is being made (it may still wait to be shown; tests).
    static void waitForBuildsForTests();
    // What one turn of the event loop may spend on showing made splits (8 ms unless set).
    static void setInstallBudgetForTests(std::chrono::nanoseconds budget);
    // The steps of a view's split, told as each ends (on the thread that ran it) to a bench that
    // breaks down the time from an answer's last byte to its paint: "split started" (a pool
    // thread took it), "split" (the blocks made), "estimated" (their heights), "split arrived"
    // (the UI thread has it). `atNs` is on the steady clock.
    using BuildStepObserver =
        std::function<void(const AnswerMarkdownView* view, const char* step, qint64 atNs)>;
    static void setBuildStepObserverForBench(BuildStepObserver observer);

    // Opens a link target that was tapped. Only called for http and https addresses. The
    // default starts launchURL and logs its failure ("Open link: ..."); tests replace it.
    using LinkLauncher = std::function<void(const QString& address)>;
    static void setLinkLauncherForTests(LinkLauncher launcher);

    // Follows a tapped link target the way a click does.
    void followLink(const QUrl& target);

    // The text width estimates are made at until the view is first laid out (its window knows it
    // before its layout has run). 0: the view's own width.
    void setExpectedTextWidth(int width);

    // As tall as the text at the view's width (laid-out blocks and estimates): the answer
    // window's body scrolls, not the view itself.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A newly made text is shown.
    void documentShown();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class AnswerBuilds;
    friend class AnswerAccessible;
    friend class AnswerLinkAccessible;
    struct Impl;
    void rebuild();
    void startBuild();
    void startBuildUnlessHidden();
    void built(std::shared_ptr<answer_view_detail::Made> made, quint64 generation, const QString& markdown);
    void install(std::shared_ptr<answer_view_detail::Made> made, const QString& markdown);
    // Heights are estimated anew on the work pool when the width or the look's metrics changed.
    void requestEstimates();
    void estimated(std::shared_ptr<answer_view_detail::Estimates> made);
    // Lays out the blocks in and near the visible part; `anchor` keeps the text in view still.
    void prepare();
    // Makes `change` (a new look or direction; a new width has come already) and lays out
    // again what it touches, the text at the top of the view kept there.
    void relayoutKeepingView(const std::function<void()>& change);
    void fitHeight(int scrollBy, bool keepEnd);
    QScrollArea* body() const;
    int offsetAtWidth(QPoint point, int width) const;
    QRect characterRectAtWidth(int offset, int width) const;
    // Sets the selection and the caret; tells screen readers what moved.
    void place(int anchor, int position);
    void ensureCursorVisible();
    // Where the caret goes by one character, word or line from `position` (grapheme clusters
    // and words as the text's layout reads them; lines at the caret's remembered x).
    int stepCursor(int position, bool forward, QTextLayout::CursorMode mode) const;
    int stepLine(int position, bool down);
    // The start or the end of the line the caret stands on.
    int lineEdge(int position, bool end) const;
    // The range [start, end) of the unit (character, word, sentence, line, paragraph) that
    // holds `offset`; units follow each other without gaps.
    std::pair<int, int> unitAround(int offset, int boundary) const;

    std::unique_ptr<Impl> d;
};
