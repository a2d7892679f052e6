#pragma once
// The answer text of an answer window: GitHub-flavoured markdown rendered read-only, selectable
// with the mouse and copied through the standard context menu. Answers come from models and
// can hold anything, so the view is inert on purpose: raw HTML never becomes markup (the
// shared markdown conversion runs in cmark's safe mode), no resource is fetched from anywhere
// but a local file, and only http and https links leave the view (through the link launcher).
// Each paragraph, list item and table cell is set in its own text's direction, so an Arabic
// answer reads right to left while an English one beside it reads left to right.

#include <QTextBrowser>

#include <functional>

class AnswerMarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    explicit AnswerMarkdownView(QWidget* parent = nullptr);

    // Shows the markdown; the same text as before changes nothing (no new layout).
    void setMarkdownText(const QString& markdown);
    const QString& markdownText() const { return markdown_; }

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
    void applyLook();
    void applyBlockDirections();
    void fitHeight();

    QString markdown_;
};
