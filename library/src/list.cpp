// SPDX-License-Identifier: MIT
// A doubly linked list of caller records whose first two fields are the back
// and forward links. The list links what it is given; it releases nodes only
// on request, through the shared heap the caller allocated them from.
#include "internal.h"
#include "platform/heap.h"

namespace {

tw_lk_node *last_node(tw_lk_node *node) noexcept
{
    while (node->fwd != nullptr)
        node = node->fwd;
    return node;
}

// The node at position pos (from 1) counted from first, or null past the end.
tw_lk_node *node_at(tw_lk_node *first, int pos) noexcept
{
    tw_lk_node *node = first;
    for (int i = 1; i < pos && node != nullptr; ++i)
        node = node->fwd;
    return node;
}

// The node a new one is linked behind for a position other than 0: the one
// at pos (stopping at the last node), the last one for -1, else the first.
tw_lk_node *anchor_for(tw_lk_node *first, int pos) noexcept
{
    if (pos == -1)
        return last_node(first);
    tw_lk_node *anchor = first;
    for (int i = 1; i < pos && anchor->fwd != nullptr; ++i)
        anchor = anchor->fwd;
    return anchor;
}

} // namespace

extern "C" {

TW_API void *TW_CALL x_LkInsert(tw_lk_head *head, void *node, int pos)
{
    tw_lk_node *const first = head->first;
    if (node == nullptr) {
        if (first == nullptr)
            return nullptr;
        if (pos == -1)
            return last_node(first);
        return pos >= 2 ? node_at(first, pos) : first;
    }

    auto *const added = static_cast<tw_lk_node *>(node);
    ++head->count;
    if (first == nullptr || pos == 0) {
        added->back = nullptr;
        added->fwd = first;
        if (first != nullptr)
            first->back = added;
        head->first = added;
        return first;
    }
    tw_lk_node *const anchor = anchor_for(first, pos);
    added->fwd = anchor->fwd;
    if (anchor->fwd != nullptr)
        anchor->fwd->back = added;
    added->back = anchor;
    anchor->fwd = added;
    return anchor;
}

TW_API int TW_CALL x_LkItemID(tw_lk_head *head, void *node)
{
    int pos = 1;
    for (const tw_lk_node *p = head->first; p != nullptr; p = p->fwd, ++pos)
        if (p == node)
            return pos;
    return -1;
}

TW_API void TW_CALL x_LkRemove(tw_lk_head *head, void *node, int release, tw_lk_cleanup cleanup)
{
    auto *const removed = static_cast<tw_lk_node *>(node);
    if (removed->fwd != nullptr)
        removed->fwd->back = removed->back;
    if (removed->back != nullptr)
        removed->back->fwd = removed->fwd;
    if (head->first == removed)
        head->first = removed->fwd;
    if (release != 0) {
        if (cleanup != nullptr)
            cleanup(removed);
        tw::platform::heap_release(removed);
    }
    --head->count;
}

TW_API void TW_CALL x_LkFree(tw_lk_head *head, tw_lk_cleanup cleanup)
{
    while (head->first != nullptr)
        x_LkRemove(head, head->first, 1, cleanup);
    head->count = 0;
}

} // extern "C"
