#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Marks the elements 0..count-1 that lie outside one longest run in order (a longest subsequence
// where each element comes strictly after the one before, by before(i, j)). Data that is mostly
// in order then needs only its few marked elements placed, not a full sort. Linear while the data
// is in order, n log n at worst.
template <typename Before>
std::vector<bool> outsideLongestRun(size_t count, Before before) {
    using Index = std::uint32_t;  // a chat's rows; half the memory of size_t on a million
    if (count >= std::numeric_limits<Index>::max())
        return std::vector<bool>(count, true);
    const auto none = static_cast<Index>(count);
    std::vector<Index> ends;  // ends[k]: the element ending the best run of length k + 1 so far
    std::vector<Index> previous(count, none);
    for (Index i = 0; i < none; ++i) {
        if (ends.empty() || before(ends.back(), i)) {
            previous[i] = ends.empty() ? none : ends.back();
            ends.push_back(i);
            continue;
        }
        const auto at = std::lower_bound(ends.begin(), ends.end(), i, [&before](Index end, Index element) {
            return before(end, element);
        });
        previous[i] = at == ends.begin() ? none : *(at - 1);
        *at = i;
    }
    std::vector<bool> outside(count, true);
    for (Index i = ends.empty() ? none : ends.back(); i < none; i = previous[i])
        outside[i] = false;
    return outside;
}
