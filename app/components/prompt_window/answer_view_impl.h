#pragma once
// The state of an answer view shared by its parts: the text shown and the one asked for, the
// blocks' heights, the layouts kept, the look, the caret and the selection.

#include "components/prompt_window/answer_blocks.h"
#include "components/prompt_window/answer_builds.h"
#include "components/prompt_window/answer_height_index.h"
#include "components/prompt_window/answer_laid_text.h"
#include "components/prompt_window/answer_look.h"
#include "components/prompt_window/answer_markdown_view.h"

#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace answer_view_detail {

// Blocks kept laid out: those near the view and the last ones used, no more.
constexpr int kKeptLayouts = 400;
// How far beyond the visible part blocks are laid out ahead, in view heights.
constexpr double kAhead = 1.0;

} // namespace answer_view_detail

struct AnswerMarkdownView::Impl {
    using Answer = answer_blocks::Answer;
    using Block = answer_blocks::Block;
    using Estimates = answer_view_detail::Estimates;
    using HeightIndex = answer_view_detail::HeightIndex;
    using Laid = answer_view_detail::Laid;
    using Look = answer_view_detail::Look;

    QString markdown;
    QString shown;
    quint64 wantedGeneration = 0;
    quint64 shownGeneration = 0;
    quint64 buildingGeneration = 0;
    bool waitsForShow = false;
    int expectedWidth = 0;
    bool resized = false;

    std::shared_ptr<const Answer> answer = std::make_shared<Answer>();
    // The heights of the blocks: laid out ones their own, the others their estimates, made at
    // `estimates.width` (or at an earlier width until the estimates for this one arrive).
    Estimates estimates;
    std::vector<int>& heights = estimates.heights;
    HeightIndex& index = estimates.index;
    // Estimates being made for (width, metrics); one job per view at a time.
    bool estimating = false;
    std::unordered_map<int, std::unique_ptr<Laid>> laid; // the blocks that hold a layout
    int laidAt = -1;                                     // the width the view was last laid out at
    quint64 lookGeneration = 1;
    quint64 useClock = 0;
    Look look;
    Qt::LayoutDirection page = Qt::LeftToRight;

    int anchor = 0;
    int position = 0;
    // The x (in the view) the caret keeps to while it goes up and down lines; -1 when it moved
    // otherwise since.
    double goalX = -1;
    bool dragging = false;
    bool pressed = false;
    QString pressedLink;
    QPoint pressPoint;

    QPointer<QScrollArea> body;
    bool adjusting = false;
    bool aheadQueued = false;

    int width(const AnswerMarkdownView* view) const {
        return qMax(1, resized || expectedWidth <= 0 ? view->width() : expectedWidth);
    }
    int blocks() const { return int(answer->blocks.size()); }
    int top(int block) const { return index.before(block); }

    Qt::LayoutDirection directionOf(const Block& b) const {
        return answer_view_detail::directionOf(b.strong, page);
    }

    // Whether a layout is that of block `b` at this width, look and page.
    bool current(const Laid& l, int viewWidth) const {
        return l.width == viewWidth && l.look == lookGeneration && (!l.followsPage || l.page == page);
    }
    Laid* laidOf(int i) const {
        const auto it = laid.find(i);
        return it == laid.end() ? nullptr : it->second.get();
    }

    // Whether the estimates are those of this text at this width and look.
    bool estimatesCurrent(int viewWidth) const {
        return estimates.answer == answer && estimates.width == viewWidth &&
               estimates.metrics == look.metrics();
    }

    // Takes estimates made for the current text (at any width): laid-out blocks keep their own
    // heights.
    void takeEstimates(Estimates&& made, int viewWidth) {
        std::swap(estimates, made);
        for (const auto& [i, l] : laid) {
            if (current(*l, viewWidth) && heights[size_t(i)] != l->height) {
                index.add(i, l->height - heights[size_t(i)]);
                heights[size_t(i)] = l->height;
            }
        }
        answer_view_detail::releaseOffThread(std::move(made));
    }

    // Lays block i out at the view's width unless it is; returns its height.
    Laid& layOut(int i, int viewWidth) {
        std::unique_ptr<Laid>& slot = laid[i];
        if (slot && current(*slot, viewWidth)) {
            slot->used = ++useClock;
            return *slot;
        }
        slot = std::make_unique<Laid>();
        Laid& l = *slot;
        l.width = viewWidth;
        l.look = lookGeneration;
        l.used = ++useClock;
        const Block& b = answer->blocks[size_t(i)];
        l.followsPage = b.strong == answer_blocks::Strong::None;
        l.page = page;
        l.direction = directionOf(b);
        answer_view_detail::layBlock(l, *answer, b, look, viewWidth);
        if (heights[size_t(i)] != l.height) {
            index.add(i, l.height - heights[size_t(i)]);
            heights[size_t(i)] = l.height;
        }
        return l;
    }

    // Lets go of layouts beyond the kept number, the least recently used first, never those
    // in [keepFrom, keepTo].
    void trim(int keepFrom, int keepTo) {
        if (int(laid.size()) <= answer_view_detail::kKeptLayouts) {
            return;
        }
        std::vector<std::pair<quint64, int>> byUse;
        byUse.reserve(laid.size());
        for (const auto& [i, l] : laid) {
            byUse.emplace_back(l->used, i);
        }
        std::sort(byUse.begin(), byUse.end());
        for (size_t k = 0; int(laid.size()) > answer_view_detail::kKeptLayouts && k < byUse.size(); ++k) {
            const int victim = byUse[k].second;
            if (victim >= keepFrom && victim <= keepTo) {
                break;
            }
            laid.erase(victim);
        }
    }

    // Lets go of the layouts that are not those of this width, look and page.
    void dropStale(int viewWidth) {
        for (auto it = laid.begin(); it != laid.end();) {
            it = current(*it->second, viewWidth) ? std::next(it) : laid.erase(it);
        }
    }

    // A link of the text shown that holds text: [start, end) and its index among the links.
    struct LinkRange {
        int start = 0;
        int end = 0;
        int link = -1;
    };
    // The links of the text shown in reading order, made when first asked for (a screen reader).
    const std::vector<LinkRange>& links() {
        if (linkRangesOf != answer) {
            linkRanges.clear();
            for (const answer_blocks::Span& span : answer->spans) {
                if (span.link < 0) {
                    continue;
                }
                if (!linkRanges.empty() && linkRanges.back().link == span.link) {
                    linkRanges.back().end = span.start + span.length;
                } else {
                    linkRanges.push_back({span.start, span.start + span.length, span.link});
                }
            }
            linkRangesOf = answer;
        }
        return linkRanges;
    }
    std::vector<LinkRange> linkRanges;
    std::shared_ptr<const Answer> linkRangesOf;

    // The block holding a text offset.
    int blockOf(int offset) const {
        const auto& all = answer->blocks;
        auto it = std::upper_bound(all.begin(), all.end(), offset,
                                   [](int value, const Block& b) { return value < b.start; });
        return qMax(0, int(it - all.begin()) - 1);
    }
};
