// The segment side on a stored hierarchy of the demo suite: loops created,
// copied, pasted and given a repeat in the segment window are saved and
// come back the same when the hierarchy is opened again.
#include "editor/clipboards.h"
#include "editor/pick_list.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

using SegmentSideSession = SegmentSideTest;

std::string names() {
    std::string out;
    for (COUNT i = 0; i < segment_count; ++i) out += std::string(i ? " " : "") + SegmentSideTest::seg(i)->name;
    return out;
}

TEST_F(SegmentSideSession, LoopsEditedInTheSegmentWindowAreSavedAndComeBack) {
    run({}, [&] {
        open_stored("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        ASSERT_EQ(names(), "ST BEG REF N1 N3 N4 PO1 MEA N1 N4 CTT SE");
        EXPECT_EQ(loops(), "N1-N4@1 N1-N4@1 PO1-N4@2");
        ASSERT_NE(seg(3)->qualifier_element, -1);
        const COUNT qualifier_count = seg(3)->qualifier_count;

        create_loop(2, 11);   // REF to SE, around everything in between
        headless::click(button(6));
        ASSERT_TRUE(headless::menu(seg_win(), MENU_COPY));
        headless::click(button(10));
        ASSERT_TRUE(headless::menu(seg_win(), MENU_PASTE));
        headless::click_at(seg_win(), arrowhead(2));
        ASSERT_EQ(controlling_loop, 1);
        xi_set_text(field(SEG_ATTR_REPEAT_MAX), "7");
        click_background();
        const std::string edited = loops();
        EXPECT_EQ(names(), "ST BEG REF N1 N3 N4 PO1 MEA N1 N4 PO1 MEA N1 N4 CTT SE");
        EXPECT_EQ(edited, "N1-N4@1 N1-N4@1 PO1-N4@2 N1-N4@1 PO1-N4@2 REF-SE@3");
        EXPECT_EQ(seg(2)->loop_repeat, 7);

        headless::menu(seg_win(), MENU_SAVE);
        for (int i = 0; i < 400 && headless::find_window("Save") != NULL_WIN; ++i) headless::advance(50);
        EXPECT_EQ(hierarchy_modified, 0);
        headless::menu(seg_win(), MENU_CLOSE);
        ASSERT_EQ(current_hierarchy, nullptr);

        open_stored("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_EQ(names(), "ST BEG REF N1 N3 N4 PO1 MEA N1 N4 PO1 MEA N1 N4 CTT SE");
        EXPECT_EQ(loops(), edited);
        EXPECT_EQ(seg(2)->loop_repeat, 7);
        EXPECT_EQ(seg(10)->loop_repeat, seg(6)->loop_repeat);
        EXPECT_NE(seg(3)->qualifier_element, -1);
        EXPECT_EQ(seg(3)->qualifier_count, qualifier_count);
        EXPECT_EQ(hierarchy_modified, 0);
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
