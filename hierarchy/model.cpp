/*
 * Holds the open hierarchy's global state and edits its tree of segments, elements and components.
 * The array edits go through one pair of helpers that shift pointers and grow the storage by
 * reference, so the counts and capacities in the globals and records change together with the
 * arrays. Growth allocates under current_hierarchy, so a header has to be made current before
 * nodes are added. Removal releases a node's blocks first and then closes the gap in its array.
 */
#include "hierarchy/model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "hierarchy/tree_memory.h"

// The records are plain aggregates living in zero-filled tree-memory blocks
// (all-zero bytes are their empty state, XI_NULL_OBJ included); they are
// never constructed or destroyed one by one.
template <typename T>
constexpr bool kPlainRecord = std::is_aggregate_v<T> && std::is_trivially_copyable_v<T> &&
                              std::is_trivially_destructible_v<T> && std::is_standard_layout_v<T>;
static_assert(kPlainRecord<hierarchy_header> && kPlainRecord<hierarchy_segment> && kPlainRecord<hierarchy_element>);

hierarchy_header* current_hierarchy = nullptr;
COUNT segment_count = 0;
COUNT segment_capacity = 0;
COUNT current_segment = -1;
COUNT current_element = -1;
COUNT current_component = -1;
COUNT multi_select = 0;
// None of the node operations below sets this flag, so code that calls them has to record the
// change itself.
COUNT hierarchy_modified = 0;
COUNT hierarchy_origin = 0;
char current_standard[14] = {};
char current_version[14] = {};

void (*composite_window_close_hook)() = nullptr;

namespace {

constexpr COUNT kGrowStep = 10;

// Makes room for one more entry of a growable array of references: the first
// block is allocated under the header with room for 10, later ones are
// enlarged in place by 10.
template <typename T>
void grow_if_full(T**& array, COUNT count, COUNT& capacity) {
    // An array that was never allocated has count 0 and capacity 0, so it falls through to the
    // first allocation. With 10 entries in 10 slots the next insertion enlarges the block to 20.
    if (count < capacity) return;
    const size_t new_capacity = static_cast<size_t>(capacity) + kGrowStep;
    void* block = array ? xi_tree_resize(array, new_capacity * sizeof(T*))
                        : xi_tree_alloc(new_capacity * sizeof(T*), current_hierarchy);
    // The array parameter is a reference, so the record's own field receives the pointer that the
    // allocation or resize returned.
    array = static_cast<T**>(block);
    capacity = static_cast<COUNT>(new_capacity);
}

// Shifts from the end downwards so that no pointer is overwritten before it is copied. Inserting
// at 1 into A, B, C moves C to slot 3 and B to slot 2, then fills slot 1. An index equal to count
// shifts nothing and appends.
template <typename T>
void insert_entry(T**& array, COUNT& count, COUNT& capacity, T* entry, COUNT index) {
    grow_if_full(array, count, capacity);
    for (COUNT i = count; i > index; --i) array[i] = array[i - 1];
    array[index] = entry;
    ++count;
}

// Closes the gap by moving later pointers down one slot; it releases nothing itself. Capacity
// stays as it was and the slot behind the new end keeps its old pointer, so readers must stop at
// count.
template <typename T>
void remove_entry(T** array, COUNT& count, COUNT index) {
    for (COUNT i = index; i + 1 < count; ++i) array[i] = array[i + 1];
    --count;
}

// The component array is allocated under the header, not under the element, so releasing the
// element alone would leave it behind. The components go first because their pointers are read
// from that array. Texts made by copy_hierarchy_text also hang under the header and stay until it
// is released.
void release_element(hierarchy_element* element) {
    for (COUNT c = 0; c < element->component_count; ++c) xi_tree_release(element->components[c]);
    if (element->components) xi_tree_release(element->components);
    xi_tree_release(element);
}

hierarchy_segment* segment_at(COUNT index) { return current_hierarchy->segments[index]; }

}  // namespace

hierarchy_header* new_hierarchy_header() {
    // The null parent makes this a root block, which is what lets one release take the whole
    // hierarchy with it.
    return static_cast<hierarchy_header*>(xi_tree_alloc(sizeof(hierarchy_header), nullptr));
}

hierarchy_segment* new_hierarchy_segment(hierarchy_header* header) {
    auto* segment = static_cast<hierarchy_segment*>(xi_tree_alloc(sizeof(hierarchy_segment), header));
    // Zero is a valid element index, so the zero-filled block would otherwise read as a loop
    // qualified by its first element.
    segment->qualifier_element = -1;
    return segment;
}

hierarchy_element* new_hierarchy_element(void* parent) {
    return static_cast<hierarchy_element*>(xi_tree_alloc(sizeof(hierarchy_element), parent));
}

char* copy_hierarchy_text(hierarchy_header* header, const char* text) {
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(xi_tree_alloc(n + 1, header));
    // The length n + 1 includes the terminating NUL; text must not be null because strlen reads
    // it.
    std::memcpy(copy, text, n + 1);
    return copy;
}

void release_hierarchy(hierarchy_header* header) {
    if (header) xi_tree_release(header);
}

void append_segment_node(hierarchy_segment* segment) {
    insert_entry(current_hierarchy->segments, segment_count, segment_capacity, segment, segment_count);
}

void insert_segment_node(hierarchy_segment* segment, COUNT index) {
    insert_entry(current_hierarchy->segments, segment_count, segment_capacity, segment, index);
}

// Elements are released through their array, then the array, then the segment, since each step
// reads pointers from the block released next. Later segments move down by one index, but stored
// indexes such as current_segment, loop_first and loop_last are not adjusted here.
void remove_segment_node(COUNT index) {
    hierarchy_segment* segment = segment_at(index);
    for (COUNT e = 0; e < segment->element_count; ++e) release_element(segment->elements[e]);
    if (segment->elements) xi_tree_release(segment->elements);
    // The qualifier list and its texts hang under the segment and go with it.
    xi_tree_release(segment);
    remove_entry(current_hierarchy->segments, segment_count, index);
}

void append_element_node(COUNT segment_index, hierarchy_element* element) {
    hierarchy_segment* s = segment_at(segment_index);
    insert_entry(s->elements, s->element_count, s->element_capacity, element, s->element_count);
}

void insert_element_node(hierarchy_element* element, COUNT index) {
    // current_segment must be a real segment index here: neither -1 nor the number of selected
    // segments that it holds during multi_select.
    hierarchy_segment* s = segment_at(current_segment);
    insert_entry(s->elements, s->element_count, s->element_capacity, element, index);
}

void remove_element_node(COUNT index) {
    hierarchy_segment* s = segment_at(current_segment);
    hierarchy_element* element = s->elements[index];
    // The hook runs while the composite and its components still exist, so it has to stay ahead of
    // the release. A null hook is simply skipped.
    if (is_composite(element) && composite_window_close_hook) composite_window_close_hook();
    release_element(element);
    remove_entry(s->elements, s->element_count, index);
}

// Adding, inserting or removing a component leaves the composite's length texts unchanged;
// sum_composite_lengths_of recomputes them.
void append_component_node(hierarchy_element* composite, hierarchy_element* component) {
    insert_entry(composite->components, composite->component_count, composite->component_capacity,
                 component, composite->component_count);
}

void insert_component_node(hierarchy_element* composite, hierarchy_element* component, COUNT index) {
    insert_entry(composite->components, composite->component_count, composite->component_capacity,
                 component, index);
}

void remove_component_node(hierarchy_element* composite, COUNT index) {
    xi_tree_release(composite->components[index]);
    remove_entry(composite->components, composite->component_count, index);
}

// The first call allocates 10 slots. With 5 texts in 10 slots the test 10 == 5 + 5 holds, so the
// sixth append grows the list to 20 before storing. The test is an equality, so count and capacity
// must be changed only through this function or the growth point can be missed.
void append_string_to_list(char*** list, const char* text, COUNT* capacity, COUNT* count, void* owner) {
    // 1. Grow by 10 when empty or when only four spare entries would remain.
    if (*capacity == 0 || *capacity == *count + 5) {
        const size_t new_capacity = static_cast<size_t>(*capacity) + kGrowStep;
        void* block = *list ? xi_tree_resize(*list, new_capacity * sizeof(char*))
                            : xi_tree_alloc(new_capacity * sizeof(char*), owner);
        *list = static_cast<char**>(block);
        *capacity = static_cast<COUNT>(new_capacity);
    }
    // 2. A copy of the text under the list's own block.
    const size_t n = std::strlen(text);
    // This has to follow the growth step, because *list is null before the first allocation and
    // may be replaced by a resize.
    char* copy = static_cast<char*>(xi_tree_alloc(n + 1, *list));
    std::memcpy(copy, text, n + 1);
    (*list)[*count] = copy;
    // 3. The list stays NULL-terminated.
    ++*count;
    (*list)[*count] = nullptr;
}

int is_composite(const hierarchy_element* element) { return element->data_type[0] == 'C'; }

int is_numeric_type(const char* code) {
    // The match is exact and case-sensitive: "N2" gives 1, while "N3" and "n2" give 0.
    static const char* const kNumeric[] = {"R", "N0", "N1", "N2", "N4", "N6", "N"};
    for (const char* n : kNumeric)
        if (std::strcmp(code, n) == 0) return 1;
    return 0;
}

// A mandatory component of 2 to 5 characters and an optional one of 3 to 10 give the texts "2" and
// "15". Without components both become "0".
void sum_composite_lengths_of(hierarchy_element* composite) {
    int32_t min_sum = 0;
    // Three components with a maximum of 999999999 already add up to 2999999997, more than 32 bits
    // signed can hold, so the sum is kept in 64 bits until it is clamped.
    int64_t max_sum = 0;
    for (COUNT c = 0; c < composite->component_count; ++c) {
        const hierarchy_element* comp = composite->components[c];
        if (comp->requirement == 'M') min_sum += std::atoi(comp->min_length);
        max_sum += std::atol(comp->max_length);
    }
    // The texts hold a 16-bit minimum and a 32-bit maximum of at most 9 digits.
    if (min_sum < 0) min_sum = 0;
    if (min_sum > 32767) min_sum = 32767;
    if (max_sum < 0) max_sum = 0;
    if (max_sum > 999999999) max_sum = 999999999;
    std::snprintf(composite->min_length, sizeof composite->min_length, "%d", static_cast<int>(min_sum));
    // The clamp leaves at most nine digits, which with the NUL exactly fill the ten bytes of
    // max_length.
    std::snprintf(composite->max_length, sizeof composite->max_length, "%d", static_cast<int>(max_sum));
}

void sum_composite_lengths(COUNT segment_index, COUNT element_index) {
    sum_composite_lengths_of(segment_at(segment_index)->elements[element_index]);
}

// This drops the pointer to the header, so a hierarchy that is to be closed must be passed to
// release_hierarchy before the call or kept elsewhere.
void reset_editor_state() {
    current_hierarchy = nullptr;
    current_segment = -1;
    current_element = -1;
    current_component = -1;
    multi_select = 0;
}
