// How the toolkit sets text: every one-line text keeps the whole ink of the scripts it shows
// (the dots under Arabic letters too), lines of running text stand their style's line height
// apart, and a paragraph starts on the side of its own script.
#include "ink.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_label_box.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using StyleOf = TextStyle (*)(const FlutterFlowTheme&);

TextStyle titleMedium(const FlutterFlowTheme& t) {
    return t.titleMedium();
}
TextStyle bodyMedium(const FlutterFlowTheme& t) {
    return t.bodyMedium();
}
TextStyle bodySmall(const FlutterFlowTheme& t) {
    return t.bodySmall();
}
TextStyle labelMedium(const FlutterFlowTheme& t) {
    return t.labelMedium();
}
TextStyle labelSmall(const FlutterFlowTheme& t) {
    return t.labelSmall();
}

// Rows from the top of the text's ink to its bottom when nothing clips it.
int freeInkHeight(const QString& text, const QFont& font) {
    QImage image(2000, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(20, 150), text);
    painter.end();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 160) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return bottom - top + 1;
}

struct OneLineKind {
    const char* name;
    // Makes the control showing `text` in `style` inside `row`, at the height it asks for.
    std::function<QWidget*(const QString& text, StyleOf style, QWidget* row)> make;
};

const OneLineKind kOneLineKinds[] = {
    {"label cut to one line",
     [](const QString& text, StyleOf style, QWidget* row) -> QWidget* {
         auto* label = new FFLabel(style, {}, row);
         label->setSingleLine(true);
         label->setText(text);
         return label;
     }},
    {"plain label",
     [](const QString& text, StyleOf style, QWidget* row) -> QWidget* {
         auto* label = new FFLabel(style, {}, row);
         label->setText(text);
         return label;
     }},
    {"label box",
     [](const QString& text, StyleOf style, QWidget* row) -> QWidget* {
         FFLabelBoxLook look;
         look.textStyle = style;
         return new FFLabelBox(text, look, row);
     }},
    {"fitted button label",
     [](const QString& text, StyleOf style, QWidget* row) -> QWidget* {
         const auto theme = FlutterFlowTheme::of();
         return new FFFittedLabel(text, style(*theme), theme->primaryText(), row);
     }},
};

} // namespace

// Arabic letters with dots below ("دبي في بين") drop further under the line than Epilogue's
// descenders: the control must be tall enough for them and set them above its bottom edge.
TEST(TextLinesTest, OneLineTextsKeepTheDotsUnderArabicLetters) {
    FlutterFlowTheme::registerBundledFonts();
    const QString texts[] = {QStringLiteral("دبي في بين"), QStringLiteral("مراجعة الميزانية لمكتب دبي"),
                             QStringLiteral("Report يبين في دبي"), QStringLiteral("Quarterly gjpqy")};
    const StyleOf styles[] = {titleMedium, bodyMedium, bodySmall, labelMedium, labelSmall};
    for (const OneLineKind& kind : kOneLineKinds) {
        for (const StyleOf style : styles) {
            for (const QString& text : texts) {
                for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                    SCOPED_TRACE(std::string(kind.name) + " " + text.toStdString() + " size " +
                                 std::to_string(*style(*FlutterFlowTheme::of()).fontSize) +
                                 (direction == Qt::RightToLeft ? " rtl" : " ltr"));
                    QWidget window;
                    window.setLayoutDirection(direction);
                    QWidget* control = kind.make(text, style, &window);
                    const QSize hint = control->sizeHint();
                    control->setGeometry(0, 0, 600,
                                         std::max(control->minimumSizeHint().height(), hint.height()));
                    window.resize(600, control->height());
                    const QRect ink = inkBounds(control);
                    ASSERT_FALSE(ink.isEmpty());
                    const int expected = freeInkHeight(text, style(*FlutterFlowTheme::of()).toFont());
                    // Cut at either edge, the ink would be shorter than the text's own.
                    EXPECT_GE(ink.height(), expected - 1) << "ink rows " << ink.top() << ".." << ink.bottom()
                                                          << " of a control " << control->height() << " high";
                }
            }
        }
    }
}

namespace {

// The bottom rows of the ink bands of a text drawn in lines of x-high letters: their baselines.
std::vector<int> baselinesOf(QWidget* widget) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb background = image.pixel(0, 0);
    std::vector<int> bottoms;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x) {
            const QRgb p = image.pixel(x, y);
            inked = std::abs(qGray(p) - qGray(background)) > 96;
        }
        if (!inked && inBand) {
            bottoms.push_back(y - 1);
        }
        inBand = inked;
    }
    return bottoms;
}

} // namespace

// Running text stands its style's line height apart (14 px text at 1.5: 21 px from baseline to
// baseline), whether the style is the theme's own or a screen's override of it.
TEST(TextLinesTest, WrappedLinesStandTheStylesLineHeightApart) {
    FlutterFlowTheme::registerBundledFonts();
    struct Case {
        const char* name;
        std::function<TextStyle(const FlutterFlowTheme&)> style;
    };
    const Case cases[] = {
        {"bodyMedium", [](const FlutterFlowTheme& t) { return t.bodyMedium(); }},
        {"bodySmall", [](const FlutterFlowTheme& t) { return t.bodySmall(); }},
        {"titleMedium", [](const FlutterFlowTheme& t) { return t.titleMedium(); }},
        {"titleSmall", [](const FlutterFlowTheme& t) { return t.titleSmall(); }},
        {"headlineSmall", [](const FlutterFlowTheme& t) { return t.headlineSmall(); }},
        {"labelMedium", [](const FlutterFlowTheme& t) { return t.labelMedium(); }},
        {"bodyMedium at 1.2",
         [](const FlutterFlowTheme& t) { return t.bodyMedium().override({.lineHeight = 1.2}); }},
        {"bodySmall at 15 px, 1.4",
         [](const FlutterFlowTheme& t) {
             return t.bodySmall().override({.fontSize = 15.0, .lineHeight = 1.4});
         }},
    };
    for (const Case& c : cases) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(c.name) + (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            const TextStyle style = c.style(*FlutterFlowTheme::of());
            QWidget window;
            window.setLayoutDirection(direction);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            auto* label = new FFLabel(c.style);
            label->setWordWrap(true);
            label->setText(QStringLiteral("mmm nnn www mmm nnn www mmm nnn www mmm nnn www mmm nnn www mmm"));
            column->addWidget(label);
            column->addStretch(1);
            window.resize(160, 400);
            window.show();
            QApplication::processEvents();
            const std::vector<int> baselines = baselinesOf(label);
            ASSERT_GE(baselines.size(), 3u) << "the text wraps into several lines";
            const double expected = *style.fontSize * *style.lineHeight;
            for (size_t i = 1; i < baselines.size(); ++i) {
                EXPECT_NEAR(baselines[i] - baselines[i - 1], expected, 1.0)
                    << "lines " << i << " and " << i + 1;
            }
            // The label asks for the height its lines take: the last line is not cut off.
            EXPECT_GE(label->height(), int(baselines.size() * expected) - 1);
            EXPECT_LT(baselines.back(), label->height() - 1);
        }
    }
}

// A multi-line field holds running text: it starts on the side of its own script, and on the
// page's side while it has none (empty, or digits only).
TEST(TextLinesTest, AFieldOfSeveralLinesStartsOnItsTextsSide) {
    FlutterFlowTheme::registerBundledFonts();
    struct Case {
        Qt::LayoutDirection page;
        QString text;
        bool startsRight;
    };
    const Case cases[] = {
        {Qt::RightToLeft, QStringLiteral("Product designer at a logistics start-up."), false},
        {Qt::RightToLeft, QStringLiteral("مصمم منتجات في شركة ناشئة."), true},
        {Qt::LeftToRight, QStringLiteral("مصمم منتجات في شركة ناشئة."), true},
        {Qt::LeftToRight, QStringLiteral("Product designer."), false},
        {Qt::RightToLeft, QStringLiteral("2026 / 12"), true},
        {Qt::LeftToRight, QStringLiteral("2026 / 12"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.page == Qt::RightToLeft ? " in rtl" : " in ltr"));
        QWidget window;
        window.setLayoutDirection(c.page);
        auto* column = new QVBoxLayout(&window);
        auto* field = new FFTextField();
        field->setLineRange(3, 6);
        column->addWidget(field);
        field->setText(c.text);
        window.resize(500, 200);
        window.show();
        QApplication::processEvents();
        QWidget* viewport = field->plainTextEdit()->viewport();
        const QRect ink = inkBounds(viewport);
        ASSERT_FALSE(ink.isEmpty());
        ASSERT_LT(ink.width(), viewport->width() - 60) << "a short text";
        if (c.startsRight) {
            EXPECT_GE(ink.right(), viewport->width() - 12);
        } else {
            EXPECT_LE(ink.left(), 12);
        }
    }
}

// A label keeps its measured and drawn lines between paints: whatever changes after it has been
// measured and drawn once (its text, font, width, margin, alignment, direction, wrapping), it is
// measured and drawn as a label made in the final state is.
TEST(TextLinesTest, ALabelChangedAfterItWasDrawnLooksAndMeasuresAsAFreshOne) {
    FlutterFlowTheme::registerBundledFonts();
    const QString latin = QStringLiteral("Plans are made for the launch, and the week after it.");
    const QString arabic = QStringLiteral("خطط الإطلاق جاهزة، والأسبوع الذي يليه أيضا.");
    struct Change {
        const char* name;
        std::function<void(FFLabel&)> apply;
        std::function<void(FFLabel&)> setUp = [](FFLabel&) {};
    };
    const Change changes[] = {
        {"text", [&](FFLabel& l) { l.setText(latin + QStringLiteral(" Again.")); }},
        {"text in another script", [&](FFLabel& l) { l.setText(arabic); }},
        {"style", [](FFLabel& l) { l.setRole(titleMedium); }},
        {"width", [](FFLabel& l) { l.resize(170, l.height()); }},
        {"margin", [](FFLabel& l) { l.setMargin(9); }},
        {"alignment", [](FFLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        // A line that does not wrap starts on its layout's side.
        {"direction", [](FFLabel& l) { l.setLayoutDirection(Qt::RightToLeft); },
         [](FFLabel& l) { l.setWordWrap(false); }},
        {"one line", [](FFLabel& l) { l.setSingleLine(true); }},
        {"wrapping", [](FFLabel& l) { l.setWordWrap(false); }},
    };
    auto make = [&] {
        auto label = std::make_unique<FFLabel>(FFThemeTextStyle{}); // the theme's body text
        label->setWordWrap(true);
        label->setText(latin);
        label->setLayoutDirection(Qt::LeftToRight);
        label->setGeometry(0, 0, 260, 90);
        return label;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto drawn = make();
        change.setUp(*drawn);
        const QImage before = drawn->grab().toImage();
        const QSize hintBefore = drawn->sizeHint();
        const int heightBefore = drawn->heightForWidth(170);
        change.apply(*drawn);

        auto fresh = make();
        change.setUp(*fresh);
        change.apply(*fresh);
        const QImage after = drawn->grab().toImage();
        EXPECT_EQ(after, fresh->grab().toImage());
        EXPECT_EQ(drawn->sizeHint(), fresh->sizeHint());
        EXPECT_EQ(drawn->heightForWidth(170), fresh->heightForWidth(170));
        EXPECT_EQ(drawn->linePitch(), fresh->linePitch());
        // Each change shows (or measures differently): the kept lines had to be dropped.
        EXPECT_TRUE(after != before || drawn->sizeHint() != hintBefore ||
                    drawn->heightForWidth(170) != heightBefore);
    }
}
