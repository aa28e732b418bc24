// bucket_index.cpp - building the index on the divisors' leading bits, and counting through it.
//
// Cost and tests: see bucket_index.hpp.
#include "count/bucket_index.hpp"

#include "count/divisor_list.hpp"
#include "count/range_keys.hpp"
#include "compat.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <numeric>
#include <utility>

namespace zelk {

BucketIndex::BucketIndex(std::vector<PrimePower> powers) : powers_{std::move(powers)}
{
    std::stable_sort(powers_.begin(), powers_.end(),
                     [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    const std::uint64_t divisors = divisor_count(powers_);
    positive_.reserve(static_cast<std::size_t>(divisors) + kWindow);
    run_.reserve(merge_run(powers_));
    first_in_bucket_.reserve(most_buckets(divisors));
}

void BucketIndex::build()
{
    assert(!built());
    divisors_into(powers_, positive_, run_);
    std::vector<std::uint64_t>{}.swap(run_);
    // Octave o needs as many bits after the leading one as any kWindow + 1 divisors in a row
    // within it share, plus one, so that they never meet in one bucket (for a run that ends in
    // a higher octave that number comes out below 0). An octave never needs more buckets than
    // twice the divisors. Where all of them would need more index than a bucket per divisor (none
    // below 2^63 does: its most divisors need half that), the octaves that need the most bits give
    // up bits, and the search halves the longest bucket before the window.
    const std::size_t divisors = positive_.size();
    const int most_bits = static_cast<int>(bit_width(divisors));
    std::array<int, 64> bits{};
    int zeros_here = countl_zero(positive_.front());
    int needed = 0;
    for (std::size_t i = 0; i + kWindow < divisors; ++i) {
        const int zeros = countl_zero(positive_[i]);
        if (zeros != zeros_here) {
            bits[static_cast<std::size_t>(63 - zeros_here)] = needed;
            zeros_here = zeros;
            needed = 0;
        }
        needed = std::max(needed, countl_zero(positive_[i] ^ positive_[i + kWindow]) - zeros);
    }
    bits[static_cast<std::size_t>(63 - zeros_here)] = needed;
    for (int& b : bits)
        b = std::min(b, most_bits);
    const auto buckets = [&] {
        std::uint64_t sum = 0;
        for (const int b : bits)
            sum += std::uint64_t{1} << b;
        return sum;
    };
    while (buckets() > divisors + 64)
        --*std::max_element(bits.begin(), bits.end());
    std::uint64_t first = 0;
    for (std::size_t octave = 0; octave < 64; ++octave) {
        const int b = bits[octave];
        // m << zeros has its leading one at bit 63; shifted down, that one is worth 2^b.
        octaves_[63 - octave] = {first - (std::uint64_t{1} << b), static_cast<std::uint64_t>(63 - b)};
        first += std::uint64_t{1} << b;
    }
    // Count the divisors of each bucket one place further on, then sum up.
    first_in_bucket_.assign(static_cast<std::size_t>(first) + 1, 0);
    for (const std::uint64_t d : positive_)
        ++first_in_bucket_[bucket(d) + 1];
    std::uint32_t longest = 1;
    for (const std::uint32_t in_bucket : first_in_bucket_)
        longest = std::max(longest, in_bucket);
    std::partial_sum(first_in_bucket_.begin(), first_in_bucket_.end(), first_in_bucket_.begin());
    for (; longest > kWindow; longest -= longest / 2)
        ++search_steps_;
    positive_.resize(divisors + kWindow, std::numeric_limits<std::uint64_t>::max());
    assert(first_in_bucket_.size() <= most_buckets(divisors) && positive_.size() == divisors + kWindow);
}

std::size_t BucketIndex::bucket(std::uint64_t m) const
{
    const auto zeros = static_cast<std::size_t>(countl_zero(m));
    const Octave& octave = octaves_[zeros];
    return static_cast<std::size_t>(octave.first_bucket + ((m << zeros) >> octave.shift));
}

void BucketIndex::count(RangeGroup group, std::uint64_t* counts) const
{
    // The keys (range_keys.hpp), and for each its bucket. First every index entry is asked
    // for, then every window they lead to, then the windows are counted on what has arrived
    // meanwhile. m is looked up as m | 1: if that moves it to the next bucket, m + 1 starts
    // it, so every divisor before lies up to m, and the window, which starts above m, adds
    // none. That also takes m = 0 to the bucket of 1, whose window starts at 1.
    const std::size_t n = group.size();
    std::uint64_t key[2 * RangeGroup::kMost];
    std::size_t at[2 * RangeGroup::kMost];
    for (std::size_t i = 0; i < n; ++i) {
        key[2 * i] = range_keys::below_key(group.l(i));
        key[2 * i + 1] = range_keys::up_to_key(group.r(i));
        at[2 * i] = bucket(key[2 * i] | 1);
        at[2 * i + 1] = bucket(key[2 * i + 1] | 1);
        __builtin_prefetch(&first_in_bucket_[at[2 * i]]);
        __builtin_prefetch(&first_in_bucket_[at[2 * i + 1]]);
    }
    const std::uint64_t* const list = positive_.data();
    std::uint32_t first[2 * RangeGroup::kMost];
    for (std::size_t j = 0; j < 2 * n; ++j) {
        first[j] = first_in_bucket_[at[j]];
        __builtin_prefetch(list + first[j]);
        __builtin_prefetch(list + first[j] + kWindow - 1);
    }
    // Only a set whose index was coarsened halves its buckets first: the divisors up to the
    // middle one are all up to m if it is, and the rest all above m if it is not.
    for (std::size_t j = 0; j < 2 * n && search_steps_ > 0; ++j) {
        std::uint32_t left = first_in_bucket_[at[j] + 1] - first[j];
        for (int step = 0; step < search_steps_; ++step) {
            const std::uint32_t half = left / 2;
            first[j] += list[first[j] + half] <= key[j] ? half : 0;
            left -= half;
        }
    }
    // Divisors in earlier buckets are all below m; of the window, those up to m are m's bucket's.
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t l = group.l(i);
        const std::int64_t r = group.r(i);
        const std::uint64_t* const below_window = list + first[2 * i];
        const std::uint64_t* const up_to_window = list + first[2 * i + 1];
        std::uint64_t below = first[2 * i];
        std::uint64_t up_to = first[2 * i + 1];
        // Unrolled whatever the optimisation level: -O3 does so by itself, -O2 not.
#pragma GCC unroll 8
        for (std::size_t w = 0; w < kWindow; ++w) {
            below += below_window[w] <= key[2 * i] ? 1 : 0;
            up_to += up_to_window[w] <= key[2 * i + 1] ? 1 : 0;
        }
        counts[i] = range_keys::count_from_ranks(l, r, below, up_to);
    }
}

} // namespace zelk
