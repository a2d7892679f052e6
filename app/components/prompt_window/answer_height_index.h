#pragma once
// Sums of an answer's block heights with a block's height changed and the block at a height
// found, both in log n: a 5 MB answer has a hundred thousand blocks, and a scroll asks for one.

#include <QtGlobal>

#include <vector>

namespace answer_view_detail {

class HeightIndex {
public:
    void reset(const std::vector<int>& heights) {
        n_ = int(heights.size());
        tree_.assign(size_t(n_) + 1, 0);
        for (int i = 1; i <= n_; ++i) {
            tree_[size_t(i)] += heights[size_t(i - 1)];
            const int parent = i + (i & -i);
            if (parent <= n_) {
                tree_[size_t(parent)] += tree_[size_t(i)];
            }
        }
        top_ = 1;
        while (top_ * 2 <= n_) {
            top_ *= 2;
        }
    }
    void add(int index, int delta) {
        for (int k = index + 1; k <= n_; k += k & -k) {
            tree_[size_t(k)] += delta;
        }
    }
    // The heights of the blocks before `index`.
    int before(int index) const {
        int sum = 0;
        for (int k = index; k > 0; k -= k & -k) {
            sum += tree_[size_t(k)];
        }
        return sum;
    }
    int total() const { return before(n_); }
    // The block at height y (the first above 0, the last past the end); -1 without blocks.
    int at(int y) const {
        if (n_ == 0) {
            return -1;
        }
        int pos = 0;
        int rest = qMax(0, y);
        for (int step = top_; step > 0; step /= 2) {
            if (pos + step <= n_ && tree_[size_t(pos + step)] <= rest) {
                pos += step;
                rest -= tree_[size_t(pos)];
            }
        }
        return qMin(pos, n_ - 1);
    }

private:
    std::vector<int> tree_;
    int n_ = 0;
    int top_ = 1;
};

} // namespace answer_view_detail
