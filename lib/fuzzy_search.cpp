/*
 * Walks the text once, keeping only the current and previous column of an edit-distance table over
 * the folded pattern. init sizes the rows, find sets the starting column, and findnext adds one
 * column per text character until the whole pattern fits within k. Columns and position survive
 * between calls, so findnext can go on from there.
 */
#include "lib/fuzzy_search.h"

#include <algorithm>
#include <utility>

void vfuzzy::init(std::string_view pattern, int k, bool case_sensitive) {
    init(pattern, k, case_sensitive ? nullptr : &ascii_case_fold());
}

void vfuzzy::init(std::string_view pattern, int k, const case_fold* letters) {
    if (letters) {
        fold_ = letters->lower_table();
    } else {
        for (unsigned c = 0; c < 256; ++c) fold_[c] = static_cast<unsigned char>(c);
    }
    pattern_.assign(pattern);
    for (auto& c : pattern_) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
    m_ = static_cast<int>(pattern_.size());
    k_ = k < 0 ? 0 : k;
    const auto row = static_cast<std::size_t>(m_ + 1);
    // The row pointers lead into this vector, so they must be set again after it is resized.
    work_.assign(row * 4, 0);
    d_prev_ = work_.data();
    d_cur_ = d_prev_ + row;
    s_prev_ = d_cur_ + row;
    s_cur_ = s_prev_ + row;
    text_ = {};
    position_ = -1;
    start_ = end_ = nullptr;
    distance_ = -1;
}

bool vfuzzy::find(std::string_view text) {
    text_ = text;
    position_ = -1;
    start_ = end_ = nullptr;
    distance_ = -1;
    if (work_.empty()) return false;
    // The column before the first text character: every pattern character inserted.
    for (int i = 0; i <= m_; ++i) {
        d_cur_[i] = i;
        s_cur_[i] = 1;
    }
    return findnext();
}

bool vfuzzy::findnext() {
    start_ = end_ = nullptr;
    distance_ = -1;
    if (m_ == 0 || work_.empty()) return false;
    const auto* pat = reinterpret_cast<const unsigned char*>(pattern_.data());
    while (position_ + 1 < static_cast<int>(text_.size())) {
        ++position_;
        const unsigned char t =
            fold_[static_cast<unsigned char>(text_[static_cast<std::size_t>(position_)])];
        std::swap(d_prev_, d_cur_);
        std::swap(s_prev_, s_cur_);
        d_cur_[0] = 0;  // a match may start anywhere
        s_cur_[0] = 0;
        for (int i = 1; i <= m_; ++i) {
            int cost = pat[i - 1] == t ? 0 : 1;
            d_cur_[i] = std::min({d_prev_[i - 1] + cost, d_prev_[i] + 1, d_cur_[i - 1] + 1});
            // The s rows hold the match's start relative to the current text character: a step
            // from the previous column takes one off, a step within this column keeps it. For
            // "abc" in "xabc" s_cur_[3] ends at -2, so the match starts at the a.
            if (i == 1)
                s_cur_[i] = 0;
            else if (d_prev_[i - 1] < d_cur_[i])
                s_cur_[i] = s_prev_[i - 1] - 1;
            else if (d_cur_[i - 1] < d_cur_[i])
                s_cur_[i] = s_cur_[i - 1];
            else if (d_prev_[i] < d_cur_[i])
                s_cur_[i] = s_prev_[i] - 1;
            else
                s_cur_[i] = s_prev_[i - 1] - 1;
        }
        // Neighbouring ends can each match: "abc" with k 1 in "abc" stops at b with distance 1,
        // then at c with 0.
        if (d_cur_[m_] <= k_) {
            end_ = text_.data() + position_;
            int back = s_cur_[m_];
            if (back > 0) back = 0;
            if (position_ + back < 0) back = -position_;
            start_ = end_ + back;
            distance_ = d_cur_[m_];
            return true;
        }
    }
    return false;
}
