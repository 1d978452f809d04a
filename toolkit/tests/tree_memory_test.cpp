/*
 * Checks tree memory through its public calls: zero fill, release that cascades to children,
 * resizing that keeps the tree links, and null blocks. Destructor runs are counted in a global, so
 * it is zeroed before objects are built.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/xi.h"

namespace {

int destroyed = 0;
struct Counted {
  std::string text = "some text long enough to live on the heap, not in the object";
  ~Counted() { ++destroyed; }
};

TEST(TreeMemory, BlocksAreZeroFilledAndReleasedWithTheirParent) {
  auto* root = static_cast<unsigned char*>(xi_tree_alloc(64, nullptr));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(root[i], 0);
  destroyed = 0;
  Counted* a = xi_tree_new<Counted>(root);
  void* child = xi_tree_alloc(16, root);
  // Hangs under child, not root, so a count of 2 needs the release to recurse.
  xi_tree_new<Counted>(child);
  EXPECT_EQ(xi_tree_parent(child), root);
  EXPECT_EQ(xi_tree_parent(a), root);
  // Releasing the root runs every destructor below it; ASan checks the rest.
  xi_tree_release(root);
  EXPECT_EQ(destroyed, 2);
}

TEST(TreeMemory, ResizeKeepsContentParentAndChildren) {
  void* root = xi_tree_alloc(8, nullptr);
  auto* block = static_cast<char*>(xi_tree_alloc(4, root));
  // Three letters and the NUL fill the block exactly; bytes from 4 on are new.
  std::memcpy(block, "abc", 4);
  void* grandchild = xi_tree_alloc(32, block);
  auto* bigger = static_cast<char*>(xi_tree_resize(block, 4096));
  EXPECT_STREQ(bigger, "abc");
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(bigger[i], 0) << i;
  EXPECT_EQ(xi_tree_parent(bigger), root);
  EXPECT_EQ(xi_tree_parent(grandchild), bigger);
  // Releasing the moved block alone leaves the root usable.
  xi_tree_release(bigger);
  void* again = xi_tree_alloc(8, root);
  EXPECT_EQ(xi_tree_parent(again), root);
  // A stale entry for bigger among root's children would be freed twice here.
  xi_tree_release(root);
}

TEST(TreeMemory, ResizeOfNothingIsAnAllocation) {
  void* block = xi_tree_resize(nullptr, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(xi_tree_parent(block), nullptr);
  xi_tree_release(block);
  xi_tree_release(nullptr);
}

}  // namespace
