/*
 * Tests the expandable card. Its header is an accessible button whose press and toggle actions,
 * Space and Return keys and mouse clicks flip the expanded state. The body is shown only after the
 * slide animation ends and leaves the Tab order while closed. Clicks inside the body leave the
 * card open, and the header keeps room for the chevron on the end side in either reading
 * direction. ProjectCard places a button before and after the card, so Tab moves can be checked
 * against what the card holds.
 */
#include "controls_support.h"

#include "flutter_flow/ui/ff_expandable_card.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// A projects-like card: a name in the header and a body holding facts and a button.
struct ProjectCard {
    QWidget window;
    // Made in the member initialiser, ahead of the card, so this button comes before the header in
    // the focus chain.
    QPushButton* before = new QPushButton(QStringLiteral("Add test Project"), &window);
    QPushButton* addFacts = nullptr;
    QLabel* fact = nullptr;
    FFExpandableCard* card = nullptr;
    QPushButton* after = nullptr;

    ProjectCard() {
        // The body is made without a parent and handed to the card; fact and addFacts belong to
        // the body, so they hide and show with it.
        auto* body = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body);
        fact = new QLabel(QStringLiteral("Uses Qt 6"), body);
        addFacts = new QPushButton(QStringLiteral("Add Facts"), body);
        bodyLayout->addWidget(fact);
        bodyLayout->addWidget(addFacts);
        // The header shows a different text from the name set below; the accessible name is the
        // one given by setName, as the first test checks.
        card = new FFExpandableCard(new QLabel(QStringLiteral("Solvane 0facts")), body, &window);
        card->setName(QStringLiteral("Solvane"));
        after = new QPushButton(QStringLiteral("next"), &window); // after the card in the Tab order
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(card);
        layout->addWidget(after);
        layout->addStretch();
        showActive(window, {400, 400});
    }
};

} // namespace

TEST(FFExpandableCardTest, TheHeaderIsAButtonReportingExpandedAndPressedThroughItsAction) {
    FastAnimations fast;
    ProjectCard p;
    QSignalSpy changes(p.card, &FFExpandableCard::expandedChanged);
    QAccessibleInterface* header = accessibleOf(p.card->header());
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Solvane"));
    EXPECT_TRUE(header->state().expandable);
    EXPECT_TRUE(header->state().collapsed);
    EXPECT_FALSE(header->state().expanded);
    EXPECT_FALSE(p.fact->isVisible());

    ASSERT_NE(header->actionInterface(), nullptr);
    // The press action flips the expanded state at once, while the body becomes visible only after
    // the animation ends.
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(p.card->isExpanded());
    EXPECT_TRUE(header->state().expanded);
    EXPECT_FALSE(header->state().collapsed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.card->isAnimating(); }));
    EXPECT_TRUE(p.fact->isVisible());
    EXPECT_EQ(p.card->openness(), 1.0);
    // Fully open, the body container holds at least both of its children stacked.
    EXPECT_GE(p.card->bodyContainer()->height(), p.fact->height() + p.addFacts->height());

    header->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(p.card->isExpanded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.card->isAnimating(); }));
    EXPECT_FALSE(p.fact->isVisible());
    // One signal for each toggle: the press opened the card and the toggle closed it.
    EXPECT_EQ(changes.count(), 2);
}

TEST(FFExpandableCardTest, KeyboardTogglesTheHeaderAndTabSkipsAClosedBody) {
    FastAnimations fast;
    ProjectCard p;
    p.before->setFocus();
    QTest::keyClick(p.before, Qt::Key_Tab);
    ASSERT_TRUE(p.card->header()->hasFocus());
    // While the card is closed, Tab from the header skips the body's button.
    QTest::keyClick(p.card->header(), Qt::Key_Tab);
    EXPECT_TRUE(p.after->hasFocus()) << "the closed body's button is not in the Tab order";

    p.card->header()->setFocus();
    QTest::keyClick(p.card->header(), Qt::Key_Space);
    EXPECT_TRUE(p.card->isExpanded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.card->isAnimating(); }));
    QTest::keyClick(p.card->header(), Qt::Key_Tab);
    EXPECT_TRUE(p.addFacts->hasFocus()) << "the open body's button is";

    p.card->header()->setFocus();
    // Return toggles just as Space did, closing the card again.
    QTest::keyClick(p.card->header(), Qt::Key_Return);
    EXPECT_FALSE(p.card->isExpanded());
}

TEST(FFExpandableCardTest, ATapOnTheBodyDoesNotCloseItAndTheBodySlides) {
    FastAnimations fast;
    ProjectCard p;
    // A click starts the slide; the container is visible from its first step, while the card still
    // reports that it is animating.
    QTest::mouseClick(p.card->header(), Qt::LeftButton);
    EXPECT_TRUE(p.card->isAnimating()) << "the body slides open";
    EXPECT_TRUE(p.card->bodyContainer()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.card->isAnimating(); }));
    // A click inside the body is not a click on the header, so the card stays open.
    QTest::mouseClick(p.fact, Qt::LeftButton);
    EXPECT_TRUE(p.card->isExpanded());

    // The second argument false skips the animation: the body is hidden as soon as the call
    // returns.
    p.card->setExpanded(false, false);
    EXPECT_FALSE(p.card->isAnimating());
    EXPECT_FALSE(p.card->bodyContainer()->isVisible());
}

TEST(FFExpandableCardTest, TheChevronKeepsToTheEndSideInBothDirections) {
    ProjectCard p;
    QWidget* content = p.card->header()->findChild<QLabel*>();
    ASSERT_NE(content, nullptr);
    const int width = p.card->header()->width();
    // At least 40 px are left free at the right of the header's content for the chevron.
    EXPECT_LE(content->geometry().right(), width - 40) << "room for the chevron at the right";
    p.window.setLayoutDirection(Qt::RightToLeft);
    // Lets the header lay itself out again for the new direction before the content's position is
    // read.
    QApplication::processEvents();
    EXPECT_GE(content->x(), 40) << "room for the chevron at the left";
}
