// SPDX-License-Identifier: MIT
// Reading a search entry into its alternatives.
//
// Bytes, "~" and parenthesised parts go to every alternative of the current
// group, and a group can hold thousands of them ("(a,b)" eleven times makes
// 2048). Were each of them applied to every alternative at once, every byte
// of a long entry would cost a walk over the whole group. The group instead
// records what happens to it, at a cost that does not depend on its size, and
// its alternatives catch up one by one only when they are needed as such:
// when the group ends, and when a part of several alternatives multiplies it.
#include "sql_alternatives.h"

#include "platform/heap.h"

#include <array>
#include <new>
#include <utility>
#include <vector>

namespace tw::sql {
namespace {

// ---- what happens to one alternative ------------------------------------------

// A new alternative: empty texts, bytes to the low text.
constexpr Alternative kNewAlternative = [] {
    Alternative a{};
    a.mode = kToLow;
    return a;
}();

// Bytes go to the low text, the high text or both, as the mode says; a full
// text drops them. Returns whether a text took the byte.
bool append_byte(Alternative &a, char byte) noexcept
{
    const bool to_low = (a.mode & kToLow) && a.low.push_back(byte);
    const bool to_high = (a.mode & kToHigh) && a.high.push_back(byte);
    return to_low || to_high;
}

// t followed by the part alternative p, written into d (a copy of p that is
// placed behind t).
void join_copy(const Alternative &t, Alternative &d) noexcept
{
    d.mode |= t.mode;
    if (d.mode & kToLow)
        d.low.assign_joined(t.low, d.low);
    if (d.mode & kToHigh) {
        d.high.assign_joined(t.low, d.high);
        d.prefix = d.low.length;
    }
}

// t followed by the part's first alternative p1, in place.
void join_first(Alternative &t, const Alternative &p1) noexcept
{
    t.mode |= p1.mode;
    if (t.mode & kToHigh)
        t.high.assign_joined(t.low, p1.high);
    if (t.mode & kToLow) {
        t.low.assign_joined(t.low, p1.low);
        if (t.mode & kToHigh)
            t.prefix = t.low.length;
    }
}

// ---- what happens to a group ----------------------------------------------------

// What a run of bytes, "~" and parts of one alternative does to an
// alternative that starts the run in a given mode, recorded on a stand-in: an
// alternative that started it in that mode with empty texts. Texts only grow
// at their end, except that a part restarts a range's high text from the low
// text. So the stand-in's low text is what the low text gains; its high text
// is what the high text gains or, once restarted, what follows the low text
// of that moment in it; and its prefix, once set, counts from the end of the
// low text the run started with.
class Course {
public:
    explicit Course(int mode) noexcept { restart(mode); }

    // Back to the start of a run, without touching the bytes of the texts.
    void restart(int mode) noexcept
    {
        stand_in_.low.clear();
        stand_in_.high.clear();
        stand_in_.mode = mode;
        stand_in_.prefix = 0;
        high_restarted_ = prefix_set_ = false;
    }

    bool append(char byte) noexcept { return append_byte(stand_in_, byte); }
    void start_high() noexcept { stand_in_.mode = kToHigh; }
    void join(const Alternative &p1) noexcept
    {
        join_first(stand_in_, p1);
        high_restarted_ |= stand_in_.is_range();
        prefix_set_ |= stand_in_.mode == (kToLow | kToHigh);
    }

    // a, in this course's starting mode, as if it had gone through the run.
    void apply_to(Alternative &a) const noexcept
    {
        if (high_restarted_)
            a.high.assign_joined(a.low, stand_in_.high);
        else
            a.high.append(stand_in_.high.view());
        if (prefix_set_)
            a.prefix = std::min(a.low.length + stand_in_.prefix, Text::kMaxLength);
        a.low.append(stand_in_.low.view());
        a.mode = stand_in_.mode;
    }

private:
    Alternative stand_in_{};
    bool high_restarted_ = false;
    bool prefix_set_ = false;
};

// A course for each mode an alternative can start in. Once none of them takes
// bytes any more, bytes are passed over until a "~" or a part changes that.
class GroupCourses {
public:
    void append(char byte) noexcept
    {
        if (!taking_bytes_)
            return;
        taking_bytes_ = false;
        for (Course &course : by_mode_)
            taking_bytes_ |= course.append(byte);
    }
    void start_high() noexcept
    {
        for (Course &course : by_mode_)
            course.start_high();
        taking_bytes_ = true;
    }
    void join(const Alternative &p1) noexcept
    {
        for (Course &course : by_mode_)
            course.join(p1);
        taking_bytes_ = true;
    }
    void apply_to(Alternative &a) const noexcept { by_mode_[index(a.mode)].apply_to(a); }
    void restart() noexcept
    {
        for (const int mode : kModes)
            by_mode_[index(mode)].restart(mode);
        taking_bytes_ = true;
    }

private:
    static constexpr int kModes[] = {kToLow, kToHigh, kToLow | kToHigh};
    static constexpr std::size_t index(int mode) noexcept { return static_cast<std::size_t>(mode - 1); }

    std::array<Course, 3> by_mode_{Course(kModes[0]), Course(kModes[1]), Course(kModes[2])};
    bool taking_bytes_ = true;
};

// ---- the list -------------------------------------------------------------------

AlternativeNode *first(const tw_lk_head &list) noexcept { return as_node(list.first); }
AlternativeNode *previous(const AlternativeNode *a) noexcept { return as_node(a->links.back); }

// Allocates alternatives, within the limit, from the heap that the list
// releases them to.
class AlternativePool {
public:
    AlternativeNode *fresh()
    {
        if (live_ >= kMaxAlternatives)
            throw std::bad_alloc();
        void *memory = tw::platform::heap_allocate(sizeof(AlternativeNode));
        if (memory == nullptr)
            throw std::bad_alloc();
        ++live_;
        return new (memory) AlternativeNode{{}, kNewAlternative};
    }
    AlternativeNode *copy_of(const AlternativeNode &original)
    {
        AlternativeNode *copy = fresh();
        *copy = original;
        return copy;
    }
    void release(tw_lk_head &list, AlternativeNode *alternative) noexcept
    {
        x_LkRemove(&list, alternative, 1, nullptr);
        --live_;
    }
    void release_all(tw_lk_head &list) noexcept
    {
        live_ -= list.count;
        x_LkFree(&list, nullptr);
    }
    // The list's alternatives now belong to whoever takes it.
    tw_lk_head hand_over(tw_lk_head &list) noexcept
    {
        live_ -= list.count;
        return std::exchange(list, tw_lk_head{});
    }

private:
    int live_ = 0;
};

// Removes the empty alternatives from `from` to the end of the list.
void remove_empty(tw_lk_head &list, AlternativeNode *from, AlternativePool &pool) noexcept
{
    for (AlternativeNode *a = from; a != nullptr;) {
        AlternativeNode *following = next(a);
        if (a->alternative.is_empty())
            pool.release(list, a);
        a = following;
    }
}

// ---- reading --------------------------------------------------------------------

// The alternatives of the whole entry or of one parenthesised part. The
// current group runs from group_start to the end of the list; what the entry
// did to it since its alternatives last caught up is in `courses`.
struct Part {
    tw_lk_head list{};
    AlternativeNode *group_start = nullptr;
    GroupCourses courses;

    void catch_up() noexcept
    {
        for (AlternativeNode *a = group_start; a != nullptr; a = next(a))
            courses.apply_to(a->alternative);
        courses.restart();
    }
};

// Combines every alternative T of the target's group, which has caught up,
// with the part's alternatives P1..Pk. The results of one T stay where T was,
// in the order T·P1, T·Pk, ..., T·P2 (each copy goes directly behind T).
void combine(Part &target, const tw_lk_head &part, AlternativePool &pool)
{
    const AlternativeNode *p1 = first(part);
    int position = target.list.count;
    AlternativeNode *t = as_node(x_LkInsert(&target.list, nullptr, -1));
    for (;; --position) {
        for (const AlternativeNode *p = next(p1); p != nullptr; p = next(p)) {
            AlternativeNode *d = pool.copy_of(*p);
            join_copy(t->alternative, d->alternative);
            x_LkInsert(&target.list, d, position);
        }
        join_first(t->alternative, p1->alternative);
        if (t == target.group_start)
            break;
        t = previous(t);
    }
}

// Reads an entry into its alternatives. Parenthesised parts nest without
// recursion: each open part is one entry of a stack. Entries are kept for
// the parts that follow rather than made anew for each part.
class EntryReader {
public:
    ~EntryReader()
    {
        for (Part &part : parts_)
            pool_.release_all(part.list);
    }

    // The entry's alternatives in output order, handed over to the caller.
    tw_lk_head read(const char *entry)
    {
        const char *p = open_part(entry);
        while (*p != '\0') {
            const char c = *p++;
            if (c == ',') {
                next_alternative();
            } else if (c == '~') {
                current().courses.start_high();
            } else if (c == '(') {
                p = open_part(p);
            } else if (c == ')') {
                if (open_ == 1)
                    break; // unmatched: the rest of the entry is ignored
                close_part();
            } else if (c == '\\') {
                if (*p == '\0')
                    break;
                current().courses.append(*p++);
            } else {
                current().courses.append(c);
            }
        }
        while (open_ > 1) // parts still open at the end of the entry
            close_part();
        Part &whole = current();
        whole.catch_up();
        remove_empty(whole.list, first(whole.list), pool_);
        return pool_.hand_over(whole.list);
    }

private:
    Part &current() { return parts_[open_ - 1]; }

    // Starts a part (or the whole entry) with one new alternative and skips
    // the spaces in front of it. Returns where reading goes on.
    const char *open_part(const char *p)
    {
        if (open_ == parts_.size())
            parts_.emplace_back();
        ++open_;
        next_alternative();
        while (*p == ' ')
            ++p;
        return p;
    }

    // ",": a new alternative that alone forms the new group. The old group's
    // empty alternatives can no longer change, so they go now rather than at
    // the end of the part.
    void next_alternative()
    {
        Part &part = current();
        part.catch_up();
        AlternativeNode *old_start = part.group_start;
        if (old_start != nullptr && next(old_start) == nullptr && old_start->alternative.is_empty()) {
            // Removed, it would be made anew at the same place, the list's
            // end, which a list insert walks to: it starts afresh instead.
            old_start->alternative = kNewAlternative;
            return;
        }
        if (old_start != nullptr)
            remove_empty(part.list, old_start, pool_);
        AlternativeNode *a = pool_.fresh();
        x_LkInsert(&part.list, a, -1);
        part.group_start = a;
    }

    // ")": the part's alternatives, if any, are combined into the enclosing
    // part's group. A single one is recorded like a byte; several multiply
    // the group, whose alternatives must then be at hand.
    void close_part()
    {
        Part &finished = current();
        Part &target = parts_[open_ - 2];
        finished.catch_up();
        remove_empty(finished.list, first(finished.list), pool_);
        if (finished.list.count == 1) {
            target.courses.join(first(finished.list)->alternative);
        } else if (finished.list.count > 1) {
            target.catch_up();
            combine(target, finished.list, pool_);
        }
        pool_.release_all(finished.list);
        finished.group_start = nullptr;
        --open_;
    }

    AlternativePool pool_;
    std::vector<Part> parts_; // the open ones first, then closed ones kept for reuse
    std::size_t open_ = 0;
};

} // namespace

EntryAlternatives::EntryAlternatives(const char *entry) : list_(EntryReader().read(entry)) {}

} // namespace tw::sql
