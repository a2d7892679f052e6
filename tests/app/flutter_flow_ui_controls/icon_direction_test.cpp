// Icons that point along the reading direction (send, back, forward, chevrons, reply) are drawn
// mirrored in a right-to-left layout; every other icon looks the same in both directions.

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_icon_paint.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Mean difference of the ink (alpha) of two pictures of the same size, 0 to 255.
double inkDifference(const QImage& a, const QImage& b) {
    // Adds up the alpha difference of each pixel pair and divides by the pixel count; for example,
    // 30 pixels differing by 255 in a 10x10 image give 7650 / 100 = 76.5.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
        }
    }
    return sum / (a.width() * a.height());
}

// The control's own drawing on a transparent sheet.
QImage drawn(QWidget& widget, Qt::LayoutDirection direction) {
    // The direction is set on the widget itself before each render, so rendering the same widget
    // twice gives one picture per direction.
    widget.setLayoutDirection(direction);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without the DrawWindowBackground flag no background is painted, so only the glyph's own ink
    // has alpha and the comparison measures nothing else.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(IconDirectionTest, GlyphsWithADirectionAreMirroredInRightToLeftAndNoOthers) {
    // The fonts are registered first so that the icon glyphs can be drawn at all.
    FlutterFlowTheme::registerBundledFonts();
    struct Glyph {
        const char* name;
        char32_t code;
        bool directional;
    };
    // The directional flag is the expected answer both for ffIconHasDirection and for which image
    // comparison applies.
    const Glyph glyphs[] = {
        {"send", 0xe163, true},
        {"arrow_back", 0xe5c4, true},
        {"arrow_forward", 0xe5c8, true},
        {"chevron_right", 0xe5cc, true},
        {"keyboard_arrow_left", 0xe314, true},
        {"reply", 0xe15e, true},
        {"search", 0xe8b6, false},
        {"play_arrow", 0xe037, false},
        {"insert_drive_file", 0xe24d, false},
        {"edit", 0xe3c9, false},
    };
    struct Control {
        const char* name;
        std::function<std::unique_ptr<QWidget>(const FFIcon&)> make;
    };
    const Control controls[] = {
        {"icon", [](const FFIcon& icon) { return std::make_unique<FFIconWidget>(icon); }},
        {"icon button",
         [](const FFIcon& icon) {
             // The button gets a transparent background so that only its glyph adds ink.
             return std::make_unique<FlutterFlowIconButton>(Qt::transparent, icon, nullptr, 8);
         }},
    };
    for (const Control& control : controls) {
        for (const Glyph& glyph : glyphs) {
            SCOPED_TRACE(std::string(control.name) + " " + glyph.name);
            EXPECT_EQ(ffIconHasDirection(FFIconData{glyph.code}), glyph.directional);
            std::unique_ptr<QWidget> widget =
                control.make(FFIcon{FFIconData{glyph.code}, 24, QColor(Qt::black)});
            const QImage ltr = drawn(*widget, Qt::LeftToRight);
            const QImage rtl = drawn(*widget, Qt::RightToLeft);
            // mirrored(true, false) flips the image horizontally only.
            const QImage ltrMirrored = ltr.mirrored(true, false);
            // This guard matters: a blank or symmetric glyph would pass either branch below,
            // because its mirror image matches the original.
            ASSERT_GT(inkDifference(ltr, ltrMirrored), 5.0) << "the glyph is drawn, and is not symmetric";
            if (glyph.directional) {
                EXPECT_LT(inkDifference(rtl, ltrMirrored), 1.0) << "mirrored in right-to-left";
            } else {
                EXPECT_LT(inkDifference(rtl, ltr), 1.0) << "the same in both directions";
            }
        }
    }
}
