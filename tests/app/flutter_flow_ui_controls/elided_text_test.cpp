// A one-line text of the toolkit that does not fit is cut with an ellipsis, and its whole text
// stays within reach: as the tooltip a pointer finds over it and as the name assistive technology
// reads. Once it fits again the tooltip goes; a tooltip the screen set itself is never touched.
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessible>
#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Cut with an ellipsis: the ellipsis character, or three full stops where the face drawing the
// text has none (Qt's choice; an Arabic face), after a joiner that keeps the last letter's form.
bool endsWithEllipsis(const QString& shown) {
    return shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("..."));
}

struct Shown {
    QWidget* widget;                    // where the text is drawn (its tooltip)
    QWidget* named;                     // what assistive technology reads the name of
    std::function<QString()> shownText; // the text as drawn, where the control tells it
};

struct ControlKind {
    const char* name;
    // Builds the control showing `text` inside `window`.
    std::function<Shown(const QString& text, QWidget* window)> make;
};

TextStyle body(const FlutterFlowTheme& t) {
    return t.bodyMedium();
}

const ControlKind kControls[] = {
    {"one-line label",
     [](const QString& text, QWidget* window) {
         auto* label = new FFLabel(body, {}, window);
         label->setSingleLine(true);
         label->setText(text);
         return Shown{label, label, [label] { return label->shownText(); }};
     }},
    {"button label",
     [](const QString& text, QWidget* window) {
         FFButtonOptions look;
         look.textStyle = FlutterFlowTheme::of()->titleSmall();
         look.height = 40;
         auto* button = new FFButtonWidget(
             text, []() -> QCoro::Task<> { co_return; }, look, nullptr, window);
         FFFittedLabel* label = button->label();
         return Shown{label, button, [label] { return label->shownText(); }};
     }},
    {"drop-down value",
     [](const QString& text, QWidget* window) {
         FFDropDownOptions look;
         look.height = 40;
         look.textStyle = FlutterFlowTheme::of()->bodyMedium();
         auto* controller = new FormFieldController<QString>(text, window);
         auto* drop = new FlutterFlowDropDown<QString>(controller, {text}, nullptr, look, window);
         return Shown{drop, drop, {}};
     }},
};

const char* const kTexts[] = {
    "Anthropic: Claude 3.7 Sonnet (thinking)",
    "أنثروبيك: كلود ٣٫٧ سونيت مع التفكير الموسّع",
};

void draw(QWidget* window) {
    window->show();
    QCoreApplication::processEvents();
    window->grab(); // paints every child: each one-line text decides on its tooltip as it draws
}

TEST(ElidedTextTest, ATextCutWithAnEllipsisKeepsItsWholeTextAsTooltipAndName) {
    ASSERT_GT(FlutterFlowTheme::loadBundledFonts(solvane::KnownFolders::assets()), 0);
    for (const ControlKind& kind : kControls) {
        for (const char* raw : kTexts) {
            const QString text = QString::fromUtf8(raw);
            SCOPED_TRACE(std::string(kind.name) + ": " + raw);
            auto window = std::make_unique<QWidget>();
            window->resize(600, 100);
            const Shown shown = kind.make(text, window.get());
            shown.named->setGeometry(10, 10, 120, 40);
            draw(window.get());
            if (shown.shownText) {
                EXPECT_TRUE(endsWithEllipsis(shown.shownText())) << shown.shownText().toStdString();
            }
            EXPECT_EQ(shown.widget->toolTip(), text);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shown.named);
            ASSERT_NE(iface, nullptr);
            EXPECT_TRUE(iface->text(QAccessible::Name).contains(text) ||
                        iface->text(QAccessible::Value).contains(text))
                << iface->text(QAccessible::Name).toStdString();

            // Room enough: drawn whole, and the tooltip goes.
            shown.named->setGeometry(10, 10, 580, 40);
            draw(window.get());
            if (shown.shownText) {
                EXPECT_EQ(shown.shownText(), text);
            }
            EXPECT_TRUE(shown.widget->toolTip().isEmpty()) << shown.widget->toolTip().toStdString();

            // A tooltip of the screen's own stays whatever the width.
            shown.widget->setToolTip(QStringLiteral("Model"));
            shown.named->setGeometry(10, 10, 120, 40);
            draw(window.get());
            EXPECT_EQ(shown.widget->toolTip(), QStringLiteral("Model"));
        }
    }
}

} // namespace
