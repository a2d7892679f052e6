#pragma once
// The answer text of an answer window: GitHub-flavoured markdown rendered read-only, selectable
// with the mouse and copied through the standard context menu. Answers come from models and
// can hold anything, so the view is inert on purpose: raw HTML never becomes markup (the
// shared markdown conversion runs in cmark's safe mode), no resource is fetched from anywhere
// but a local file, and only http and https links leave the view (through the link launcher).
// Each paragraph, list item and table cell is set in its own text's direction, so an Arabic
// answer reads right to left while an English one beside it reads left to right.
//
// Turning a long answer into a document (markdown to HTML, HTML to blocks, block directions)
// takes milliseconds, and sixteen answers can end within one frame: the document is made on a
// pool thread and installed on the UI thread later, a few documents per turn of the event loop.
// The newest text always wins: a document made from an older text is never installed, and a
// view has at most one document in the making (a text that arrives meanwhile is made next).

#include <QTextBrowser>

#include <chrono>
#include <functional>

class AnswerMarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    explicit AnswerMarkdownView(QWidget* parent = nullptr);
    ~AnswerMarkdownView() override;

    // Shows the markdown once its document is made; the same text as before changes nothing.
    void setMarkdownText(const QString& markdown);
    // The text asked for last (it may still be in the making).
    const QString& markdownText() const { return markdown_; }
    // The text whose document is shown.
    const QString& shownMarkdown() const { return shown_; }
    // Whether the document shown is not yet the one of the text and look asked for last.
    bool isBuilding() const { return shownGeneration_ != wantedGeneration_; }

    // Documents being made or waiting to be installed, in all views.
    static int pendingBuilds();
    // Waits for every document in the making and installs the current ones now (tests and the
    // gallery; the event loop does this by itself).
    static void finishBuilds();
    // What one turn of the event loop may spend on installing documents (8 ms unless set).
    static void setInstallBudgetForTests(std::chrono::nanoseconds budget);

    // Opens a link target that was tapped. Only called for http and https addresses. The
    // default starts launchURL and logs its failure ("Open link: ..."); tests replace it.
    using LinkLauncher = std::function<void(const QString& address)>;
    static void setLinkLauncherForTests(LinkLauncher launcher);

    // Follows a tapped link target the way a click does.
    void followLink(const QUrl& target);

    // As tall as the laid-out text at the view's width: the answer window's body scrolls, not
    // the view itself.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class AnswerDocumentBuilds;
    // Asks for a document of the current text in the current look.
    void rebuild();
    void startBuild();
    // The made document of `generation` is here (on the UI thread).
    void built(QTextDocument* document, quint64 generation, const QString& markdown,
               Qt::LayoutDirection pageDirection);
    void install(QTextDocument* document, Qt::LayoutDirection pageDirection);
    void applyBlockDirections();
    void fitHeight();

    QString markdown_;
    QString shown_;
    quint64 wantedGeneration_ = 0;
    quint64 shownGeneration_ = 0;
    quint64 buildingGeneration_ = 0; // the document in the making, 0 when none
};
