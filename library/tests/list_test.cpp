// SPDX-License-Identifier: MIT
// The doubly linked list: placement by position, lookups, removal with and
// without release, and a random run against a plain vector as the model.
#include "caller_heap.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct Node {
    tw_lk_node links;
    int id;
};

Node *new_node(int id)
{
    // From the heap the list releases nodes to.
    auto *node = static_cast<Node *>(caller_allocate(sizeof(Node)));
    node->id = id;
    return node;
}

// The nodes from first to last by the forward links; the back links must give
// the same nodes from last to first, or the result is empty.
std::vector<Node *> walk(const tw_lk_head &head)
{
    std::vector<Node *> nodes;
    for (tw_lk_node *p = head.first; p != nullptr; p = p->fwd)
        nodes.push_back(reinterpret_cast<Node *>(p));
    std::vector<Node *> backwards;
    for (tw_lk_node *p = nodes.empty() ? nullptr : &nodes.back()->links; p != nullptr; p = p->back)
        backwards.push_back(reinterpret_cast<Node *>(p));
    if (!std::equal(nodes.rbegin(), nodes.rend(), backwards.begin(), backwards.end()))
        return {};
    return nodes;
}

std::vector<int> cleaned_ids;
void record_cleanup(void *node) { cleaned_ids.push_back(static_cast<Node *>(node)->id); }

// The list of the edge-case walk-through: P, Q, R, S inserted in turn, then T.
class ListOfFive : public testing::Test {
protected:
    void SetUp() override
    {
        EXPECT_EQ(x_LkInsert(&head, p, 0), nullptr);
        EXPECT_EQ(x_LkInsert(&head, q, -1), p);
        EXPECT_EQ(x_LkInsert(&head, r, 1), p);
        EXPECT_EQ(x_LkInsert(&head, s, 10), q);
        EXPECT_EQ(x_LkInsert(&head, t, 0), p);
    }
    void TearDown() override { x_LkFree(&head, nullptr); }

    tw_lk_head head{};
    Node *p = new_node('P'), *q = new_node('Q'), *r = new_node('R'), *s = new_node('S'),
         *t = new_node('T');
};

TEST_F(ListOfFive, PlacesNodesByPosition)
{
    EXPECT_EQ(walk(head), (std::vector<Node *>{t, p, r, q, s}));
    EXPECT_EQ(head.count, 5);
    EXPECT_EQ(head.reserved, nullptr);
}

TEST_F(ListOfFive, LooksUpByPositionWithoutChangingTheList)
{
    const std::vector<std::pair<int, Node *>> expected = {
        {0, t}, {1, t}, {3, r}, {5, s}, {6, nullptr}, {-1, s}, {-5, t}, {-2, t}};
    for (const auto &[pos, node] : expected)
        EXPECT_EQ(x_LkInsert(&head, nullptr, pos), node) << "position " << pos;
    EXPECT_EQ(head.count, 5);
    EXPECT_EQ(walk(head), (std::vector<Node *>{t, p, r, q, s}));
}

TEST_F(ListOfFive, FindsPositions)
{
    EXPECT_EQ(x_LkItemID(&head, t), 1);
    EXPECT_EQ(x_LkItemID(&head, s), 5);
    Node stranger{};
    EXPECT_EQ(x_LkItemID(&head, &stranger), -1);
    tw_lk_head empty{};
    EXPECT_EQ(x_LkItemID(&empty, s), -1);
}

TEST_F(ListOfFive, RemovesWithoutReleaseAndKeepsTheNodesLinks)
{
    x_LkRemove(&head, t, 0, record_cleanup);
    EXPECT_EQ(walk(head), (std::vector<Node *>{p, r, q, s}));
    EXPECT_EQ(head.count, 4);
    EXPECT_EQ(t->links.back, nullptr);
    EXPECT_EQ(t->links.fwd, &p->links);
    caller_release(t);
}

TEST_F(ListOfFive, RemovesLastAndMiddleNodes)
{
    cleaned_ids.clear();
    x_LkRemove(&head, s, 1, record_cleanup);
    x_LkRemove(&head, r, 1, nullptr);
    EXPECT_EQ(walk(head), (std::vector<Node *>{t, p, q}));
    EXPECT_EQ(head.count, 3);
    EXPECT_EQ(cleaned_ids, std::vector<int>{'S'});
}

TEST_F(ListOfFive, FreeCallsTheCleanupFrontToBack)
{
    cleaned_ids.clear();
    x_LkFree(&head, record_cleanup);
    EXPECT_EQ(cleaned_ids, (std::vector<int>{'T', 'P', 'R', 'Q', 'S'}));
    EXPECT_EQ(head.first, nullptr);
    EXPECT_EQ(head.count, 0);
}

TEST(List, EmptyListLookupsGiveNull)
{
    tw_lk_head head{};
    for (int pos : {-3, -1, 0, 1, 2})
        EXPECT_EQ(x_LkInsert(&head, nullptr, pos), nullptr) << "position " << pos;
    x_LkFree(&head, record_cleanup);
    EXPECT_EQ(head.count, 0);
}

// The model index that the list's rules give a node inserted at pos.
std::size_t insertion_index(const std::vector<Node *> &model, int pos)
{
    if (model.empty() || pos == 0)
        return 0;
    if (pos == -1)
        return model.size();
    if (pos >= 2)
        return std::min(static_cast<std::size_t>(pos), model.size());
    return 1;
}

// The node that a lookup at pos finds in the model.
Node *lookup_in_model(const std::vector<Node *> &model, int pos)
{
    if (model.empty())
        return nullptr;
    if (pos == -1)
        return model.back();
    if (pos < 2)
        return model.front();
    return static_cast<std::size_t>(pos) <= model.size() ? model[pos - 1] : nullptr;
}

TEST(List, MatchesAVectorUnderRandomInsertsAndRemovals)
{
    std::mt19937 random(20261216);
    tw_lk_head head{};
    std::vector<Node *> model;
    cleaned_ids.clear();
    std::size_t released = 0;
    for (int step = 0; step < 4000; ++step) {
        std::uniform_int_distribution<int> position(-4, static_cast<int>(model.size()) + 3);
        if (model.empty() || random() % 2 != 0) {
            Node *node = new_node(step);
            const int pos = position(random);
            const std::size_t index = insertion_index(model, pos);
            // The result is the node the new one follows; at the front, the former first node.
            Node *expected = model.empty() ? nullptr : index == 0 ? model.front() : model[index - 1];
            EXPECT_EQ(x_LkInsert(&head, node, pos), expected) << "step " << step << ", position " << pos;
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(index), node);
        } else {
            const std::size_t victim = random() % model.size();
            Node *node = model[victim];
            EXPECT_EQ(x_LkItemID(&head, node), static_cast<int>(victim) + 1);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(victim));
            x_LkRemove(&head, node, 1, record_cleanup);
            ++released;
        }
        ASSERT_EQ(walk(head), model) << "step " << step;
        ASSERT_EQ(head.count, static_cast<int>(model.size()));
        const int probe = position(random);
        ASSERT_EQ(x_LkInsert(&head, nullptr, probe), lookup_in_model(model, probe)) << "probe " << probe;
    }
    EXPECT_EQ(cleaned_ids.size(), released);
    x_LkFree(&head, nullptr);
    EXPECT_EQ(head.first, nullptr);
}

} // namespace
