// The kinds of the whole-screen check for assistive technology and the keyboard: access, focus.
#include "layout_check_parts.h"

#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <map>

namespace solvane::gallery::layout {

namespace {

bool isControlRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Window:
    case QAccessible::Grouping:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Separator:
    case QAccessible::Border:
        return false;
    default:
        return true;
    }
}

std::vector<QWidget*> focusables(const Picture& picture) {
    std::vector<QWidget*> out;
    for (QWidget* w : picture.widgets) {
        if (!w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) {
            continue;
        }
        if (qobject_cast<QScrollBar*>(w)) {
            continue;
        }
        out.push_back(w);
    }
    return out;
}

// A row of like tap areas (same parent, same size) of which some are drawn unlike the others
// shows a choice: each must read as checkable with its state.
void checkChosenLooks(Picture& picture) {
    // Like tap areas: the same parent and the same size. Within a pixel: a row of equal tiles
    // shares its width out in whole pixels, so at 144 DPI some tiles come out one wider.
    std::vector<std::vector<FFTapArea*>> groups;
    for (QWidget* w : picture.widgets) {
        auto* tap = qobject_cast<FFTapArea*>(w);
        // Icons differ by their glyph; choices are tiles, rows and pills.
        if (!tap || !tap->isEnabled() || tap->width() < 48 || tap->height() < 28) {
            continue;
        }
        const auto like = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
            const FFTapArea* first = group.front();
            return first->parentWidget() == tap->parentWidget() &&
                   std::abs(first->width() - tap->width()) <= 1 &&
                   std::abs(first->height() - tap->height()) <= 1;
        });
        if (like == groups.end()) {
            groups.push_back({tap});
        } else {
            like->push_back(tap);
        }
    }
    for (auto& members : groups) {
        if (members.size() < 2) {
            continue;
        }
        // The look of a choice shows at its edge (its fill or outline): the mean colour of a
        // band three logical pixels deep inside the edge. A mean rather than the colour of
        // each device pixel ring: at 144 DPI a one-pixel outline covers one and a half device
        // pixels, shared out between rings by the tile's place, which the mean does not see.
        // Looks closer than kSameLook are one look.
        constexpr int kSameLook = 36;
        std::vector<QRgb> lookColours; // one per look, as first seen
        std::map<int, int> looks;      // look -> members drawn with it
        std::vector<int> lookOf;
        const int depth = static_cast<int>(std::ceil(3 * picture.ratio));
        for (FFTapArea* tap : members) {
            const QRect device = toDevice(rectIn(tap, picture.window), picture.ratio) & picture.image.rect();
            const QRect inner = device.adjusted(depth, depth, -depth, -depth);
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = device.top(); y <= device.bottom(); ++y) {
                for (int x = device.left(); x <= device.right(); ++x) {
                    if (inner.contains(x, y)) {
                        x = inner.right();
                        continue;
                    }
                    const QRgb pixel = picture.image.pixel(x, y);
                    sum[0] += qRed(pixel);
                    sum[1] += qGreen(pixel);
                    sum[2] += qBlue(pixel);
                    ++count;
                }
            }
            const int n = std::max(count, 1);
            const QRgb colour = qRgb(qRound(sum[0] / n), qRound(sum[1] / n), qRound(sum[2] / n));
            const auto same = std::find_if(lookColours.begin(), lookColours.end(), [&](QRgb seen) {
                return colourDistance(seen, colour) <= kSameLook;
            });
            const int look = static_cast<int>(same - lookColours.begin());
            if (same == lookColours.end()) {
                lookColours.push_back(colour);
            }
            lookOf.push_back(look);
            ++looks[look];
        }
        if (looks.size() < 2) {
            continue;
        }
        // Checkable members: the one drawn as chosen must read checked, and one at least must.
        bool allCheckable = true;
        int checkedCount = 0;
        for (FFTapArea* tap : members) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tap);
            allCheckable = allCheckable && iface && iface->state().checkable;
            checkedCount += iface && iface->state().checked ? 1 : 0;
        }
        if (allCheckable && looks.size() == 2) {
            for (size_t i = 0; i < members.size(); ++i) {
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(members[i]);
                const bool odd = looks[lookOf[i]] * 2 < static_cast<int>(members.size());
                if ((odd && !iface->state().checked) || checkedCount == 0) {
                    picture.fault(QStringLiteral("access"), members[i],
                                  QStringLiteral("is one of %1 like choices drawn with one chosen, but %2")
                                      .arg(members.size())
                                      .arg(checkedCount == 0 ? QStringLiteral("none reads checked")
                                                             : QStringLiteral("it does not read checked")));
                    break;
                }
            }
            continue;
        }
        for (size_t i = 0; i < members.size(); ++i) {
            FFTapArea* tap = members[i];
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tap);
            if (iface && iface->state().checkable) {
                continue;
            }
            // Only the odd ones out are drawn as chosen.
            if (looks[lookOf[i]] * 2 > static_cast<int>(members.size()) && looks.size() == 2) {
                continue;
            }
            picture.fault(
                QStringLiteral("access"), tap,
                QStringLiteral("is drawn unlike its %1 like neighbours (as the chosen one) but reads no "
                               "checked state")
                    .arg(members.size() - 1));
        }
    }
}

// A field a person types into or chooses from: its name is what a sighted person reads beside it.
bool isField(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(w)) {
        return !rich->isReadOnly();
    }
    return qobject_cast<const FFDropDownView*>(w) != nullptr;
}

// A text as it names something: without the marks that set its direction, the colon or star a
// label may end with, and the space around.
QString asName(QString text) {
    text.remove(
        QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('*'))) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

// Whether a label shown in the picture reads `name` and labels the field: its buddy is the field
// (assistive technology reads that as the label's "label for" relation) or the field's name is
// that label's text where the label stands with the field.
bool shownLabelNames(const Picture& picture, const QWidget* field, const QString& name) {
    const QString wanted = asName(name);
    for (const QWidget* shown : picture.widgets) {
        if (shown == field || !shown->isVisible() || visibleRect(shown, picture.window).isEmpty()) {
            continue;
        }
        const auto* label = qobject_cast<const QLabel*>(shown);
        if (!label || asName(wholeTextOf(label).value_or(QString())) != wanted) {
            continue;
        }
        // Its buddy, or a focus proxy that hands on to the field (the field's own box).
        for (const QWidget* buddy = label->buddy(); buddy; buddy = buddy->focusProxy()) {
            if (buddy == field) {
                return true;
            }
            if (buddy->focusProxy() == buddy) {
                break;
            }
        }
    }
    return false;
}

} // namespace

void checkAccess(Picture& picture) {
    for (QWidget* w : focusables(picture)) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface) {
            picture.fault(QStringLiteral("access"), w,
                          QStringLiteral("is a Tab stop that assistive technology cannot read"));
            continue;
        }
        const QString name = iface->text(QAccessible::Name).trimmed();
        QString hint;
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            hint = line->placeholderText();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            hint = plain->placeholderText();
        } else if (auto* drop = qobject_cast<FFDropDownView*>(w)) {
            hint = drop->options().hintText.value_or(QString());
        }
        if (name.isEmpty()) {
            picture.fault(QStringLiteral("access"), w, QStringLiteral("is a Tab stop without a name"));
        } else if (!hint.trimmed().isEmpty() && name == hint.trimmed()) {
            picture.fault(QStringLiteral("access"), w,
                          QStringLiteral("is named by its hint \"%1\"").arg(shortText(hint)));
        } else if (isField(w) && !shownLabelNames(picture, w, name)) {
            picture.fault(QStringLiteral("access"), w,
                          QStringLiteral("is named \"%1\", but no label on screen shows that name and "
                                         "labels it: a sighted person cannot read what names it")
                              .arg(shortText(name)));
        }
        const auto* textView = qobject_cast<QTextEdit*>(w);
        const bool readOnlyText =
            textView && textView->isReadOnly() &&
            (iface->role() == QAccessible::StaticText || iface->role() == QAccessible::Document);
        if (!isControlRole(iface->role()) && !readOnlyText) {
            picture.fault(
                QStringLiteral("access"), w,
                QStringLiteral("is a Tab stop with the role %1, not a control's").arg(int(iface->role())));
        }
        // Value of choosers and fields.
        if (auto* drop = qobject_cast<FFDropDownView*>(w); drop && !drop->showsHint()) {
            QString value = iface->text(QAccessible::Value);
            if (value.isEmpty() && iface->valueInterface()) {
                value = iface->valueInterface()->currentValue().toString();
            }
            if (value.trimmed().isEmpty()) {
                picture.fault(
                    QStringLiteral("access"), w,
                    QStringLiteral("reads no value though \"%1\" is chosen").arg(drop->shownText()));
            }
        }
        if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->text().isEmpty() &&
                                                      line->echoMode() == QLineEdit::Normal &&
                                                      iface->text(QAccessible::Value).isEmpty()) {
            picture.fault(QStringLiteral("access"), w, QStringLiteral("reads no value though it holds text"));
        }
        // Checked state of what is checkable.
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
            const QAccessible::State state = iface->state();
            if (!state.checkable || bool(state.checked) != button->isChecked()) {
                picture.fault(
                    QStringLiteral("access"), w,
                    QStringLiteral("reads %1 though it is drawn %2")
                        .arg(state.checkable
                                 ? (state.checked ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                                 : QStringLiteral("no checked state"),
                             button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked")));
            }
        }
    }
    checkChosenLooks(picture);
}

// Each Tab stop drawn with and without keyboard focus: a person moving with Tab must see it.
void checkFocus(Picture& picture) {
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    QObject keySource;
    // An open layer keeps Tab inside itself: the controls of the page beneath (covered by it and
    // dimmed) cannot take keyboard focus until it closes, and are seen in the pictures without it.
    const FFLayer* topLayer = nullptr;
    for (QWidget* w : picture.widgets) {
        if (auto* layer = qobject_cast<FFLayer*>(w); layer && !layer->isDismissed()) {
            const QList<FFLayer*> open = FFLayer::openLayers(layer->parentWidget());
            topLayer = open.isEmpty() ? nullptr : open.last();
            break;
        }
    }
    for (QWidget* w : focusables(picture)) {
        if (!w->isVisible() || (topLayer && !topLayer->isAncestorOf(w))) {
            continue;
        }
        // A field draws its focus on its box around the editor: the widget that hands its
        // focus to this one is the area to compare.
        const QWidget* drawn = w;
        for (QWidget* up = w->parentWidget(); up && up != picture.window; up = up->parentWidget()) {
            if (up->focusProxy() == w) {
                drawn = up;
            }
        }
        const QRect area = rectIn(drawn, picture.window).adjusted(-4, -4, 4, 4) & picture.window->rect();
        if (area.isEmpty()) {
            continue;
        }
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        QCoreApplication::processEvents();
        const QImage before = picture.window->grab(area).toImage();
        // What a Tab key press looks like to the focus tracking: a key, then the focus moving.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(&keySource, &key);
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const bool took = w->hasFocus();
        const QImage after = picture.window->grab(area).toImage();
        w->clearFocus();
        QCoreApplication::processEvents();
        if (!took) {
            picture.fault(QStringLiteral("focus"), w,
                          QStringLiteral("is a Tab stop that does not take the focus"));
            continue;
        }
        int differing = 0;
        if (before.size() == after.size()) {
            for (int y = 0; y < before.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
                for (int x = 0; x < before.width(); ++x) {
                    if (colourDistance(a[x], b[x]) > 24) {
                        ++differing;
                    }
                }
            }
        }
        // A quarter of a one-pixel ring around the control: far more than a text caret.
        const int needed = std::max(30, qRound((drawn->width() + drawn->height()) * picture.ratio / 2));
        if (differing < needed) {
            picture.fault(QStringLiteral("focus"), w,
                          QStringLiteral("looks the same with keyboard focus (%1 px differ, a ring needs %2)")
                              .arg(differing)
                              .arg(needed));
        }
    }
}

} // namespace solvane::gallery::layout
