// Real X12 4010 transaction-set maps turned into master standards records
// and master hierarchies, loaded back by the editor's master loader and
// compared with the map files read here line by line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/loaders.h"
#include "hierarchy/model.h"
#include "hierarchy/suite_paths.h"
#include "hierarchy/tests/error_boxes.h"
#include "testsupport/temp_dir.h"
#include "tools/suite_writer.h"
#include "tools/x12_maps.h"

namespace {

// The fixtures live in shared/fixtures/x12-4010 beside the checkout (or a
// level further up for a work tree).
std::string fixture_dir() {
    const char* source = std::getenv("SUITE_SOURCE_DIR");
    std::string dir = source ? source : ".";
    // Climbs one directory per turn, at most four. From /a/b/c/d/e it looks below /a/b/c/d,
    // /a/b/c, /a/b and /a, and the first place that has dataele.xml wins. An empty result makes
    // the fixture skip its tests.
    for (int up = 0; up < 4; ++up) {
        dir += "/..";
        const std::string candidate = dir + "/shared/fixtures/x12-4010";
        struct stat st;
        if (::stat((candidate + "/dataele.xml").c_str(), &st) == 0) return candidate;
    }
    return {};
}

// What the map file says about one segment: requirement is 'M' or 'O', and a repeat_max of -1
// means unbounded.
struct ExpectedSegment {
    std::string tag;
    char requirement;
    int32_t repeat_max;
};
// start and end are indexes into the segment list, both inclusive; level 1 is the innermost loop.
struct ExpectedLoop {
    int start, end, level;
    int32_t repeat;
};

// "&gt;1" (more than one) is unbounded.
int32_t repeat_of(const std::string& t) {
    // The lines are not decoded as XML, so a greater-than sign normally still appears as an
    // entity. "&gt;1" gives -1 and "5" gives 5.
    return t.rfind("&gt;", 0) == 0 || t[0] == '>' ? -1 : std::atoi(t.c_str());
}

// Reads a map file line by line: segments in order with their usage and
// max_use, loops (not wrappers, at least two segments, not starting where an
// outer loop starts) with their repeat and nesting level.
void read_map(const std::string& path, std::vector<ExpectedSegment>& segments, std::vector<ExpectedLoop>& loops) {
    std::ifstream in(path);
    std::string line;
    const std::regex loop_open("<loop xid=\"[^\"]*\"( type=\"([a-z]*)\")?>"), segment_open("<segment xid=\"([^\"]*)\">"),
        tag_text("<(usage|max_use|repeat)>([^<]*)</");
    // An entry for a loop whose closing tag has not been reached. Wrappers are pushed too, so that
    // every closing tag pops its own entry, but `counts` keeps them out of the result.
    struct Open { int start; bool counts; int32_t repeat; };
    std::vector<Open> open;
    std::vector<ExpectedLoop> all;
    // Tells whose usage, max_use or repeat is being read. The same tags also occur inside elements
    // and composites, where they must not overwrite the values of the segment.
    enum { NONE, SEGMENT, LOOP } owner = NONE;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, loop_open)) {
            // The current segment count is the index the loop's first segment will get. Without a
            // type attribute m[2] is empty, so the loop counts; the repeat is 1 unless a tag says
            // otherwise.
            open.push_back({static_cast<int>(segments.size()), m[2] != "wrapper", 1});
            owner = LOOP;
        } else if (line.find("</loop>") != std::string::npos) {
            const Open o = open.back();
            open.pop_back();
            const int end = static_cast<int>(segments.size()) - 1;
            // Loops with fewer than two segments are left out: one segment gives end == start, and
            // none gives end == start - 1. The level is filled in later.
            if (o.counts && end > o.start) all.push_back({o.start, end, 0, o.repeat});
        } else if (std::regex_search(line, m, segment_open)) {
            segments.push_back({m[1], 'O', 1});
            owner = SEGMENT;
        } else if (line.find("<element") != std::string::npos || line.find("<composite") != std::string::npos) {
            owner = NONE;
        } else if (std::regex_search(line, m, tag_text)) {
            // Only usage "R" makes a segment mandatory; any other value leaves it optional.
            if (owner == SEGMENT && m[1] == "usage") segments.back().requirement = m[2] == "R" ? 'M' : 'O';
            if (owner == SEGMENT && m[1] == "max_use") segments.back().repeat_max = repeat_of(m[2]);
            if (owner == LOOP && m[1] == "repeat") open.back().repeat = repeat_of(m[2]);
        }
    }
    // Outer loops close last: keep them in order of their start, outer first.
    std::stable_sort(all.begin(), all.end(), [](const ExpectedLoop& a, const ExpectedLoop& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    for (const ExpectedLoop& l : all) {
        bool clash = false;
        // The outer loop comes first in the sort and so wins a clash. With 3-9 kept, 3-5 is
        // dropped for its shared start, while 5-9 stays, since loops may share an end.
        for (const ExpectedLoop& k : loops) clash |= k.start == l.start || k.end == l.start || k.start == l.end;
        if (!clash) loops.push_back(l);
    }
    // Level 1 innermost; each pass carries the levels one loop further out.
    for (ExpectedLoop& l : loops) l.level = 1;
    // Repeats until the levels have travelled through the deepest nesting. Loops 2-10, 3-8 and 4-6
    // begin at 1, 1, 1, become 2, 2, 1 after the first pass and 3, 2, 1 after the second. As many
    // passes as loops is always enough. Kept loops never share a start, so no two can contain each
    // other and push their levels up without end.
    for (size_t pass = 0; pass < loops.size(); ++pass)
        for (ExpectedLoop& outer : loops)
            for (const ExpectedLoop& inner : loops)
                if (&inner != &outer && inner.start >= outer.start && inner.end <= outer.end)
                    outer.level = std::max(outer.level, inner.level + 1);
}

// Gives each test an initialised engine, a standards path in a temporary directory and recorded
// error boxes. The tests work on the global editor model, which TearDown clears away.
class X12MapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures = fixture_dir();
        // Skipping here leaves SetUp before the engine is initialised; the test body does not run,
        // but TearDown still does.
        if (fixtures.empty()) GTEST_SKIP() << "shared/fixtures/x12-4010 is not beside the checkout";
        std::snprintf(standards_path, sizeof standards_path, "%s/dbms/", dir.path().c_str());
        ASSERT_EQ(INTISAM(12, 40, 4), 0);
        error_boxes::install();
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body at once, with its model still current; it is
        // released here. Tests that finish set the pointer to null after their own release, so
        // nothing is released twice.
        if (current_hierarchy) release_hierarchy(current_hierarchy);
        reset_editor_state();
    }
    testsupport::ScopedTempDir dir;
    std::string fixtures;
};

TEST_F(X12MapsTest, ImportedMastersMatchTheMapFiles) {
    std::map<std::string, suite_data::Element> dictionary;
    std::string error;
    ASSERT_TRUE(x12_maps::read_element_dictionary(fixtures + "/dataele.xml", dictionary, &error)) << error;
    suite_data::StandardVersion pair;
    pair.standard = "X12";
    pair.version = "004010";
    const char* maps[] = {"837.4010.X098.A1.xml", "835.4010.X091.A1.xml"};
    // Both maps go into one pair, so their masters share one set of segment and element records.
    for (const char* map : maps) ASSERT_TRUE(x12_maps::add_map(fixtures + "/" + map, dictionary, pair, &error)) << error;
    ASSERT_EQ(suite_writer::write_standard_version(standards_path, pair, &error), 0) << error;
    set_master_file_names("X12", "004010", 'E');

    for (const char* map : maps) {
        SCOPED_TRACE(map);
        std::vector<ExpectedSegment> segments;
        std::vector<ExpectedLoop> loops;
        read_map(fixtures + "/" + map, segments, loops);
        // Keeps the loop comparison from passing merely because read_map found next to nothing.
        ASSERT_GT(loops.size(), 3u);

        current_hierarchy = new_hierarchy_header();
        segment_count = segment_capacity = 0;
        current_hierarchy->format_type = 'E';
        // The master is looked up by the first three characters of the map's file name, here 837
        // or 835. strncpy adds no zero byte in this case, so the new header's name has to start
        // out zeroed.
        std::strncpy(current_hierarchy->name, map, 3);
        // load_master_segments reads from the open set, so it has to run between opening and
        // closing.
        ASSERT_EQ(open_file_set(&master_hierarchy_file_set), 0);
        load_master_segments();
        ASSERT_EQ(CLIFIL(&master_hierarchy_file_set), 0);

        ASSERT_EQ(segment_count, static_cast<COUNT>(segments.size()));
        for (size_t i = 0; i < segments.size(); ++i) {
            const hierarchy_segment& s = *current_hierarchy->segments[i];
            EXPECT_EQ(s.name, segments[i].tag) << i;
            EXPECT_EQ(s.requirement, segments[i].requirement) << i;
            // A segment that starts a loop is left out here; for it the loop's repeat is compared
            // further down.
            if (!s.loop_start) {
                EXPECT_EQ(s.repeat_max, segments[i].repeat_max) << i;
            }
        }
        size_t used_levels = 0;
        // Counts the level slots in use over all segments. A loop ends after its start, so its
        // last index is at least 1 and 0 marks a free slot. An equal total shows that there are no
        // loops beyond the expected ones, which the checks below would not notice.
        for (COUNT i = 0; i < segment_count; ++i)
            for (int l = 1; l <= 20; ++l) used_levels += current_hierarchy->segments[i]->loop_last[l] > 0;
        EXPECT_EQ(used_levels, loops.size());
        for (const ExpectedLoop& l : loops) {
            const hierarchy_segment& start = *current_hierarchy->segments[l.start];
            const hierarchy_segment& end = *current_hierarchy->segments[l.end];
            EXPECT_EQ(start.loop_start, 1) << l.start;
            EXPECT_EQ(start.loop_repeat, l.repeat) << l.start;
            // The bounds are looked up on the end segment under the loop's level, so this also
            // confirms the level computed by read_map.
            EXPECT_EQ(end.loop_first[l.level], l.start) << l.end << " level " << l.level;
            EXPECT_EQ(end.loop_last[l.level], l.end) << l.end << " level " << l.level;
        }
        // A segment's elements come from the imported standards records.
        COUNT clm = -1;
        // Takes the first NM1 segment; the loop condition stops the search once an index is found.
        for (COUNT i = 0; i < segment_count && clm < 0; ++i)
            if (std::strcmp(current_hierarchy->segments[i]->name, "NM1") == 0) clm = i;
        ASSERT_GE(clm, 0);
        ASSERT_EQ(build_segment_elements(clm), 0);
        EXPECT_GT(current_hierarchy->segments[clm]->element_count, 5);
        // The first data element of NM1 is X12 element 98, and it sits at index 1, not 0.
        EXPECT_STREQ(current_hierarchy->segments[clm]->elements[1]->name, "98");
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
    }
    EXPECT_TRUE(error_boxes::shown().empty());
}

// ---- Every map, as a user would meet its master ------------------------------

// The segments and items of the model, one line per segment.
std::string model_outline() {
    // An element A of type AN with components B and C is written as " A:AN(B,C)". The text is
    // taken before storing and after loading, so a lost, added or reordered item shows up as a
    // difference. Lengths, descriptions and loops are not part of it.
    std::string out;
    for (COUNT i = 0; i < segment_count; ++i) {
        const hierarchy_segment& s = *current_hierarchy->segments[i];
        out += s.name;
        for (COUNT e = 0; e < s.element_count; ++e) {
            out += std::string(" ") + s.elements[e]->name + ":" + s.elements[e]->data_type;
            for (COUNT c = 0; c < s.elements[e]->component_count; ++c)
                out += std::string(c == 0 ? "(" : ",") + s.elements[e]->components[c]->name;
            if (s.elements[e]->component_count > 0) out += ")";
        }
        out += "\n";
    }
    return out;
}

// The reverse of the writer's make_item, recursing through the components in the same way.
// Columns, default value and edit string are not taken over and keep the defaults of Item.
suite_data::Item item_of(const hierarchy_element& e) {
    suite_data::Item item;
    item.element_class = e.element_class;
    item.requirement = e.requirement;
    item.justification = e.justification;
    item.name = e.name;
    item.data_type = e.data_type;
    item.min_length = e.min_length;
    item.max_length = e.max_length;
    item.description = e.description;
    item.edi_position = e.edi_position;
    for (COUNT c = 0; c < e.component_count; ++c) item.components.push_back(item_of(*e.components[c]));
    return item;
}

// The open model as a stored user hierarchy (what Save writes).
suite_data::UserHierarchy user_hierarchy_of_model() {
    // Reads the global model, which must still be current. Header fields not copied here, such as
    // format type and delimiter, keep the defaults of UserHierarchy.
    const hierarchy_header& h = *current_hierarchy;
    suite_data::UserHierarchy u;
    u.name = h.name;
    u.description = h.description;
    u.transaction_set = h.transaction_set_id;
    u.version = h.version;
    for (COUNT i = 0; i < segment_count; ++i) {
        const hierarchy_segment& s = *h.segments[i];
        suite_data::UserSegment us;
        us.name = s.name;
        us.description = s.description;
        us.requirement = s.requirement;
        us.repeat_min = s.repeat_min;
        us.repeat_max = s.repeat_max;
        for (COUNT e = 0; e < s.element_count; ++e) us.items.push_back(item_of(*s.elements[e]));
        u.segments.push_back(us);
        // Recovers the loops from their end segments, the reverse of how the writer spreads them
        // out. If slot 2 of segment 9 holds first 3 and last 9, the loop is 3 to 9 at level 2,
        // with the repeat taken from segment 3.
        for (int l = 1; l <= 20; ++l)
            if (s.loop_last[l] > 0)
                u.loops.push_back({s.loop_first[l], s.loop_last[l], l, h.segments[s.loop_first[l]]->loop_repeat});
    }
    return u;
}

// All the fixture maps imported into one standard (as the import tool is
// run on them): each master opens in New with every segment's elements
// built, every composite of it has its components as the data side reads
// them, and the hierarchy stored from it opens again unchanged, all
// without an error box.
TEST_F(X12MapsTest, EveryMapsMasterOpensWithoutAnErrorBox) {
    std::map<std::string, suite_data::Element> dictionary;
    std::string error;
    ASSERT_TRUE(x12_maps::read_element_dictionary(fixtures + "/dataele.xml", dictionary, &error)) << error;
    suite_data::StandardVersion pair;
    pair.standard = "X12";
    pair.version = "004010";
    std::vector<std::string> maps;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::string name = entry.path().filename().string();
        // Accepts names such as 837.4010.X098.A1.xml and passes over dataele.xml, which is the
        // dictionary and not a map.
        if (name.find(".4010") != std::string::npos && name.size() > 4 && name.substr(name.size() - 4) == ".xml")
            maps.push_back(name);
    }
    // Directory order is not defined; sorting makes the import order, and with it the order of the
    // masters, repeatable.
    std::sort(maps.begin(), maps.end());
    ASSERT_GE(maps.size(), 7u);
    for (const std::string& map : maps)
        ASSERT_TRUE(x12_maps::add_map(fixtures + "/" + map, dictionary, pair, &error)) << error;
    ASSERT_EQ(suite_writer::write_standard_version(standards_path, pair, &error), 0) << error;
    set_master_file_names("X12", "004010", 'E');
    ::mkdir(dir.file("working").c_str(), 0755);
    // The same path without extension serves the writer and the reopening below, so what is read
    // back is what was just stored.
    std::snprintf(user_hierarchy_path, sizeof user_hierarchy_path, "%s", dir.file("working/uqdv").c_str());

    for (const suite_data::MasterHierarchy& master : pair.masters) {
        SCOPED_TRACE(master.name);
        // New: the master's segments, then every segment's elements.
        current_hierarchy = new_hierarchy_header();
        segment_count = segment_capacity = 0;
        current_hierarchy->format_type = 'E';
        std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "%s", master.name.c_str());
        std::snprintf(current_hierarchy->version, sizeof current_hierarchy->version, "004010");
        ASSERT_EQ(open_file_set(&master_hierarchy_file_set), 0);
        load_master_segments();
        ASSERT_EQ(CLIFIL(&master_hierarchy_file_set), 0);
        ASSERT_EQ(segment_count, static_cast<COUNT>(master.segments.size()));
        // The elements can be built only once the segments are loaded, and this happens with the
        // master hierarchy set already closed.
        for (COUNT i = 0; i < segment_count; ++i) EXPECT_EQ(build_segment_elements(i), 0) << i;
        // The data side: an element of the standard that is a composite
        // brings its components.
        for (COUNT i = 0; i < segment_count; ++i) {
            const hierarchy_segment& s = *current_hierarchy->segments[i];
            // Starts at 1 because index 0 is not one of the standard's elements. For the others,
            // the model's own view and the standards records must agree on what is a composite.
            for (COUNT e = 1; e < s.element_count; ++e) {
                const hierarchy_element& item = *s.elements[e];
                EXPECT_EQ(is_composite(&item), is_master_composite(item.name) == 1) << s.name << " " << item.name;
                if (is_composite(&item)) {
                    EXPECT_GT(item.component_count, 0) << s.name << " " << item.name;
                }
            }
        }
        // Taken now because the model is released before the stored copy is loaded.
        const std::string built = model_outline();
        // Open: the hierarchy as stored, read back.
        ASSERT_EQ(suite_writer::write_user_hierarchies(user_hierarchy_path, {user_hierarchy_of_model()}, &error), 0)
            << error;
        release_hierarchy(current_hierarchy);
        current_hierarchy = new_hierarchy_header();
        segment_count = segment_capacity = 0;
        ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
        unsigned char target[kKey1Length];
        make_key1_target(target, master.name.c_str(), "00000", "");
        hierarchy_record r;
        // Finds the first entry whose leading bytes match the target. The length is the name plus
        // 6, so 9 bytes for a three-character name; the "00000" in the target selects the header
        // record.
        ASSERT_EQ(FRSSET(static_cast<COUNT>(user_hierarchy_file_set.tfilno + 1), target, r.bytes,
                         static_cast<COUNT>(master.name.size() + 6)),
                  0);
        // The header is decoded into the new model first; load_user_hierarchy takes no arguments
        // and continues from that model while the set is still open.
        decode_header_record(r, *current_hierarchy);
        load_user_hierarchy();
        ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
        EXPECT_EQ(model_outline(), built);
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
        // Checked for every master, so a failure is reported under the right name. The streamed
        // text is evaluated only when the assertion fails, so front() is never called on an empty
        // list.
        const std::vector<std::string> boxes = error_boxes::shown();
        ASSERT_TRUE(boxes.empty()) << boxes.size() << " error boxes, the first: " << boxes.front();
    }
    // AVLFILNUM gives the start of a run of free file numbers; a run starting at 0 means that no
    // set was left open.
    EXPECT_EQ(AVLFILNUM(37), 0) << "every set closed";
}

// A map or dictionary that cannot be read, is not well-formed XML or lacks
// its document element is refused with a message naming the file (and, for
// malformed XML, the line), and adds nothing to the standard.
TEST(X12MapFiles, AFileThatCannotBeUsedIsRefusedNamingIt) {
    // A plain test outside the fixture class, so it needs neither the shared map files nor the
    // engine.
    testsupport::ScopedTempDir dir;
    struct Case {
        const char* name;
        const char* text;  // nullptr: the file does not exist
        const char* message;
    };
    const Case cases[] = {
        {"missing.xml", nullptr, "cannot read "},
        {"crossed.xml", "<transaction xid=\"997\">\n<loop>\n</transaction>\n", ": line 3: "},
        {"cut.xml", "<transaction xid=\"997\">\n  <segment xid=\"ST\">\n", ": line 3: "},
        {"empty.xml", "", ": line 1: "},
        {"other.xml", "<data_elements/>\n", ": no transaction"},
    };
    // An empty dictionary is enough, since each of these files is refused whatever the dictionary
    // holds.
    const std::map<std::string, suite_data::Element> dictionary;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.text) {
            ASSERT_TRUE(testsupport::write_file(path, c.text));
        }
        // A new pair for each case, so the checks for empty masters and segments see only what
        // this one call did.
        suite_data::StandardVersion pair;
        std::string error;
        EXPECT_FALSE(x12_maps::add_map(path, dictionary, pair, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(pair.masters.empty());
        EXPECT_TRUE(pair.segments.empty());
    }
    const std::string dictionary_path = dir.file("dataele.xml");
    // Well-formed XML with the document element of a map, so only the check for data_elements can
    // refuse it.
    ASSERT_TRUE(testsupport::write_file(dictionary_path, "<transaction xid=\"997\"/>\n"));
    std::map<std::string, suite_data::Element> read;
    std::string error;
    EXPECT_FALSE(x12_maps::read_element_dictionary(dictionary_path, read, &error));
    EXPECT_EQ(error, dictionary_path + ": no data_elements");
}

}  // namespace
