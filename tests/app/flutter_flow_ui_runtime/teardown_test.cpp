// Helpers that watch or work for other widgets (event filters, followers, focus rings and groups,
// layers, live steps) torn down in every order: the watched widget first, the helper's owner
// first, or everything with the window. A helper that outlives what it watches, or touches it
// while it is being destroyed, leaves the focus on a dead widget or runs its step again here;
// the sanitizer run reports any call into an object whose own part is already destroyed.

#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_expandable_card.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_intact.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- A reference that reads null once its object stops being whole --------------------------

// Deleting the area deletes its viewport and the content; the content's own deletion is where a
// follower of the area last sees events.
class ObservedArea : public FFScrollArea {
public:
    using FFScrollArea::FFScrollArea;
    // Runs before the FFScrollArea destructor, so a read taken here sees every base part still
    // standing; the default hook does nothing, so an area with no hook set is deleted as usual.
    ~ObservedArea() override { inOwnDestructor(); }
    std::function<void()> inOwnDestructor = [] {};
};

// One snapshot of whether each reference still finds the area, from the most derived typed
// reference down to QObject, with QPointer alongside as the plain Qt reading.
struct Reading {
    bool asOurScrollArea;
    bool asScrollArea;
    bool asWidget;
    bool asObject;
    bool byQPointer;

    // The defaulted comparison lets EXPECT_EQ compare whole snapshots field by field.
    bool operator==(const Reading&) const = default;
};

// gtest prints this when a snapshot differs, so the failure shows which of the five reads
// disagreed.
std::ostream& operator<<(std::ostream& out, const Reading& r) {
    return out << "{FFScrollArea " << r.asOurScrollArea << ", scroll area " << r.asScrollArea << ", widget "
               << r.asWidget << ", object " << r.asObject << ", QPointer " << r.byQPointer << "}";
}

// Five references to the same area, each typed at a different base, so one snapshot shows at which
// level a reference stops finding the object.
struct Refs {
    explicit Refs(ObservedArea* area)
        : observed(area)
        , scrollArea(area)
        , widget(area)
        , object(area)
        , pointer(area) {}
    // The values follow Reading's field order, which the aggregate initialisation relies on.
    Reading read() const {
        return {observed.get() != nullptr, scrollArea.get() != nullptr, widget.get() != nullptr,
                object.get() != nullptr, !pointer.isNull()};
    }
    FFIntact<FFScrollArea> observed;
    FFIntact<QAbstractScrollArea> scrollArea;
    FFIntact<QWidget> widget;
    FFIntact<QObject> object;
    QPointer<QWidget> pointer;
};

// Watches a widget for the Destroy event its own destructor sends.
class DestroyWatch : public QObject {
public:
    // Installs itself on the watched object as it is built, and the watch has to still exist when
    // that object is deleted for the Destroy event to reach it.
    DestroyWatch(QObject* watched, std::function<void()> seen)
        : seen_(std::move(seen)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Destroy) {
            seen_();
        }
        // Returning false lets the Destroy event go on to the watched object itself.
        return false;
    }

private:
    std::function<void()> seen_;
};

// Deletes a scroll area that has five references to it and records a snapshot at each point a test
// can hook: its most derived destructor, its content's deletion, its Destroy event, its destroyed
// signal and after delete returns.
TEST(FFIntactTest, ReadsTheObjectOnlyWhileItsPartStands) {
    auto* area = new ObservedArea;
    auto* content = new QLabel(QStringLiteral("content"));
    area->setWidget(content);
    const Refs refs(area);
    // Identity test: true only for the area itself, not for a child or for a null pointer, as the
    // three expectations below check.
    const auto is = [&](const QObject* o) { return refs.observed.is(o); };
    std::map<std::string, Reading> seen;
    seen["before"] = refs.read();
    // Each hook writes into seen by reference; seen and refs outlive the delete, so the captures
    // stay valid while the hooks run.
    area->inOwnDestructor = [&] { seen["in its own destructor"] = refs.read(); };
    DestroyWatch contentWatch(content, [&] { seen["as the content goes"] = refs.read(); });
    DestroyWatch areaWatch(area, [&] { seen["at its own Destroy event"] = refs.read(); });
    // Connected without a context object, so the lambda stays connected until the area emits
    // destroyed.
    QObject::connect(area, &QObject::destroyed, [&] { seen["at destroyed"] = refs.read(); });
    EXPECT_TRUE(is(area));
    EXPECT_FALSE(is(content));
    EXPECT_FALSE(is(nullptr));
    // Runs every hook above; the content goes with the area because it is the area's widget.
    delete area;
    seen["after"] = refs.read();

    // Which reads find the object at each moment: QPointer still finds it while its children go
    // and when a widget signals destroyed, when only the QWidget part stands.
    const std::map<std::string, Reading> expected{
        {"before", {true, true, true, true, true}},
        {"in its own destructor", {true, true, true, true, true}},
        {"as the content goes", {false, false, true, true, true}},
        {"at its own Destroy event", {false, false, true, true, true}},
        {"at destroyed", {false, false, true, true, true}},
        {"after", {false, false, false, false, false}},
    };
    // A moment missing from seen means its hook never ran, and that fails before any comparison.
    for (const auto& [moment, reading] : expected) {
        ASSERT_TRUE(seen.count(moment)) << moment << " never came";
        EXPECT_EQ(seen.at(moment), reading) << moment;
    }
}

// ---- Helpers torn down in every order ---------------------------------------------------------

// One scene: a window, the named objects a teardown order deletes, and what must hold once
// everything is gone.
struct Scene {
    // Owns the window; resetting it deletes every part still parented under it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // QPointer entries read null once their object is deleted by any route, so deleting an entry
    // that its owner already took down deletes a null pointer, which does nothing.
    std::map<std::string, QPointer<QObject>> parts;
    // Objects that must go with the window (the helpers themselves).
    std::vector<QPointer<QObject>> helpers;
    // Runs after the window is shown and events are processed, for steps that need visible widgets
    // or focus.
    std::function<void()> afterOpen = [] {};
    // Runs last, once the window is gone, and gets the order's description for its messages.
    std::function<void(const std::string& order)> atEnd = [](const std::string&) {};
};

// kind labels the case in traces; build fills a Scene before its window is shown.
struct HelperCase {
    const char* kind;
    std::function<void(Scene&)> build;
};

// Delivers pending deferred deletes and other events three times, so that objects deleted in one
// round can schedule further deletes that a later round carries out before the checks.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Strong focus lets each button take focus from the test's setFocus calls, with or without a tab
// reason.
QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The phrase repeated eight times, with word wrap on, gives a label whose height depends on its
// width.
QLabel* wrapping(QWidget* parent) {
    auto* label = new QLabel(
        QStringLiteral("words that wrap onto several lines when the view is narrow ").repeated(8), parent);
    label->setWordWrap(true);
    return label;
}

FFDropDownOptions dropDownLook() {
    FFDropDownOptions look;
    look.hintText = QStringLiteral("Country");
    look.width = 200;
    look.height = 40;
    return look;
}

// Each build parents its widgets under the window, so resetting the window tears the case down;
// parts names which objects an order may delete first.
const std::vector<HelperCase>& helperCases() {
    static const std::vector<HelperCase> cases{
        {"scroll area following its wrapping content",
         [](Scene& s) {
             // "owner" is the page holding the area, "watched" is the area and "content" is the
             // widget inside it, so an order can remove the content under a live area, or the area
             // before its page.
             auto* page = new QWidget(s.window.get());
             auto* layout = new QVBoxLayout(page);
             auto* area = new FFScrollArea(page);
             auto* content = new QWidget;
             auto* column = new QVBoxLayout(content);
             column->addWidget(wrapping(content));
             column->addWidget(wrapping(content));
             area->setWidget(content);
             layout->addWidget(area);
             page->resize(300, 200);
             s.parts = {{"owner", page}, {"watched", area}, {"content", content}};
         }},
        {"text field that stops being multi-line",
         [](Scene& s) {
             // Starts with a 3-to-5 line range, so the field holds a multi-line editor that
             // afterOpen then replaces.
             auto* field = new FFTextField(s.window.get());
             field->setLineRange(3, 5);
             field->setText(QStringLiteral("kept across the change"));
             field->resize(240, 120);
             s.afterOpen = [field] {
                 field->setFocus();
                 // A one-line range set while the field has focus swaps the plain text editor for
                 // a line edit; the expectations check that the old editor is gone and the text
                 // carried over.
                 field->setLineRange(1, 1);
                 EXPECT_EQ(field->plainTextEdit(), nullptr);
                 ASSERT_NE(field->lineEdit(), nullptr);
                 EXPECT_EQ(field->text(), QStringLiteral("kept across the change"));
             };
             s.parts = {{"watched", field}};
         }},
        {"dialog opened from a focused control of a page",
         [](Scene& s) {
             auto* page = new QWidget(s.window.get());
             auto* column = new QVBoxLayout(page);
             auto* opener = button(QStringLiteral("Open"), page);
             column->addWidget(opener);
             column->addWidget(button(QStringLiteral("Other"), page));
             page->resize(400, 300);
             s.afterOpen = [&s, opener] {
                 opener->setFocus();
                 auto* content = new QWidget;
                 auto* inside = new QVBoxLayout(content);
                 inside->addWidget(button(QStringLiteral("Inside"), content));
                 // The dialog opens from the focused opener, and its layer joins helpers, so it
                 // must be gone once the window is.
                 FFLayer* layer = openFFDialog(opener, content, QStringLiteral("Dialog"));
                 ASSERT_NE(layer, nullptr);
                 const QFuture<QVariant> answer = layer->answer();
                 s.helpers.push_back(layer);
                 // The answer is held by value so atEnd can check it after the layer is deleted:
                 // whatever order removed the dialog, its future must have finished.
                 s.atEnd = [answer](const std::string& order) {
                     EXPECT_TRUE(answer.isFinished()) << order << ": the opener waits for ever";
                 };
             };
             s.parts = {{"owner", page}, {"watched", opener}};
         }},
        {"dialog opened from inside another dialog",
         [](Scene& s) {
             auto* page = new QWidget(s.window.get());
             page->resize(400, 300);
             auto* opener = button(QStringLiteral("Open"), page);
             // Parts are set here rather than in build because the outer layer exists only once
             // the dialog is open; the order {"page", "owner"} deletes the first opener before the
             // outer dialog.
             s.afterOpen = [&s, page, opener] {
                 opener->setFocus();
                 auto* outerContent = new QWidget;
                 auto* outerColumn = new QVBoxLayout(outerContent);
                 auto* innerOpener = button(QStringLiteral("More"), outerContent);
                 outerColumn->addWidget(innerOpener);
                 FFLayer* outer = openFFDialog(opener, outerContent, QStringLiteral("Outer"));
                 ASSERT_NE(outer, nullptr);
                 // The inner dialog opens from a button in the outer dialog's content, so each
                 // dialog's opener lives in a different layer.
                 innerOpener->setFocus();
                 auto* innerContent = new QWidget;
                 auto* innerColumn = new QVBoxLayout(innerContent);
                 innerColumn->addWidget(button(QStringLiteral("Inner"), innerContent));
                 FFLayer* inner = openFFDialog(innerOpener, innerContent, QStringLiteral("Inner"));
                 ASSERT_NE(inner, nullptr);
                 const QFuture<QVariant> outerAnswer = outer->answer();
                 const QFuture<QVariant> innerAnswer = inner->answer();
                 s.parts["owner"] = outer;
                 s.parts["watched"] = innerOpener;
                 s.parts["page"] = page;
                 s.helpers.push_back(inner);
                 s.atEnd = [outerAnswer, innerAnswer](const std::string& order) {
                     EXPECT_TRUE(outerAnswer.isFinished()) << order;
                     EXPECT_TRUE(innerAnswer.isFinished()) << order;
                 };
             };
         }},
        {"drop-down with its menu open",
         [](Scene& s) {
             // The controller is a plain QObject under the window and serves as "owner", so an
             // order can delete the drop-down's controller before or after the drop-down.
             auto* controller = new FormFieldController<QString>(std::nullopt, s.window.get());
             auto* dropDown = new FlutterFlowDropDown<QString>(
                 controller, {QStringLiteral("Tunisia"), QStringLiteral("Oman")}, nullptr, dropDownLook(),
                 s.window.get());
             s.afterOpen = [&s, dropDown] {
                 dropDown->setFocus();
                 dropDown->openMenu();
                 // The open menu joins helpers and must be gone once the window is.
                 ASSERT_NE(dropDown->menu(), nullptr);
                 s.helpers.push_back(dropDown->menu());
             };
             s.parts = {{"watched", dropDown}, {"owner", controller}};
         }},
        {"focus ring on a focused control",
         [](Scene& s) {
             auto* page = new QWidget(s.window.get());
             auto* control = button(QStringLiteral("Ringed"), page);
             // The ring attached to the control is kept as a helper, so it must be gone with the
             // window whether the page or the control went first.
             s.helpers.push_back(FFFocusRing::attach(control, 6));
             s.afterOpen = [control] { control->setFocus(Qt::TabFocusReason); };
             s.parts = {{"owner", page}, {"watched", control}};
         }},
        {"focus group of a row of controls",
         [](Scene& s) {
             auto* row = new QWidget(s.window.get());
             auto* layout = new QHBoxLayout(row);
             QList<QWidget*> members;
             for (const char* name : {"One", "Two", "Three"}) {
                 members.append(button(QString::fromLatin1(name), row));
                 layout->addWidget(members.back());
             }
             // The group is a child of the row and also a part of its own, so the order {"group",
             // "watched"} removes the group before its focused member.
             auto* group = new FFFocusGroup(row);
             group->setMembers(members);
             // Focus goes to the middle member, which is the "watched" part.
             s.afterOpen = [members] { members.at(1)->setFocus(Qt::TabFocusReason); };
             s.helpers.push_back(group);
             s.parts = {{"owner", row}, {"watched", members.at(1)}, {"group", group}};
         }},
        {"theme and language steps of a widget",
         [](Scene& s) {
             auto* page = new QWidget(s.window.get());
             auto* label = new QLabel(page);
             // A shared count, so that the steps and atEnd see the same number after the label is
             // gone.
             auto runs = std::make_shared<int>(0);
             solvane::onThemeChange(label, [label, runs] {
                 ++*runs;
                 label->setText(QStringLiteral("themed"));
             });
             solvane::onLanguageChange(label, [label, runs] {
                 ++*runs;
                 label->setText(QStringLiteral("translated"));
             });
             s.parts = {{"owner", page}, {"watched", label}};
             // Taken after teardown: the brightness is set to dark and then light, so at least one
             // call differs from the current brightness, and a language is applied; any rise in
             // the count means a step ran for the deleted label.
             s.atEnd = [runs](const std::string& order) {
                 const int before = *runs;
                 solvane::applyBrightness(Brightness::dark);
                 solvane::applyBrightness(Brightness::light);
                 solvane::applyLanguage(createLocale(QStringLiteral("en")));
                 EXPECT_EQ(*runs, before) << order << ": a step ran for a widget that is gone";
             };
         }},
        {"announcement still to be spoken",
         [](Scene& s) {
             auto* page = new QWidget(s.window.get());
             auto* source = button(QStringLiteral("Save"), page);
             s.afterOpen = [&s, source] {
                 // The announcement is made from source, and the window's live region joins
                 // helpers, so the region must be gone with the window even though the
                 // announcement has not yet been spoken.
                 ffAnnounce(source, QStringLiteral("Saved"));
                 s.helpers.push_back(ffLiveRegion(s.window.get()));
             };
             s.parts = {{"owner", page}, {"watched", source}};
         }},
        {"expandable card sliding open",
         [](Scene& s) {
             auto* page = new QWidget(s.window.get());
             auto* column = new QVBoxLayout(page);
             auto* body = new QWidget;
             auto* bodyColumn = new QVBoxLayout(body);
             bodyColumn->addWidget(wrapping(body));
             // body is the "content" part, so the order {"content", "watched"} deletes it during
             // the slide, before the card.
             auto* card = new FFExpandableCard(new QLabel(QStringLiteral("Project")), body, page);
             column->addWidget(card);
             page->resize(300, 400);
             s.afterOpen = [card] {
                 card->header()->setFocus(Qt::TabFocusReason);
                 // Animated expansion; with the time scale at 1.0 it is still running when
                 // teardown begins, as isAnimating confirms.
                 card->setExpanded(true, true);
                 EXPECT_TRUE(card->isAnimating());
             };
             s.parts = {{"owner", page}, {"watched", card}, {"content", body}};
         }},
    };
    return cases;
}

// Which parts go, and in what order, before the window goes.
const std::vector<std::vector<std::string>>& teardownOrders() {
    // The empty order deletes only the window. An order that names a part a case lacks is skipped
    // for that case; for example the text field has only "watched", so it runs just the first two
    // orders.
    static const std::vector<std::vector<std::string>> orders{
        {},
        {"watched"},
        {"content"},
        {"owner"},
        {"watched", "owner"},
        {"owner", "watched"},
        {"content", "watched"},
        {"group", "watched"},
        {"page", "owner"},
    };
    return orders;
}

// For example {"watched", "owner"} gives "watched then owner then window", and {} gives "window".
std::string describe(const std::vector<std::string>& order) {
    std::string text;
    for (const std::string& part : order) {
        text += part + " then ";
    }
    return text + "window";
}

// The focus is nowhere, or on a widget of the window that is still there.
void expectFocusOnALiveWidget(QWidget* window, const std::string& where) {
    // No focus counts as live; otherwise the focused widget must be the window itself or under it.
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(!focused || focused == window || window->isAncestorOf(focused)) << where;
}

TEST(HelperTeardownTest, EveryHelperGoesWithWhatItWatchesInEveryOrder) {
    // Saved so that the global scale is restored for later tests.
    const double timeScale = solvane::animationTimeScale();
    solvane::setAnimationTimeScale(1.0); // the card slides while it is torn down
    int runs = 0;
    for (const HelperCase& helper : helperCases()) {
        for (const auto& order : teardownOrders()) {
            const std::string where = std::string(helper.kind) + ", " + describe(order);
            SCOPED_TRACE(where);
            Scene scene;
            helper.build(scene);
            scene.window->resize(480, 360);
            scene.window->show();
            scene.window->activateWindow();
            QCoreApplication::processEvents();
            scene.afterOpen();
            QCoreApplication::processEvents();
            // An order applies only if every part it names exists in this scene.
            bool applies = true;
            for (const std::string& part : order) {
                applies = applies && scene.parts.count(part) > 0;
            }
            if (!applies) {
                continue; // the window goes all the same, as in the first order
            }
            ++runs;
            for (const std::string& part : order) {
                // A part that an earlier part already took down reads null here and deletes
                // nothing; settling after each delete lets deferred work finish before focus is
                // checked.
                delete scene.parts.at(part).data();
                settle();
                expectFocusOnALiveWidget(scene.window.get(), where + ", after " + part);
            }
            // Deletes the window and every child left in it; settle then carries out the deletes
            // this posts.
            scene.window.reset();
            settle();
            // Every named part, whether the order or the window deleted it, must read null now.
            for (const auto& [name, part] : scene.parts) {
                EXPECT_TRUE(part.isNull()) << name << " outlived the window";
            }
            for (const QPointer<QObject>& each : scene.helpers) {
                EXPECT_TRUE(each.isNull()) << "a helper outlived the window";
            }
            // Focus must be cleared, not left on any widget, once the window is gone.
            EXPECT_EQ(QApplication::focusWidget(), nullptr) << "the focus stayed on a widget that is gone";
            scene.atEnd(where);
        }
    }
    solvane::setAnimationTimeScale(timeScale);
    // Guards against the applies check skipping most pairs: on average each case must run at least
    // three orders.
    EXPECT_GE(runs, static_cast<int>(helperCases().size()) * 3);
}

} // namespace
