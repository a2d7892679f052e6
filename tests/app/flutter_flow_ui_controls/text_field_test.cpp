#include "ink.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QAccessibleInterface* accessibleOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(iface, nullptr);
    return iface;
}

// A window holding the given fields one under the other, shown and active so focus moves.
struct Window {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    FFTextField* add() {
        auto* field = new FFTextField(&window);
        layout->addWidget(field);
        return field;
    }
    void show() {
        window.resize(360, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace

// A field is named by its label, or where the screen shows none by the name the screen gives; its
// hint (an example, an invitation, gone once something is typed) never names it and is read as
// its description instead.
TEST(FFTextFieldTest, TheLabelNamesTheEditorAndTheHintIsOnlyItsDescription) {
    Window w;
    FFTextField* email = w.add();
    email->setLabel(QStringLiteral("Email"));
    email->setHint(QStringLiteral("you@example.com"));
    FFTextField* fact = w.add();
    fact->setHint(QStringLiteral("Write the fact"));
    w.show();

    QAccessibleInterface* iface = accessibleOf(email->editor());
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Email"));
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("you@example.com"));
    EXPECT_EQ(email->labelWidget()->buddy(), email->editor());
    EXPECT_TRUE(email->labelWidget()->isVisible());
    QAccessibleInterface* factIface = accessibleOf(fact->editor());
    EXPECT_TRUE(factIface->text(QAccessible::Name).isEmpty()) << "a hint is no name";
    EXPECT_EQ(factIface->text(QAccessible::Description), QStringLiteral("Write the fact"));
    fact->setAccessibleFieldName(QStringLiteral("Fact"));
    EXPECT_EQ(factIface->text(QAccessible::Name), QStringLiteral("Fact"));
    EXPECT_FALSE(fact->labelWidget()->isVisible());
    fact->setErrorText(QStringLiteral("Too long"));
    EXPECT_EQ(factIface->text(QAccessible::Description), QStringLiteral("Too long")) << "the error first";

    // The editor is operated through its text interface as a screen reader would type.
    email->editor()->setFocus();
    QTest::keyClicks(email->editor(), QStringLiteral("a@b.co"));
    EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
              QStringLiteral("a@b.co"));
}

// The clear button of a one-line field is named by what it does, in the current language.
TEST(FFTextFieldTest, TheClearButtonIsNamed) {
    Window w;
    FFTextField* search = w.add();
    search->setAccessibleFieldName(QStringLiteral("Search chats"));
    search->setClearButton(true);
    w.show();
    search->setText(QStringLiteral("report"));
    QCoreApplication::processEvents();
    const QList<QToolButton*> buttons = search->lineEdit()->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton* button : buttons) {
        EXPECT_EQ(accessibleOf(button)->text(QAccessible::Name), QStringLiteral("Clear text"));
    }
}

TEST(FFTextFieldTest, TabSkipsTheEyeToggleWhichStaysPressableByName) {
    Window w;
    FFTextField* password = w.add();
    password->setLabel(QStringLiteral("Password"));
    password->setObscured(true);
    password->setVisibilityToggle(true);
    FFTextField* confirm = w.add();
    confirm->setLabel(QStringLiteral("Confirm Password"));
    w.show();

    password->setFocus();
    ASSERT_TRUE(password->editor()->hasFocus());
    QTest::keyClick(password->editor(), Qt::Key_Tab);
    EXPECT_TRUE(confirm->editor()->hasFocus()) << "Tab must go from the field to the next field";
    EXPECT_FALSE(password->visibilityToggle()->hasFocus());

    QTest::keyClicks(password->editor(), QStringLiteral("secret"));
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->visibilityToggle()->glyph(), char32_t(0xe8f5)); // struck-out eye while hidden

    QAccessibleInterface* toggle = accessibleOf(password->visibilityToggle());
    // A checkable button: read as a check box whose checked state means "shown".
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_EQ(toggle->text(QAccessible::Name), QStringLiteral("Show password"));
    EXPECT_TRUE(toggle->state().checkable);
    EXPECT_FALSE(toggle->state().checked);
    ASSERT_NE(toggle->actionInterface(), nullptr);
    bool obscuredSignal = true;
    QObject::connect(password, &FFTextField::obscuredChanged, [&](bool o) { obscuredSignal = o; });
    toggle->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Qt presses an accessible button with an animated click, which lands a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !password->isObscured(); }));
    EXPECT_FALSE(obscuredSignal);
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(toggle->state().checked);
    EXPECT_EQ(password->visibilityToggle()->glyph(), char32_t(0xe8f4)); // open eye while shown

    // A mouse click hides it again and leaves the keyboard focus where it was.
    confirm->setFocus();
    QTest::mouseClick(password->visibilityToggle(), Qt::LeftButton);
    EXPECT_TRUE(password->isObscured());
    EXPECT_TRUE(confirm->editor()->hasFocus());
    EXPECT_EQ(password->text(), QStringLiteral("secret"));

    // The eye sits at the end side: at the left in right-to-left.
    EXPECT_GT(password->visibilityToggle()->x(), password->editor()->x());
    w.window.setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    EXPECT_LT(password->visibilityToggle()->x(), password->editor()->x());
    EXPECT_EQ(password->box()->layout()->contentsMargins().left(), 4) << "the narrow side is next to the eye";
}

TEST(FFTextFieldTest, MaximumLengthHoldsForTypingPastingAndSettingInBothEditors) {
    struct Case {
        const char* name;
        int maxLines;
        bool paste;
    };
    const Case cases[] = {{"one line typed", 1, false},
                          {"one line pasted", 1, true},
                          {"multi-line typed", 8, false},
                          {"multi-line pasted", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        FFTextField* field = w.add();
        field->setLineRange(1, c.maxLines);
        field->setMaxLength(60);
        w.show();
        field->setFocus();
        const QString typed = QString(65, QLatin1Char('x'));
        if (c.paste) {
            if (field->lineEdit()) {
                field->lineEdit()->insert(typed);
            } else {
                field->plainTextEdit()->insertPlainText(typed);
            }
        } else {
            QTest::keyClicks(field->editor(), typed);
        }
        EXPECT_EQ(field->text().size(), 60);
        EXPECT_TRUE(field->counterWidget()->isVisible());
        EXPECT_EQ(field->counterWidget()->text(), QStringLiteral("60/60"));
        QTest::keyClick(field->editor(), Qt::Key_Y);
        EXPECT_EQ(field->text(), QString(60, QLatin1Char('x'))) << "a 61st character is not accepted";
        field->setText(QString(70, QLatin1Char('z')));
        EXPECT_EQ(field->text().size(), 60);
    }
}

TEST(FFTextFieldTest, MultiLineFieldGrowsFromItsMinimumToItsMaximumAndThenScrolls) {
    Window w;
    FFTextField* about = w.add();
    about->setLineRange(4, 8);
    about->setMaxLength(4000);
    // Filled before it is shown: the lines are counted again at the width it finally gets.
    FFTextField* filledEarly = w.add();
    filledEarly->setLineRange(4, 8);
    filledEarly->setText(
        QStringLiteral("Product lead at a logistics start-up.\nI use Figma and Python.\nShort answers."));
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(filledEarly->visibleLines(), 4);
    ASSERT_TRUE(about->isMultiLine());
    EXPECT_EQ(about->visibleLines(), 4);
    const int emptyHeight = about->box()->height();

    QStringList lines;
    for (int i = 0; i < 6; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    about->setText(lines.join(QLatin1Char('\n')));
    QApplication::processEvents();
    EXPECT_EQ(about->visibleLines(), 6);
    EXPECT_GT(about->box()->height(), emptyHeight);
    QApplication::processEvents();
    EXPECT_EQ(about->plainTextEdit()->verticalScrollBar()->maximum(), 0) << "six lines fit without scrolling";

    for (int i = 6; i < 20; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    about->setText(lines.join(QLatin1Char('\n')));
    QApplication::processEvents();
    EXPECT_EQ(about->visibleLines(), 8);
    EXPECT_GT(about->plainTextEdit()->verticalScrollBar()->maximum(), 0) << "text beyond eight lines scrolls";

    // Enter inserts a line break and submits nothing in a multi-line field.
    int submitted = 0;
    QObject::connect(about, &FFTextField::submitted, [&] { ++submitted; });
    about->setText(QString());
    about->setFocus();
    QTest::keyClicks(about->editor(), QStringLiteral("a"));
    QTest::keyClick(about->editor(), Qt::Key_Return);
    QTest::keyClicks(about->editor(), QStringLiteral("b"));
    EXPECT_EQ(about->text(), QStringLiteral("a\nb"));
    EXPECT_EQ(submitted, 0);
}

// In a right-to-left layout the lines of a multi-line field start at the right, like those of a
// one-line field; back in left-to-right they start at the left again.
TEST(FFTextFieldTest, MultiLineTextStartsAtTheRightInARightToLeftLayout) {
    Window w;
    FFTextField* field = w.add();
    field->setLineRange(1, 5);
    field->setText(QStringLiteral("حوّل اليوم الثاني"));
    w.window.setLayoutDirection(Qt::RightToLeft);
    w.show();
    QApplication::processEvents();
    QPlainTextEdit* editor = field->plainTextEdit();
    QTextCursor start(editor->document());
    const int half = editor->viewport()->width() / 2;
    EXPECT_GT(editor->cursorRect(start).x(), half) << "the first letter stands at the right";
    w.window.setLayoutDirection(Qt::LeftToRight);
    QApplication::processEvents();
    field->setText(QStringLiteral("Plan the launch"));
    QApplication::processEvents();
    EXPECT_LT(editor->cursorRect(QTextCursor(editor->document())).x(), half);
}

TEST(FFTextFieldTest, OneLineFieldReportsChangesAndSubmitAndRefusesInputWhileReadOnly) {
    Window w;
    FFTextField* field = w.add();
    w.show();
    QStringList changes;
    QStringList submits;
    QObject::connect(field, &FFTextField::textChanged, [&](const QString& t) { changes << t; });
    QObject::connect(field, &FFTextField::submitted, [&](const QString& t) { submits << t; });
    field->setFocus();
    QTest::keyClicks(field->editor(), QStringLiteral("ab"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(changes, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
    EXPECT_EQ(submits, QStringList{QStringLiteral("ab")});

    field->setReadOnly(true);
    QTest::keyClicks(field->editor(), QStringLiteral("cd"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_TRUE(accessibleOf(field->editor())->state().readOnly);
    field->setReadOnly(false);
    QTest::keyClicks(field->editor(), QStringLiteral("c"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

TEST(FFTextFieldTest, LooksFollowVariantFocusErrorAndTheCurrentTheme) {
    struct Case {
        QString text;
        FFFieldVariant expected;
    };
    const Case cases[] = {{QString(), FFFieldVariant::filled},
                          {QStringLiteral("filled"), FFFieldVariant::filled},
                          {QStringLiteral("ghost"), FFFieldVariant::ghost},
                          {QStringLiteral("outlined"), FFFieldVariant::outlined},
                          {QStringLiteral("Filled"), FFFieldVariant::outlined}};
    for (const Case& c : cases) {
        EXPECT_EQ(fieldVariantFromText(c.text), c.expected) << c.text.toStdString();
    }
    EXPECT_EQ(fieldSizeFromText(QStringLiteral("small")), FFFieldSize::small);
    EXPECT_EQ(fieldSizeFromText(QString()), FFFieldSize::regular);

    FlutterFlowTheme::setAmbientBrightness(Brightness::light);
    Window w;
    FFTextField* filled = w.add();
    FFTextField* outlined = w.add();
    outlined->setVariant(FFFieldVariant::outlined);
    FFTextField* ghost = w.add();
    ghost->setVariant(FFFieldVariant::ghost);
    w.show();
    const LightModeTheme light;
    ghost->setFocus();
    EXPECT_EQ(filled->boxFill(), light.secondaryBackground());
    EXPECT_FALSE(filled->boxBorder().has_value());
    EXPECT_EQ(outlined->boxFill(), QColor(Qt::transparent));
    EXPECT_EQ(outlined->boxBorder()->color, light.alternate());

    EXPECT_TRUE(ghost->boxShowsFocusBorder());
    EXPECT_EQ(ghost->boxBorder()->color, light.primary());
    outlined->setFocus();
    EXPECT_FALSE(ghost->boxBorder().has_value()) << "a ghost field has no border of its own";
    EXPECT_FALSE(filled->boxShowsFocusBorder());

    filled->setErrorText(QStringLiteral("Required"));
    EXPECT_TRUE(filled->errorWidget()->isVisible());
    EXPECT_EQ(filled->boxBorder()->color, light.error());
    EXPECT_EQ(accessibleOf(filled->editor())->text(QAccessible::Description), QStringLiteral("Required"));

    // The live theme switch of the root view.
    solvane::applyBrightness(Brightness::dark);
    const DarkModeTheme dark;
    EXPECT_EQ(filled->editor()->palette().color(QPalette::Text), dark.primaryText());
    EXPECT_EQ(filled->labelWidget()->palette().color(QPalette::WindowText), dark.labelMedium().color);
    EXPECT_EQ(filled->boxFill(), dark.secondaryBackground());
    solvane::applyBrightness(Brightness::light);
    EXPECT_EQ(filled->editor()->palette().color(QPalette::Text), light.primaryText());
}

TEST(FFTextFieldTest, TheEyeToggleIsNamedInTheCurrentLanguage) {
    FFTextField field;
    field.setVisibilityToggle(true);
    FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("ar")));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&field, &change);
    EXPECT_EQ(field.visibilityToggle()->accessibleName(), QStringLiteral("إظهار كلمة المرور"));
    FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("en")));
    QApplication::sendEvent(&field, &change);
    EXPECT_EQ(field.visibilityToggle()->accessibleName(), QStringLiteral("Show password"));
}

// In a right-to-left window the text starts on the right whatever it is: a Latin e-mail
// address, and the caret of an empty field; a left-to-right window keeps both on the left.
TEST(FFTextFieldTest, TextStartsOnTheStartSideOfTheWindowWhateverItsScript) {
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        Window w;
        w.window.setLayoutDirection(direction);
        FFTextField* empty = w.add();
        FFTextField* latin = w.add();
        w.show();
        latin->lineEdit()->setText(QStringLiteral("layla@example.com"));
        latin->lineEdit()->setCursorPosition(0);
        for (FFTextField* field : {empty, latin}) {
            QLineEdit* edit = field->lineEdit();
            const int caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            EXPECT_EQ(caret > edit->width() / 2, direction == Qt::RightToLeft)
                << "caret at " << caret << " of " << edit->width();
        }
    }
}

// Under the box the error text starts on the start side and the counter keeps to the end side,
// under the end of the box, whether or not an error shows beside it (alone, the counter used to
// drift to the start side).
TEST(FFTextFieldTest, TheCounterKeepsToTheEndSideWithAndWithoutAnError) {
    FlutterFlowTheme::registerBundledFonts();
    struct Case {
        Qt::LayoutDirection direction;
        QString error;
    };
    const Case cases[] = {{Qt::LeftToRight, QString()},
                          {Qt::LeftToRight, QStringLiteral("This word is already masked.")},
                          {Qt::RightToLeft, QString()},
                          {Qt::RightToLeft, QStringLiteral("This word is already masked.")}};
    for (const Case& c : cases) {
        const bool rtl = c.direction == Qt::RightToLeft;
        SCOPED_TRACE(std::string(rtl ? "right to left" : "left to right") +
                     (c.error.isEmpty() ? "" : ", error"));
        Window w;
        w.window.setLayoutDirection(c.direction);
        FFTextField* field = w.add();
        field->setMaxLength(60);
        field->setText(QStringLiteral("Falcon"));
        field->setErrorText(c.error);
        w.show();
        QApplication::processEvents();
        const auto inkInField = [field](QWidget* part) {
            return inkBounds(part).translated(part->mapTo(field, QPoint()));
        };
        const QRect counter = inkInField(field->counterWidget());
        ASSERT_FALSE(counter.isEmpty());
        const int end = rtl ? 0 : field->width();
        EXPECT_LE(std::abs((rtl ? counter.left() : counter.right()) - end), 4)
            << "counter ink " << counter.left() << ".." << counter.right() << " of " << field->width();
        if (!c.error.isEmpty()) {
            const QRect error = inkInField(field->errorWidget());
            ASSERT_FALSE(error.isEmpty());
            const int start = rtl ? field->width() : 0;
            EXPECT_LE(std::abs((rtl ? error.right() : error.left()) - start), 4)
                << "error ink " << error.left() << ".." << error.right() << " of " << field->width();
        }
    }
}

// Typed words sit where the same words sit as the hint, at the same size and uncut, in Arabic as
// in English; before, typed Arabic sat higher than its hint and lost the dots under the line.
TEST(FFTextFieldTest, TypedTextSitsOnTheLineOfTheSameWordsAsHint) {
    FlutterFlowTheme::registerBundledFonts();
    const QString texts[] = {QStringLiteral("اكتب الحقيقة"), QStringLiteral("Write the fact")};
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const QString& words : texts) {
            SCOPED_TRACE(words.toStdString() + (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            Window w;
            w.window.setLayoutDirection(direction);
            FFTextField* hinted = w.add();
            hinted->setVariant(FFFieldVariant::ghost);
            hinted->setHint(words);
            FFTextField* typed = w.add();
            typed->setVariant(FFFieldVariant::ghost);
            typed->setHint(words);
            typed->setText(words);
            w.show();
            const QRect hint = inkBounds(hinted->lineEdit());
            const QRect text = inkBounds(typed->lineEdit());
            ASSERT_FALSE(hint.isEmpty());
            ASSERT_FALSE(text.isEmpty());
            EXPECT_NEAR(text.top(), hint.top(), 1);
            EXPECT_NEAR(text.bottom(), hint.bottom(), 1);
            EXPECT_NEAR(text.width(), hint.width(), 2);
        }
    }
}

// A field of four lines is four lines of its text tall when empty: lines of the text style in
// English, and as tall as four lines of its Arabic hint, so it does not jump when typing starts.
TEST(FFTextFieldTest, AnEmptyMultiLineFieldIsItsMinimumOfLinesTall) {
    FlutterFlowTheme::registerBundledFonts();
    Window w;
    FFTextField* english = w.add();
    english->setHint(QStringLiteral("Type here about yourself"));
    english->setLineRange(4, 8);
    const QString arabicHint = QStringLiteral("اكتب هنا عن نفسك");
    FFTextField* arabicEmpty = w.add();
    arabicEmpty->setHint(arabicHint);
    arabicEmpty->setLineRange(4, 8);
    FFTextField* arabicFull = w.add();
    arabicFull->setHint(arabicHint);
    arabicFull->setLineRange(4, 8);
    arabicFull->setText(QStringList(4, arabicHint).join(QLatin1Char('\n')));
    w.window.resize(360, 900);
    w.show();

    const TextStyle style = FlutterFlowTheme::of()->bodyMedium();
    EXPECT_GE(english->plainTextEdit()->height(), 4 * *style.fontSize * *style.lineHeight);
    EXPECT_EQ(arabicEmpty->plainTextEdit()->height(), arabicFull->plainTextEdit()->height());
    EXPECT_EQ(arabicFull->plainTextEdit()->verticalScrollBar()->maximum(), 0) << "four lines fit";
}
