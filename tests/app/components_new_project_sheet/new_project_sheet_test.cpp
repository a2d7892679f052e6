/*
 * Drives the new-project sheet end to end against a real SQLite store. Each test opens the sheet
 * through the same awaiting coroutine the workspace uses, types into the field found by its
 * accessible name, taps Save or the dimmed backdrop, then waits for the opener's result and reads
 * the stored projects back. The fixture runs animations at a hundredth of their time, resets the
 * language to English and catches user-facing messages in a recording sink, so tests can assert
 * both what was stored and what was shown. Two more suites check the Save button's looks and the
 * text field's variant, label and start text without opening a sheet.
 */
#include "../backend/sqlite/store_fixture.h"

#include "auth/notice_sink.h"
#include "components/button5/button5_widget.h"
#include "components/new_project_sheet/new_project_sheet_widget.h"
#include "components/text_field4/text_field4_widget.h"
#include "custom_code/actions/project_actions.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

using store_test::awaitTask;

namespace {

// The sheet's result, once the opener's wait has finished.
struct Opened {
    // Empty until the opener's await returns. Tests treat a value as the sheet having closed: true
    // when a project was stored, false for a blank name or a tap outside.
    std::optional<bool> created;
};

// Takes its holder by shared pointer, so the holder stays alive as long as the coroutine runs,
// even after the fixture points `result` at a new one.
QCoro::Task<> openSheet(QWidget* context, std::shared_ptr<Opened> out) {
    const bool created = co_await showNewProjectSheet(context);
    out->created = created;
}

class NewProjectSheetTest : public store_test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // A hundredth of normal timing, so the sheet's open and close transitions finish well
        // inside the 3000 ms waits.
        solvane::setAnimationTimeScale(0.01);
        solvane::applyLanguage(FFLocale{QStringLiteral("en"), {}, {}});
        // Opens the local database before any save. The database-failure test closes it with
        // resetForTests and reopens it with this same call.
        awaitTask(SQLiteManager::initialize());
        // User-facing messages go to `notices` instead of the screen, so tests can assert that
        // none, or exactly one, was shown.
        solvane::setNoticeSink(&notices);
        window.resize(900, 600);
        window.show();
        window.activateWindow();
        // The check that the name field has focus on open only holds once the window is really
        // active, so setup stops here rather than letting later expectations flake.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Cleared after setup so a test's log expectations see only lines written during that
        // test.
        log.clear();
    }
    void TearDown() override {
        // Dismisses any sheet a failed or unfinished test left open before the window goes away
        // with the fixture.
        for (FFLayer* layer : FFLayer::openLayers(&window)) {
            layer->dismiss();
        }
        // Unregisters the sink before `notices` is destroyed along with the fixture.
        solvane::setNoticeSink(nullptr);
        solvane::applyLanguage(FFLocale{QStringLiteral("en"), {}, {}});
        solvane::setAnimationTimeScale(1.0);
        StoreFixture::TearDown();
    }

    // Opens the sheet the way the workspace does and returns it (null when none opened).
    NewProjectSheetWidget* open() {
        // A fresh holder for each opening, so closed() sees only this sheet's result. The
        // two-round test depends on this.
        result = std::make_shared<Opened>();
        // The layer list is read right after this call without waiting, so the sheet must already
        // be in a layer by the time the call returns.
        solvane::startGuarded(QStringLiteral("open sheet"), openSheet(&window, result));
        const QList<FFLayer*> layers = FFLayer::openLayers(&window);
        // The newest layer is the one just opened. A null sheet is stopped by the caller's
        // ASSERT_NE.
        return layers.isEmpty() ? nullptr : layers.back()->findChild<NewProjectSheetWidget*>();
    }
    bool closed() {
        // Processes events for up to 3000 ms until openSheet records a result. False means the
        // sheet never closed.
        return QTest::qWaitFor([this] { return result->created.has_value(); }, 3000);
    }
    // The field and the button as a person or a screen reader finds them.
    QLineEdit* field(QWidget* sheet, const QString& name) {
        // Matches on accessibleName rather than objectName, so a wrong or missing label fails the
        // lookup just as it would for a screen reader.
        for (QLineEdit* edit : sheet->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == name) {
                return edit;
            }
        }
        // Records a non-fatal failure and returns null. Callers that dereference the result assert
        // it first.
        ADD_FAILURE() << "no field named " << name.toStdString();
        return nullptr;
    }
    FFTapArea* button(QWidget* sheet, const QString& name) {
        for (FFTapArea* area : sheet->findChildren<FFTapArea*>()) {
            if (area->accessibleName() == name) {
                return area;
            }
        }
        ADD_FAILURE() << "no button named " << name.toStdString();
        return nullptr;
    }
    QStringList projectNames() {
        QStringList names;
        // Reads projects back through the same loader the app uses, waiting on its task.
        for (const QVariantMap& p : awaitTask(loadProfileProjects())) {
            names.append(p.value("name").toString());
        }
        // Sorted so comparisons do not depend on the order in which the loader returns rows.
        names.sort();
        return names;
    }

    QWidget window;
    solvane::RecordingNoticeSink notices;
    std::shared_ptr<Opened> result;
};

} // namespace

TEST_F(NewProjectSheetTest, SaveStoresTheTrimmedNameAndClosesAndASameNameMakesASecondProject) {
    // Two rounds with the same name. The second must create another project rather than be refused
    // as a duplicate, and it must open with an empty field again.
    for (int round = 0; round < 2; ++round) {
        NewProjectSheetWidget* sheet = open();
        ASSERT_NE(sheet, nullptr);
        QLineEdit* name = field(sheet, "Name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->objectName(), "97jz1en2");
        EXPECT_TRUE(name->text().isEmpty()) << "each opening starts with an empty field";
        EXPECT_TRUE(name->hasFocus());
        // Leading and trailing spaces are typed on purpose; the names checked after both rounds
        // have them trimmed.
        QTest::keyClicks(name, "  Trip to Oman  ");
        FFTapArea* save = button(sheet, "Save");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->objectName(), "i7jzxg1k");
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(closed());
        EXPECT_EQ(result->created, true);
    }
    EXPECT_EQ(projectNames(), (QStringList{"Trip to Oman", "Trip to Oman"}));
    // A successful save shows no message.
    EXPECT_TRUE(notices.notices.empty());
}

TEST_F(NewProjectSheetTest, ASecondTapWhileSavingIsIgnored) {
    NewProjectSheetWidget* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(field(sheet, "Name"), "Once");
    FFTapArea* save = button(sheet, "Save");
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton); // the insert is still with the database worker
    ASSERT_TRUE(closed());
    // Exactly one project: the second tap during the pending insert must not start another.
    EXPECT_EQ(projectNames(), QStringList{"Once"});
}

TEST_F(NewProjectSheetTest, TheFieldRefusesA61stCharacter) {
    NewProjectSheetWidget* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QLineEdit* name = field(sheet, "Name");
    // Sixty-one characters are typed. The field's limit drops the last one, and exactly the sixty
    // that were kept are saved.
    QTest::keyClicks(name, QString(61, QLatin1Char('x')));
    EXPECT_EQ(name->text().size(), 60);
    QTest::mouseClick(button(sheet, "Save"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(projectNames(), QStringList{QString(60, QLatin1Char('x'))});
}

TEST_F(NewProjectSheetTest, BlankNameOrTapOutsideClosesWithoutAProjectOrAMessage) {
    NewProjectSheetWidget* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Spaces only. After trimming the name is empty, so Save closes with false instead of storing
    // anything.
    QTest::keyClicks(field(sheet, "Name"), "   ");
    QTest::mouseClick(button(sheet, "Save"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(result->created, false);

    sheet = open();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(field(sheet, "Name"), "Typed but not saved");
    // The sheet's layer spans the window, so a click on the layer away from the panel counts as
    // outside the sheet.
    FFLayer* layer = FFLayer::openLayers(&window).back();
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(450, 20)); // on the dimmed page above the sheet
    ASSERT_TRUE(closed());
    EXPECT_EQ(result->created, false);

    // Neither the blank save nor the dismissal stored a project or showed a message.
    EXPECT_TRUE(projectNames().isEmpty());
    EXPECT_TRUE(notices.notices.empty());
}

// The database refusing the project must not look like a save: the sheet stays open with the
// name, says so, and a later Save works.
TEST_F(NewProjectSheetTest, ADatabaseFailureKeepsTheSheetAndTheNameAndSaysSo) {
    NewProjectSheetWidget* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QLineEdit* name = field(sheet, "Name");
    QTest::keyClicks(name, "Kept");
    // Closes the database while the sheet is open, so the insert started by Save fails.
    SQLiteManager::resetForTests(); // no open database
    QTest::mouseClick(button(sheet, "Save"), Qt::LeftButton);
    // Waits for the failure notice rather than for closing, because the sheet stays open.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !notices.notices.empty(); }, 3000));
    EXPECT_EQ(notices.notices.front().text, "The project could not be saved. Please try again.");
    // The technical cause goes to the log, while the user sees only the general message.
    EXPECT_EQ(log.lines(), QStringList{"createProject failed: the local database is not open"});
    EXPECT_FALSE(result->created.has_value()) << "the sheet is still open";
    EXPECT_EQ(name->text(), "Kept");

    // Reopening the database and tapping Save on the same sheet shows the failure left the sheet
    // usable, not stuck in its saving state.
    awaitTask(SQLiteManager::initialize());
    QTest::mouseClick(button(sheet, "Save"), Qt::LeftButton);
    ASSERT_TRUE(closed());
    EXPECT_EQ(result->created, true);
    EXPECT_EQ(projectNames(), QStringList{"Kept"});
}

TEST_F(NewProjectSheetTest, ArabicLabelsFollowTheLanguageWhileOpen) {
    NewProjectSheetWidget* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Switching language while the sheet is open must relabel the live widgets. Because lookups go
    // by accessible name, both the field and the Save area must have been renamed.
    solvane::applyLanguage(FFLocale{QStringLiteral("ar"), {}, {}});
    EXPECT_NE(field(sheet, QString::fromUtf8("الاسم")), nullptr);
    EXPECT_NE(button(sheet, QString::fromUtf8("حفظ")), nullptr);
    // The button's drawn label follows the language too, not just the tap area's accessible name.
    EXPECT_EQ(sheet->findChild<Button5Widget*>()->label(), QString::fromUtf8("حفظ"));
}

TEST(Button5WidgetTest, LooksByVariantAndSize) {
    // Dark is set before the theme colours are read, so the expected values and the button's look
    // come from the same theme. Light is restored at the end.
    FlutterFlowTheme::setAmbientBrightness(Brightness::dark);
    const auto theme = FlutterFlowTheme::of();
    struct Case {
        const char* variant;
        QColor fill;
        QColor label;
        std::optional<QColor> border;
    };
    // An empty variant falls back to the primary look, and only outline has a border.
    const Case cases[] = {
        {"primary", QColor(0x1F, 0xA3, 0x1C), theme->onPrimary(), std::nullopt},
        {"", QColor(0x1F, 0xA3, 0x1C), theme->onPrimary(), std::nullopt},
        {"bold", QColor(0x1F, 0xA3, 0x1C), theme->onPrimary(), std::nullopt},
        {"secondary", QColor(0xE9, 0x95, 0x42), theme->onSecondary(), std::nullopt},
        {"outline", QColor(Qt::transparent), theme->primaryText(), QColor(0x2E, 0x34, 0x50)},
        {"ghost", QColor(Qt::transparent), QColor(0x1F, 0xA3, 0x1C), std::nullopt},
        {"destructive", theme->error(), QColor(Qt::white), std::nullopt},
    };
    for (const Case& c : cases) {
        // Built with an empty label, which the last check in the loop expects to show Save.
        Button5Widget button(QString::fromLatin1(c.variant), QString());
        EXPECT_EQ(button.fillColor(), c.fill) << c.variant;
        EXPECT_EQ(button.labelColor(), c.label) << c.variant;
        EXPECT_EQ(button.border().has_value(), c.border.has_value()) << c.variant;
        // The colour is compared only when both sides have a border, so a mismatch in presence is
        // reported once, by the line above.
        if (c.border && button.border()) {
            EXPECT_EQ(button.border()->color, *c.border) << c.variant;
        }
        EXPECT_EQ(button.label(), "Save");
    }
    // An empty size gives the large look, and small has square corners.
    const struct {
        const char* size;
        double radius;
        EdgeInsets padding;
    } sizes[] = {{"small", 0, EdgeInsets::symmetric(16, 4)},
                 {"large", 8, EdgeInsets::symmetric(32, 16)},
                 {"", 8, EdgeInsets::symmetric(32, 16)},
                 {"medium", 8, EdgeInsets::symmetric(24, 8)}};
    for (const auto& s : sizes) {
        // lookFor is static, so sizes are checked without building a widget.
        const FFLabelBoxLook look = Button5Widget::lookFor("primary", QString::fromLatin1(s.size));
        EXPECT_EQ(look.radius, s.radius) << s.size;
        EXPECT_EQ(look.padding, s.padding) << s.size;
    }
    FlutterFlowTheme::setAmbientBrightness(Brightness::light);
}

TEST(TextField4WidgetTest, LabelVariantAndStartTextByParameters) {
    const struct {
        const char* variant;
        FFFieldVariant look;
    } cases[] = {{"", FFFieldVariant::filled},
                 {"filled", FFFieldVariant::filled},
                 {"ghost", FFFieldVariant::ghost},
                 {"outline", FFFieldVariant::outlined}};
    for (const auto& c : cases) {
        // An empty label, a start text and the variant. An empty variant name gives the filled
        // look.
        TextField4Widget field(QString(), QStringLiteral("start"), QString::fromLatin1(c.variant));
        EXPECT_EQ(field.field()->variant(), c.look) << c.variant;
        EXPECT_EQ(field.field()->label(), "Name") << "an empty label shows Name";
        EXPECT_EQ(field.text(), "start");
        // The model's text controller is the line edit on screen, so text typed into the field is
        // what the model reads.
        EXPECT_EQ(field.model()->textController.data(), field.field()->lineEdit());
    }
    // A given label replaces the Name default. The variant name other is not in the table above,
    // yet the field still has a border in the colour checked below.
    TextField4Widget outlined(QStringLiteral("Title"), QString(), QStringLiteral("other"));
    EXPECT_EQ(outlined.field()->label(), "Title");
    ASSERT_TRUE(outlined.field()->boxBorder().has_value());
    EXPECT_EQ(outlined.field()->boxBorder()->color, QColor(0x2E, 0x34, 0x50));
}
