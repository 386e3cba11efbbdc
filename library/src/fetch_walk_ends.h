// SPDX-License-Identifier: MIT
// Where the walks of x_StrFetch's sub-patterns end, remembered for the walks
// that follow.
//
// A name's sub-pattern is walked once per capture, from just after the name,
// and a group in it may cover the rest of the line before the walk fails.
// Walking that afresh for every name would take time with the square of the
// line's length. But from a group's repetition on, a walk's course depends
// only on its state there: the open groups and whether each has moved the
// cursor in its current pass, the cursor and the reach mark. (A sub-pattern's
// walk has no output and no first-line flag, whose state would count too.)
// Two walks that reach one such state end alike, so the later one stops there.
//
// One state in kSampling is kept, picked by its hash, so that memory stays a
// small fraction of the text: two walks that have met go on in step and meet
// again at a kept state a few repetitions later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tw::fetch {

struct WalkState {
    std::uint64_t groups; // the open groups, packed (Walk::state)
    std::size_t cursor;
    std::size_t reach;

    bool operator==(const WalkState &) const = default;
};

struct WalkStateHash {
    static constexpr std::uint64_t mix(std::uint64_t x) noexcept // splitmix64's finaliser
    {
        x += 0x9e3779b97f4a7c15u;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
        return x ^ (x >> 31);
    }
    std::size_t operator()(const WalkState &s) const noexcept
    {
        return static_cast<std::size_t>(mix(s.groups ^ mix(s.cursor ^ mix(s.reach))));
    }
};

// The ends of the walks of one sub-pattern; at most one of its walks is in
// progress at a time (a sub-pattern never contains itself).
template <class End>
class WalkEnds {
public:
    // At a group's repetition in the walk in progress: how an earlier walk
    // that passed the same state ended, if that is known.
    std::optional<End> reached(const WalkState &state)
    {
        if (WalkStateHash{}(state) % kSampling != 0)
            return std::nullopt;
        if (const auto known = ends_.find(state); known != ends_.end())
            return known->second;
        passed_.push_back(state);
        return std::nullopt;
    }

    // The walk in progress ended: every state it kept leads there.
    void ended(const End &end)
    {
        for (const WalkState &state : passed_)
            ends_.emplace(state, end);
        passed_.clear();
    }

private:
    static constexpr std::size_t kSampling = 16;
    std::unordered_map<WalkState, End, WalkStateHash> ends_;
    std::vector<WalkState> passed_;
};

} // namespace tw::fetch
