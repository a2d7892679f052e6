#include "controls_support.h"

#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_lazy_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// A list of 100-high rows with 10 px between them and 20 px margins, in a 300-high window,
// whose rows are labels naming their index; it counts the rows it was asked to build.
struct NumberList {
    QWidget window;
    FFLazyList* list = new FFLazyList(&window);
    int built = 0;

    explicit NumberList(int count) {
        list->setRowHeight(100);
        list->setSpacing(10);
        list->setRowMargins(QMargins(20, 20, 40, 20));
        list->setRowBuilder([this](int index) {
            ++built;
            return new QLabel(QString::number(index));
        });
        list->setGeometry(0, 0, 400, 300);
        showActive(window, {400, 300});
        list->reset(count);
    }
    QString textOf(int index) const {
        auto* label = qobject_cast<QLabel*>(list->rowWidget(index));
        return label ? label->text() : QString();
    }
    // Rows waiting for deletion are hidden at once and gone after the event loop's turn.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST(FFLazyListTest, BuildsTheRowsInViewAndOneBeyondWhateverTheLength) {
    NumberList numbers(10000);
    // 300 high: rows 0, 1 and 2 are in view (row 2 from 240), row 3 is the one beyond.
    EXPECT_EQ(numbers.list->builtRows(), QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(numbers.built, 4);
    EXPECT_EQ(numbers.textOf(2), "2");
    // Across the viewport between the margins, at its place in the column.
    EXPECT_EQ(numbers.list->rowWidget(1)->geometry(),
              QRect(20, 130, numbers.list->viewport()->width() - 60, 100));
    EXPECT_EQ(numbers.list->widget()->height(), 20 + 10000 * 110 - 10 + 20);

    // Scrolling to the end builds the last rows and drops those left behind.
    QSignalSpy changed(numbers.list, &FFLazyList::rowsChanged);
    QScrollBar* bar = numbers.list->verticalScrollBar();
    bar->setValue(bar->maximum());
    numbers.settle();
    EXPECT_EQ(numbers.list->builtRows().back(), 9999);
    EXPECT_LE(numbers.list->builtRows().size(), 5);
    EXPECT_EQ(numbers.textOf(9999), "9999");
    EXPECT_EQ(numbers.list->rowWidget(0), nullptr);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(numbers.window.findChildren<QLabel*>().size(), numbers.list->builtRows().size());
}

TEST(FFLazyListTest, ResetBuildsAnewAndKeepsThePlaceAsFarAsTheNewLengthAllows) {
    NumberList numbers(50);
    QScrollBar* bar = numbers.list->verticalScrollBar();
    bar->setValue(20 + 20 * 110); // row 20 at the top
    QPointer<QWidget> old = numbers.list->rowWidget(20);
    ASSERT_TRUE(old);

    numbers.list->reset(50);
    EXPECT_FALSE(old->isVisible()) << "a dropped row is hidden at once";
    numbers.settle();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(bar->value(), 20 + 20 * 110);
    EXPECT_EQ(numbers.textOf(20), "20");

    numbers.list->reset(3); // shorter than the place: the list shows its end
    numbers.settle();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(numbers.list->builtRows(), QList<int>({0, 1, 2}));

    numbers.list->reset(0);
    numbers.settle();
    EXPECT_TRUE(numbers.list->builtRows().isEmpty());
    EXPECT_EQ(numbers.list->widget()->height(), 0);
}

TEST(FFLazyListTest, MarginsAreMirroredRightToLeft) {
    NumberList numbers(5);
    EXPECT_EQ(numbers.list->rowWidget(0)->geometry().left(), 20);
    numbers.list->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(numbers.list->rowWidget(0)->geometry().left(), 40);
    EXPECT_EQ(numbers.list->rowWidget(0)->geometry().width(), numbers.list->viewport()->width() - 60);
}

namespace {

// Rows that stand for items (a chat id): a label and two buttons, "Star" and "Open".
struct ItemList {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    FFLazyList* list = new FFLazyList(&window);
    QStringList items;

    explicit ItemList(QStringList shown)
        : items(std::move(shown)) {
        list->setRowHeight(40);
        list->setRowBuilder([this](int index) {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->addWidget(new QLabel(items.value(index)));
            for (const char* name : {"Star", "Open"}) {
                auto* button = new QPushButton(QString::fromLatin1(name), row);
                button->setObjectName(QString::fromLatin1(name));
                layout->addWidget(button);
            }
            return row;
        });
        list->setRowKey([this](int index) { return items.value(index); });
        list->setGeometry(0, 40, 400, 400);
        before->setGeometry(0, 0, 400, 30);
        showActive(window, {400, 440});
        list->reset(static_cast<int>(items.size()));
    }
    QWidget* control(const QString& item, const QString& name) const {
        const int index = static_cast<int>(items.indexOf(item));
        QWidget* row = list->rowWidget(index);
        return row ? row->findChild<QWidget*>(name) : nullptr;
    }
    // Reaches `name` of `item` with the keys, as a keyboard user does.
    void tabTo(const QString& item, const QString& name) {
        before->setFocus(Qt::OtherFocusReason);
        for (int presses = 0; presses < 40 && QApplication::focusWidget() != control(item, name); ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), control(item, name));
    }
};

} // namespace

// A control whose own action reloads the list (a star that moves its chat to the top) keeps the
// focus: the same control of the row with the same key has it afterwards, drawn as before; when
// the row is gone, the row now in its place has it.
TEST(FFLazyListTest, AResetKeepsTheFocusOnTheSameControlOfTheSameRow) {
    ItemList list({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    list.tabTo(QStringLiteral("c"), QStringLiteral("Star"));
    EXPECT_TRUE(ffShowsFocusRing(QApplication::focusWidget()));

    list.items = {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")};
    list.list->reset(4);
    EXPECT_EQ(QApplication::focusWidget(), list.control(QStringLiteral("c"), QStringLiteral("Star")));
    EXPECT_TRUE(ffShowsFocusRing(QApplication::focusWidget())) << "still drawn as keyboard focus";

    // Focus a click put there moves along too, and stays undrawn.
    QTest::mouseClick(list.control(QStringLiteral("b"), QStringLiteral("Open")), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), list.control(QStringLiteral("b"), QStringLiteral("Open")));
    list.items = {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d")};
    list.list->reset(4);
    EXPECT_EQ(QApplication::focusWidget(), list.control(QStringLiteral("b"), QStringLiteral("Open")));
    EXPECT_FALSE(ffShowsFocusRing(QApplication::focusWidget()));

    // The row is gone (un-starred under the starred filter): the row in its place has the focus.
    list.tabTo(QStringLiteral("c"), QStringLiteral("Open"));
    list.items = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("d")};
    list.list->reset(3);
    EXPECT_EQ(QApplication::focusWidget(), list.control(QStringLiteral("a"), QStringLiteral("Star")));
}
