/*
 * Exercises the in-memory hierarchy tree: segments in the header's array, elements under segments,
 * components under composites, and the growable string lists. The fixture rebuilds the global
 * current_hierarchy and its counters for each test; tests make nodes with the helpers, attach them
 * through the append and insert calls, then read the globals back. insert_element_node and
 * remove_element_node take no segment argument, so tests set current_segment before using them.
 */
#include "hierarchy/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test opens a fresh hierarchy as the editor does and releases it at the
// end (the sanitizer build reports anything left behind).
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        current_hierarchy = new_hierarchy_header();
        // The counters are globals apart from the header, so they have to be zeroed with it; a
        // stale count would make names() index segments the new header does not have.
        segment_count = 0;
        segment_capacity = 0;
    }
    void TearDown() override {
        release_hierarchy(current_hierarchy);
        reset_editor_state();
    }
    hierarchy_segment* segment(const char* name) {
        hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
        std::strcpy(s->name, name);
        return s;
    }
    hierarchy_element* element(const char* name, const char* type = "AN") {
        hierarchy_element* e = new_hierarchy_element(current_hierarchy);
        // The name is a pointer obtained from the hierarchy, whereas data_type is written in place
        // and must fit its buffer.
        e->name = copy_hierarchy_text(current_hierarchy, name);
        std::strcpy(e->data_type, type);
        return e;
    }
    std::string names() {
        std::string s;
        for (COUNT i = 0; i < segment_count; ++i) s += std::string(current_hierarchy->segments[i]->name) + ",";
        return s;
    }
};

TEST_F(ModelTest, SegmentArrayGrowsByTenAndKeepsItsEntries) {
    for (int i = 0; i < 10; ++i) append_segment_node(segment(std::to_string(i).c_str()));
    EXPECT_EQ(segment_capacity, 10);
    // The eleventh append finds ten of ten slots taken, so the capacity goes from 10 to 20.
    append_segment_node(segment("10"));
    EXPECT_EQ(segment_capacity, 20);
    EXPECT_EQ(segment_count, 11);
    EXPECT_EQ(names(), "0,1,2,3,4,5,6,7,8,9,10,");
}

TEST_F(ModelTest, InsertAtCountAppendsAndRemoveLastMovesNothing) {
    append_segment_node(segment("ST"));
    append_segment_node(segment("SE"));
    insert_segment_node(segment("BEG"), 1);
    // The count is 3 here, and an index equal to the count is still a valid insert position.
    insert_segment_node(segment("X"), segment_count);
    EXPECT_EQ(names(), "ST,BEG,SE,X,");
    // Index 3 is last, so nothing follows it; removing index 0 next shifts BEG and SE down. The
    // capacity stays at 10 because removal does not shrink the array.
    remove_segment_node(static_cast<COUNT>(segment_count - 1));
    remove_segment_node(0);
    EXPECT_EQ(names(), "BEG,SE,");
    EXPECT_EQ(segment_capacity, 10);
}

TEST_F(ModelTest, RemovingAQualifiedSegmentReleasesItsElementsComponentsAndQualifiers) {
    hierarchy_segment* n1 = segment("N1");
    append_segment_node(n1);
    current_segment = 0;
    hierarchy_element* composite = element("C001", "C");
    append_element_node(0, composite);
    append_component_node(composite, element("355"));
    append_component_node(composite, element("1018"));
    insert_component_node(composite, element("649"), 1);
    EXPECT_STREQ(composite->components[1]->name, "649");
    n1->qualifier_element = 1;
    for (const char* v : {"BT", "ST", "SF"})
        append_string_to_list(&n1->qualifier_values, v, &n1->qualifier_capacity, &n1->qualifier_count, n1);
    append_segment_node(segment("SE"));
    remove_segment_node(0);
    EXPECT_EQ(names(), "SE,");
}

TEST_F(ModelTest, RemovingACompositeElementClosesTheCompositeWindowFirst) {
    // A lambda without captures can reach this counter only because it is static; it is zeroed
    // again below since it keeps its value when the test is repeated in one process.
    static int closed = 0;
    closed = 0;
    composite_window_close_hook = [] { ++closed; };
    append_segment_node(segment("SLN"));
    current_segment = 0;
    append_element_node(0, element("350"));
    hierarchy_element* composite = element("C001", "C");
    insert_element_node(composite, 1);
    append_component_node(composite, element("355"));
    remove_element_node(0);
    EXPECT_EQ(closed, 0);
    // The first removal took the plain element 350, which moved the composite from index 1 to
    // index 0.
    remove_element_node(0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(current_hierarchy->segments[0]->element_count, 0);
    // The hook is global, so it would otherwise stay active for later tests.
    composite_window_close_hook = nullptr;
}

TEST_F(ModelTest, StringListGrowsAtCountPlusFiveAndStaysNullTerminated) {
    char** list = nullptr;
    COUNT capacity = 0, count = 0;
    // The list grows by ten once count + 5 reaches the capacity: the sixth value finds 5 + 5 = 10
    // and gives 20, the sixteenth finds 15 + 5 = 20 and gives 30.
    const struct { int values; COUNT capacity; } steps[] = {{1, 10}, {5, 10}, {6, 20}, {15, 20}, {16, 30}};
    int appended = 0;
    for (const auto& step : steps) {
        while (appended < step.values) {
            append_string_to_list(&list, ("V" + std::to_string(appended)).c_str(), &capacity, &count, nullptr);
            ++appended;
            ASSERT_EQ(list[count], nullptr);
        }
        EXPECT_EQ(capacity, step.capacity) << "after " << step.values << " values";
    }
    EXPECT_STREQ(list[0], "V0");
    EXPECT_STREQ(list[15], "V15");
    release_hierarchy(reinterpret_cast<hierarchy_header*>(list));  // a root of its own
}

TEST_F(ModelTest, CompositeLengthsSumMandatoryMinimumsAndAllMaximums) {
    hierarchy_element* composite = element("C001", "C");
    const struct { const char* id; char req; const char* min; const char* max; } parts[] = {
        {"355", 'M', "2", "2"}, {"1018", 'O', "1", "15"}, {"649", 'O', "1", "10"}};
    for (const auto& p : parts) {
        hierarchy_element* c = element(p.id);
        c->requirement = p.req;
        std::strcpy(c->min_length, p.min);
        std::strcpy(c->max_length, p.max);
        append_component_node(composite, c);
    }
    sum_composite_lengths_of(composite);
    // Only 355 is mandatory, so the minimum is 2; the maximum is 2 + 15 + 10 = 27.
    EXPECT_STREQ(composite->min_length, "2");
    EXPECT_STREQ(composite->max_length, "27");
    EXPECT_TRUE(is_composite(composite));
    EXPECT_TRUE(is_numeric_type("N2"));
    EXPECT_TRUE(is_numeric_type("R"));
    EXPECT_FALSE(is_numeric_type("ID"));
    // A leading N is not enough to make a type numeric.
    EXPECT_FALSE(is_numeric_type("N3"));
}

}  // namespace
