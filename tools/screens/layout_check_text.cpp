// The kinds of the whole-screen check that read texts: text, squashed, spacing, overlap.
#include "layout_check_parts.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace solvane::gallery::layout {

// Text: the lines need more than the box they got.
namespace {

// The whole text of a one-line text drawn cut with an ellipsis.
std::optional<QString> elidedWholeText(const QWidget* widget) {
    QString whole;
    QString shown;
    if (const auto* label = qobject_cast<const FFLabel*>(widget); label && label->isSingleLine()) {
        whole = label->text();
        shown = label->shownText();
    } else if (const auto* fitted = qobject_cast<const FFFittedLabel*>(widget)) {
        whole = fitted->text();
        shown = fitted->shownText();
    }
    if (shown == whole || whole.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return whole;
}

// A text cut with an ellipsis keeps its whole text for those who need it: as the tooltip a
// pointer finds over it (its own or an ancestor's) and in the name assistive technology reads
// (its own or that of the control it labels).
void checkElided(Picture& picture, const QWidget* w, const QString& whole) {
    QString tip;
    QString name;
    for (const QWidget* up = w; up && up != picture.window->parentWidget(); up = up->parentWidget()) {
        if (tip.isEmpty()) {
            tip = up->toolTip();
        }
        if (name.isEmpty()) {
            if (QAccessibleInterface* iface =
                    QAccessible::queryAccessibleInterface(const_cast<QWidget*>(up))) {
                name = iface->text(QAccessible::Name);
            }
        }
    }
    const QString wanted = whole.trimmed();
    if (tip.trimmed() != wanted) {
        picture.fault(QStringLiteral("text"), w,
                      QStringLiteral("is cut with an ellipsis, but its tooltip is \"%1\", not its whole text")
                          .arg(shortText(tip)));
    }
    if (!name.contains(wanted)) {
        picture.fault(QStringLiteral("text"), w,
                      QStringLiteral("is cut with an ellipsis, but the name assistive technology reads is "
                                     "\"%1\", not its whole text")
                          .arg(shortText(name)));
    }
}

} // namespace

void checkText(Picture& picture, QWidget* w) {
    const std::optional<TextBox> text = textBoxOf(w);
    if (!text) {
        return;
    }
    if (text->neededHeight > w->height() + 1) {
        picture.fault(QStringLiteral("text"), w,
                      QStringLiteral("its lines need %1 px of height, its box is %2 px")
                          .arg(text->neededHeight)
                          .arg(w->height()));
        return;
    }
    if (text->neededWidth > w->width() + 1) {
        picture.fault(QStringLiteral("text"), w,
                      QStringLiteral("its line needs %1 px of width, its box is %2 px")
                          .arg(text->neededWidth)
                          .arg(w->width()));
        return;
    }
    if (const auto whole = elidedWholeText(w)) {
        checkElided(picture, w, *whole);
    }
    // Cut by an ancestor that cannot be scrolled to show it.
    const QRect box(text->box.topLeft() + w->mapTo(picture.window, QPoint(0, 0)), text->box.size());
    for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
        const QRect clip = rectIn(up, picture.window);
        const bool cutV = box.top() < clip.top() - 1 || box.bottom() > clip.bottom() + 1;
        const bool cutH = box.left() < clip.left() - 1 || box.right() > clip.right() + 1;
        if ((cutV && !scrollsThatWay(up, Qt::Vertical)) || (cutH && !scrollsThatWay(up, Qt::Horizontal))) {
            const QRect shown = box & clip;
            picture.fault(QStringLiteral("text"), w,
                          QStringLiteral("its text (%1x%2 px) is cut to %3x%4 px by %5")
                              .arg(box.width())
                              .arg(box.height())
                              .arg(shown.width())
                              .arg(shown.height())
                              .arg(QString::fromLatin1(up->metaObject()->className())));
            return;
        }
        if (cutV || cutH || up == picture.window) {
            return; // inside a scroller that can show it
        }
    }
}

// A container given less than its layout's minimum.
void checkSquashed(Picture& picture, QWidget* w) {
    QLayout* layout = w->layout();
    if (!layout || isScrollContent(w)) {
        return;
    }
    const QSize minimum = layout->minimumSize();
    const int minHeight =
        layout->hasHeightForWidth() ? layout->minimumHeightForWidth(w->width()) : minimum.height();
    if (w->height() + 1 < minHeight) {
        picture.fault(QStringLiteral("squashed"), w,
                      QStringLiteral("gets %1 px of height, its content needs at least %2 px")
                          .arg(w->height())
                          .arg(minHeight));
    } else if (w->width() + 1 < minimum.width()) {
        picture.fault(QStringLiteral("squashed"), w,
                      QStringLiteral("gets %1 px of width, its content needs at least %2 px")
                          .arg(w->width())
                          .arg(minimum.width()));
    }
}

// Multi-line text set with a line pitch unlike the styles' (1.2 to 1.5 times the size; Arabic
// glyphs may need a little more).
void checkSpacing(Picture& picture, QWidget* w) {
    QTextDocument* document = nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        document = plain->document();
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        document = rich->document();
    }
    if (!document) {
        return;
    }
    const auto pitch = documentPitch(document, w->font());
    if (!pitch) {
        return;
    }
    if (pitch->first < 1.2 || pitch->first > 1.9) {
        picture.fault(
            QStringLiteral("spacing"), w,
            QStringLiteral("its lines stand %1 times the font size (%2 px) apart; the styles ask 1.2 to 1.5")
                .arg(pitch->first, 0, 'f', 2)
                .arg(pitch->second, 0, 'f', 0));
        return;
    }
    // A field of the toolkit sets its lines, and its paragraphs, at its style's line height: set
    // closer they read squeezed even where the font's own line would allow it.
    for (const QWidget* up = w->parentWidget(); up && up != picture.window; up = up->parentWidget()) {
        if (const auto* field = qobject_cast<const FFTextField*>(up)) {
            const double apart = pitch->first * pitch->second;
            if (apart < field->linePitch() - 1) {
                picture.fault(QStringLiteral("spacing"), w,
                              QStringLiteral("its lines stand %1 px apart; its field's style asks %2 px")
                                  .arg(apart, 0, 'f', 1)
                                  .arg(field->linePitch(), 0, 'f', 1));
            }
            return;
        }
    }
}

void checkOverlap(Picture& picture) {
    struct Placed {
        QWidget* widget;
        QRect box;
        const QWidget* cover;
    };
    std::vector<Placed> texts;
    for (QWidget* w : picture.widgets) {
        const std::optional<TextBox> text = textBoxOf(w);
        if (!text) {
            continue;
        }
        const QRect box =
            QRect(text->box.topLeft() + w->mapTo(picture.window, QPoint(0, 0)), text->box.size()) &
            visibleRect(w, picture.window);
        if (box.isEmpty()) {
            continue;
        }
        texts.push_back({w, box, coverOf(w)});
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Placed& a = texts[i];
            const Placed& b = texts[j];
            if (a.cover != b.cover || a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) {
                continue;
            }
            const QRect both = a.box & b.box;
            if (both.width() > 2 && both.height() > 2) {
                picture.fault(QStringLiteral("overlap"), a.widget,
                              QStringLiteral("its text overlaps the text of %1 by %2x%3 px")
                                  .arg(describe(b.widget))
                                  .arg(both.width())
                                  .arg(both.height()));
            }
        }
    }
}

// Text set against a rule (a divider line of a table or list): its ink within 2 px of the line
// reads as squashed onto it.
void checkRules(Picture& picture) {
    std::vector<QRect> rules;
    for (QWidget* w : picture.widgets) {
        if (w->children().isEmpty() && w->height() <= 2 && w->width() >= 24 && !shownTextOf(w)) {
            rules.push_back(rectIn(w, picture.window));
        }
    }
    if (rules.empty()) {
        return;
    }
    // Under an open layer the page is dimmed and partly covered: its ink is not its own.
    const bool layerOpen = std::any_of(picture.widgets.begin(), picture.widgets.end(), [](const QWidget* w) {
        return qobject_cast<const FFLayer*>(w) != nullptr;
    });
    for (QWidget* w : picture.widgets) {
        if (!qobject_cast<QLabel*>(w) || !textBoxOf(w) || (layerOpen && !coverOf(w))) {
            continue;
        }
        const QRect place = visibleRect(w, picture.window);
        const auto rows = inkRows(picture.image, toDevice(place, picture.ratio));
        if (!rows) {
            continue;
        }
        const double top = rows->first / picture.ratio;
        const double bottom = (rows->second + 1) / picture.ratio;
        for (const QRect& rule : rules) {
            if (rule.right() < place.left() || rule.left() > place.right()) {
                continue;
            }
            const double below = rule.top() - bottom;
            const double above = top - (rule.bottom() + 1);
            const double gap = below >= -1 ? below : above;
            if ((below >= -1 && below < 2) || (above >= -1 && above < 2 && below < -1)) {
                picture.fault(
                    QStringLiteral("squashed"), w,
                    QStringLiteral(
                        "its text stands %1 px from a rule (a line's text needs room above and below)")
                        .arg(gap, 0, 'f', 1));
                break;
            }
        }
    }
}

} // namespace solvane::gallery::layout
