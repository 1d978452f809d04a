// Hierarchies written record by record (in the order and numbering of a
// save) and loaded back into the model must be equal field by field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/loaders.h"
#include "hierarchy/model.h"
#include "hierarchy/tests/error_boxes.h"
#include "testsupport/temp_dir.h"
#include "tools/suite_data.h"
#include "tools/suite_writer.h"

namespace {

using suite_data::Item;
using suite_data::UserHierarchy;
using suite_data::UserSegment;

// Stands for the limited text lengths of the format: a longer text comes back as its first n
// characters, a shorter one unchanged.
std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }
// Stops at one character, so a text made only of blanks keeps its first blank.
std::string rtrim(std::string s) {
    while (s.size() > 1 && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}
// The quotes keep an empty string apart from a null pointer, which prints as none.
std::string opt(const char* s) { return s ? std::string("'") + s + "'" : "none"; }

// ---- A canonical text of a loaded model -----------------------------------
std::string dump_item(const hierarchy_element& e, const std::string& indent) {
    // The fields and their order must match expected_item exactly, since the tests compare the two
    // texts as a whole; a field added to one has to be added to the other.
    std::string out = indent + e.element_class + std::string("|") + e.name + "|" + e.requirement + "|" + e.data_type +
                      "|" + e.min_length + "|" + e.max_length + "|" + e.justification + "|" +
                      std::to_string(e.edi_position) + "|" + std::to_string(e.start_column) + "|" +
                      std::to_string(e.end_column) + "|" + e.description + "|" + opt(e.default_value) + "|" +
                      opt(e.edit_string) + "\n";
    // Components are indented two more spaces, so one attached to the wrong parent shows up in the
    // comparison.
    for (COUNT c = 0; c < e.component_count; ++c) out += dump_item(*e.components[c], indent + "  ");
    return out;
}

std::string dump_model(const hierarchy_header& h) {
    std::string out = std::string("H|") + h.name + "|" + h.description + "|" + h.format_type + "\n";
    // The number of segments comes from the global counter and not from h, so this gives a right
    // result only for the current hierarchy.
    for (COUNT i = 0; i < segment_count; ++i) {
        const hierarchy_segment& s = *h.segments[i];
        out += std::string("S|") + s.name + "|" + s.description + "|" + s.requirement + "|" +
               std::to_string(s.repeat_min) + "|" + std::to_string(s.repeat_max) + "|" + std::to_string(s.depth);
        // loop_start only flags the segment as a loop's first; the number printed is the loop's
        // repeat count.
        if (s.loop_start) out += "|starts " + std::to_string(s.loop_repeat);
        // Levels count from 1, and a loop_last of 0 means that no loop of that level ends at this
        // segment. One segment can close several levels at once.
        for (int l = 1; l <= 20; ++l)
            if (s.loop_last[l] > 0)
                out += "|L" + std::to_string(l) + ":" + std::to_string(s.loop_first[l]) + "-" +
                       std::to_string(s.loop_last[l]);
        // No qualifier is stored as -1, because 0 is the index of the first element.
        if (s.qualifier_element >= 0) {
            out += "|Q" + std::to_string(s.qualifier_element) + "," + std::to_string(s.include_default) + ":";
            for (COUNT q = 0; q < s.qualifier_count; ++q) out += std::string(s.qualifier_values[q]) + ",";
        }
        out += "\n";
        for (COUNT e = 0; e < s.element_count; ++e) out += dump_item(*s.elements[e], "  ");
    }
    return out;
}

// ---- The same text of what was written, as the format gives it back -------
std::string expected_item(const Item& item, bool edi, const std::string& indent) {
    // Only format E gives element lengths back; in other formats they are expected to be empty.
    std::string min = edi ? item.min_length : "", max = edi ? item.max_length : "";
    if (item.data_type[0] == 'C' && edi) {   // a composite's lengths are summed on load
        int lo = 0, hi = 0;
        for (const Item& c : item.components) {
            // Only mandatory components add to the minimum. C040 in the boundary test has a
            // mandatory 2 to 3 and an optional 1 to 30, so it is expected as 2 and 33 although it
            // was written with 0 and 0.
            if (c.requirement == 'M') lo += std::atoi(c.min_length.c_str());
            hi += std::atoi(c.max_length.c_str());
        }
        min = std::to_string(lo);
        max = std::to_string(hi);
    }
    // A requirement of C comes back as O; other letters are unchanged.
    const char req = item.requirement == 'C' ? 'O' : item.requirement;
    // Names, defaults and edit strings keep 97 characters and descriptions 80. The edit string is
    // cut first and then loses its trailing blanks, while a default keeps them. Columns have a
    // meaning only outside format E and are expected as 0 within it.
    std::string out = indent + item.element_class + std::string("|") + cut(item.name, 97) + "|" + req + "|" +
                      item.data_type + "|" + min + "|" + max + "|" + item.justification + "|" +
                      std::to_string(item.edi_position) + "|" + std::to_string(edi ? 0 : item.start_column) + "|" +
                      std::to_string(edi ? 0 : item.end_column) + "|" + cut(item.description, 80) + "|" +
                      (item.default_value.empty() ? "none" : "'" + cut(item.default_value, 97) + "'") + "|" +
                      (item.edit_string.empty() ? "none" : "'" + rtrim(cut(item.edit_string, 97)) + "'") + "\n";
    for (const Item& c : item.components) out += expected_item(c, edi, indent + "  ");
    return out;
}

std::string expected_dump(const UserHierarchy& u) {
    std::string out = "H|" + u.name + "|" + u.description + "|" + u.format_type + "\n";
    for (size_t i = 0; i < u.segments.size(); ++i) {
        const UserSegment& s = u.segments[i];
        int depth = 0;
        const suite_data::Loop* starts = nullptr;
        for (const auto& l : u.loops) {
            // The depth is the number of loops whose range holds the segment, both ends included:
            // a loop from 1 to 3 gives depth 1 to segments 1, 2 and 3.
            if (l.start <= static_cast<int>(i) && static_cast<int>(i) <= l.end) ++depth;
            if (l.start == static_cast<int>(i)) starts = &l;
        }
        const char req = s.requirement == 'C' ? 'O' : s.requirement;
        // A segment that starts a loop reads back with repeat counts of 1 and 1 whatever was
        // written, as the repetition belongs to the loop.
        out += "S|" + s.name + "|" + s.description + "|" + req + "|" + std::to_string(starts ? 1 : s.repeat_min) +
               "|" + std::to_string(starts ? 1 : s.repeat_max) + "|" + std::to_string(depth);
        if (starts) out += "|starts " + std::to_string(starts->repeat);
        // Walking the levels in rising order gives the sequence dump_model prints, however u.loops
        // is ordered.
        for (int level = 1; level <= 20; ++level)
            for (const auto& l : u.loops)
                if (l.end == static_cast<int>(i) && l.level == level)
                    out += "|L" + std::to_string(level) + ":" + std::to_string(l.start) + "-" + std::to_string(l.end);
        if (s.qualifier_element >= 0) {
            out += "|Q" + std::to_string(s.qualifier_element) + "," + std::to_string(s.include_default) + ":";
            for (const std::string& v : s.qualifier_values) out += v + ",";
        }
        out += "\n";
        for (const Item& item : s.items) out += expected_item(item, u.format_type == 'E', "  ");
    }
    return out;
}

class UserLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(dir.file("working").c_str(), 0755);
        std::snprintf(user_hierarchy_path, sizeof user_hierarchy_path, "%s", dir.file("working/uqdv").c_str());
        error_boxes::install();
        // The ISAM layer has to be initialised before a file set is opened, so a failure here
        // stops the test.
        ASSERT_EQ(INTISAM(12, 40, 4), 0);
    }
    void TearDown() override {
        // load() leaves its last model in the global for the test to inspect; the check covers a
        // test that ends before one was made.
        if (current_hierarchy) release_hierarchy(current_hierarchy);
        reset_editor_state();
    }
    void write(const std::vector<UserHierarchy>& hierarchies) {
        std::string error;
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(suite_writer::write_user_hierarchies(user_hierarchy_path, hierarchies, &error), 0) << error;
    }
    // As Open does: the header record by name, then the loader.
    std::string load(const std::string& name) {
        // This lets a test load several hierarchies in turn, but pointers into the previous model
        // are invalid afterwards.
        if (current_hierarchy) release_hierarchy(current_hierarchy);
        current_hierarchy = new_hierarchy_header();
        segment_count = segment_capacity = 0;
        EXPECT_EQ(open_file_set(&user_hierarchy_file_set), 0);
        unsigned char target[kKey1Length];
        make_key1_target(target, name.c_str(), "00000", "");
        hierarchy_record r;
        // As Open does: the first record of the name in key-1 order.
        const COUNT siglen = static_cast<COUNT>(name.size() + 6);
        // The first index has the file number after the data file's. If the record found is not a
        // header, or none is found, only the name is filled in.
        if (FRSSET(static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1), target, r.bytes, siglen) == 0 &&
            record_type(r) == RECORD_HEADER)
            decode_header_record(r, *current_hierarchy);
        else
            std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "%s", name.c_str());
        // The loader takes no arguments: it finds the records by the name in current_hierarchy,
        // which therefore has to be set on both paths above.
        load_user_hierarchy();
        EXPECT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
        return dump_model(*current_hierarchy);
    }
    testsupport::ScopedTempDir dir;
};

Item item(char cls, const std::string& name, char req, const std::string& type, const std::string& min,
          const std::string& max, int edi, const std::string& def = "", const std::string& edit = "") {
    Item i;
    i.element_class = cls;
    i.name = name;
    i.requirement = req;
    i.data_type = type;
    i.min_length = min;
    i.max_length = max;
    i.edi_position = edi;
    // The description is derived from the name, so texts swapped between two items are noticed.
    i.description = "d " + name;
    i.default_value = def;
    i.edit_string = edit;
    return i;
}

TEST_F(UserLoaderTest, TheDemoHierarchiesRoundTrip) {
    // Nested loops sharing an end, a qualified loop with 9 values, long
    // literals and defaults, edit strings on a composite and on its last
    // component, an EDIFACT hierarchy and a flat-file hierarchy.
    const char* source = std::getenv("SUITE_SOURCE_DIR");
    // The test data lies in the source tree, so without this variable the test fails instead of
    // being skipped.
    ASSERT_NE(source, nullptr);
    std::vector<UserHierarchy> hierarchies;
    std::string error;
    ASSERT_TRUE(suite_data::read_user_hierarchy_file(std::string(source) + "/tools/data/user_hierarchies.txt",
                                                     hierarchies, &error))
        << error;
    // An empty list would let the comparison loop below pass without checking anything.
    ASSERT_GE(hierarchies.size(), 3u);
    write(hierarchies);
    // All hierarchies share one database, so each load also shows that the loader stops at the end
    // of its own records.
    for (const UserHierarchy& u : hierarchies) EXPECT_EQ(load(u.name), expected_dump(u)) << u.name;
    EXPECT_TRUE(error_boxes::shown().empty());
}

TEST_F(UserLoaderTest, BoundariesOfTheRecordFormat) {
    UserHierarchy u;
    u.name = std::string(35, 'N');   // the longest name still finds its records
    u.description = "edge cases";
    u.format_type = 'E';
    UserSegment s;
    s.name = "REF";
    s.requirement = 'C';
    s.repeat_min = 0;
    // The value must come back as -1, so the sign has to survive the record's text form.
    s.repeat_max = -1;
    s.items.push_back(item('L', "\"REF\"", 'M', "AN", "3", "3", 0));
    // The lengths rise by one from this item to the next: names of 10 and 11 characters, counting
    // the quotes, and defaults of 11 and 12. Each must come back whole, whichever record holds it.
    s.items.push_back(item('D', "ABCDEFGHIJ", 'C', "AN", "5", "100000", 1, "ABCDEFGHIJK"));
    // The three blanks at the end of the edit string are lost, giving "L:left".
    s.items.push_back(item('L', "\"ABCDEFGHI\"", 'I', "AN", "9", "9", 2, "ABCDEFGHIJKL", "L:left   "));
    // Both texts of 120 characters come back as their first 97.
    s.items.push_back(item('D', "X", 'O', "AN", "1", "1", 3, std::string(120, 'd'), std::string(120, 'e')));
    Item composite = item('D', "C040", 'O', "C", "0", "0", 4, "", "H:own");
    // The composite and this component each have an edit string, so the loader must attach each
    // edit record to the item just before it.
    composite.components.push_back(item('D', "128", 'M', "ID", "2", "3", 0, "", "T:first"));
    // The name is cut to 97 characters. The description made from it, 102 characters long, is cut
    // to 80: "d " and 78 times c.
    composite.components.push_back(item('D', std::string(100, 'c'), 'O', "AN", "1", "30", 1, std::string(15, 'v')));
    s.items.push_back(composite);
    s.qualifier_element = 1;
    s.include_default = 1;
    for (int v = 0; v < 16; ++v) s.qualifier_values.push_back("Q" + std::to_string(v));   // two full records
    u.segments.push_back(s);
    UserSegment empty_loop;   // a qualified loop without values
    empty_loop.name = "N1";
    // Element 0 is a valid qualifier, so the segment must stay qualified even though its value
    // list is empty.
    empty_loop.qualifier_element = 0;
    empty_loop.items.push_back(item('L', "\"N1\"", 'M', "AN", "2", "2", 0));
    u.segments.push_back(empty_loop);
    UserSegment bare;         // followed directly by the next segment: no elements
    bare.name = "N2";
    u.segments.push_back(bare);
    UserSegment last;
    last.name = "SE";
    last.items.push_back(item('L', "\"SE\"", 'M', "AN", "2", "2", 0));
    u.segments.push_back(last);
    // Level 20 is the highest that the two dumps print.
    u.loops.push_back({1, 3, 20, -1});
    UserHierarchy neighbour;     // a name that the first one is a prefix of
    // These 34 letters are also the first 34 of u.name, so a search that compared only them would
    // run into the longer name's records.
    neighbour.name = std::string(35, 'N').substr(0, 34);
    neighbour.segments.push_back(last);
    UserHierarchy header_only;
    header_only.name = "EMPTY";
    write({u, neighbour, header_only});
    EXPECT_EQ(load(u.name), expected_dump(u));
    EXPECT_EQ(load(neighbour.name), expected_dump(neighbour));
    // With no segment records the loader must end at once and leave only the header line.
    EXPECT_EQ(load("EMPTY"), expected_dump(header_only));
    EXPECT_TRUE(error_boxes::shown().empty());
}

}  // namespace

namespace {

// Records written one by one, as a damaged or foreign database may hold them.
class DamagedDatabaseTest : public UserLoaderTest {
protected:
    // The vector stores a copy, so callers can encode the next record into the same variable.
    void add(hierarchy_record& r) { records.push_back(r); }
    void write_raw() {
        ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
        for (hierarchy_record& r : records) ASSERT_EQ(ADDREC(user_hierarchy_file_set.tfilno, r.bytes), 0);
        ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
    }
    hierarchy_segment* segment(const char* name) {
        // Nodes made here only feed the encoders. They belong to scratch and are never attached to
        // current_hierarchy, so load() can replace that without touching them.
        hierarchy_segment* s = new_hierarchy_segment(scratch);
        std::strcpy(s->name, name);
        s->requirement = 'M';
        return s;
    }
    hierarchy_element* element(const char* name, const char* type, int edi) {
        hierarchy_element* e = new_hierarchy_element(scratch);
        e->name = copy_hierarchy_text(scratch, name);
        std::strcpy(e->data_type, type);
        e->element_class = 'D';
        e->requirement = 'M';
        e->justification = 'L';
        std::strcpy(e->min_length, "1");
        std::strcpy(e->max_length, "2");
        e->edi_position = static_cast<COUNT>(edi);
        return e;
    }
    // This runs after TearDown has released the loaded model, and the two trees share no nodes.
    ~DamagedDatabaseTest() override { release_hierarchy(scratch); }
    std::vector<hierarchy_record> records;
    hierarchy_header* scratch = new_hierarchy_header();   // holds the records' sources
};

TEST_F(DamagedDatabaseTest, LoadsWhatIsSoundAndReportsTheRest) {
    const char* name = "DMG";
    hierarchy_header* h = new_hierarchy_header();
    std::strcpy(h->name, name);
    h->format_type = 'E';
    hierarchy_record r;
    encode_header_record(r, *h, 'X');
    add(r);
    release_hierarchy(h);
    // The number after the name is the record's place in the hierarchy. Elements belong to the
    // segment that precedes them in this order, so the numbers below decide what is attached
    // where.
    encode_segment_record(r, name, 10, *segment("BEG"));
    add(r);
    // A data record whose name field and description have no terminating NUL.
    encode_data_record(r, name, 20, *element("353", "ID", 1), 0);
    // The name field has 11 bytes. Filled completely, it must load as ten letters, the last byte
    // being given up for the terminator.
    std::memset(r.bytes + 131, 'A', 11);
    // The description field has 81 bytes and must load as 80 characters.
    std::memset(r.bytes + 43, 'x', 81);
    add(r);
    encode_text_record(r, name, 30, RECORD_DATA_EDIT, "");
    std::memset(r.bytes + 129, 'e', 98);   // an edit text without NUL up to the record's end
    add(r);
    encode_segment_record(r, name, 40, *segment("N1"));
    add(r);
    hierarchy_segment* n1 = segment("N1");
    // N1 gets three elements below, so the highest valid index is 2. The loader is expected to
    // drop the qualifier, report it and still load the elements.
    n1->qualifier_element = 7;             // the segment has no element 7
    int32_t seq = 50;
    std::vector<hierarchy_record> q;
    encode_qualifier_records(q, name, &seq, *n1);
    // n1 has no qualifier values, so this relies on the encoder giving at least one record for a
    // qualified segment.
    add(q[0]);
    // "<LITERAL>" without its literal record, then its edit record.
    encode_data_record(r, name, 60, *element(std::string(12, 'L').c_str(), "AN", 1), 0);
    add(r);
    // This stands where the literal's record would be. The loader has to look at the record type
    // before taking it as the name, and then still use it as the edit string.
    encode_text_record(r, name, 70, RECORD_DATA_EDIT, "X:edit");
    add(r);
    // "<DEFAULT>" followed directly by the item's edit record.
    hierarchy_element* defaulted = element("93", "AN", 2);
    defaulted->default_value = copy_hierarchy_text(scratch, "TWELVE CHARS");
    encode_data_record(r, name, 72, *defaulted, 0);
    add(r);
    encode_text_record(r, name, 74, RECORD_DATA_EDIT, "P:kept");
    add(r);
    // A composite that claims five components but has one.
    encode_data_record(r, name, 80, *element("C001", "C", 2), 5);
    add(r);
    encode_data_record(r, name, 90, *element("355", "ID", 0), 0);
    add(r);
    // The new segment ends the unfinished composite above, which keeps the one component it found
    // instead of waiting for four more.
    encode_segment_record(r, name, 100, *segment("SE"));
    add(r);
    encode_data_record(r, name, 110, *element("96", "N0", 1), 0);
    add(r);
    // A qualified segment whose stored qualifier number is negative (one of
    // 16 bits or more, such as 040000, would wrap to a negative number too).
    encode_segment_record(r, name, 112, *segment("N9"));
    add(r);
    int32_t n9_seq = 114;
    std::vector<hierarchy_record> n9_q;
    // n1 serves only as a convenient source for a well-formed record, which is then altered; the
    // record's position, not its source, makes it belong to N9.
    encode_qualifier_records(n9_q, name, &n9_seq, *n1);
    // Exactly six characters are written over the number, without a terminator.
    std::memcpy(n9_q[0].bytes + 130, "-00002", 6);
    add(n9_q[0]);
    encode_data_record(r, name, 116, *element("98", "ID", 1), 0);
    add(r);
    // Loop records: one sound, one naming a segment that does not exist, one
    // with a level the segments cannot hold.
    encode_loop_record(r, name, 120, *segment("SE"), 0, 2, 1, 5);
    add(r);
    // The figures after the segment are the loop's first segment, last segment and level. Only
    // four segments are loaded, so 99 points outside the model.
    encode_loop_record(r, name, 130, *segment("SE"), 99, 2, 2, 5);
    add(r);
    // Level 25 would index beyond the loop arrays' highest level if it were stored unchecked.
    encode_loop_record(r, name, 140, *segment("SE"), 0, 2, 25, 5);
    add(r);
    // ... and one whose end lies before its start.
    encode_loop_record(r, name, 145, *segment("SE"), 2, 1, 3, 5);
    add(r);
    write_raw();

    // load() also dumps the model, so each loaded text is read once in full, which would expose a
    // missing terminator in the sanitizer build.
    const std::string model = load(name);
    ASSERT_EQ(segment_count, 4);
    hierarchy_segment* beg = current_hierarchy->segments[0];
    ASSERT_EQ(beg->element_count, 1);
    EXPECT_STREQ(beg->elements[0]->name, "AAAAAAAAAA");
    EXPECT_EQ(std::strlen(beg->elements[0]->description), 80u);
    EXPECT_EQ(std::string(beg->elements[0]->edit_string), std::string(98, 'e'));   // bounded by the record
    hierarchy_segment* n1_loaded = current_hierarchy->segments[1];
    EXPECT_EQ(n1_loaded->qualifier_element, -1);
    ASSERT_EQ(n1_loaded->element_count, 3);
    // The name must be empty and not null, because dump_item joins it to a string and a null
    // pointer is undefined there.
    EXPECT_STREQ(n1_loaded->elements[0]->name, "");          // its literal record is missing
    EXPECT_STREQ(n1_loaded->elements[0]->edit_string, "X:edit");   // the following record is not lost
    EXPECT_EQ(n1_loaded->elements[1]->default_value, nullptr);     // its default record is missing
    EXPECT_STREQ(n1_loaded->elements[1]->edit_string, "P:kept");
    ASSERT_EQ(n1_loaded->elements[2]->component_count, 1);  // stopped at the next segment
    hierarchy_segment* se = current_hierarchy->segments[2];
    ASSERT_EQ(se->element_count, 1);
    EXPECT_STREQ(se->elements[0]->name, "96");
    EXPECT_EQ(se->loop_last[1], 2);
    // The record with start 99 is refused as a whole, so its valid end at segment 2 leaves no
    // trace either.
    EXPECT_EQ(se->loop_last[2], 0);
    EXPECT_EQ(current_hierarchy->segments[0]->loop_start, 1);
    EXPECT_EQ(se->loop_start, 0);
    // The record from 2 back to 1 would have marked N1 as a loop end and SE as a loop start;
    // neither may happen.
    EXPECT_EQ(n1_loaded->loop_end, 0);
    hierarchy_segment* n9 = current_hierarchy->segments[3];
    EXPECT_EQ(n9->qualifier_element, -1);
    EXPECT_EQ(n9->element_count, 1);
    // The three bad loop records share one message and each bad qualifier has its own, 1 + 2 = 3.
    // The missing literal, default and component records are passed over without a message.
    EXPECT_EQ(error_boxes::shown().size(), 3u);   // the loop records, the two qualifiers
    (void)model;
}

TEST_F(DamagedDatabaseTest, AHierarchyWithoutHeaderDoesNotDisturbItsNeighbour) {
    for (const char* name : {"ABC", "ABCD"}) {
        hierarchy_record r;
        // Only ABCD gets a header. ABC comes first in key order and is a prefix of it, so either
        // load could pick up the other's records if names were compared too loosely.
        if (std::strcmp(name, "ABCD") == 0) {
            hierarchy_header* h = new_hierarchy_header();
            std::strcpy(h->name, name);
            h->format_type = 'E';
            encode_header_record(r, *h, 'X');
            add(r);
            release_hierarchy(h);
        }
        encode_segment_record(r, name, 10, *segment("ST"));
        add(r);
        // The element is named after its hierarchy, so the checks below show whose records were
        // loaded.
        encode_data_record(r, name, 20, *element(name, "AN", 1), 0);
        add(r);
    }
    write_raw();
    load("ABCD");
    ASSERT_EQ(segment_count, 1);
    ASSERT_EQ(current_hierarchy->segments[0]->element_count, 1);
    EXPECT_STREQ(current_hierarchy->segments[0]->elements[0]->name, "ABCD");
    load("ABC");   // its records are still there without the header
    ASSERT_EQ(segment_count, 1);
    EXPECT_STREQ(current_hierarchy->segments[0]->elements[0]->name, "ABC");
    // A missing header is not reported as an error.
    EXPECT_TRUE(error_boxes::shown().empty());
}

}  // namespace
