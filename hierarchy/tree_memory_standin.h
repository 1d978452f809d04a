// Stand-in for the forms kit's tree memory, used only until the toolkit layer
// (toolkit/xi.h) provides it.  REPLACE: delete this file and its .cpp once
// toolkit/xi.h declares xi_tree_alloc, xi_tree_resize and xi_tree_release.
//
// A block is allocated under a parent block (or as a root of its own), is
// zero-filled, and is released together with its parent.
#pragma once

#include <cstddef>

// Kept in a namespace of its own so that it can never clash at link time with
// the toolkit layer's functions of the same names.
namespace tree_memory_standin {

void* xi_tree_alloc(size_t size, void* parent);
// Enlarges (or shrinks) a block; the block keeps its place in the tree, its
// children and its content.  Returns the block's new address.
void* xi_tree_resize(void* block, size_t size);
// Releases a block and everything allocated under it.
void xi_tree_release(void* block);

}  // namespace tree_memory_standin

using tree_memory_standin::xi_tree_alloc;
using tree_memory_standin::xi_tree_release;
using tree_memory_standin::xi_tree_resize;
