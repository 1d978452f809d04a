// The Req field of the two attribute windows shows a stored requirement
// letter by one mapping, with each window's own further Optional letter and
// its own text for a letter it does not know.
#include "editor/tests/data_side_fixture.h"
#include "editor/tests/segment_side_fixture.h"

namespace {

struct ShownRequirement {
    char stored;
    const char* segment_text;
    const char* element_text;
};

// 'F' (stored in segments) and 'C' (from the standards, in elements) are each
// Optional in their own window only.
const ShownRequirement kShown[] = {
    {'M', "Mandatory", "Mandatory"}, {'O', "Optional", "Optional"}, {'I', "Identifier", "Identifier"},
    {'F', "Optional", ""},           {'C', "<unknown>", "Optional"}, {'X', "<unknown>", ""},
};

using SegmentRequirementText = SegmentSideTest;

TEST_F(SegmentRequirementText, EachStoredLetterShowsItsText) {
    with_segment_window(
        [] {
            make_hierarchy({"ST", "N1", "N2", "N3", "N4", "N5", "N6", "SE"});
            for (COUNT i = 0; i < 6; ++i) seg(i + 1)->requirement = kShown[i].stored;
        },
        [] {
            for (COUNT i = 0; i < 6; ++i) {
                headless::click(button(i + 1));
                EXPECT_EQ(field_text(SEG_ATTR_REQ), kShown[i].segment_text) << kShown[i].stored;
            }
        });
}

using ElementRequirementText = DataSideTest;

TEST_F(ElementRequirementText, EachStoredLetterShowsItsText) {
    make_hierarchy('E');
    tag();
    for (int i = 0; i < 6; ++i) add("373", kShown[i].stored, "DT", i + 1);
    open_data_side();
    for (int i = 0; i < 6; ++i) {
        headless::click(row(i + 1));
        EXPECT_EQ(text(field(DA_REQ)), kShown[i].element_text) << kShown[i].stored;
    }
}

}  // namespace
