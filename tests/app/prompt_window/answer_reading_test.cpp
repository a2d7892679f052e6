// Reading an answer with the keys and a screen reader: the caret goes by character (a letter with
// its marks, an emoji with its joiners), word, line and page, Shift extends the selection, Home
// and End take the reader to the start and the end; every move and selection is told to screen
// readers, which read the text by the units around the caret and find its links as hyperlinks.

#include "answer_body.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_accessible.h"

#include <QAccessible>
#include <QCursor>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// The accessibility events the view sends, as a platform bridge receives them.
class Told {
public:
    // Registers an observer for as long as this object lives, and records only caret moves and
    // selection changes. A caret move stores -1 as its start and end, so it compares equal to an
    // event built with the same -1 values.
    Told() {
        setFFAccessibilityObserverForTests([this](QAccessibleEvent* event) {
            if (event->type() == QAccessible::TextCaretMoved) {
                events_.push_back({event->type(),
                                   static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), -1,
                                   -1});
            } else if (event->type() == QAccessible::TextSelectionChanged) {
                auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
                events_.push_back({event->type(), selection->cursorPosition(), selection->selectionStart(),
                                   selection->selectionEnd()});
            }
        });
    }
    // Clearing the observer here stops later tests from writing into a destroyed vector. Copying
    // is deleted because the registered lambda captures this: a copy would never receive events,
    // and destroying either object would unregister both.
    ~Told() { setFFAccessibilityObserverForTests({}); }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    // position is the caret offset, and start and end are the selection bounds (-1 for a caret
    // move). The defaulted == lets a whole list of events be checked in one EXPECT_EQ.
    struct Event {
        QAccessible::Event type;
        int position;
        int start;
        int end;
        bool operator==(const Event&) const = default;
    };
    // Returns the events recorded since the last call and leaves the list empty, so each case sees
    // only the events of its own action.
    std::vector<Event> take() { return std::exchange(events_, {}); }

private:
    std::vector<Event> events_;
};

class AnswerReadingTest : public ::testing::Test {
protected:
    // The mouse is parked at (-500, -500), away from the test windows. Link launches are caught by
    // the lambda, which appends each address to launched instead of opening it.
    void SetUp() override {
        FlutterFlowTheme::registerBundledFonts();
        QCursor::setPos(QPoint(-500, -500));
        AnswerMarkdownView::setLinkLauncherForTests([this](const QString& address) { launched << address; });
    }
    // Resets the launcher so the lambda, which captures this fixture, does not outlive it.
    void TearDown() override { AnswerMarkdownView::setLinkLauncherForTests({}); }

    // Each key click is followed by Body::settle(), so every check runs after that call and not
    // straight after the click.
    static void key(AnswerMarkdownView* view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, key, modifiers);
        Body::settle();
    }
    static QAccessibleTextInterface* textOf(AnswerMarkdownView* view) {
        return QAccessible::queryAccessibleInterface(view)->textInterface();
    }
    // The line units of the text from its start, as a screen reader walks them.
    static std::vector<std::pair<int, int>> lines(AnswerMarkdownView* view) {
        QAccessibleTextInterface* text = textOf(view);
        std::vector<std::pair<int, int>> all;
        int start = 0;
        int end = 0;
        // The walk starts with the line at offset 0, and each textAfterOffset overwrites start and
        // end with the next line. A start below zero ends the walk. The 10000 cap stops an
        // interface that keeps returning lines from looping forever.
        text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        while (start >= 0 && all.size() < 10000) {
            all.emplace_back(start, end);
            text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
        }
        return all;
    }

    // Addresses handed to the link launcher since the last clear().
    QStringList launched;
};

const QString kFamily = QStringLiteral("👩‍👩‍👧");
const QString kFlag = QStringLiteral("🇦🇪");
// A base letter followed by a combining mark, two UTF-16 units long, which is why a single Right
// press is expected to move the caret by 2.
const QString kAccented = QStringLiteral("e\u0301");

// One text holds a heading, a paragraph long enough to wrap, a code span, a list, a two-column
// table, a code block, a right-to-left line and a last sentence holding the three constants. That
// sentence ends in "end.", which the reader test checks at the text's end.
QString sample() {
    return QStringLiteral(
               "# Heading\n\nFirst paragraph long enough to wrap over several lines in a narrow window, "
               "with a `code span` and more words after it, and more again.\n\n"
               "- item one\n- item two\n\n"
               "| Name | Value |\n|---|---|\n| alpha | 1 |\n| beta | 2 |\n\n"
               "```python\nx = 1\ny = 2\n```\n\n"
               "مرحبا بكم في الإجابة\n\n") +
           QStringLiteral("Family %1 and flag %2 and %3 end.").arg(kFamily, kFlag, kAccented);
}

} // namespace

// The reference set is built from the lines() walk, keyed by line top. Because table cells in one
// row share a top, each visual line counts once.
TEST_F(AnswerReadingTest, DownAndUpVisitEveryLineInTurn) {
    Body body(QSize(260, 300));
    body.show(sample());
    AnswerMarkdownView* view = body.view;
    view->setFocus();
    // The tops of every line a screen reader walks (a table row's cells share theirs).
    std::set<int> tops;
    for (const auto& [start, end] : lines(view)) {
        tops.insert(view->characterRect(start).top());
    }
    // More than 12 distinct tops at width 260 shows that the paragraph really wraps, so the walk
    // below covers wrapped lines and not only block breaks.
    ASSERT_GT(tops.size(), 12u) << "the paragraph wraps";
    key(view, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(view->cursorPosition(), 0);
    std::set<int> visited{view->characterRect(0).top()};
    int previous = view->characterRect(0).top();
    // Presses stop when Down no longer moves the caret, which happens on the last line; 100 is
    // only a cap. Each step must land strictly lower, and visited must equal tops, so no line is
    // skipped and no line is visited twice.
    for (int press = 0; press < 100; ++press) {
        const int was = view->cursorPosition();
        key(view, Qt::Key_Down);
        if (view->cursorPosition() == was) {
            break;
        }
        const int top = view->characterRect(view->cursorPosition()).top();
        EXPECT_GT(top, previous) << "press " << press << " went from " << was << " to "
                                 << view->cursorPosition();
        previous = top;
        visited.insert(top);
    }
    EXPECT_EQ(visited, tops) << "every line, and no line twice";
    // Plain arrow keys never leave a selection behind.
    EXPECT_EQ(view->selectionStart(), view->selectionEnd());
    std::set<int> back;
    // The top is recorded before each Up press, so the first line joins back in the iteration
    // where Up finally fails to move the caret.
    for (int press = 0; press < 100; ++press) {
        const int was = view->cursorPosition();
        const int top = view->characterRect(was).top();
        back.insert(top);
        key(view, Qt::Key_Up);
        if (view->cursorPosition() == was) {
            break;
        }
        EXPECT_LT(view->characterRect(view->cursorPosition()).top(), top);
    }
    EXPECT_EQ(back, tops) << "every line on the way back";
}

TEST_F(AnswerReadingTest, TheCaretGoesByCharacterWordAndTableCell) {
    Body body(QSize(360, 300));
    body.show(sample());
    AnswerMarkdownView* view = body.view;
    view->setFocus();
    const QString plain = view->toPlainText();
    // indexOf gives -1 for text that is missing, which the ASSERT_GE in the loop catches before
    // the case runs.
    const auto at = [&](const QString& what) { return int(plain.indexOf(what)); };
    // Where the caret goes: `to`, or up to `slack` characters on (a cell below a centred one).
    const struct Case {
        const char* name;
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
        int slack = 0;
    } cases[] = {
        {"a joined emoji is one character", at(kFamily), Qt::Key_Right, Qt::NoModifier,
         at(kFamily) + int(kFamily.size())},
        {"back over it", at(kFamily) + int(kFamily.size()), Qt::Key_Left, Qt::NoModifier, at(kFamily)},
        {"a flag is one character", at(kFlag), Qt::Key_Right, Qt::NoModifier, at(kFlag) + int(kFlag.size())},
        {"a letter with its mark", at(kAccented), Qt::Key_Right, Qt::NoModifier, at(kAccented) + 2},
        {"a plain letter", at(QStringLiteral("First")), Qt::Key_Right, Qt::NoModifier,
         at(QStringLiteral("First")) + 1},
        {"from a text's end to the next text", at(QStringLiteral("Heading")) + 7, Qt::Key_Right,
         Qt::NoModifier, at(QStringLiteral("First"))},
        {"the next word", at(QStringLiteral("First")), Qt::Key_Right, Qt::ControlModifier,
         at(QStringLiteral("paragraph"))},
        {"the word before", at(QStringLiteral("paragraph")) + 3, Qt::Key_Left, Qt::ControlModifier,
         at(QStringLiteral("paragraph"))},
        // In a line that reads from the right, the right arrow goes back.
        {"right to left", at(QStringLiteral("بكم")), Qt::Key_Right, Qt::NoModifier,
         at(QStringLiteral("بكم")) - 1},
        {"a table cell down to the cell below", at(QStringLiteral("Name")), Qt::Key_Down, Qt::NoModifier,
         at(QStringLiteral("alpha")), 5},
        {"and up again", at(QStringLiteral("beta")), Qt::Key_Up, Qt::NoModifier, at(QStringLiteral("alpha"))},
        {"the second column", at(QStringLiteral("Value")), Qt::Key_Down, Qt::NoModifier,
         at(QStringLiteral("1\n")), 1},
    };
    // Every case starts from a collapsed selection at from, presses one key, and must end with the
    // caret in [to, to + slack] and still nothing selected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.from, 0);
        view->setSelection(c.from, c.from);
        key(view, c.key, c.modifiers);
        EXPECT_GE(view->cursorPosition(), c.to);
        EXPECT_LE(view->cursorPosition(), c.to + c.slack);
        EXPECT_EQ(view->selectionStart(), view->selectionEnd());
    }
}

// The cases run in order, each starting from where the one before left the caret. For example,
// Shift+End after Ctrl+Home keeps the anchor at 0 and selects up to size. Shift+Ctrl+Home then
// brings the position back to the anchor, leaving a collapsed selection at 0.
TEST_F(AnswerReadingTest, ShiftExtendsAndHomeAndEndTakeTheReaderToTheStartAndTheEnd) {
    Body body(QSize(420, 300));
    body.show(paragraphs(200));
    AnswerMarkdownView* view = body.view;
    view->setFocus();
    const int size = int(view->toPlainText().size());
    const struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int anchor;
        int position;
        bool barAtEnd;
    } cases[] = {
        {"End", Qt::Key_End, Qt::NoModifier, size, size, true},
        {"Home", Qt::Key_Home, Qt::NoModifier, 0, 0, false},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, size, size, true},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, 0, false},
        {"Shift+End selects to the end", Qt::Key_End, Qt::ShiftModifier, 0, size, true},
        {"Shift+Ctrl+Home selects back to the start", Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier,
         0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key(view, c.key, c.modifiers);
        EXPECT_EQ(view->selectionStart(), qMin(c.anchor, c.position));
        EXPECT_EQ(view->selectionEnd(), qMax(c.anchor, c.position));
        EXPECT_EQ(view->cursorPosition(), c.position);
        // The scroll bar must sit at its maximum when the caret is at the end and at its minimum
        // when it is at the start.
        EXPECT_EQ(body.bar()->value(), c.barAtEnd ? body.bar()->maximum() : body.bar()->minimum());
        // The caret's rectangle must overlap the visible area, so the view has scrolled to
        // wherever the caret went.
        EXPECT_TRUE(view->visibleArea().intersects(view->characterRect(c.position)));
    }
    // Shift with a line or a word down extends from where the selection started.
    key(view, Qt::Key_Down, Qt::ShiftModifier);
    key(view, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(view->selectionStart(), 0);
    EXPECT_GT(view->selectionEnd(), 0);
    EXPECT_EQ(view->selectedText(), view->toPlainText().left(view->selectionEnd()));
    // A page down: the caret about a view's height further, and the view with it.
    key(view, Qt::Key_Home);
    const int top = view->characterRect(view->cursorPosition()).top();
    const int seen = view->visibleArea().height();
    key(view, Qt::Key_PageDown);
    EXPECT_GT(view->characterRect(view->cursorPosition()).top() - top, seen / 2);
    EXPECT_GT(body.bar()->value(), seen / 2);
    EXPECT_TRUE(view->visibleArea().intersects(view->characterRect(view->cursorPosition())));
    key(view, Qt::Key_PageUp);
    EXPECT_EQ(view->characterRect(view->cursorPosition()).top(), top);
}

// Told is created after the text is shown and focused, so events from loading are not counted. In
// the plain text "One two three." takes offsets 0 to 13, one separator follows, "Four" starts at
// 15, and the text ends at 15 + 10 = 25.
TEST_F(AnswerReadingTest, CaretMovesAndSelectionsAreToldToScreenReaders) {
    Body body(QSize(420, 300));
    body.show(QStringLiteral("One two three.\n\nFour five."));
    AnswerMarkdownView* view = body.view;
    view->setFocus();
    using E = Told::Event;
    // Each selection case expects its selection event before its caret event.
    const auto caret = [](int position) { return E{QAccessible::TextCaretMoved, position, -1, -1}; };
    const auto selection = [](int position, int start, int end) {
        return E{QAccessible::TextSelectionChanged, position, start, end};
    };
    Told told;
    const struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<E> events;
    } cases[] = {
        {"a step right", [&] { key(view, Qt::Key_Right); }, {caret(1)}},
        {"a word right", [&] { key(view, Qt::Key_Right, Qt::ControlModifier); }, {caret(4)}},
        {"back to the start", [&] { key(view, Qt::Key_Home); }, {caret(0)}},
        {"a line down", [&] { key(view, Qt::Key_Down); }, {caret(15)}},
        {"selecting a character",
         [&] { key(view, Qt::Key_Right, Qt::ShiftModifier); },
         {selection(16, 15, 16), caret(16)}},
        {"the selection let go of", [&] { key(view, Qt::Key_Left); }, {selection(15, 15, 15), caret(15)}},
        {"to the start, nothing selected", [&] { key(view, Qt::Key_Home); }, {caret(0)}},
        {"no move at the start", [&] { key(view, Qt::Key_Home); }, {}},
        {"everything selected",
         [&] { key(view, Qt::Key_A, Qt::ControlModifier); },
         {selection(25, 0, 25), caret(25)}},
        {"a click",
         [&] {
             // The point is one pixel right and two down from the top-left of character 5, so it
             // falls inside that character. The click is expected to report a collapsed selection
             // at 5, then the caret.
             QTest::mouseClick(view, Qt::LeftButton, {}, view->characterRect(5).topLeft() + QPoint(1, 2));
         },
         {selection(5, 5, 5), caret(5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(told.take(), c.events);
    }
}

TEST_F(AnswerReadingTest, AScreenReaderReadsByLineWordCharacterAndParagraph) {
    Body body(QSize(300, 300));
    body.show(sample());
    AnswerMarkdownView* view = body.view;
    QAccessibleTextInterface* text = textOf(view);
    const QString plain = view->toPlainText();
    // Lines follow each other from the start to the end, each one line of the screen.
    QString read;
    // Each line must start where the text read so far ends, so the lines leave no gaps. Joined
    // together they must give back the whole plain text.
    for (const auto& [start, end] : lines(view)) {
        EXPECT_EQ(start, read.size());
        const int top = view->characterRect(start).top();
        // The first and last characters of a line share a top, so each unit is one screen line
        // even inside the wrapped paragraph.
        EXPECT_EQ(view->characterRect(end - 1).top(), top)
            << "one line: " << plain.mid(start, end - start).toStdString();
        read += text->text(start, end);
    }
    EXPECT_EQ(read, plain);
    const auto unit = [&](const QString& at, int into, QAccessible::TextBoundaryType type) {
        int start = -1;
        int end = -1;
        // The offset is the first occurrence of at plus into. For example, into 2 lands inside the
        // joined emoji, and the character unit must still be the whole emoji.
        const int offset = int(plain.indexOf(at)) + into;
        return text->textAtOffset(offset, type, &start, &end);
    };
    const struct Case {
        QString at;
        int into;
        QAccessible::TextBoundaryType type;
        QString expected;
    } cases[] = {
        {kFamily, 2, QAccessible::CharBoundary, kFamily},
        {kFlag, 0, QAccessible::CharBoundary, kFlag},
        {kAccented, 0, QAccessible::CharBoundary, kAccented},
        {QStringLiteral("paragraph"), 4, QAccessible::WordBoundary, QStringLiteral("paragraph")},
        {QStringLiteral("alpha"), 2, QAccessible::WordBoundary, QStringLiteral("alpha")},
        {QStringLiteral("بكم"), 1, QAccessible::WordBoundary, QStringLiteral("بكم")},
        {QStringLiteral("item two"), 3, QAccessible::ParagraphBoundary, QStringLiteral("item two\n")},
        {QStringLiteral("x = 1"), 0, QAccessible::LineBoundary, QStringLiteral("x = 1\u2028")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.toStdString());
        const QString got = unit(c.at, c.into, c.type);
        // A line in a code block ends with the block's own line break.
        EXPECT_EQ(QString(got).replace(QLatin1Char('\n'), QChar::LineSeparator),
                  QString(c.expected).replace(QLatin1Char('\n'), QChar::LineSeparator));
    }
    int start = 0;
    int end = 0;
    // At offset plain.size(), past the last character, there is no character to read. The line
    // before that offset is the last line ending in "end.", and there is no line after the last
    // character's line.
    EXPECT_EQ(text->textAtOffset(int(plain.size()), QAccessible::CharBoundary, &start, &end), QString());
    EXPECT_TRUE(
        text->textBeforeOffset(int(plain.size()), QAccessible::LineBoundary, &start, &end).endsWith("end."));
    EXPECT_EQ(text->textAfterOffset(int(plain.size()) - 1, QAccessible::LineBoundary, &start, &end),
              QString());
}

// The text has five links: four have words, and one has empty words and is not counted as a child.
// The bold link's name must read without its emphasis markers. The third link's expected target is
// empty.
TEST_F(AnswerReadingTest, LinksAreHyperlinksOfTheText) {
    Body body(QSize(300, 400));
    body.show(
        QStringLiteral("See [the long notes that wrap over a line](https://example.com/notes) first.\n\n"
                       "| Where | Link |\n|---|---|\n| here | [there](http://example.org/t) |\n\n"
                       "A [script](javascript:alert(1)) and [](https://example.com/empty) and "
                       "**[bold *and* plain](https://example.com/b)**."));
    AnswerMarkdownView* view = body.view;
    view->setFocus();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    QAccessibleTextInterface* text = accessible->textInterface();
    const QString plain = view->toPlainText();
    const struct Expected {
        const char* words;
        const char* target;
    } expected[] = {{"the long notes that wrap over a line", "https://example.com/notes"},
                    {"there", "http://example.org/t"},
                    {"script", ""},
                    {"bold and plain", "https://example.com/b"}};
    ASSERT_EQ(accessible->childCount(), int(std::size(expected))) << "a link without words has no place";
    for (int i = 0; i < accessible->childCount(); ++i) {
        SCOPED_TRACE(expected[i].words);
        QAccessibleInterface* link = accessible->child(i);
        ASSERT_NE(link, nullptr);
        // Asking for the same child again must give the same interface pointer, and that child
        // must know its own index and parent.
        EXPECT_EQ(accessible->child(i), link) << "the same child each time";
        EXPECT_EQ(accessible->indexOfChild(link), i);
        EXPECT_EQ(link->parent(), accessible);
        EXPECT_EQ(link->role(), QAccessible::Link);
        EXPECT_EQ(link->text(QAccessible::Name), QString::fromUtf8(expected[i].words));
        QAccessibleHyperlinkInterface* hyperlink = link->hyperlinkInterface();
        ASSERT_NE(hyperlink, nullptr);
        EXPECT_EQ(hyperlink->anchorTarget(), QString::fromUtf8(expected[i].target));
        // The start index is checked against the first occurrence of the link's words in the plain
        // text.
        EXPECT_EQ(hyperlink->startIndex(), plain.indexOf(QString::fromUtf8(expected[i].words)));
        EXPECT_EQ(text->text(hyperlink->startIndex(), hyperlink->endIndex()),
                  QString::fromUtf8(expected[i].words));
        // Its words are set apart from the plain text before them.
        int runStart = 0;
        int runEnd = 0;
        EXPECT_TRUE(
            text->attributes(hyperlink->startIndex(), &runStart, &runEnd).contains("text-underline-style"));
        EXPECT_LE(runStart, hyperlink->startIndex());
        // Two characters before the link's start lie in the text before it, which must not carry
        // the underline.
        EXPECT_FALSE(text->attributes(hyperlink->startIndex() - 2, &runStart, &runEnd).contains("underline"));
        // Where it is drawn, a point finds it.
        const QRect box = link->rect();
        // link->rect() is compared with points mapped to global coordinates, so the box is on the
        // screen. For the link with an empty target, childAt finds nothing.
        EXPECT_TRUE(box.contains(view->mapToGlobal(view->characterRect(hyperlink->startIndex()).center())));
        EXPECT_EQ(
            accessible->childAt(view->mapToGlobal(view->characterRect(hyperlink->startIndex()).center()).x(),
                                view->mapToGlobal(view->characterRect(hyperlink->startIndex()).center()).y()),
            expected[i].target[0] == 0 ? nullptr : link);
        // Pressed, it is followed as a click follows it (only web addresses leave the view).
        launched.clear();
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(launched, expected[i].target[0] == 0 ? QStringList()
                                                       : QStringList{QString::fromUtf8(expected[i].target)});
        // Enter with the caret on its words follows it too.
        launched.clear();
        // The caret goes one character inside the link's words, not at its start, before Return is
        // pressed.
        view->setSelection(hyperlink->startIndex() + 1, hyperlink->startIndex() + 1);
        key(view, Qt::Key_Return);
        EXPECT_EQ(launched, expected[i].target[0] == 0 ? QStringList()
                                                       : QStringList{QString::fromUtf8(expected[i].target)});
    }
    launched.clear();
    // Offset 0 is in "See", before the first link, so Return there launches nothing.
    view->setSelection(0, 0);
    key(view, Qt::Key_Return);
    EXPECT_TRUE(launched.isEmpty()) << "no link at the caret";
    int runStart = 0;
    int runEnd = 0;
    // The bold link's words carry both weight 700 and the link underline, and the italic word
    // within it carries the italic style as well.
    const QString bold = text->attributes(int(plain.indexOf("bold")), &runStart, &runEnd);
    EXPECT_TRUE(bold.contains("font-weight:700") && bold.contains("text-underline-style"))
        << bold.toStdString();
    EXPECT_TRUE(
        text->attributes(int(plain.indexOf("and plain")), &runStart, &runEnd).contains("font-style:italic"));

    // Another text: the links of the text before are gone, those of the new one are there.
    QAccessibleInterface* old = accessible->child(0);
    body.show(QStringLiteral("Only [one](https://example.net) link now."));
    EXPECT_FALSE(old->isValid());
    ASSERT_EQ(accessible->childCount(), 1);
    EXPECT_EQ(accessible->child(0)->hyperlinkInterface()->anchorTarget(), "https://example.net");
    EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), "one");
}
