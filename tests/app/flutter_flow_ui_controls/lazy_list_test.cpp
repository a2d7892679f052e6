#include "controls_support.h"

#include "flutter_flow/ui/ff_lazy_list.h"

#include <QLabel>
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
