// Stand-in tree memory (see tree_memory_standin.h).  Every block is preceded
// by a node that links it to its parent and siblings.
#include "hierarchy/tree_memory_standin.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Header in front of each block; callers hold only the payload address. Siblings form a doubly
// linked list whose head has a null prev and is reached through parent->first_child.
struct TreeNode {
    TreeNode* parent;
    TreeNode* first_child;
    TreeNode* next;
    TreeNode* prev;
    size_t size;
    alignas(std::max_align_t) unsigned char payload[1];
};

constexpr size_t kPayloadOffset = offsetof(TreeNode, payload);

// Works only on an address that xi_tree_alloc or xi_tree_resize returned, because it steps back by
// the fixed header size.
TreeNode* node_of(void* block) {
    return reinterpret_cast<TreeNode*>(static_cast<unsigned char*>(block) - kPayloadOffset);
}

void unlink(TreeNode* n) {
    // Without a prev, the node is either its parent's first child, so the parent must move on to
    // the next one, or a root.
    if (n->prev) n->prev->next = n->next;
    else if (n->parent) n->parent->first_child = n->next;
    if (n->next) n->next->prev = n->prev;
    n->prev = n->next = nullptr;
}

void release_children(TreeNode* n) {
    TreeNode* c = n->first_child;
    while (c) {
        // Read before the free, since c's links are gone afterwards.
        TreeNode* next = c->next;
        release_children(c);
        std::free(c);
        c = next;
    }
    n->first_child = nullptr;
}

}  // namespace

namespace tree_memory_standin {

void* xi_tree_alloc(size_t size, void* parent) {
    // calloc supplies both the null links and the zero-filled payload; a size of 0 still gets one
    // byte.
    TreeNode* n = static_cast<TreeNode*>(std::calloc(1, kPayloadOffset + (size ? size : 1)));
    if (!n) return nullptr;
    n->size = size;
    if (parent) {
        TreeNode* p = node_of(parent);
        n->parent = p;
        n->next = p->first_child;
        if (p->first_child) p->first_child->prev = n;
        p->first_child = n;
    }
    return n->payload;
}

void* xi_tree_resize(void* block, size_t size) {
    if (!block) return nullptr;
    TreeNode* old_node = node_of(block);
    const size_t old_size = old_node->size;
    TreeNode* n = static_cast<TreeNode*>(std::realloc(old_node, kPayloadOffset + (size ? size : 1)));
    // On failure the old block remains allocated and linked.
    if (!n) return nullptr;
    // realloc leaves added bytes undefined: growing from 8 to 20 clears bytes 8 to 19.
    if (size > old_size) std::memset(n->payload + old_size, 0, size - old_size);
    n->size = size;
    // The node may have moved: repair the links that point at it.
    if (n->prev) n->prev->next = n;
    else if (n->parent) n->parent->first_child = n;
    if (n->next) n->next->prev = n;
    for (TreeNode* c = n->first_child; c; c = c->next) c->parent = n;
    return n->payload;
}

void xi_tree_release(void* block) {
    if (!block) return;
    TreeNode* n = node_of(block);
    // Must precede the free, or the parent and siblings would keep pointing at released memory.
    unlink(n);
    release_children(n);
    std::free(n);
}

}  // namespace tree_memory_standin
