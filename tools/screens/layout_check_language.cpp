// The kinds of the whole-screen check that compare an Arabic picture with its English twin: mirror, words.
#include "layout_check_parts.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace solvane::gallery::layout {

namespace {

// Texts that hold what the user wrote (projects, facts, the text about them), which stay as
// written in every language: the widget (a regular expression over its description).
const char* const kUserWords[] = {
    "#factText", "in FFExpandableHeader < FFExpandableCard#project_",
    "#f8fovkq1", // the text about the user
};

struct Gaps {
    int start = 0;
    int end = 0;
};

Gaps gapsOf(const PlaceRecord& place, bool rtl) {
    const int left = place.rect.left();
    const int right = place.parentWidth - place.rect.left() - place.rect.width();
    return rtl ? Gaps{right, left} : Gaps{left, right};
}

// The nearest sibling on the start (or end) side that shares some height, and the gap to it.
std::optional<std::pair<QString, int>> neighbour(const PictureRecord& record, const QString& path,
                                                 const PlaceRecord& place, bool rtl, bool startSide) {
    std::optional<std::pair<QString, int>> best;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const PlaceRecord& other = it.value();
        if (it.key() == path || other.parent != place.parent) {
            continue;
        }
        if (other.rect.bottom() < place.rect.top() || other.rect.top() > place.rect.bottom()) {
            continue;
        }
        // Physical side: start side is the left in English, the right in Arabic.
        const bool leftSide = startSide != rtl;
        int gap = -1;
        if (leftSide && other.rect.right() < place.rect.left()) {
            gap = place.rect.left() - other.rect.right() - 1;
        } else if (!leftSide && other.rect.left() > place.rect.right()) {
            gap = other.rect.left() - place.rect.right() - 1;
        }
        if (gap >= 0 && (!best || gap < best->second)) {
            best = std::make_pair(it.key(), gap);
        }
    }
    return best;
}

} // namespace

void recordPlaces(Picture& picture) {
    const bool layerOpen = std::any_of(picture.widgets.begin(), picture.widgets.end(), [](const QWidget* w) {
        return qobject_cast<const FFLayer*>(w) != nullptr;
    });
    for (QWidget* w : picture.widgets) {
        PlaceRecord place;
        place.parent = pathOf(w->parentWidget(), picture.window);
        place.rect = w->geometry();
        place.parentWidth = w->parentWidget()->width();
        if (const auto text = shownTextOf(w)) {
            place.text = *text;
            place.isText = true;
        }
        // Texts under an open layer are drawn dimmed and partly covered: their ink is not theirs.
        const bool underLayer = layerOpen && !coverOf(w);
        if (!underLayer && (qobject_cast<QLabel*>(w) || qobject_cast<FFFittedLabel*>(w))) {
            if (const auto ink =
                    inkColumns(picture.image, toDevice(visibleRect(w, picture.window), picture.ratio))) {
                const QRect onWindow = rectIn(w, picture.window);
                const int left = qRound(ink->first / picture.ratio) - onWindow.left();
                const int right = onWindow.right() - qRound((ink->second + 1) / picture.ratio) + 1;
                place.hasInk = true;
                const bool rtl = w->layoutDirection() == Qt::RightToLeft;
                place.inkStart = rtl ? right : left;
                place.inkEnd = rtl ? left : right;
            }
        }
        const QString path = pathOf(w, picture.window);
        (*picture.record)[path] = place;
        picture.paths[w] = path;
    }
}

void checkMirror(Picture& picture) {
    const PictureRecord& english = *picture.input.english;
    for (QWidget* w : picture.widgets) {
        // Scrolled content stands where the scroll position puts it.
        if (isScrollContent(w)) {
            continue;
        }
        const QString& path = picture.paths[w];
        const auto en = english.constFind(path);
        if (en == english.cend()) {
            continue;
        }
        const PlaceRecord& ar = (*picture.record)[path];
        const Gaps e = gapsOf(*en, false);
        const Gaps a = gapsOf(ar, true);
        bool mirrored = std::abs(a.start - e.start) <= 1 || std::abs(a.end - e.end) <= 1 ||
                        std::abs((a.start - a.end) - (e.start - e.end)) <= 2;
        if (!mirrored) {
            bool sameNeighbours = true;
            for (const bool startSide : {true, false}) {
                const auto nEn = neighbour(english, path, *en, false, startSide);
                const auto nAr = neighbour(*picture.record, path, ar, true, startSide);
                if (nEn && nAr && nEn->first == nAr->first && std::abs(nEn->second - nAr->second) <= 1) {
                    mirrored = true;
                }
                sameNeighbours = sameNeighbours && nEn && nAr && nEn->first == nAr->first;
            }
            // Between the same two neighbours on the mirrored sides: a row that shares its
            // spare width out (stretches) places it by the widths of texts of each language.
            mirrored = mirrored || sameNeighbours;
        }
        if (!mirrored) {
            picture.fault(
                QStringLiteral("mirror"), w,
                QStringLiteral("stands %1 px from its parent's start and %2 px from its end in Arabic; "
                               "the mirror of English is %3 and %4")
                    .arg(a.start)
                    .arg(a.end)
                    .arg(e.start)
                    .arg(e.end));
            continue;
        }
        // The text inside: compared where the Arabic text holds Arabic (an English sentence
        // keeps to its own side).
        if (ar.hasInk && en->hasInk && hasArabic(ar.text) && ar.text != en->text) {
            const bool inkMirrored = std::abs(ar.inkStart - en->inkStart) <= 2 ||
                                     std::abs(ar.inkEnd - en->inkEnd) <= 2 ||
                                     std::abs((ar.inkStart - ar.inkEnd) - (en->inkStart - en->inkEnd)) <= 3;
            if (!inkMirrored) {
                picture.fault(QStringLiteral("mirror"), w,
                              QStringLiteral("its text stands %1 px from the start and %2 px from the end in "
                                             "Arabic; in English %3 and %4")
                                  .arg(ar.inkStart)
                                  .arg(ar.inkEnd)
                                  .arg(en->inkStart)
                                  .arg(en->inkEnd));
            }
        }
    }
}

// English words left on an Arabic screen: a text the same as in English with a word of
// plain small letters in it, which is neither data the user wrote nor a name.
void checkWords(Picture& picture) {
    static const QRegularExpression word(QStringLiteral("^[a-z]{2,}[.,:;!?)]*$"));
    static const QStringList names{QStringLiteral("solvane"), QStringLiteral("e-mail")};
    for (QWidget* w : picture.widgets) {
        const auto en = picture.input.english->constFind(picture.paths[w]);
        const PlaceRecord& ar = (*picture.record)[picture.paths[w]];
        if (en == picture.input.english->cend() || !ar.isText || en->text != ar.text || hasArabic(ar.text)) {
            continue;
        }
        // What a person typed into a field is theirs.
        if ((qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->text().isEmpty())) {
            continue;
        }
        QString text = ar.text;
        if (text.endsWith(QChar(0x2026))) {
            text.chop(1);
        }
        const QString where = describe(w);
        if (std::any_of(std::begin(kUserWords), std::end(kUserWords), [&](const char* pattern) {
                return QRegularExpression(QString::fromUtf8(pattern)).match(where).hasMatch();
            })) {
            continue;
        }
        if (std::any_of(picture.input.dataTexts.begin(), picture.input.dataTexts.end(),
                        [&](const QString& data) {
                            return !data.isEmpty() && (data.contains(text.trimmed()) || text.contains(data));
                        })) {
            continue;
        }
        const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const bool english = std::any_of(tokens.begin(), tokens.end(), [&](const QString& token) {
            return word.match(token).hasMatch() && !names.contains(token);
        });
        if (english) {
            picture.fault(QStringLiteral("words"), w,
                          QStringLiteral("shows English words on an Arabic screen"));
        }
    }
}

} // namespace solvane::gallery::layout
