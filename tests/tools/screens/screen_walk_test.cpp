// Every screen of the gallery walked as a keyboard and screen-reader user walks it: Tab from the
// top of the page to the end and Backtab back, and at every stop what assistive technology reads
// of the control (its name, never its placeholder or hint; its role; its value; its checked
// state where it can be checked) and what the person sees (the control drawn visibly different
// while the keys hold it there). Then each control that shows a state of its own (a star, a
// filter, a package, a tile) is switched with Space: the focus must stay on it.
//
// One test per language and theme, each over every entry at the DPI of the process (the tests
// run at 96 DPI and again at 144, see CMakeLists.txt). A fault is reported with the entry, the
// variant and the control. To look into one: WALK_ONLY=entry,entry walks those alone, and
// WALK_DUMP=folder saves the two pictures of every control not seen focused.

#include "gallery.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "pages/chat_history/chat_history_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace solvane;

namespace {

// sRGB relative luminance and contrast, as the accessibility guidelines measure a focus
// indicator against what it replaces: 3:1 is seen at a glance.
double luminance(QRgb pixel) {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> table{};
        for (int value = 0; value < 256; ++value) {
            const double c = value / 255.0;
            table[static_cast<size_t>(value)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return table;
    }();
    return 0.2126 * linear[static_cast<size_t>(qRed(pixel))] +
           0.7152 * linear[static_cast<size_t>(qGreen(pixel))] +
           0.0722 * linear[static_cast<size_t>(qBlue(pixel))];
}

int noticeablyChanged(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) {
        return 0;
    }
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x]) {
                continue;
            }
            const double la = luminance(rowA[x]);
            const double lb = luminance(rowB[x]);
            if ((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05) >= 3.0) {
                ++changed;
            }
        }
    }
    return changed;
}

QAccessibleInterface* accessibleOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

QString describe(QWidget* widget) {
    if (!widget) {
        return QStringLiteral("nothing");
    }
    QAccessibleInterface* iface = accessibleOf(widget);
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()),
             iface ? iface->text(QAccessible::Name) : QString(), widget->objectName());
}

// The text a field or chooser shows while empty: what must never be its name.
QString placeholderOf(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return line->placeholderText();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        return plain->placeholderText();
    }
    if (auto* dropDown = qobject_cast<FFDropDownView*>(widget)) {
        return dropDown->options().hintText.value_or(QString());
    }
    return QString();
}

// The part of the window that draws a control's focus: a field's box around its editor.
QWidget* focusLook(QWidget* stop) {
    for (QWidget* w = stop->parentWidget(); w; w = w->parentWidget()) {
        if (auto* field = qobject_cast<FFTextField*>(w)) {
            return field->editor() == stop ? field->box() : stop;
        }
    }
    return stop;
}

// Roles a Tab stop can take that say what it is (a bare client, a group or a pane is no control).
bool readsAsAControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Grouping:
    case QAccessible::Pane:
    case QAccessible::Window:
    case QAccessible::Border:
        return false;
    default:
        return true;
    }
}

// Roles whose checked state a screen reader on AT-SPI speaks.
bool speaksItsCheckedState(QAccessible::Role role) {
    return role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
           role == QAccessible::ListItem || role == QAccessible::MenuItem || role == QAccessible::PageTab;
}

struct Variant {
    const char* language;
    Brightness brightness;
};

class ScreenWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        FlutterFlowTheme::loadBundledFonts(KnownFolders::assets());
    }

    void walkEveryEntry(const Variant& variant) {
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        gallery::FreshStores stores(work.path());
        const QStringList only =
            qEnvironmentVariable("WALK_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const gallery::Entry& entry : gallery::entries()) {
            if (!only.isEmpty() && !only.contains(entry.name)) {
                continue;
            }
            SCOPED_TRACE(entry.name.toStdString());
            gallery::Fixture fixture;
            QString failure;
            ASSERT_TRUE(stores.prepare(fixture, &failure)) << failure.toStdString();
            applyLanguage(createLocale(QString::fromLatin1(variant.language)));
            applyBrightness(variant.brightness);
            const int dpi = qRound(QGuiApplication::primaryScreen()->devicePixelRatio() * 96);
            gallery::Context context(fixture, QString::fromLatin1(variant.language), variant.brightness, dpi);
            QWidget* widget = entry.build(context);
            ASSERT_NE(widget, nullptr);
            widget->resize(entry.size);
            widget->show();
            QApplication::setActiveWindow(widget);
            ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
            gallery::settle();
            for (auto& step : context.takeAfterShown()) {
                step();
            }
            for (auto* spinner : widget->findChildren<FFCircularProgressIndicator*>()) {
                spinner->freezeAt(1.0 / 3.0);
            }
            gallery::settle();
            walk(widget);
            switchStates(widget);
            delete widget;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        applyLanguage(createLocale(QStringLiteral("en")));
        applyBrightness(Brightness::light);
    }

    // Where the focus is now, whatever window holds it (a layer or the page).
    static QWidget* focused() { return QApplication::focusWidget(); }

    // Where the walk starts: where the screen put the focus (inside a dialog or menu that is
    // open, which keeps Tab inside it), else the window.
    static QWidget* start(QWidget* window) {
        QWidget* f = focused();
        return f && (f == window || window->isAncestorOf(f)) ? f : window;
    }

    // Tab (or Backtab) from the start until the walk comes round to a stop it passed. A control
    // that moves inside itself on Tab (links of an answer) keeps the focus for several presses.
    QList<QPointer<QWidget>> stops(QWidget* window, Qt::Key key) {
        QList<QPointer<QWidget>> reached;
        QWidget* from = origin_ ? origin_.data() : window;
        from->setFocus(Qt::OtherFocusReason);
        QWidget* last = nullptr;
        for (int presses = 0; presses < 400; ++presses) {
            QTest::keyClick(focused() ? focused() : window, key);
            QWidget* now = focused();
            if (!now || now == window) {
                break;
            }
            if (now == last) {
                continue;
            }
            if (reached.contains(now)) {
                break;
            }
            reached << now;
            last = now;
        }
        return reached;
    }

    // What stands for a stop when walks are compared: a lazy list builds its rows anew as it
    // scrolls, so the same control of a row comes back as another widget.
    static QString identity(QWidget* stop) {
        return describe(stop) + QString::number(accessibleOf(stop) ? accessibleOf(stop)->role() : 0);
    }

    // The names of the controls around a control (those of the part it sits in: a card, a row),
    // which tell the star of one chat from the star of another.
    static QString contextOf(QWidget* control) {
        QWidget* part = control->parentWidget();
        if (part && part->parentWidget()) {
            part = part->parentWidget();
        }
        QStringList names;
        for (QWidget* w : part ? part->findChildren<QWidget*>() : QList<QWidget*>{}) {
            QAccessibleInterface* iface = (w->focusPolicy() & Qt::TabFocus) ? accessibleOf(w) : nullptr;
            if (iface && w != control) {
                names << iface->text(QAccessible::Name);
            }
        }
        names.sort();
        return names.join(QLatin1Char('|'));
    }

    // Puts the focus on `stop` as the Tab key does.
    static void tabTo(QWidget* window, QWidget* stop) {
        QTest::keyClick(window, Qt::Key_Shift); // the last input is a key
        stop->setFocus(Qt::TabFocusReason);
    }

    void walk(QWidget* window) {
        origin_ = start(window);
        const QList<QPointer<QWidget>> forward = stops(window, Qt::Key_Tab);
        const QList<QPointer<QWidget>> backward = stops(window, Qt::Key_Backtab);
        QStringList there;
        QStringList back;
        for (const auto& stop : forward) {
            if (stop) {
                there << identity(stop);
            }
        }
        for (const auto& stop : backward) {
            if (stop) {
                back << identity(stop);
            }
        }
        there.sort();
        back.sort();
        there.removeDuplicates();
        back.removeDuplicates();
        EXPECT_EQ(there.join(QStringLiteral("; ")).toStdString(),
                  back.join(QStringLiteral("; ")).toStdString())
            << "Tab and Backtab reach different stops";
        for (const auto& stop : forward) {
            if (stop) {
                checkStop(window, stop);
            }
        }
    }

    void checkStop(QWidget* window, QWidget* stop) {
        const std::string where = describe(stop).toStdString();
        QAccessibleInterface* iface = accessibleOf(stop);
        ASSERT_NE(iface, nullptr) << where;
        const QString name = iface->text(QAccessible::Name).trimmed();
        EXPECT_FALSE(name.isEmpty()) << "a stop without a name: " << where;
        const QString placeholder = placeholderOf(stop).trimmed();
        EXPECT_TRUE(placeholder.isEmpty() || name != placeholder) << "named by its placeholder: " << where;
        const QAccessible::Role role = iface->role();
        if (role == QAccessible::Dialog || role == QAccessible::Pane) {
            return; // a dialog or page with nothing to act on holds the focus itself, named
        }
        EXPECT_TRUE(readsAsAControl(role)) << "reads as role " << role << ": " << where;
        if (role == QAccessible::ComboBox) {
            auto* dropDown = qobject_cast<FFDropDownView*>(stop);
            const QString shown = dropDown && !dropDown->showsHint() ? dropDown->shownText() : QString();
            EXPECT_EQ(iface->text(QAccessible::Value), shown) << where;
            ASSERT_NE(iface->textInterface(), nullptr) << "a chooser without its text: " << where;
            EXPECT_EQ(iface->textInterface()->text(0, -1), shown) << where;
            EXPECT_NE(iface->valueInterface(), nullptr) << "a chooser without its value: " << where;
        }
        if (auto* line = qobject_cast<QLineEdit*>(stop); line && line->echoMode() == QLineEdit::Normal) {
            EXPECT_EQ(iface->text(QAccessible::Value), line->text()) << where;
        }
        if (iface->state().checkable) {
            EXPECT_TRUE(speaksItsCheckedState(role))
                << "checkable, but read as role " << role << ", whose state is not spoken: " << where;
        }

        // Drawn visibly different while the keys hold it.
        QWidget* look = focusLook(stop);
        const QRect visible = look->visibleRegion().boundingRect();
        if (visible.width() < 4 || visible.height() < 4) {
            return; // too little of it in view to draw anything on
        }
        const QRect area(look->mapTo(window, visible.topLeft()), visible.size());
        tabTo(window, stop);
        ASSERT_EQ(focused(), stop) << where;
        gallery::settle();
        const QImage withFocus = window->grab(area).toImage();
        stop->clearFocus();
        gallery::settle();
        const QImage without = window->grab(area).toImage();
        const qreal ratio = withFocus.devicePixelRatio();
        // A line all round what is in view: at least as long as the circle inside its box (a round
        // control's ring follows its circle).
        const int perimeter = static_cast<int>(0.75 * 2 * (area.width() + area.height()) * ratio);
        if (qEnvironmentVariableIsSet("WALK_DUMP") && noticeablyChanged(without, withFocus) < perimeter) {
            static int dumped = 0;
            withFocus.save(
                QStringLiteral("%1/focus-%2-on.png").arg(qEnvironmentVariable("WALK_DUMP")).arg(dumped));
            without.save(
                QStringLiteral("%1/focus-%2-off.png").arg(qEnvironmentVariable("WALK_DUMP")).arg(dumped++));
        }
        EXPECT_GE(noticeablyChanged(without, withFocus), perimeter)
            << "not visibly focused: " << where << " (" << area.width() << "x" << area.height() << ")";
    }

    QPointer<QWidget> origin_; // where every walk of the entry starts

    // Space on a control that shows a state of its own changes that state: the focus stays on the
    // control (or on the same control where its part of the page was rebuilt), still drawn.
    void switchStates(QWidget* window) {
        // One control at a time, found by a new walk each time: a switch may rebuild the part of
        // the page it is in (a filter reloads the list), and its controls with it.
        QSet<QString> switched;
        for (int round = 0; round < 60; ++round) {
            QPointer<QWidget> stop;
            for (const auto& candidate : stops(window, Qt::Key_Tab)) {
                QAccessibleInterface* each = candidate ? accessibleOf(candidate) : nullptr;
                if (each && candidate->isVisible() && each->state().checkable &&
                    !switched.contains(identity(candidate) + contextOf(candidate))) {
                    stop = candidate;
                    break;
                }
            }
            if (!stop) {
                return;
            }
            switched.insert(identity(stop) + contextOf(stop));
            QAccessibleInterface* iface = accessibleOf(stop);
            const QString name = iface->text(QAccessible::Name);
            const QAccessible::Role role = iface->role();
            // The control is known by its object name where that is its own in the window, else by
            // the names of the controls around it.
            const QString objectName = stop->objectName();
            const bool ownName =
                !objectName.isEmpty() && window->findChildren<QWidget*>(objectName).size() == 1;
            const QString context = ownName ? objectName : contextOf(stop);
            const std::string where = describe(stop).toStdString();
            tabTo(window, stop);
            // The history reads its list again from the database after a star or a filter.
            QPointer<ChatHistoryWidget> history = qobject_cast<ChatHistoryWidget*>(window);
            if (!history) {
                history = window->findChild<ChatHistoryWidget*>();
            }
            const int loads = history ? history->loadsFinished() : 0;
            QTest::keyClick(stop, Qt::Key_Space);
            if (history) {
                gallery::waitUntil([&] { return !history || history->loadsFinished() > loads; });
            }
            gallery::settle();
            if (!stop || !stop->isVisible()) {
                // Gone by design when it is the choice that closes its menu (a model picked).
                bool twin = false;
                for (QWidget* w : window->findChildren<QWidget*>()) {
                    QAccessibleInterface* other = w->isVisible() ? accessibleOf(w) : nullptr;
                    twin = twin || (other && other->role() == role && other->text(QAccessible::Name) == name);
                }
                if (!twin) {
                    continue;
                }
            }
            QWidget* now = focused();
            if (!now) {
                ADD_FAILURE() << "the focus is lost after Space on " << where;
                continue;
            }
            if (now->window() != window && !window->isAncestorOf(now)) {
                continue; // it opened something of its own (a menu or a dialog)
            }
            QAccessibleInterface* nowIface = accessibleOf(now);
            EXPECT_TRUE(nowIface && nowIface->text(QAccessible::Name) == name && nowIface->role() == role &&
                        (ownName ? now->objectName() : contextOf(now)) == context)
                << "after Space on " << where << " the focus is on " << describe(now).toStdString()
                << " among " << contextOf(now).toStdString();
            EXPECT_TRUE(ffShowsFocusRing(now)) << "not drawn after Space on " << where;
        }
    }
};

TEST_F(ScreenWalk, EnglishLight) {
    walkEveryEntry({"en", Brightness::light});
}

TEST_F(ScreenWalk, EnglishDark) {
    walkEveryEntry({"en", Brightness::dark});
}

TEST_F(ScreenWalk, ArabicLight) {
    walkEveryEntry({"ar", Brightness::light});
}

TEST_F(ScreenWalk, ArabicDark) {
    walkEveryEntry({"ar", Brightness::dark});
}

} // namespace
