// Master hierarchies and the elements and composites built from the
// standards databases of the project's X12 003040 data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hierarchy/file_sets.h"
#include "hierarchy/loaders.h"
#include "hierarchy/model.h"
#include "hierarchy/suite_paths.h"
#include "hierarchy/tests/error_boxes.h"
#include "testsupport/temp_dir.h"
#include "tools/suite_data.h"
#include "tools/suite_writer.h"

namespace {

// Writes the standard into a temporary directory before each test and points the master file names
// at it, so a test may change the data or damage a file without affecting the others.
class MasterLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path ends in a slash and is set first, since both the writer and the file names
        // below are based on it.
        std::snprintf(standards_path, sizeof standards_path, "%s/dbms/", dir.path().c_str());
        // The 40 is the number of files the engine is set up for; all_file_numbers_free counts on
        // it.
        ASSERT_EQ(INTISAM(12, 40, 4), 0);
        const char* source = std::getenv("SUITE_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        std::string error;
        ASSERT_TRUE(suite_data::read_standard_file(std::string(source) + "/tools/data/standards/X12-003040.txt",
                                                   pair, &error))
            << error;
        ASSERT_EQ(suite_writer::write_standard_version(standards_path, pair, &error), 0) << error;
        set_master_file_names("X12", "003040", 'E');
        current_hierarchy = new_hierarchy_header();
        segment_count = segment_capacity = 0;
        current_hierarchy->format_type = 'E';
        error_boxes::install();
    }
    void TearDown() override {
        release_hierarchy(current_hierarchy);
        reset_editor_state();
    }
    // Loads the named hierarchy into current_hierarchy, opening the file set for just that time. A
    // failed ASSERT in here leaves only this helper, not the test that called it.
    void load_master(const char* name) {
        std::strcpy(current_hierarchy->name, name);
        ASSERT_EQ(open_file_set(&master_hierarchy_file_set), 0);
        // Takes no argument: the name copied into the current header above selects what is read.
        load_master_segments();
        ASSERT_EQ(CLIFIL(&master_hierarchy_file_set), 0);
    }
    // Gives the first segment with the tag, or -1 if there is none. Callers use the result as a
    // subscript straight away, so they must ask for tags the hierarchy has.
    COUNT index_of(const char* tag) {
        for (COUNT i = 0; i < segment_count; ++i)
            if (std::strcmp(current_hierarchy->segments[i]->name, tag) == 0) return i;
        return -1;
    }
    // Puts an element on one line as name, requirement, class, data type, minimum-maximum length,
    // justification and position: "353 M D ID 2-2 L @1".
    static std::string text(const hierarchy_element* e) {
        return std::string(e->name) + " " + e->requirement + " " + e->element_class + " " + e->data_type + " " +
               e->min_length + "-" + e->max_length + " " + e->justification + " @" + std::to_string(e->edi_position);
    }
    // Writes `pair` as X12 `version` and makes that version current.
    void write_version(const char* version) {
        // Changes the fixture's own copy, so a test edits pair first and then calls this. The new
        // version gets files of its own next to those written in SetUp.
        pair.version = version;
        std::string error;
        ASSERT_EQ(suite_writer::write_standard_version(standards_path, pair, &error), 0) << error;
        set_master_file_names("X12", version, 'E');
    }
    // A segment of the model only (no master hierarchy names it).
    COUNT add_model_segment(const char* tag) {
        hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
        std::strcpy(s->name, tag);
        append_segment_node(s);
        // The append has already raised the count, so the new segment is at count minus one.
        return static_cast<COUNT>(segment_count - 1);
    }
    testsupport::ScopedTempDir dir;
    suite_data::StandardVersion pair;
};

// The n-th of up to 4,096 distinct two-character detail sequences.
std::string sequence_of(int n) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-";
    // Works as a two-digit number in base 64: 65 gives "11" and 4000 gives "+W". Sequences differ
    // for every n below 4096, but they do not sort in the order of n, since '+' and '-' come
    // before '0' in ASCII.
    return {kDigits[(n / 64) % 64], kDigits[n % 64]};
}

// With all sets closed every file number is free again (the engine keeps
// the three top numbers of its 40 to itself).
bool all_file_numbers_free() { return AVLFILNUM(37) == 0; }

TEST_F(MasterLoaderTest, SegmentsAndLoopsOfAMasterHierarchy) {
    load_master("850");
    ASSERT_EQ(segment_count, 14);
    EXPECT_STREQ(current_hierarchy->segments[0]->name, "ST");
    EXPECT_STREQ(current_hierarchy->segments[13]->name, "SE");
    hierarchy_segment* po1 = current_hierarchy->segments[6];
    EXPECT_EQ(po1->loop_start, 1);
    // The loop's repeat count is separate from the segment's own, which is 1 to 1 here, and 100000
    // needs more than 16 bits.
    EXPECT_EQ(po1->loop_repeat, 100000);
    EXPECT_EQ(po1->repeat_min, 1);
    EXPECT_EQ(po1->repeat_max, 1);
    hierarchy_segment* le = current_hierarchy->segments[11];
    EXPECT_EQ(le->loop_end, 1);
    // The segment that closes a loop keeps its bounds as segment indexes. The outer loop runs from
    // 6 to 11, and the inner one, closed by segment 10, starts at 9 and uses another slot of the
    // array.
    EXPECT_EQ(le->loop_first[2], 6);
    EXPECT_EQ(le->loop_last[2], 11);
    hierarchy_segment* inner_end = current_hierarchy->segments[10];
    EXPECT_EQ(inner_end->loop_first[1], 9);
    EXPECT_EQ(inner_end->depth, 2);
    EXPECT_EQ(current_hierarchy->segments[3]->loop_repeat, 200);
    EXPECT_EQ(current_hierarchy->segments[2]->requirement, 'O');
    EXPECT_EQ(current_hierarchy->segments[2]->repeat_max, 12);
    EXPECT_EQ(current_hierarchy->segments[0]->element_count, 0);   // elements come from the standard
    EXPECT_TRUE(error_boxes::shown().empty());
}

TEST_F(MasterLoaderTest, ASegmentsElementsComeFromTheStandard) {
    load_master("850");
    ASSERT_EQ(build_segment_elements(index_of("BEG")), 0);
    hierarchy_segment* beg = current_hierarchy->segments[index_of("BEG")];
    // The tag comes first as a literal, followed by five elements of the standard, so an element's
    // index equals its position.
    ASSERT_EQ(beg->element_count, 6);
    // The quotes belong to the name but not to the length: "BEG" counts as 3.
    EXPECT_EQ(text(beg->elements[0]), "\"BEG\" M L AN 3-3 L @0");
    EXPECT_STREQ(beg->elements[0]->description, "BEG Segment Tag - Not Modifiable");
    EXPECT_EQ(text(beg->elements[1]), "353 M D ID 2-2 L @1");
    EXPECT_STREQ(beg->elements[1]->description, "Transaction Set Purpose Code");
    EXPECT_EQ(text(beg->elements[4]), "328 O D AN 1-30 L @4");

    ASSERT_EQ(build_segment_elements(index_of("REF")), 0);
    hierarchy_segment* ref = current_hierarchy->segments[index_of("REF")];
    EXPECT_EQ(ref->elements[2]->requirement, 'O');   // 'C' in the standard

    ASSERT_EQ(build_segment_elements(index_of("PO1")), 0);
    hierarchy_segment* po1 = current_hierarchy->segments[index_of("PO1")];
    EXPECT_EQ(text(po1->elements[2]), "330 M D R 1-9 R @2");   // numeric: right-justified
    EXPECT_EQ(text(po1->elements[3]), "355 M D ID 2-2 L @3");
    EXPECT_TRUE(error_boxes::shown().empty());
}

TEST_F(MasterLoaderTest, ACompositeGetsItsComponentsAndSummedLengths) {
    load_master("850");
    ASSERT_EQ(build_segment_elements(index_of("MEA")), 0);
    hierarchy_segment* mea = current_hierarchy->segments[index_of("MEA")];
    ASSERT_EQ(mea->element_count, 5);
    hierarchy_element* c001 = mea->elements[4];
    EXPECT_TRUE(is_composite(c001));
    EXPECT_STREQ(c001->description, "Composite Unit of Measure");
    ASSERT_EQ(c001->component_count, 3);
    EXPECT_EQ(text(c001->components[0]), "355 M D ID 2-2 L @0");
    EXPECT_EQ(text(c001->components[1]), "1018 O D R 1-15 R @1");
    EXPECT_EQ(text(c001->components[2]), "649 O D R 1-10 R @2");
    // The only mandatory component needs 2 characters. Counting the optional ones as well would
    // give 2 + 1 + 1 = 4.
    EXPECT_STREQ(c001->min_length, "2");
    // The maximum adds up all three components: 2 + 15 + 10 = 27.
    EXPECT_STREQ(c001->max_length, "27");
    EXPECT_EQ(is_master_composite("C001"), 1);
    EXPECT_EQ(is_master_composite("355"), 0);
    EXPECT_EQ(is_master_composite("C0010"), 0);   // five characters: never a composite
}

TEST_F(MasterLoaderTest, ConstructorsOfLiteralsSystemVariablesAndUnknownIds) {
    // An unknown id comes back optional with lengths 0-0 even though 'M' was passed. An unknown
    // system variable, %XYZ, gets the length of its own name, 4.
    const struct { hierarchy_element* e; const char* text; } cases[] = {
        {make_element_from_standard("XYZ", 'M', current_hierarchy), "XYZ O D AN 0-0 L @0"},
        {make_literal_element("\"ABC\"", current_hierarchy), "\"ABC\" I L AN 3-3 L @0"},
        {make_system_variable_element("%SEQ3:1,100", current_hierarchy), "%SEQ3:1,100 O V AN 1-12 L @0"},
        {make_system_variable_element("%XYZ", current_hierarchy), "%XYZ O V AN 4-4 L @0"},
        {make_system_variable_element("%INT02", current_hierarchy), "%INT02 M V AN 10-53 L @0"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.e), c.text);
    EXPECT_STREQ(system_variable_table[31].name, "%SEQn");
    // Both tables end with a null entry after 32 variables and run in parallel, so an index into
    // the displayed list also finds the variable.
    EXPECT_EQ(system_variable_table[32].name, nullptr);
    EXPECT_STREQ(system_variable_display_list[31], "%SEQn   : Sequence Number");
    EXPECT_EQ(system_variable_display_list[32], nullptr);
}

TEST_F(MasterLoaderTest, AFlatFileRecordGetsItsTagOnly) {
    current_hierarchy->format_type = 'F';
    hierarchy_segment* s = new_hierarchy_segment(current_hierarchy);
    std::strcpy(s->name, "CUSTOMER01");
    append_segment_node(s);
    ASSERT_EQ(build_segment_elements(0), 0);
    ASSERT_EQ(s->element_count, 1);
    // The tag is the record name without its final "01". Its eight characters take columns 1 to 8,
    // counted from 1 with the end included.
    EXPECT_EQ(text(s->elements[0]), "\"CUSTOMER\" M L AN 8-8 L @0");
    EXPECT_STREQ(s->elements[0]->description, "CUSTOMER01 Record Tag");
    EXPECT_EQ(s->elements[0]->start_column, 1);
    EXPECT_EQ(s->elements[0]->end_column, 8);
    // In flat file format the lengths stay empty instead of "0", hence the bare dash.
    EXPECT_EQ(text(make_element_from_standard("FIELD", 'M', current_hierarchy)), "FIELD O D AN - L @0");
    // The same id is a composite in the tests with format 'E'; with 'F' the answer is no.
    EXPECT_EQ(is_master_composite("C001"), 0);
}

// Segment details are read into records of their own 15 bytes: a details
// file of longer records is reported, not read.
TEST_F(MasterLoaderTest, AMasterFileOfAnotherRecordLengthIsReported) {
    load_master("850");
    const std::string details = std::string(segment_detail_path) + ".dat";
    std::string bytes = testsupport::read_file(details);
    ASSERT_GE(bytes.size(), 128u);
    ASSERT_EQ(bytes[44], 15);   // record length, little-endian
    // Changes the record length stored in the file itself. This has to happen before the elements
    // are built, because that is when the details file is opened and its length compared.
    bytes[44] = 64;
    testsupport::write_file(details, bytes);
    EXPECT_EQ(build_segment_elements(index_of("BEG")), DREC_ERR);
    ASSERT_EQ(error_boxes::shown().size(), 1u);
    EXPECT_EQ(error_boxes::shown()[0], "Unable to open master EDI segment database:  " +
                                           std::string(segment_detail_path) +
                                           " return code = 21, file # = -1, file H:QDVFTCH, line 1074.");
}

TEST_F(MasterLoaderTest, AStandardWithoutCompositeFilesHasNoComposites) {
    pair.omitted = {"comhead", "comdetl"};
    // A new version number keeps this standard apart from the one written in SetUp, whose
    // composite files exist.
    pair.version = "003041";
    std::string error;
    ASSERT_EQ(suite_writer::write_standard_version(standards_path, pair, &error), 0) << error;
    set_master_file_names("X12", "003041", 'E');
    load_master("850");
    ASSERT_EQ(build_segment_elements(index_of("MEA")), 0);
    hierarchy_segment* mea = current_hierarchy->segments[index_of("MEA")];
    // Absent composite files are not an error: the id is treated like any unknown element, and no
    // message is shown.
    EXPECT_EQ(text(mea->elements[4]), "C001 O D AN 0-0 L @4");   // an id the standard does not know
    EXPECT_TRUE(error_boxes::shown().empty());
}

// Components that the element database does not know are checked against
// the composite headers while a composite's components are read: thirty
// such composites in one segment leave no file open.
TEST_F(MasterLoaderTest, UnknownComponentsOfManyCompositesLeaveNoFileOpen) {
    suite_data::Segment& zzz = pair.segments["ZZZ"];
    zzz.tag = "ZZZ";
    zzz.description = "Many composites";
    for (int k = 0; k < 30; ++k) {
        const std::string id = "C" + std::to_string(100 + k);
        zzz.details.push_back({sequence_of(k + 1), id, 'O'});
        suite_data::Composite& c = pair.composites[id];
        c.id = id;
        c.description = "Composite " + id;
        // Neither component is an ordinary element: the database does not know 998, and C001 is
        // itself a composite. Both therefore lead to a look at the composite headers while the
        // components are being read.
        c.components = {{"01", "998", 'M'}, {"02", "C001", 'O'}};
    }
    write_version("003042");
    const COUNT i = add_model_segment("ZZZ");
    ASSERT_EQ(build_segment_elements(i), 0);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(error_boxes::shown().empty()) << error_boxes::shown().front();
    const hierarchy_segment* s = current_hierarchy->segments[i];
    // The tag element and thirty composites; the loop starts at 1 to pass over the tag.
    ASSERT_EQ(s->element_count, 31);
    for (COUNT e = 1; e < s->element_count; ++e) {
        ASSERT_EQ(s->elements[e]->component_count, 2) << e;
        EXPECT_EQ(text(s->elements[e]->components[0]), "998 O D AN 0-0 L @0");
        EXPECT_STREQ(s->elements[e]->components[1]->data_type, "C");   // a composite id as a component
    }
    // The 37 numbers must be free as one block starting at 0, so even a single file left open
    // makes this fail.
    EXPECT_TRUE(all_file_numbers_free());
}

// A standard that lists more entries than the model holds: the first 4,000
// are loaded and a message says so.
TEST_F(MasterLoaderTest, MoreEntriesThanTheModelHoldsAreCutWithAMessage) {
    // One entry more than the limit is enough to force the cut, in segments, elements and
    // components alike.
    const int over = kMaxModelEntries + 1;
    suite_data::MasterHierarchy& tall = pair.masters.emplace_back();
    tall.name = "TALL";
    tall.transaction_set = "999";
    for (int k = 0; k < over; ++k) tall.segments.push_back({"N9", "Reference", 'O', 0, 1});
    suite_data::Segment& wide = pair.segments["WID"];
    wide.tag = "WID";
    for (int k = 0; k < over; ++k) wide.details.push_back({sequence_of(k), "353", 'M'});
    wide.details.push_back({"~~", "C900", 'O'});   // last in key order, beyond the cap: never read
    suite_data::Composite& deep = pair.composites["C900"];
    deep.id = "C900";
    for (int k = 0; k < over; ++k) deep.components.push_back({sequence_of(k), "353", 'O'});
    suite_data::Segment& one = pair.segments["ONE"];
    one.tag = "ONE";
    one.details = {{"01", "C900", 'M'}};
    write_version("003043");

    load_master("TALL");
    EXPECT_EQ(segment_count, kMaxModelEntries);
    // The first hierarchy has filled the model to its limit. The segment counters are globals
    // beside the header, so they are reset with it before more segments can be added.
    release_hierarchy(current_hierarchy);
    current_hierarchy = new_hierarchy_header();
    segment_count = segment_capacity = 0;
    current_hierarchy->format_type = 'E';
    const COUNT wid = add_model_segment("WID"), one_index = add_model_segment("ONE");
    EXPECT_EQ(build_segment_elements(wid), 0);
    EXPECT_EQ(current_hierarchy->segments[wid]->element_count, kMaxModelEntries);
    // A cut list still counts as success: the return value is 0 and only the message tells that
    // entries are left out.
    EXPECT_EQ(build_segment_elements(one_index), 0);
    // The tag and the one composite. The limit applies to the composite's own components, not to
    // this segment's elements.
    ASSERT_EQ(current_hierarchy->segments[one_index]->element_count, 2);
    EXPECT_EQ(current_hierarchy->segments[one_index]->elements[1]->component_count, kMaxModelEntries);
    // The messages come in the order of the three loads. The last names the composite C900, not
    // the segment ONE that was being built.
    const std::vector<std::string> expected = {
        "Master hierarchy TALL has more segments than the editor can hold; only the first 4000 were loaded.",
        "Segment WID has more elements than the editor can hold; only the first 4000 were loaded.",
        "Composite C900 has more components than the editor can hold; only the first 4000 were loaded.",
    };
    EXPECT_EQ(error_boxes::shown(), expected);
    // Stopping at the limit ends a read early, and that way out must close the files too.
    EXPECT_TRUE(all_file_numbers_free());
}

}  // namespace
