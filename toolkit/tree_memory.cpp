// The kit's tree memory and the toolkit's plain allocation.
//
// Every tree block is preceded by a header that points to its node; the
// node keeps the parent, the children and the destructor, so a block can
// move (xi_tree_resize) without its children or its parent noticing.
//
//   [ Header {Node* node; padding to 16} ][ user bytes ... ]
//   Node { void* memory; size_t size; Node* parent; vector<Node*> children; destructor }
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/gui.h"
#include "toolkit/xi.h"

namespace {

struct Node;

struct alignas(16) Header {
  Node* node;
};

struct Node {
  void* memory = nullptr;  // user pointer (after the header)
  size_t size = 0;
  Node* parent = nullptr;
  std::vector<Node*> children;
  void (*destructor)(void*) = nullptr;
};

[[noreturn]] void out_of_memory(size_t size) {
  std::fprintf(stderr, "out of memory (%zu bytes)\n", size);
  std::abort();
}

void* allocate_block(Node* node, size_t size) {
  auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
  if (!header) out_of_memory(size);
  header->node = node;
  return header + 1;
}

Node* node_of(void* block) { return (static_cast<Header*>(block) - 1)->node; }

void release_node(Node* node) {
  // Children first (in reverse order of allocation), then the block itself.
  for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
    (*it)->parent = nullptr;
    release_node(*it);
  }
  node->children.clear();
  if (node->destructor) node->destructor(node->memory);
  std::free(static_cast<Header*>(node->memory) - 1);
  delete node;
}

}  // namespace

void* xi_tree_alloc(size_t size, void* parent) {
  auto* node = new Node();
  node->size = size;
  node->memory = allocate_block(node, size);
  if (parent) {
    node->parent = node_of(parent);
    node->parent->children.push_back(node);
  }
  return node->memory;
}

void* xi_tree_resize(void* block, size_t size) {
  if (!block) return xi_tree_alloc(size, nullptr);
  Node* node = node_of(block);
  if (node->destructor) {
    // Blocks holding C++ objects cannot move.
    if (size <= node->size) return block;
    std::fprintf(stderr, "xi_tree_resize: a block with a destructor cannot grow\n");
    std::abort();
  }
  void* fresh = allocate_block(node, size);
  std::memcpy(fresh, block, node->size < size ? node->size : size);
  std::free(static_cast<Header*>(block) - 1);
  node->memory = fresh;
  node->size = size;
  return fresh;
}

void xi_tree_release(void* block) {
  if (!block) return;
  Node* node = node_of(block);
  if (node->parent) {
    auto& siblings = node->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == node) {
        siblings.erase(it);
        break;
      }
    }
    node->parent = nullptr;
  }
  release_node(node);
}

void xi_tree_set_destructor(void* block, void (*destructor)(void* memory)) {
  if (block) node_of(block)->destructor = destructor;
}

void* xi_tree_parent(void* block) {
  if (!block) return nullptr;
  Node* parent = node_of(block)->parent;
  return parent ? parent->memory : nullptr;
}

void* mem_alloc_retry(size_t size) {
  void* block = std::calloc(1, size ? size : 1);
  if (!block) out_of_memory(size);
  return block;
}

void mem_free(void* block) { std::free(block); }

char* mem_strdup(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(mem_alloc_retry(n + 1));
  std::memcpy(copy, text, n);
  return copy;
}
