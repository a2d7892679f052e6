/*
 * Tests for the modal layers opened over a window: dialog, confirmation, bottom sheet and anchored
 * popover. Each show function returns a coroutine task that collect awaits, writing the answer
 * into a shared Outcome. The test therefore gets control back at once and uses finishes to pump
 * the event loop until done is set. The fixture builds an 800x600 window with an opener button,
 * runs animations at 1% speed, and afterwards restores the speed and the app's layout direction.
 * Tests find layers through FFLayer::openLayers, close them by mouse, keys, accessibility action,
 * code or by deleting a widget, then check the answer and that no layer stays open.
 */
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_bottom_sheet.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_popover.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The outcome of an awaited layer, filled in when the opener's coroutine resumes.
template <typename T> struct Outcome {
    // done becomes true only after the awaited task has returned. Until then value keeps whatever
    // the test preset, so tests preset the opposite of the expected answer (e.g. !c.answer) and an
    // answer that is never written cannot pass.
    bool done = false;
    T value = T();
};

// Awaits the layer's task and copies its answer into the shared Outcome. The shared_ptr keeps the
// Outcome valid for both the coroutine and the polling test. value is written before done, so a
// poll that sees done reads the final answer.
template <typename T> QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    T value = co_await task;
    out->value = value;
    out->done = true;
}

template <typename T> std::shared_ptr<Outcome<T>> outcome() {
    return std::make_shared<Outcome<T>>();
}

// Pumps events until done returns true or 2000 ms pass, and returns false on timeout so the
// caller's ASSERT_TRUE fails instead of hanging.
bool finishes(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 2000);
}

// Fixed-size content gives known frame geometry: a 300x200 box in the 800x600 window should sit
// centred with its centre at (399, 299).
QWidget* fixedBox(int width, int height) {
    auto* box = new QWidget;
    box->setFixedSize(width, height);
    return box;
}

// The last entry of openLayers is taken as the top layer. Returns null when none is open, which
// callers assert against before using it.
FFLayer* topLayer(QWidget* host) {
    const QList<FFLayer*> layers = FFLayer::openLayers(host);
    return layers.isEmpty() ? nullptr : layers.back();
}

// A point of the layer outside its frame.
QPoint outsideOf(FFLayer* layer) {
    // Tries points 2 px in from three corners (top-left, top-right, bottom-left) and returns the
    // first the frame does not cover. For a bottom sheet spanning the whole width, (2, 2) is above
    // it. The bottom-right fallback is returned without a check.
    const QRect frame = layer->frame()->geometry();
    for (const QPoint p : {QPoint(2, 2), QPoint(layer->width() - 3, 2), QPoint(2, layer->height() - 3)}) {
        if (!frame.contains(p)) {
            return p;
        }
    }
    return QPoint(layer->width() - 3, layer->height() - 3);
}

// Only a left click counts: the dialog test shows that a right click at the same point leaves the
// layer open.
void tapOutside(FFLayer* layer) {
    QTest::mouseClick(layer, Qt::LeftButton, {}, outsideOf(layer));
}

// The accessible child of `parent` with the role and name, searched depth first.
QAccessibleInterface* findAccessible(QAccessibleInterface* parent, QAccessible::Role role,
                                     const QString& name) {
    // A null child ends that branch of the search.
    if (!parent) {
        return nullptr;
    }
    // The node itself is checked before its children, so a matching parent is returned without
    // descending.
    if (parent->role() == role && parent->text(QAccessible::Name) == name) {
        return parent;
    }
    // Children are searched in order, depth first, and the first match wins.
    for (int i = 0; i < parent->childCount(); ++i) {
        if (QAccessibleInterface* found = findAccessible(parent->child(i), role, name)) {
            return found;
        }
    }
    return nullptr;
}

class LayerTest : public ::testing::Test {
protected:
    // At scale 0.01 the open and close animations finish well inside finishes' 2 s limit. The
    // window must be active so the focus checks in later tests see real keyboard focus.
    void SetUp() override {
        solvane::setAnimationTimeScale(0.01);
        window.resize(800, 600);
        opener = new QPushButton(QStringLiteral("Open"), &window);
        opener->setGeometry(10, 10, 80, 30);
        window.show();
        window.activateWindow();
        // ASSERT inside SetUp ends the test here if the window never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        // QApplication's layout direction is process-wide and the popover tests change it, so it
        // is reset here along with the animation speed to keep it from leaking into later tests.
        solvane::setAnimationTimeScale(1.0);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The window lives in the fixture and is destroyed after each test together with its child
    // widgets.
    QWidget window;
    QPushButton* opener = nullptr;
};

} // namespace

// ---- Dialog layer ---------------------------------------------------------------------------

TEST_F(LayerTest, DialogIsAwaitedWhileTimersAndQueuedCallsRunOnAndAnswersWithTheContentsValue) {
    // The content is built without a parent and handed to showFFDialog. Its Save button closes the
    // layer holding it with "renamed", which becomes the awaited answer.
    auto* content = fixedBox(300, 200);
    auto* save = new QPushButton(QStringLiteral("Save"), content);
    QObject::connect(save, &QPushButton::clicked, content,
                     [content] { FFLayer::closeOf(content, QStringLiteral("renamed")); });

    // optional because a dialog closed without an answer gives nullopt.
    auto out = outcome<std::optional<QString>>();
    // collect runs until its first suspension and returns. The next line's done == false shows
    // showFFDialog did not spin a nested loop until the dialog closed.
    auto running = collect(showFFDialog<QString>(opener, content, QStringLiteral("Rename chat")), out);
    // The opener got control back at once: the dialog is open and nothing waits inside it.
    EXPECT_FALSE(out->done);
    FFLayer* layer = topLayer(&window);
    ASSERT_NE(layer, nullptr);
    // The layer covers the whole window while the frame takes the content's size and sits in the
    // middle.
    EXPECT_EQ(layer->geometry(), window.rect());
    EXPECT_EQ(layer->frame()->size(), QSize(300, 200));
    EXPECT_EQ(layer->frame()->geometry().center(), window.rect().center());

    bool timerFired = false;
    bool queuedRan = false;
    // A 5 ms timer and a queued call both run while the dialog is open, showing the event loop
    // keeps going and the dialog still waits.
    QTimer::singleShot(5, &window, [&] { timerFired = true; });
    QMetaObject::invokeMethod(
        &window, [&] { queuedRan = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(finishes([&] { return timerFired && queuedRan; }));
    EXPECT_FALSE(out->done);

    // The answer arrives through the coroutine on a later event, so finishes waits for done.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(finishes([&] { return out->done; }));
    EXPECT_EQ(out->value, std::optional<QString>(QStringLiteral("renamed")));
    // The layer may stay listed while it closes, so its removal is awaited too.
    ASSERT_TRUE(finishes([&] { return FFLayer::openLayers(&window).isEmpty(); }));
}

TEST_F(LayerTest, DialogClosedWithoutAButtonAnswersNone) {
    struct Case {
        const char* how;
        std::function<void(FFLayer*, QWidget* content, QWidget* context)> close;
    };
    const Case cases[] = {
        {"tap outside", [](FFLayer* layer, QWidget*, QWidget*) { tapOutside(layer); }},
        {"Esc", [](FFLayer*, QWidget* content, QWidget*) { QTest::keyClick(content, Qt::Key_Escape); }},
        {"Esc in a field",
         [](FFLayer*, QWidget* content, QWidget*) {
             // findChild returns the QLineEdit added at the content's creation; Esc typed into the
             // field must still close the dialog.
             QTest::keyClick(content->findChild<QLineEdit*>(), Qt::Key_Escape);
         }},
        {"opening widget destroyed", [](FFLayer*, QWidget*, QWidget* context) { delete context; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh context widget per case, because the last case deletes it.
        auto* context = new QWidget(&window);
        context->show();
        // The QPointer becomes null when a case deletes the context, so the cleanup delete below
        // is then a delete of nullptr.
        QPointer<QWidget> contextAlive(context);
        auto* content = fixedBox(300, 200);
        new QLineEdit(content);
        auto out = outcome<std::optional<int>>();
        // Opened from the context rather than the opener, so one case can destroy the opening
        // widget.
        auto running = collect(showFFDialog<int>(context, content), out);
        FFLayer* layer = topLayer(&window);
        ASSERT_NE(layer, nullptr);

        // A tap inside the frame is not outside: the dialog stays.
        QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(150, 150));
        // Nor does a right click outside close it: only a tap does.
        QTest::mouseClick(layer, Qt::RightButton, {}, outsideOf(layer));
        // One short turn of the event loop lets any close caused by the two clicks take effect
        // before isDismissed is checked.
        QTest::qWait(1);
        ASSERT_FALSE(layer->isDismissed());

        c.close(layer, content, context);
        ASSERT_TRUE(finishes([&] { return out->done; }));
        // All four ways of closing give nullopt, never a value.
        EXPECT_EQ(out->value, std::nullopt);
        delete contextAlive.data();
        ASSERT_TRUE(finishes([&] { return FFLayer::openLayers(&window).isEmpty(); }));
    }
}

// ---- Confirmation dialog --------------------------------------------------------------------

TEST_F(LayerTest, ConfirmationIsTrueOnlyFromTheSecondButton) {
    struct Case {
        const char* how;
        std::function<void(FFLayer*, FFConfirmDialog*)> close;
        bool answer;
    };
    // Only the accept button yields true. The refuse button, a tap outside, Esc and dismiss() all
    // yield false.
    const Case cases[] = {
        {"first button",
         [](FFLayer*, FFConfirmDialog* d) { QTest::mouseClick(d->refuseButton(), Qt::LeftButton); }, false},
        {"second button",
         [](FFLayer*, FFConfirmDialog* d) { QTest::mouseClick(d->acceptButton(), Qt::LeftButton); }, true},
        {"tap outside", [](FFLayer* layer, FFConfirmDialog*) { tapOutside(layer); }, false},
        {"Esc", [](FFLayer*, FFConfirmDialog* d) { QTest::keyClick(d->acceptButton(), Qt::Key_Escape); },
         false},
        {"dismissed by code", [](FFLayer* layer, FFConfirmDialog*) { layer->dismiss(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto out = outcome<bool>();
        // Preset to the opposite, so the check below fails if the answer is never written.
        out->value = !c.answer;
        auto running =
            collect(showConfirmDialog(opener, QStringLiteral("Delete Chat?"),
                                      QStringLiteral("Are you sure you want to delete this session?"),
                                      QStringLiteral("No"), QStringLiteral("Yes")),
                    out);
        FFLayer* layer = topLayer(&window);
        ASSERT_NE(layer, nullptr);
        // The confirmation's content is an FFConfirmDialog; the cast gives null for anything else
        // and the test stops.
        auto* dialog = qobject_cast<FFConfirmDialog*>(layer->content());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Delete Chat?");
        c.close(layer, dialog);
        ASSERT_TRUE(finishes([&] { return out->done; }));
        EXPECT_EQ(out->value, c.answer);
        ASSERT_TRUE(finishes([&] { return FFLayer::openLayers(&window).isEmpty(); }));
    }
}

TEST_F(LayerTest, ConfirmationIsADialogForScreenReadersAndItsButtonsPressThroughTheirAction) {
    auto out = outcome<bool>();
    auto running = collect(showConfirmDialog(opener, QStringLiteral("Revoke Key?"),
                                             QStringLiteral("Every team member's key is deleted."),
                                             QStringLiteral("Cancel"), QStringLiteral("Confirm")),
                           out);
    FFLayer* layer = topLayer(&window);
    ASSERT_NE(layer, nullptr);
    // Accessibility is asked of the layer's frame, which must report a visible modal dialog named
    // by the title and described by the text.
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(layer->frame());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Revoke Key?");
    EXPECT_EQ(dialog->text(QAccessible::Description), "Every team member's key is deleted.");
    EXPECT_TRUE(dialog->state().modal);
    EXPECT_FALSE(dialog->state().invisible);

    // Both buttons are found by role and name anywhere beneath the dialog node.
    QAccessibleInterface* cancel = findAccessible(dialog, QAccessible::Button, QStringLiteral("Cancel"));
    QAccessibleInterface* confirm = findAccessible(dialog, QAccessible::Button, QStringLiteral("Confirm"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(confirm, nullptr);
    EXPECT_NE(findAccessible(dialog, QAccessible::StaticText, QStringLiteral("Revoke Key?")), nullptr);
    ASSERT_NE(confirm->actionInterface(), nullptr);
    EXPECT_TRUE(
        confirm->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // Pressing through the accessibility action answers true, just as a click on the accept button
    // does.
    confirm->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(finishes([&] { return out->done; }));
    EXPECT_TRUE(out->value);
}

TEST_F(LayerTest, ConfirmationTakesTheNewThemeWhileOpen) {
    // Starts in the light theme so the switch below is a real change.
    solvane::applyBrightness(Brightness::light);
    auto out = outcome<bool>();
    auto running = collect(showConfirmDialog(opener, QStringLiteral("Delete Project?"),
                                             QStringLiteral("Its chats stay."), QStringLiteral("Cancel"),
                                             QStringLiteral("Confirm")),
                           out);
    auto* dialog = qobject_cast<FFConfirmDialog*>(topLayer(&window)->content());
    ASSERT_NE(dialog, nullptr);
    const auto light = FlutterFlowTheme::of(Brightness::light);
    const auto dark = FlutterFlowTheme::of(Brightness::dark);
    EXPECT_EQ(dialog->textLabel()->palette().color(QPalette::WindowText), light->secondaryText());
    // Switching brightness while the dialog is open updates the title and text colours and the
    // painted background.
    solvane::applyBrightness(Brightness::dark);
    EXPECT_EQ(dialog->titleLabel()->palette().color(QPalette::WindowText), dark->primaryText());
    EXPECT_EQ(dialog->textLabel()->palette().color(QPalette::WindowText), dark->secondaryText());
    const QImage picture = dialog->grab().toImage();
    // Row 4 at the horizontal middle of the grabbed dialog samples its background.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 4), dark->secondaryBackground());
    // Back to light so the brightness does not carry over into later tests.
    solvane::applyBrightness(Brightness::light);
    topLayer(&window)->dismiss();
    ASSERT_TRUE(finishes([&] { return out->done; }));
}

TEST_F(LayerTest, ConfirmationIsUsedByKeyboardAndTabStaysInside) {
    // The opener holds focus first, so the test can check at the end that focus returns to it.
    opener->setFocus();
    auto out = outcome<bool>();
    auto running = collect(showConfirmDialog(opener, QStringLiteral("Log Out"),
                                             QStringLiteral("Are you sure you want to log out?"),
                                             QStringLiteral("No"), QStringLiteral("Yes")),
                           out);
    FFLayer* layer = topLayer(&window);
    ASSERT_NE(layer, nullptr);
    auto* dialog = qobject_cast<FFConfirmDialog*>(layer->content());
    // The first button has the focus; Tab goes to the second and then round, never to the
    // page beneath.
    EXPECT_EQ(window.focusWidget(), dialog->refuseButton());
    // Tab from the refuse button goes to accept, the next Tab wraps back, and Backtab goes the
    // other way; the opener is never reached.
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), dialog->acceptButton());
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), dialog->refuseButton());
    QTest::keyClick(window.focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(window.focusWidget(), dialog->acceptButton());

    // Space presses the focused accept button, answering true.
    QTest::keyClick(window.focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(finishes([&] { return out->done; }));
    EXPECT_TRUE(out->value);
    // Focus is back where it was before the dialog opened.
    EXPECT_EQ(window.focusWidget(), opener);
}

TEST_F(LayerTest, AConfirmationOpenedFromADialogClosesWithIt) {
    auto* members = fixedBox(400, 300);
    auto outer = outcome<std::optional<QVariant>>();
    // Without a type argument the answer is a QVariant.
    auto runningOuter = collect(showFFDialog(opener, members, QStringLiteral("Team members")), outer);
    auto inner = outcome<bool>();
    inner->value = true;
    // Opened from the outer dialog's content, so a second layer stacks over the first.
    auto runningInner = collect(showConfirmDialog(members, QStringLiteral("Remove member?"), QString(),
                                                  QStringLiteral("Cancel"), QStringLiteral("Remove")),
                                inner);
    ASSERT_EQ(FFLayer::openLayers(&window).size(), 2);
    // Only the top one reacts to a tap outside.
    tapOutside(topLayer(&window));
    ASSERT_TRUE(finishes([&] { return inner->done; }));
    EXPECT_FALSE(inner->value);
    EXPECT_FALSE(outer->done);

    auto again = outcome<bool>();
    again->value = true;
    auto runningAgain = collect(showConfirmDialog(members, QStringLiteral("Remove member?"), QString(),
                                                  QStringLiteral("Cancel"), QStringLiteral("Remove")),
                                again);
    // front() is the first layer opened, the outer dialog. Dismissing it also ends the
    // confirmation opened from its content, which answers false.
    FFLayer::openLayers(&window).front()->dismiss();
    ASSERT_TRUE(finishes([&] { return outer->done && again->done; }));
    EXPECT_EQ(outer->value, std::nullopt);
    EXPECT_FALSE(again->value);
}

// ---- Bottom sheet ---------------------------------------------------------------------------

TEST_F(LayerTest, BottomSheetSitsOnTheBottomEdgeAndATapOutsideClosesItWithoutSaving) {
    auto* sheet = new QWidget;
    // Checked below: the sheet's frame is at least 180 high.
    sheet->setMinimumHeight(180);
    auto* layout = new QVBoxLayout(sheet);
    auto* name = new QLineEdit(sheet);
    name->setObjectName(QStringLiteral("97jz1en2"));
    layout->addWidget(name);
    auto* save = new QPushButton(QStringLiteral("Save"), sheet);
    layout->addWidget(save);
    // Counts Save clicks; a tap outside must leave it at 0.
    int saves = 0;
    QObject::connect(save, &QPushButton::clicked, sheet, [&saves, sheet] {
        ++saves;
        FFLayer::closeOf(sheet, true);
    });

    auto out = outcome<std::optional<bool>>();
    auto running = collect(showFFBottomSheet<bool>(opener, sheet, QStringLiteral("New project")), out);
    FFLayer* layer = topLayer(&window);
    ASSERT_NE(layer, nullptr);
    const QRect frame = layer->frame()->geometry();
    // The frame spans the full window width, ends on the window's bottom edge and stays shorter
    // than the window.
    EXPECT_EQ(frame.width(), window.width());
    EXPECT_EQ(frame.bottom(), window.rect().bottom());
    EXPECT_GE(frame.height(), 180);
    EXPECT_LT(frame.height(), window.height());
    // The field has the keyboard; a tap on the sheet beside it takes the focus off it.
    EXPECT_EQ(window.focusWidget(), name);
    // A click near the frame's top-right corner is inside the sheet: it takes focus off the field
    // but does not close the sheet.
    QTest::mouseClick(layer->frame(), Qt::LeftButton, {}, QPoint(frame.width() - 2, 2));
    EXPECT_NE(window.focusWidget(), name);
    EXPECT_FALSE(layer->isDismissed());

    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(layer->frame());
    EXPECT_EQ(a11y->role(), QAccessible::Dialog);
    EXPECT_EQ(a11y->text(QAccessible::Name), "New project");
    EXPECT_TRUE(a11y->state().modal);

    // Closing by a tap outside gives nullopt and never runs the Save handler.
    tapOutside(layer);
    ASSERT_TRUE(finishes([&] { return out->done; }));
    EXPECT_EQ(out->value, std::nullopt);
    EXPECT_EQ(saves, 0);
}

TEST_F(LayerTest, BottomSheetIsUsedByKeyboardAndEscClosesItWithoutSaving) {
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    auto* name = new QLineEdit(sheet);
    layout->addWidget(name);
    auto* save = new QPushButton(QStringLiteral("Save"), sheet);
    layout->addWidget(save);
    QObject::connect(save, &QPushButton::clicked, sheet, [sheet] { FFLayer::closeOf(sheet, true); });
    auto out = outcome<std::optional<bool>>();
    auto running = collect(showFFBottomSheet<bool>(opener, sheet), out);

    EXPECT_EQ(window.focusWidget(), name);
    // Typing into the field, then Tab moves to Save.
    QTest::keyClicks(name, QStringLiteral("Research"));
    QTest::keyClick(name, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), save);
    QTest::keyClick(save, Qt::Key_Tab); // round to the field, not to the page's button
    EXPECT_EQ(window.focusWidget(), name);
    QTest::keyClick(name, Qt::Key_Return); // Enter in the field saves nothing
    // One event-loop turn so a close from Enter would have shown before done is checked.
    QTest::qWait(1);
    EXPECT_FALSE(out->done);
    QTest::keyClick(name, Qt::Key_Escape);
    ASSERT_TRUE(finishes([&] { return out->done; }));
    EXPECT_EQ(out->value, std::nullopt);
}

TEST_F(LayerTest, BottomSheetFollowsTheWindowAndAnswersFromItsSaveButton) {
    // Fixed at 10x120, then the width limits are lifted so only the height stays fixed and the
    // sheet can stretch across the window.
    auto* sheet = fixedBox(10, 120);
    sheet->setMaximumWidth(QWIDGETSIZE_MAX);
    sheet->setMinimumWidth(0);
    auto out = outcome<std::optional<QString>>();
    auto running = collect(showFFBottomSheet<QString>(opener, sheet), out);
    FFLayer* layer = topLayer(&window);
    ASSERT_NE(layer, nullptr);
    // Resized after opening: the layer follows the window and the 120 px frame sits at y = 400 -
    // 120 = 280, 500 wide.
    window.resize(500, 400);
    EXPECT_EQ(layer->geometry(), window.rect());
    EXPECT_EQ(layer->frame()->geometry(), QRect(0, 400 - 120, 500, 120));
    // closeOf is called directly on the content; its value becomes the answer.
    FFLayer::closeOf(sheet, QStringLiteral("saved"));
    ASSERT_TRUE(finishes([&] { return out->done; }));
    EXPECT_EQ(out->value, std::optional<QString>(QStringLiteral("saved")));
}

// ---- Anchored popover -----------------------------------------------------------------------

TEST_F(LayerTest, PopoverOpensFromTheBadgeCornerTowardsTheEndSideMirroredRightToLeft) {
    struct Case {
        Qt::LayoutDirection direction;
        QRect badge;
        QRect expected; // the popover's frame
    };
    // The model picker: the popover's bottom-start corner on the badge's top-end corner.
    const Case cases[] = {
        {Qt::LeftToRight, QRect(300, 400, 20, 20), QRect(320, 400 - 360, 280, 360)},
        {Qt::RightToLeft, QRect(300, 400, 20, 20), QRect(300 - 280, 400 - 360, 280, 360)},
        // Near the end edge it stays inside the window.
        {Qt::LeftToRight, QRect(700, 400, 20, 20), QRect(800 - 280, 400 - 360, 280, 360)},
        // Near the top it is moved down to show whole.
        {Qt::LeftToRight, QRect(300, 100, 20, 20), QRect(320, 0, 280, 360)},
    };
    // Traced for the LTR badge (300, 400, 20, 20): its top-end corner is (320, 400), so the
    // frame's left is 320 and its top is 400 - 360 = 40. In RTL the frame ends at x 300, so its
    // left is 20. A badge at x 700 would push the frame to 1000, so it is moved back to 800 - 280
    // = 520. A badge at y 100 would give top -260, which is clamped to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction == Qt::RightToLeft ? "rtl" : "ltr");
        // Sets the app-wide direction, which TearDown resets.
        QApplication::setLayoutDirection(c.direction);
        auto* badge = new QPushButton(QStringLiteral("+"), &window);
        badge->setGeometry(c.badge);
        badge->show();
        auto out = outcome<std::optional<QString>>();
        auto running = collect(showFFPopover<QString>(badge, fixedBox(280, 360), {}), out);
        FFLayer* layer = topLayer(&window);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->frame()->geometry(), c.expected);
        layer->dismiss();
        ASSERT_TRUE(finishes([&] { return out->done; }));
        // Each case makes and removes its own badge so the next one starts with only the opener on
        // the page.
        delete badge;
    }
}

TEST_F(LayerTest, PopoverTurnsAroundWhenTheDirectionChangesWhileOpen) {
    auto* badge = new QPushButton(QStringLiteral("+"), &window);
    badge->setGeometry(300, 400, 20, 20);
    badge->show();
    auto out = outcome<std::optional<QString>>();
    auto running = collect(showFFPopover<QString>(badge, fixedBox(280, 360), {}), out);
    FFLayer* layer = topLayer(&window);
    ASSERT_NE(layer, nullptr);
    // Left to right, the frame starts at the badge's right edge, x 320.
    EXPECT_EQ(layer->frame()->geometry().left(), 320);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // After the direction flips, the frame is moved so its right edge is 299, one left of the
    // badge at x 300; the move is polled for.
    ASSERT_TRUE(finishes([&] { return layer->frame()->geometry().right() == 299; }));
    layer->dismiss();
    ASSERT_TRUE(finishes([&] { return out->done; }));
}

TEST_F(LayerTest, PopoverIsModalClosesOnATapOutsideOrEscAndWhenItsBadgeGoesAway) {
    struct Case {
        const char* how;
        std::function<void(FFLayer*, QWidget* badge, QWidget* list)> close;
    };
    const Case cases[] = {
        {"tap outside", [](FFLayer* layer, QWidget*, QWidget*) { tapOutside(layer); }},
        {"tap on the badge itself",
         [](FFLayer* layer, QWidget* badge, QWidget*) {
             // What lies under the pointer there is the layer, not the badge.
             QWidget* host = layer->parentWidget();
             // The layer covers the window, so childAt at the badge's centre returns the layer,
             // not the badge.
             const QPoint at = badge->geometry().center();
             QWidget* hit = host->childAt(at);
             ASSERT_EQ(hit, layer);
             QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(host, at));
         }},
        {"Esc", [](FFLayer*, QWidget*, QWidget* list) { QTest::keyClick(list, Qt::Key_Escape); }},
        {"badge destroyed", [](FFLayer*, QWidget* badge, QWidget*) { delete badge; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto* badge = new QPushButton(QStringLiteral("+"), &window);
        badge->setGeometry(300, 400, 20, 20);
        badge->show();
        int badgeClicks = 0;
        // Any click reaching the badge through the layer would count here.
        QObject::connect(badge, &QPushButton::clicked, [&badgeClicks] { ++badgeClicks; });
        auto* list = fixedBox(280, 360);
        FFPopoverOptions options;
        options.title = QStringLiteral("Models");
        auto out = outcome<std::optional<QString>>();
        auto running = collect(showFFPopover<QString>(badge, list, options), out);
        FFLayer* layer = topLayer(&window);
        ASSERT_NE(layer, nullptr);
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(layer->frame());
        EXPECT_EQ(a11y->role(), QAccessible::Dialog);
        EXPECT_EQ(a11y->text(QAccessible::Name), "Models");
        EXPECT_TRUE(a11y->state().modal);
        // Tracks the badge because the badge-destroyed case deletes it; the cleanup delete is then
        // a delete of nullptr.
        QPointer<QPushButton> alive(badge);
        c.close(layer, badge, list);
        ASSERT_TRUE(finishes([&] { return out->done; }));
        EXPECT_EQ(out->value, std::nullopt);
        EXPECT_EQ(badgeClicks, 0); // the page beneath got no tap
        delete alive.data();
    }
}

// ---- The page beneath going away ------------------------------------------------------------

namespace {

// A label page that shows its tag, enough to give each route its own page widget.
class PlainPage : public QLabel {
public:
    explicit PlainPage(QString tag)
        : QLabel(std::move(tag)) {}
};

// Builds a user with only a uid set, for the notifier.
SolvaneFirebaseUser userWithId(const QString& uid) {
    solvane::plugins::FirebaseUser user;
    user.uid = uid;
    return SolvaneFirebaseUser::fromFirebaseUser(user);
}

} // namespace

TEST_F(LayerTest, EveryLayerOverAPageClosesWithoutAnAnswerWhenTheRouteChanges) {
    // The notifier gets a user and stops the splash image before the router is made from it.
    AppStateNotifier notifier;
    notifier.update(userWithId(QStringLiteral("u1")));
    notifier.stopShowingSplashImage();
    std::vector<FFRoute> routes;
    routes.emplace_back(QStringLiteral("Settings"), QStringLiteral("/"),
                        [](const FFParameters&) { return pageOf<PlainPage>(QStringLiteral("settings")); });
    routes.emplace_back(QStringLiteral("auth_3_Login"), QStringLiteral("/login"),
                        [](const FFParameters&) { return pageOf<PlainPage>(QStringLiteral("login")); });
    // The router is a child of the window and fills it, so layers opened over its pages are listed
    // under the window.
    auto* router = new FFRouter(notifier, std::move(routes), FFRouterOptions(), &window);
    router->setGeometry(window.rect());
    router->show();
    // Navigation animates, and each step waits for it to end before using currentPage.
    ASSERT_TRUE(finishes([&] { return !router->isAnimating(); }));

    struct Case {
        const char* how;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"go to another route (sign-out)", [&] { router->goNamed(QStringLiteral("auth_3_Login")); }},
        {"a page pushed on top", [&] { router->push(QStringLiteral("/login")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts again on the settings page at "/".
        router->go(QStringLiteral("/"));
        ASSERT_TRUE(finishes([&] { return !router->isAnimating(); }));
        QWidget* page = router->currentPage();
        // The badge sits on the page so the popover is anchored to that page.
        auto* badge = new QPushButton(QStringLiteral("+"), page);
        badge->setGeometry(50, 400, 20, 20);
        badge->show();

        auto dialog = outcome<bool>();
        dialog->value = true;
        auto sheet = outcome<std::optional<QVariant>>();
        auto popover = outcome<std::optional<QVariant>>();
        // Three layers are opened over the same page: a confirmation (preset true), a bottom sheet
        // and a popover.
        auto runningDialog = collect(showConfirmDialog(page, QStringLiteral("Log Out"), QString(),
                                                       QStringLiteral("No"), QStringLiteral("Yes")),
                                     dialog);
        auto runningSheet = collect(showFFBottomSheet(page, fixedBox(100, 100)), sheet);
        auto runningPopover = collect(showFFPopover(badge, fixedBox(100, 100)), popover);
        ASSERT_EQ(FFLayer::openLayers(&window).size(), 3);

        // Leaving the page by either route ends every layer: the confirmation answers false, the
        // other two nullopt.
        c.leave();
        ASSERT_TRUE(finishes([&] { return dialog->done && sheet->done && popover->done; }));
        EXPECT_FALSE(dialog->value);
        EXPECT_EQ(sheet->value, std::nullopt);
        EXPECT_EQ(popover->value, std::nullopt);
        ASSERT_TRUE(finishes([&] { return FFLayer::openLayers(&window).isEmpty(); }));
    }

    // A page that is no longer on top opens nothing over the page shown now.
    router->go(QStringLiteral("/"));
    ASSERT_TRUE(finishes([&] { return !router->isAnimating(); }));
    QWidget* settings = router->currentPage();
    // settings stays alive under the pushed login page, but it is no longer the page shown.
    router->push(QStringLiteral("/login"));
    auto late = outcome<bool>();
    late->value = true;
    // A confirmation opened from a page that is not on top answers false without ever opening a
    // layer.
    auto runningLate = collect(showConfirmDialog(settings, QStringLiteral("Log Out"), QString(),
                                                 QStringLiteral("No"), QStringLiteral("Yes")),
                               late);
    ASSERT_TRUE(finishes([&] { return late->done; }));
    EXPECT_FALSE(late->value);
    EXPECT_TRUE(FFLayer::openLayers(&window).isEmpty());

    // The page widget itself destroyed (a rebuild of the stack after a sign-in change).
    router->go(QStringLiteral("/"));
    ASSERT_TRUE(finishes([&] { return !router->isAnimating(); }));
    auto sheet = outcome<std::optional<QVariant>>();
    auto runningSheet = collect(showFFBottomSheet(router->currentPage(), fixedBox(100, 100)), sheet);
    // Deleting the current page widget itself ends the sheet over it with nullopt.
    delete router->currentPage();
    ASSERT_TRUE(finishes([&] { return sheet->done; }));
    EXPECT_EQ(sheet->value, std::nullopt);
}
