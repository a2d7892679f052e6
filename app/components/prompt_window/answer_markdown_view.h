#pragma once
// The answer text of an answer window: GitHub-flavoured markdown rendered read-only, selectable
// with the mouse and copied through the standard context menu. Answers come from models and
// can hold anything, so the view is inert on purpose: raw HTML never becomes markup (the
// shared markdown conversion runs in cmark's safe mode), no resource is fetched from anywhere
// but a local file, and only http and https links leave the view (through the link launcher).
// Each paragraph, list item and table cell is set in its own text's direction, so an Arabic
// answer reads right to left while an English one beside it reads left to right.
//
// Turning a long answer into a document (markdown to HTML, HTML to blocks, block directions,
// layout) takes milliseconds, and sixteen answers can end within one frame: the document is made
// and laid out on a pool thread and installed on the UI thread later, a few per turn of the event
// loop. The newest text always wins: a document made from an older text is never installed, and
// a view has at most one document in the making (a text that arrives meanwhile is made next).
//
// A text edit lays out again every document it is given (milliseconds on the UI thread for a long
// answer), so an installed document is only painted, as it was laid out. The text edit takes it
// over (selecting, links, keyboard) when someone touches the view: the pointer enters it, a
// press, focus, a key, the context menu, or a new width. While a screen reader is listening (it
// reads the text edit's document) that also happens once no new document has come for a while,
// a few views per turn.
//
// A view hidden in a shown window (its page is under another one) makes no document: the text
// asked for last is made once the view is shown again.

#include <QPointer>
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
    // The document whose text is shown: the made one while it is only painted, else the text
    // edit's own.
    QTextDocument* shownDocument() const;
    // Whether the document shown is only painted, not yet the text edit's.
    bool isPreviewing() const { return preview_ != nullptr; }

    // Documents being made or waiting to be installed, in all views.
    static int pendingBuilds();
    // Documents started in all views since the process began (tests and benches count the work).
    static quint64 startedBuilds();
    // Waits for every document in the making and installs the current ones now, handed to their
    // text edits (tests and the gallery; the event loop does this by itself).
    static void finishBuilds();
    // How long no new document must come before the text edits take theirs over while a screen
    // reader listens (400 ms unless set).
    static void setSettleDelayForTests(std::chrono::milliseconds delay);
    // Acts as if a screen reader listened (none can in an off-screen test).
    static void setScreenReaderListeningForTests(bool listening);
    // Waits until no document is being made (it may still wait for its install; tests).
    static void waitForMadeDocumentsForTests();
    // What one turn of the event loop may spend on installing documents (8 ms unless set).
    static void setInstallBudgetForTests(std::chrono::nanoseconds budget);

    // Opens a link target that was tapped. Only called for http and https addresses. The
    // default starts launchURL and logs its failure ("Open link: ..."); tests replace it.
    using LinkLauncher = std::function<void(const QString& address)>;
    static void setLinkLauncherForTests(LinkLauncher launcher);

    // Follows a tapped link target the way a click does.
    void followLink(const QUrl& target);

    // The text width documents are made at until the view is first laid out (its window knows
    // it before its layout has run: a document made at a view's unset width had to be laid out
    // again on the UI thread). 0: the view's own width.
    void setExpectedTextWidth(int width);

    // As tall as the laid-out text at the view's width: the answer window's body scrolls, not
    // the view itself.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A newly made document is shown (painted or the text edit's).
    void documentShown();

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class AnswerDocumentBuilds;
    // Asks for a document of the current text in the current look.
    void rebuild();
    void startBuild();
    // Starts the build now, or when the view is shown if it is hidden in a shown window.
    void startBuildUnlessHidden();
    // The made document of `generation` is here (on the UI thread).
    void built(QTextDocument* document, quint64 generation, const QString& markdown,
               Qt::LayoutDirection pageDirection, int width);
    void install(QTextDocument* document, Qt::LayoutDirection pageDirection, int width);
    // The text edit takes the painted document over.
    void adoptPreview();
    void adopt(QTextDocument* document);
    void applyBlockDirections();
    void fitHeight();
    // The width a document is made at now.
    int buildWidth() const;

    QString markdown_;
    QString shown_;
    quint64 wantedGeneration_ = 0;
    quint64 shownGeneration_ = 0;
    quint64 buildingGeneration_ = 0;  // the document in the making, 0 when none
    QPointer<QTextDocument> preview_; // painted as made, not yet the text edit's
    int expectedWidth_ = 0;
    bool laidOut_ = false;      // a resize event came: the view's width is its own
    bool waitsForShow_ = false; // a document is wanted but the view is hidden in a shown window
};
