// The collision trees of the three domains and their instance lists.
#include "runtime/room/collision_tree_domains.h"

#include <cstdio>
#include <cstdlib>

CollisionTree* g_collision_trees[kCollisionTreeCount] = {};
uint32_t g_CollisionTestFlags = collision_flags::kExcluded | collision_flags::kInTree;
// g_fast_collision_add_all_objects is defined by the game layer, whose
// instances read it.
CCollisionList s_dirty_list;
CCollisionList s_test_list;

CollisionDomain CollisionDomainFromFlags(uint32_t flags) {
    if (flags & collision_flags::kGuiUILayer) return COLLISION_DOMAIN_UI_GUI;
    if (flags & collision_flags::kUILayer) return COLLISION_DOMAIN_UI_VIEW;
    return COLLISION_DOMAIN_ROOM;
}

uint32_t CollisionFlagsForLayerKind(uint32_t flags, int passKind) {
    const uint32_t both = collision_flags::kUILayer | collision_flags::kGuiUILayer;
    switch (passKind) {
    case 1:
        return flags & ~both;
    case 2:
        return (flags & ~both) | collision_flags::kUILayer;
    case 4:
        return flags | both;
    default:
        return flags;
    }
}

CollisionTree* GetCollisionTreeForDomain(int domain) {
    if (domain < 0 || domain >= kCollisionTreeCount) {
        std::fprintf(stderr, "GetCollisionTreeForDomain: domain %d has no collision tree\n", domain);
        std::abort();
    }
    CollisionTree*& tree = g_collision_trees[domain];
    if (tree == nullptr) tree = new CollisionTree(kCollisionTreeBlockSize);
    return tree;
}

void DeleteCollisionTrees() {
    for (CollisionTree*& tree : g_collision_trees) {
        delete tree;
        tree = nullptr;
    }
}

namespace {

// Nothing in it, a leaf root and its first block only: what a new tree is,
// up to which pool nodes it hands out first. A room entry resets the trees
// twice (the room's construction, then its start); keeping such a tree
// spares clearing a new block of nodes for each.
bool Fresh(const CollisionTree& tree) {
    return tree.Size() == 0 && tree.ParkedCount() == 0 && tree.RootLevel() == 0 && tree.BlockCount() == 1 &&
           !tree.searching;
}

}  // namespace

void ResetCollisionTrees() {
    for (CollisionTree*& tree : g_collision_trees) {
        if (tree == nullptr || Fresh(*tree)) continue;
        delete tree;
        tree = nullptr;
    }
    for (int domain = 0; domain < kCollisionTreeCount; ++domain) GetCollisionTreeForDomain(domain);
}

void CCollisionList::PushFront(SInstanceLink* link) {
    link->Unlink();
    link->m_pNext = m_sentinel.m_pNext;
    link->m_pPrev = &m_sentinel;
    m_sentinel.m_pNext->m_pPrev = link;
    m_sentinel.m_pNext = link;
    link->m_pList = &m_sentinel;
}

void CCollisionList::Clear() {
    SInstanceLink* link = m_sentinel.m_pNext;
    while (link != &m_sentinel) {
        SInstanceLink* next = link->m_pNext;
        link->Detach();
        link = next;
    }
    m_sentinel.Detach();
}

void CleanCollisions() {
    ResetCollisionTrees();
    s_dirty_list.Clear();
    s_test_list.Clear();
}
