#pragma once
// A screen under test as a person uses it: real pages in a window with the router, pages it
// leads to as stand-ins, and controls found by their text id (objectName) and used by clicking
// and typing.

#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "flutter_flow/ui/nav/nav.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <vector>

namespace solvane::testing {

// Stands for a page the screen under test leads to; it shows its route's name.
class StubPage : public QLabel {
public:
    explicit StubPage(QString name)
        : QLabel(std::move(name)) {}
};

// A route to a stand-in page at `location`, by default the route's usual one: "/" and its name
// with a small first letter and no underscores (auth_3_Login at /auth3Login).
inline FFRoute stubRoute(const QString& routeName, QString location = {}) {
    if (location.isEmpty()) {
        location = QStringLiteral("/") + routeName;
        location[1] = location[1].toLower();
        location.remove(QLatin1Char('_'));
    }
    return FFRoute(routeName, location,
                   [routeName](const FFParameters&) { return pageOf<StubPage>(routeName); });
}

class ScreenDriver {
protected:
    // Puts a router with `routes` that follows `notifier`, at "/" first, into the window and
    // shows the window at `size`. Returns whether the window was shown.
    bool showRouter(AppStateNotifier& notifier, std::vector<FFRoute> routes, QSize size) {
        router = new FFRouter(notifier, std::move(routes), FFRouterOptions{});
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router);
        window.resize(size);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowExposed(&window);
    }
    void closeRouter() {
        delete router;
        router = nullptr;
        window.hide();
    }

    // Opens a screen by its location and waits until it is the page on top.
    QWidget* open(const QString& location) {
        router->go(location);
        EXPECT_TRUE(waitLocation(location));
        QTest::qWait(20);
        return router->currentPage();
    }
    bool waitLocation(const QString& location, int ms = 8000) {
        return QTest::qWaitFor([&] { return router->location() == location && !router->isAnimating(); }, ms);
    }
    // The control of the page on top with the text id `id` (with onlyShownControls, the first
    // one not hidden on the page).
    template <typename T = QWidget> T* control(const QString& id) {
        QWidget* page = router->currentPage();
        T* found = nullptr;
        if (page && !onlyShownControls) {
            found = page->findChild<T*>(id);
        } else if (page) {
            for (T* candidate : page->findChildren<T*>(id)) {
                if (candidate->isVisibleTo(page)) {
                    found = candidate;
                    break;
                }
            }
        }
        EXPECT_TRUE(found) << "no control " << id.toStdString() << " on " << router->location().toStdString();
        return found;
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void click(const QString& id) { click(control<QWidget>(id)); }
    // Replaces the editor's text by typing `typed`.
    void type(QWidget* editor, const QString& typed) {
        ASSERT_TRUE(editor);
        editor->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->clear();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
            plain->clear();
        }
        QTest::keyClicks(editor, typed);
    }
    void type(const QString& id, const QString& typed) { type(control<QLineEdit>(id), typed); }
    // Waits until a common button's action has ended.
    bool idle(FFPressable* button, int ms = 8000) {
        return button && QTest::qWaitFor([&] { return !button->busy(); }, ms);
    }
    bool waitIdle(const QString& id, int ms = 8000) { return idle(control<FFPressable>(id), ms); }

    bool onlyShownControls = false;
    QWidget window;
    FFRouter* router = nullptr;
};

} // namespace solvane::testing
