/*
 * Tests FFFlowLayout. Fixed 48 by 48 tiles wrap into lines, and each line is centred by default.
 * The height for a width is the number of lines times 48 plus 8 px gaps. Reading order is kept;
 * right to left starts each line at the right, and AlignLeading keeps lines on the start side.
 * Hidden tiles take no place, and a parent layout gives the flow area its wrapped height. Tiles
 * sets the layout's geometry by hand, so no window is shown for the first two tests.
 */
#include "controls_support.h"

#include "flutter_flow/ui/ff_flow_layout.h"

#include <QVBoxLayout>

namespace {

// A container with `count` fixed 48 x 48 tiles in a flow layout with 8 px spacing.
struct Tiles {
    QWidget container;
    // Both gaps are 8 px: tiles on a line step by 56 and line tops are 56 apart.
    FFFlowLayout* flow = new FFFlowLayout(&container, 8, 8);
    QList<QWidget*> tiles;

    explicit Tiles(int count) {
        for (int i = 0; i < count; ++i) {
            auto* tile = new QWidget(&container);
            tile->setFixedSize(48, 48);
            flow->addWidget(tile);
            tiles << tile;
        }
    }
    // Asks heightForWidth first, so the rectangle is exactly as tall as the wrapped lines.
    void layOut(int width) { flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width))); }
};

} // namespace

TEST(FFFlowLayoutTest, SixteenTilesWrapIntoCentredLinesAtAGivenWidth) {
    struct Case {
        int width;
        int lines;
        int firstX;    // of the first tile
        int lastLineX; // of the first tile on the last line
    };
    // 300 px: 5 tiles a line (5 * 48 + 4 * 8 = 272), lines 5 5 5 1, each centred.
    // 600 px: 10 a line (10 * 48 + 9 * 8 = 552), lines 10 and 6 (6 * 48 + 5 * 8 = 328).
    // 1000 px: all 16 on one line (16 * 48 + 15 * 8 = 888).
    const Case cases[] = {{300, 4, 14, 126}, {600, 2, 24, 136}, {1000, 1, 56, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Tiles t(16);
        t.layOut(c.width);
        EXPECT_EQ(t.flow->lineCountForWidth(c.width), c.lines);
        EXPECT_EQ(t.flow->heightForWidth(c.width), c.lines * 48 + (c.lines - 1) * 8);
        EXPECT_EQ(t.tiles.first()->geometry().topLeft(), QPoint(c.firstX, 0));
        // A line is 48 high plus an 8 px gap, so the top of line n is n times 56.
        const int lastLineTop = (c.lines - 1) * 56;
        const auto firstOnLastLine =
            std::find_if(t.tiles.begin(), t.tiles.end(), [&](QWidget* w) { return w->y() == lastLineTop; });
        ASSERT_NE(firstOnLastLine, t.tiles.end());
        EXPECT_EQ((*firstOnLastLine)->x(), c.lastLineX);
        // Reading order is kept: every tile starts after its predecessor or on a lower line.
        for (int i = 1; i < t.tiles.size(); ++i) {
            const QRect a = t.tiles[i - 1]->geometry();
            const QRect b = t.tiles[i]->geometry();
            // QRect::right() is x + width - 1, so the next tile on a line starts at right() + 1 +
            // 8.
            EXPECT_TRUE(b.y() > a.y() || (b.y() == a.y() && b.x() == a.right() + 1 + 8)) << i;
        }
    }
}

TEST(FFFlowLayoutTest, RightToLeftStartsEachLineAtTheRightAndLeadingAlignmentKeepsLinesAtTheStart) {
    Tiles rtl(6);
    rtl.container.setLayoutDirection(Qt::RightToLeft);
    rtl.layOut(300); // 5 + 1
    // Mirrored: 300 - 14 - 48 = 238 for the first tile, then 56 further left for each tile after
    // it.
    EXPECT_EQ(rtl.tiles[0]->geometry().topLeft(), QPoint(300 - 14 - 48, 0));
    EXPECT_EQ(rtl.tiles[1]->x(), 300 - 14 - 48 - 56);
    // The lone sixth tile is centred at 126 whatever the direction.
    EXPECT_EQ(rtl.tiles[5]->geometry().topLeft(), QPoint(126, 56));

    Tiles leading(6);
    leading.flow->setLineAlignment(Qt::AlignLeading);
    leading.layOut(300);
    EXPECT_EQ(leading.tiles[0]->x(), 0);
    EXPECT_EQ(leading.tiles[5]->geometry().topLeft(), QPoint(0, 56));
    leading.container.setLayoutDirection(Qt::RightToLeft);
    // The direction change does not lay the tiles out again here, so layOut is called again; the
    // first tile then sits at the right edge, 300 - 48.
    leading.layOut(300);
    EXPECT_EQ(leading.tiles[0]->x(), 300 - 48);
}

TEST(FFFlowLayoutTest, HiddenItemsTakeNoPlaceAndAParentLayoutGivesTheWrappedHeight) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* area = new QWidget(&window);
    auto* flow = new FFFlowLayout(area, 8, 8);
    QList<QWidget*> tiles;
    for (int i = 0; i < 16; ++i) {
        auto* tile = new QWidget(area);
        tile->setFixedSize(48, 48);
        flow->addWidget(tile);
        tiles << tile;
    }
    column->addWidget(area);
    // The stretch below the area keeps it at its height for width instead of filling the column.
    column->addStretch();
    showActive(window, {300, 400});
    // At 300 px wide the 16 tiles make 4 lines: 4 * 48 + 3 * 8 = 216.
    EXPECT_EQ(area->height(), 4 * 48 + 3 * 8) << "the area is as high as its wrapped lines";

    tiles[0]->hide();
    QApplication::processEvents();
    // With 15 visible tiles the first line still holds five (272 px wide), so it starts at 14;
    // five per line gives 3 lines.
    EXPECT_EQ(tiles[1]->pos(), QPoint(14, 0)) << "the hidden tile leaves no gap";
    EXPECT_EQ(flow->lineCountForWidth(300), 3);
    // The minimum size is a single tile.
    EXPECT_EQ(flow->minimumSize(), QSize(48, 48));

    // A live switch to Arabic mirrors the lines.
    window.setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    // Mirrored after the live switch: 300 - 14 - 48 = 238.
    EXPECT_EQ(tiles[1]->pos(), QPoint(300 - 14 - 48, 0));
}
