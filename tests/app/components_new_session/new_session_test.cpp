#include "components/new_session/new_session_widget.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Columns of the picture that hold something other than the fill colour: the label's ink.
int inkColumns(const QImage& image) {
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != NewSessionWidget::kFillColor) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

class NewSessionTest : public ::testing::Test {
protected:
    void SetUp() override { solvane::applyLanguage(createLocale(QStringLiteral("en"))); }
    void TearDown() override { solvane::applyLanguage(createLocale(QStringLiteral("en"))); }
};

TEST_F(NewSessionTest, EmptyLabelShowsNewSessionInTheCurrentLanguage) {
    NewSessionWidget empty;
    EXPECT_EQ(empty.shownText(), QStringLiteral("New Session"));
    EXPECT_EQ(empty.accessibleName(), QStringLiteral("New Session"));

    NewSessionWidget given(QStringLiteral("Save key"));
    EXPECT_EQ(given.shownText(), QStringLiteral("Save key"));

    solvane::applyLanguage(createLocale(QStringLiteral("ar")));
    EXPECT_EQ(empty.shownText(),
              QString::fromUtf8("\u062C\u0644\u0633\u0629 \u062C\u062F\u064A\u062F\u0629"));
    EXPECT_EQ(empty.accessibleName(), empty.shownText());
    EXPECT_EQ(given.shownText(), QStringLiteral("Save key"));
}

TEST_F(NewSessionTest, LongLabelStaysOnOneLineAndIsCutAtTheEdge) {
    const QString longLabel(200, QLatin1Char('W'));
    NewSessionWidget short_(QStringLiteral("Go"));
    NewSessionWidget wide(longLabel);
    // As wide as the label needs; one line high whatever the length.
    EXPECT_GT(wide.sizeHint().width(), short_.sizeHint().width() * 10);
    EXPECT_EQ(wide.sizeHint().height(), short_.sizeHint().height());

    // A parent may set a narrower width: the label is drawn up to the box's edge, not wrapped.
    QWidget parent;
    auto* layout = new QHBoxLayout(&parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&wide);
    parent.resize(120, wide.sizeHint().height());
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(wide.width(), 120);
    EXPECT_EQ(wide.height(), short_.sizeHint().height());
    const QImage picture = render(wide);
    EXPECT_EQ(picture.pixel(0, 0), NewSessionWidget::kFillColor);
    EXPECT_GE(inkColumns(picture), 110); // ink up to both edges: the centred text overflows both
    layout->removeWidget(&wide);
    wide.setParent(nullptr);
}

TEST_F(NewSessionTest, TheParentsTapAreaIsTheOneControl) {
    QWidget window;
    auto* label = new NewSessionWidget(QStringLiteral("Save key"));
    int taps = 0;
    auto* area = new FFTapArea(
        label, [&] { ++taps; }, &window);
    area->setName(label->shownText());
    window.resize(200, 60);
    area->resize(area->sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The label itself is no second Tab stop.
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_EQ(taps, 1);
    // A screen reader sees one button, named by the label.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Save key"));
    EXPECT_EQ(accessible->role(), QAccessible::Button);
}

} // namespace
