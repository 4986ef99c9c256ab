#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Marks the elements 0..count-1 that lie outside one longest run in order (a longest subsequence
// where each element comes strictly after the one before, by before(i, j)). Data that is mostly
// in order then needs only its few marked elements placed, not a full sort. Linear while the data
// is in order, n log n at worst.
template <typename Before>
std::vector<bool> outsideLongestRun(size_t count, Before before) {
    std::vector<size_t> ends;  // ends[k]: the element ending the best run of length k + 1 so far
    std::vector<size_t> previous(count, count);
    for (size_t i = 0; i < count; ++i) {
        if (ends.empty() || before(ends.back(), i)) {
            previous[i] = ends.empty() ? count : ends.back();
            ends.push_back(i);
            continue;
        }
        const auto at = std::lower_bound(ends.begin(), ends.end(), i, [&before](size_t end, size_t element) {
            return before(end, element);
        });
        previous[i] = at == ends.begin() ? count : *(at - 1);
        *at = i;
    }
    std::vector<bool> outside(count, true);
    for (size_t i = ends.empty() ? count : ends.back(); i < count; i = previous[i])
        outside[i] = false;
    return outside;
}
