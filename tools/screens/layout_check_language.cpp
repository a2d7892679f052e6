// The kinds of the whole-screen check that compare an Arabic picture with its English twin: mirror, words.
#include "layout_check_parts.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// How far from the widget's start edge each drawn line that reads in the picture's direction
// begins; table cells stand where their columns' widths put them and are left out.
std::vector<std::pair<int, const DrawnLine*>> lineStarts(const Picture& picture, const QWidget* w,
                                                         const std::vector<DrawnLine>& lines) {
    const bool rtl = picture.window->layoutDirection() == Qt::RightToLeft;
    const QRect rect = rectIn(w, picture.window);
    std::vector<std::pair<int, const DrawnLine*>> starts;
    for (const DrawnLine& line : lines) {
        const bool readsRtl = line.text.isRightToLeft();
        const bool hasLetter =
            std::any_of(line.text.begin(), line.text.end(), [](QChar c) { return c.isLetter(); });
        if (line.cell || !hasLetter || readsRtl != rtl) {
            continue;
        }
        starts.emplace_back(rtl ? rect.right() - line.box.right() : line.box.left() - rect.left(), &line);
    }
    return starts;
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
        if (const auto* label = qobject_cast<const FFLabel*>(w)) {
            place.readingSide = !label->isParagraph();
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
                // Measured from the picture's reading start: a text set the other way in Arabic
                // stands at the far side.
                const bool rtl = picture.window->layoutDirection() == Qt::RightToLeft;
                place.inkStart = rtl ? right : left;
                place.inkEnd = rtl ? left : right;
            }
        }
        const std::vector<DrawnLine> lines = drawnLinesOf(w, picture.window);
        for (const auto& [start, line] : lineStarts(picture, w, lines)) {
            if (std::find(place.lineStarts.begin(), place.lineStarts.end(), start) ==
                place.lineStarts.end()) {
                place.lineStarts.push_back(start);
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
        const QString& path = picture.paths[w];
        const auto en = english.constFind(path);
        if (en == english.cend()) {
            continue;
        }
        // Drawn lines: each Arabic line begins where some English one does, from the other edge
        // (both answers have the same blocks, so the same indents).
        if (!en->lineStarts.empty()) {
            const std::vector<DrawnLine> lines = drawnLinesOf(w, picture.window);
            for (const auto& [at, line] : lineStarts(picture, w, lines)) {
                const int start = at;
                const bool matched = std::any_of(en->lineStarts.begin(), en->lineStarts.end(),
                                                 [start](int e) { return std::abs(e - start) <= 2; });
                if (!matched) {
                    QStringList starts;
                    for (const int e : en->lineStarts) {
                        starts << QString::number(e);
                    }
                    picture.fault(
                        QStringLiteral("mirror"), w,
                        QStringLiteral("its line \"%1\" begins %2 px from its start edge in Arabic; "
                                       "English lines begin %3 px from it")
                            .arg(shortText(line->text))
                            .arg(start)
                            .arg(starts.join(QStringLiteral(", "))));
                }
            }
        }
        // Scrolled content stands where the scroll position puts it.
        if (isScrollContent(w)) {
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
        // The text inside: compared where the Arabic text holds Arabic (an English paragraph
        // keeps to its own side) and for one-line texts in any script (a Latin name in an Arabic
        // row starts on the reading side, as every one-line label does).
        const bool translated = hasArabic(ar.text) && ar.text != en->text;
        if (ar.hasInk && en->hasInk && (translated || (ar.readingSide && en->readingSide))) {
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

// English words left on an Arabic screen: any word of Latin letters, in any case, in a text of
// the picture that is neither data the user wrote or the program was given (names, chats,
// answers, catalogue entries) nor a text typed into a field. The screens' own English texts are
// listed as exceptions, each by its text id or widget.
namespace {

// The English words of `text` that are not the data it shows.
QStringList englishWords(const Picture& picture, QString text) {
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z](?:[A-Za-z'\u2019]*[A-Za-z])?"));
    // An elided text: what is left of it (an Arabic face without the ellipsis character ends it
    // with three full stops).
    for (const QString& ellipsis : {QString(QChar(0x2026)), QStringLiteral("...")}) {
        if (text.endsWith(ellipsis)) {
            text.chop(ellipsis.size());
        }
    }
    // The data a text shows is taken out of it; a text cut from a longer piece of data is that
    // data.
    for (const QString& piece : picture.input.dataTexts) {
        if (piece.trimmed().isEmpty()) {
            continue;
        }
        if (piece.contains(text.trimmed())) {
            return {};
        }
        text.replace(piece, QStringLiteral(" "));
    }
    QStringList words;
    for (auto it = latinWord.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        if (found.size() >= 2 && !words.contains(found)) {
            words << found;
        }
    }
    return words;
}

} // namespace

void checkWords(Picture& picture) {
    for (QWidget* w : picture.widgets) {
        const PlaceRecord& ar = (*picture.record)[picture.paths[w]];
        // What a person typed into a field is theirs.
        if (const auto* line = qobject_cast<QLineEdit*>(w); line && !line->text().isEmpty()) {
            continue;
        }
        if (const auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && !plain->toPlainText().isEmpty()) {
            continue;
        }
        const QString where = describe(w);
        if (std::any_of(std::begin(kUserWords), std::end(kUserWords), [&](const char* pattern) {
                return QRegularExpression(QString::fromUtf8(pattern)).match(where).hasMatch();
            })) {
            continue;
        }
        QStringList texts;
        if (ar.isText) {
            texts << ar.text;
        }
        const QRect shown = visibleRect(w, picture.window);
        for (const DrawnLine& line : drawnLinesOf(w, picture.window)) {
            if (line.box.intersects(shown)) {
                texts << line.text;
            }
        }
        QStringList words;
        for (const QString& text : texts) {
            for (const QString& word : englishWords(picture, text)) {
                if (!words.contains(word)) {
                    words << word;
                }
            }
        }
        if (!words.isEmpty()) {
            picture.fault(QStringLiteral("words"), w,
                          QStringLiteral("shows the English words \"%1\" on an Arabic screen")
                              .arg(shortText(words.join(QLatin1Char(' ')))));
        }
    }
}

} // namespace solvane::gallery::layout
