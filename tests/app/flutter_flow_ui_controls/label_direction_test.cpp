// One-line texts start on the reading side of their layout whatever their own script: a Latin name
// in an Arabic page starts at the right, an Arabic name in an English page at the left; so does a
// paragraph (a label that wraps) that sets on one line, a value under its caption. A paragraph of
// several lines starts on the side of its own text: an English sentence in an Arabic dialog at
// the left. Wrapped text that belongs to a control keeps to the layout's side.
#include "ink.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_label.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TextStyle body(const FlutterFlowTheme& t) {
    return t.bodyMedium();
}

struct LabelKind {
    const char* name;
    std::function<QLabel*(const QString&)> make;
    bool paragraph = false;
};

const LabelKind kLabels[] = {
    {"FFLabel",
     [](const QString& text) {
         auto* label = new FFLabel(body);
         label->setText(text);
         return static_cast<QLabel*>(label);
     }},
    {"FFLabel on one line",
     [](const QString& text) {
         auto* label = new FFLabel(body);
         label->setSingleLine(true);
         label->setText(text);
         return static_cast<QLabel*>(label);
     }},
    {"FFLabel wrapped",
     [](const QString& text) {
         auto* label = new FFLabel(body);
         label->setWordWrap(true);
         label->setText(text);
         return static_cast<QLabel*>(label);
     },
     true},
    {"FFLabel wrapped, part of a control",
     [](const QString& text) {
         auto* label = new FFLabel(body);
         label->setWordWrap(true);
         label->setStartsOnLayoutSide(true);
         label->setText(text);
         return static_cast<QLabel*>(label);
     }},
    {"FFLabel with a fixed text",
     [](const QString& text) { return static_cast<QLabel*>(FFLabel::fixed(text, body)); }},
    {"FFLabel with a text source",
     [](const QString& text) { return static_cast<QLabel*>(new FFLabel([text] { return text; }, body)); }},
};

} // namespace

TEST(LabelDirectionTest, LinesStartOnTheLayoutsSideParagraphsOnTheirOwnTextsSide) {
    FlutterFlowTheme::registerBundledFonts();
    const QString latin = QStringLiteral("Route planner.");
    const QString arabic = QStringLiteral("مخطط المسارات.");
    // Digits and symbols have no direction of their own: a paragraph of them follows the layout.
    const QString neutral = QStringLiteral("12 / 40 — 2026");
    struct Case {
        Qt::LayoutDirection direction;
        QString text;
        bool layoutSideRight; // where a one-line text starts
        bool ownSideRight;    // where a paragraph of several lines starts
    };
    const Case cases[] = {{Qt::LeftToRight, latin, false, false},   {Qt::LeftToRight, arabic, false, true},
                          {Qt::RightToLeft, latin, true, false},    {Qt::RightToLeft, arabic, true, true},
                          {Qt::LeftToRight, neutral, false, false}, {Qt::RightToLeft, neutral, true, true}};
    for (const LabelKind& kind : kLabels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + (c.direction == Qt::RightToLeft ? " rtl " : " ltr ") +
                         c.text.toStdString());
            QWidget window;
            window.setLayoutDirection(c.direction);
            std::unique_ptr<QLabel> owned(kind.make(c.text));
            QLabel* label = owned.release();
            label->setParent(&window);
            label->setGeometry(0, 0, 400, 40);
            window.resize(400, 40);
            const QRect ink = inkBounds(label);
            ASSERT_FALSE(ink.isEmpty());
            ASSERT_LT(ink.width(), 300) << "a short text";
            // Short texts set on one line: every kind starts on the layout's side.
            if (c.layoutSideRight) {
                EXPECT_GE(ink.right(), 390);
            } else {
                EXPECT_LE(ink.left(), 10);
            }
        }
    }
}

// A paragraph of several lines starts on its own text's side; in a right-to-left page a paragraph
// that holds Arabic reads from the right even when it starts with a Latin word, while an English
// one keeps to the left.
TEST(LabelDirectionTest, ParagraphsOfSeveralLinesStartOnTheirOwnSide) {
    FlutterFlowTheme::registerBundledFonts();
    const QString english =
        QStringLiteral("Costs as charged by OpenRouter, counted on this computer since the first "
                       "day a prompt was sent from it.");
    const QString arabic = QStringLiteral("يُرسل عبر اتصال مشفّر ويُخزّن مشفّرًا على خادمنا، ولا يراه أحد غيرك "
                                          "ولا يغادر هذا الجهاز إلا إلى مزوّد النموذج.");
    const QString mixed =
        QStringLiteral("Hushguard مفعّل لكل رسالة ترسلها إلى النماذج، ويُخفي العناوين والأرقام "
                       "قبل أن تغادر هذا الجهاز.");
    struct Case {
        Qt::LayoutDirection direction;
        QString text;
        bool startsRight;
    };
    const Case cases[] = {{Qt::RightToLeft, english, false},
                          {Qt::LeftToRight, arabic, true},
                          {Qt::RightToLeft, arabic, true},
                          {Qt::RightToLeft, mixed, true},
                          {Qt::LeftToRight, english, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.direction == Qt::RightToLeft ? "rtl " : "ltr ") + c.text.toStdString());
        QWidget window;
        window.setLayoutDirection(c.direction);
        auto* label = new FFLabel(body);
        label->setWordWrap(true);
        label->setText(c.text);
        label->setParent(&window);
        label->setGeometry(0, 0, 300, 120);
        window.resize(300, 120);
        ASSERT_GT(label->heightForWidth(300), 1.5 * label->linePitch()) << "a paragraph of several lines";
        const QRect ink = inkBounds(label);
        ASSERT_FALSE(ink.isEmpty());
        if (c.startsRight) {
            EXPECT_GE(ink.right(), 290);
        } else {
            EXPECT_LE(ink.left(), 10);
        }
    }
}

// Rich text and pictures are still drawn by QLabel itself.
TEST(LabelDirectionTest, RichTextIsLeftToQLabel) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* label = new FFLabel(body);
    label->setParent(&window);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("You still have <b>$1.00</b>"));
    label->setGeometry(0, 0, 400, 40);
    EXPECT_FALSE(paintLabelInReadingDirection(label, label->text()));
    EXPECT_FALSE(inkBounds(label).isEmpty());
}
