// The checkpoint file: its lines, the reload offered at start-up, refused
// files, and the update timer.
#include <cstring>
#include <filesystem>

#include "editor/checkpoint.h"
#include "editor/window_helpers.h"
#include "editor/pick_list.h"
#include "editor/segment_side.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/model.h"

namespace {

using Checkpoint = EditorTest;


// Builds an element with the values the tests share ('M', 'D', 'L') and returns it unattached; the
// caller appends it to a segment or a composite. current_hierarchy must be set first, since the
// element and its name are made for that hierarchy. The lengths are texts, so an empty one is
// possible, and what goes into the fixed arrays is cut to their size.
hierarchy_element* element(const char* name, const char* description, const char* type, const char* min,
                           const char* max, COUNT position) {
    hierarchy_element* e = new_hierarchy_element(current_hierarchy);
    e->name = copy_hierarchy_text(current_hierarchy, name);
    std::snprintf(e->description, sizeof e->description, "%s", description);
    e->requirement = 'M';
    e->element_class = 'D';
    std::snprintf(e->data_type, sizeof e->data_type, "%s", type);
    std::snprintf(e->min_length, sizeof e->min_length, "%s", min);
    std::snprintf(e->max_length, sizeof e->max_length, "%s", max);
    e->justification = 'L';
    e->edi_position = position;
    return e;
}

// Fills one hierarchy so that each kind of line appears: H for the header, S for a segment, Q for
// its qualifiers, D for an element, C for a component and L for a loop. Q and D lines carry no
// segment number and a C line names no composite; they belong to what was written before them, so
// the order of the lines carries meaning.
TEST_F(Checkpoint, WritesTheLinesOfTheHierarchy) {
    testsupport::write_file(ini_file(), "<STANDARD>@X12@003040@");
    run({"debugger"}, [&] {
        current_hierarchy = new_hierarchy_header();
        hierarchy_header* h = current_hierarchy;
        std::snprintf(h->name, sizeof h->name, "PO850");
        // Three blanks come out as one, both in the file and in the model: the check of
        // h->description after the write shows that write_checkpoint shortens the text in place.
        std::snprintf(h->description, sizeof h->description, "   ");
        h->format_type = 'E';
        std::snprintf(h->envelope_designator, sizeof h->envelope_designator, "X");
        std::snprintf(h->format_delimiter, sizeof h->format_delimiter, "*");
        h->standard_letter = 'X';
        std::snprintf(h->version, sizeof h->version, "003040");
        std::snprintf(h->transaction_set_id, sizeof h->transaction_set_id, "850");
        std::snprintf(h->functional_group_id, sizeof h->functional_group_id, "PO");
        hierarchy_segment* s = new_hierarchy_segment(h);
        std::snprintf(s->name, sizeof s->name, "BEG");
        std::snprintf(s->description, sizeof s->description, "Beginning Segment");
        s->requirement = 'M';
        s->repeat_min = 1;
        s->repeat_max = 1;
        append_segment_node(s);
        append_element_node(0, element("BEG01", "Purpose Code", "ID", "2", "2", 1));
        // The '|' in the description would end the field early, so it is written as <124>.
        hierarchy_element* composite = element("C040", "Ref|erence", "C", "1", "30", 2);
        composite->requirement = 'O';
        append_element_node(0, composite);
        hierarchy_element* component = element("128", "Qualifier", "ID", "2", "3", 1);
        component->default_value = copy_hierarchy_text(h, "ZZ");
        append_component_node(composite, component);
        // Becomes Q|1|2|01|02|1|: the qualifier element, the number of values, the values
        // themselves and last include_default. The count comes before the values so that a reader
        // knows where they stop.
        s->qualifier_element = 1;
        append_string_to_list(&s->qualifier_values, "01", &s->qualifier_capacity, &s->qualifier_count, s);
        append_string_to_list(&s->qualifier_values, "02", &s->qualifier_capacity, &s->qualifier_count, s);
        s->include_default = 1;
        // A loop around the segment, by position key as the segment window keeps it.
        s->position_key = 7;
        s->loop_start = s->loop_end = 1;
        // The array index is the loop's level and the entries are position keys, not segment
        // indexes. The file has indexes: key 7 belongs to the first segment, so both loops are
        // written from 0 to 0, as L|0|0|1|-1| and L|0|0|2|-1|, with the repeat count last.
        s->loop_first[1] = s->loop_last[1] = 7;
        s->loop_first[2] = s->loop_last[2] = 7;
        s->loop_repeat = -1;
        // Tells the writer that loop_first and loop_last hold keys. Without it the 7 would be
        // taken as an index, and there is only one segment.
        loops_in_key_form = 1;

        write_checkpoint();
        EXPECT_EQ(title(), "Single Lattiko - X12 (003040)");   // restored
        EXPECT_EQ(testsupport::read_file(checkpoint_file()),
                  "H|PO850| |E|X|*|X|003040|850|PO|\r\n"
                  "S|BEG|Beginning Segment|0|M|1|1|\r\n"
                  "Q|1|2|01|02|1|\r\n"
                  "D|BEG01|Purpose Code|M|D|ID|L|1|2|2|<0>|<0>|\r\n"
                  "D|C040|Ref<124>erence|O|D|C|L|2|1|30|<0>|<0>|\r\n"
                  "C|128|Qualifier|M|D|ID|L|1|2|3|ZZ|<0>|\r\n"
                  "L|0|0|1|-1|\r\n"
                  "L|0|0|2|-1|\r\n");
        EXPECT_STREQ(h->description, " ");
        headless::menu(task_window(), TASK_EXIT);
    });
}

// Two runs in one process play a crash and the next start. The first opens a stored hierarchy,
// lets the timer write the checkpoint and returns without Exit, so the checkpoint and the lock
// file stay on disk; the second loads the checkpoint and writes it again for comparison.
TEST_F(Checkpoint, ALeftOverCheckpointIsReloadedAsAModifiedHierarchy) {
    std::string written;
    run({}, [&] {
        headless::menu(task_window(), TASK_OPEN);
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        headless::select_row(list, 2);   // PO850
        // A failed ASSERT leaves only the lambda. The test goes on after run, which is why the
        // contents of the file are asserted again there.
        ASSERT_NE(current_hierarchy, nullptr);
        headless::advance(900000);       // the update timer writes the checkpoint
        written = testsupport::read_file(checkpoint_file());
        // The program ends without closing anything (a crash).
    });
    // Makes sure that the stored hierarchy has qualifiers and loops; without such lines the byte
    // comparison at the end would prove little.
    ASSERT_NE(written.find("H|PO850|"), std::string::npos);
    ASSERT_NE(written.find("\r\nQ|"), std::string::npos);
    ASSERT_NE(written.find("\r\nL|"), std::string::npos);

    toolkit::reset_core();
    headless::install();
    headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
    // A new process would start with empty globals. Here they survive the first run, so the model
    // is released and the pointer and both counts are cleared by hand.
    release_hierarchy(current_hierarchy);
    current_hierarchy = nullptr;
    segment_count = segment_capacity = 0;
    // The killed editor's lock file is still there: it is taken over.
    headless::expect_ask("", 0);    // "A workfile dated ... has been detected.": Load
    run({}, [&] {
        ASSERT_EQ(headless::boxes().size(), 1u);
        EXPECT_EQ(headless::boxes()[0].text.rfind("A workfile dated ", 0), 0u);
        EXPECT_EQ(headless::boxes()[0].buttons, (std::vector<std::string>{"Load", "Delete"}));
        ASSERT_NE(current_hierarchy, nullptr);
        // The reloaded work was not saved, so it counts as modified and Exit asks about it. Its
        // origin is set to loaded.
        EXPECT_EQ(hierarchy_modified, 1);
        EXPECT_EQ(hierarchy_origin, HIERARCHY_ORIGIN_LOADED);
        // The first 26 characters are the new time line; after them comes the name, which loading
        // adds to the lock file.
        EXPECT_EQ(testsupport::read_file(lock_file()).substr(26), "PO850\r\n");
        EXPECT_EQ(headless::timers().size(), 1u);
        write_checkpoint();
        // The file read and written again is the same byte for byte, so nothing was lost on the
        // way in or out.
        EXPECT_EQ(testsupport::read_file(checkpoint_file()), written);
        headless::expect_ask("Hierarchy PO850 has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_FALSE(exists(checkpoint_file()));
}

TEST_F(Checkpoint, DeleteAtStartUpRemovesTheFileAndAnUnansweredQuestionKeepsIt) {
    const std::string file = "H|X|<0>|F|<0>|<0>|<0>|<0>|\r\n";
    // Button 1 is Delete. Closing the box is no answer, and the file must then still be there for
    // the next start.
    for (int answer : {1, headless::kCloseBox}) {
        SCOPED_TRACE(answer);
        testsupport::write_file(checkpoint_file(), file);
        headless::expect_ask("", answer);
        bool kept = false;
        run({}, [&] {
            kept = exists(checkpoint_file());
            EXPECT_EQ(current_hierarchy, nullptr);
            // Not Exit: that ends by deleting the checkpoint.
            delete_lock_file();
            shut_down(0);
        });
        EXPECT_EQ(kept, answer == headless::kCloseBox);
        toolkit::reset_core();
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
    }
}

TEST_F(Checkpoint, RefusedFilesLeaveNoHierarchyAndTheTitle) {
    struct Case {
        std::string file;
        const char* message;
    };
    // A good header, put before the rows from the third on, so that what is refused there is the
    // line after it.
    const char* header = "H|PO850|<0>|E|X|*|X|003040|850|PO|\r\n";
    const std::string s = "S|BEG|<0>|0|M|1|1|\r\n";
    // The first two rows must stay first, since they are used without the header: no H line at the
    // start gives "invalid checkpoint file". After the header, a line of unknown kind, an empty
    // one included, gives -2, and a known line with contents that do not fit gives -3. Examples of
    // the latter are an element before any segment, a loop ending at segment 1 when only segment 0
    // exists, and Q|0|3|01|02|1|, which promises three values and has too few fields.
    const Case cases[] = {
        {"S|BEG|<0>|0|M|1|1|\r\n", "Error - invalid checkpoint file."},
        {"", "Error - invalid checkpoint file."},
        {"Z|1|\r\n", "Error - unable to load checkpoint file (rc = -2)."},
        {"\r\n", "Error - unable to load checkpoint file (rc = -2)."},
        {"S|BEG|<0>|x|M|1|1|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        {"D|BEG01|<0>|M|D|ID|L|1|2|2|<0>|<0>|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        {"S|BEG|<0>|0|M|1|1|\r\nL|0|1|1|-1|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        {"S|BEG|<0>|0|M|1|1|\r\nL|0|0|21|-1|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        {"S|BEG|<0>|0|M|1|1|\r\nD|BEG01|<0>|M|D|ID|L|1|2|2|<0>|<0>|\r\nC|X|<0>|M|D|ID|L|1|2|2|<0>|<0>|\r\n",
         "Error - unable to load checkpoint file (rc = -3)."},
        {"S|BEG|<0>|0|M|1|1|\r\nQ|0|3|01|02|1|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        {"S|BEGINNINGSEGMENT|<0>|0|M|1|1|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        // Loops as the stored loop records are refused: one that ends before
        // it starts, one that starts and ends on one segment.
        {"S|A|<0>|0|M|1|1|\r\nS|B|<0>|0|M|1|1|\r\nS|C|<0>|0|M|1|1|\r\nL|2|1|1|5|\r\n",
         "Error - unable to load checkpoint file (rc = -3)."},
        {"S|A|<0>|0|M|1|1|\r\nS|B|<0>|0|M|1|1|\r\nS|C|<0>|0|M|1|1|\r\nL|0|0|1|7|\r\n",
         "Error - unable to load checkpoint file (rc = -3)."},
        // Qualifier values the qualifier dialog and the stored records cannot
        // hold: more than 50, more than 10 characters, an empty one.
        {"S|BEG|<0>|0|M|1|1|\r\nQ|0|1|ABCDEFGHIJK|1|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        {"S|BEG|<0>|0|M|1|1|\r\nQ|0|2|01|<0>|1|\r\n", "Error - unable to load checkpoint file (rc = -3)."},
        {"S|BEG|<0>|0|M|1|1|\r\nQ|0|51|" + [] {
             std::string v;
             // Gives 100 to 150, 51 short values that differ, so that only their number is over
             // the limit.
             for (int i = 0; i < 51; ++i) v += std::to_string(100 + i) + "|";
             return v;
         }() + "1|\r\n",
         "Error - unable to load checkpoint file (rc = -3)."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        toolkit::reset_core();
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
        std::string file = c.file;
        // Comes down to this: rows 0 and 1 are used as they stand, and every later row gets the
        // header in front. Row 2 becomes the H line followed by Z|1|.
        if (file.empty() || file[0] != 'S' || i > 0) file = (i == 0 || i == 1) ? file : header + file;
        testsupport::write_file(checkpoint_file(), file);
        ::unlink(ini_file().c_str());   // each case starts from the first pair
        // Without this the pair left by the run before would still be in force, and the title
        // check could not tell who set it.
        current_standard[0] = current_version[0] = '\0';
        headless::expect_ask("", 0);
        headless::expect_error(c.message);
        run({"debugger"}, [&] {
            EXPECT_EQ(current_hierarchy, nullptr) << file;
            // Segments read before the refused line must be gone too, not just the header.
            EXPECT_EQ(segment_count, 0);
            // The header in most rows names X12 003040. A refused file must not leave that pair in
            // the title.
            EXPECT_EQ(title(), "Single Lattiko - EDIFACT (D96A)") << file;
            headless::menu(task_window(), TASK_EXIT);
        });
        // Checks that the question and the error were both used before the next pass resets the
        // script.
        headless::verify_script_done();
    }
}

// Every text comes back as it was written, also one that reads like the
// codes the file uses for '|', CR, LF and '<', or like an empty field.
TEST_F(Checkpoint, TextsComeBackExactly) {
    // Chosen to be mistaken for codes: "<0>" is how an empty field is written, "<13><10>" reads as
    // a line end and "<124>" as '|'. The others have a '<' that is cut off, doubled or nested, so
    // replacing codes more than once would show.
    const char* texts[] = {"x<124>y", "<0>", "<60>", "<13><10>", "a<b", "<", "<<124>>", "|", "x|y\r\nz",
                           "<0><0>", "<1<124>24>", "<>", "<124"};
    run({"debugger"}, [&] {
        current_hierarchy = new_hierarchy_header();
        hierarchy_header* h = current_hierarchy;
        std::snprintf(h->name, sizeof h->name, "FLAT");
        std::snprintf(h->description, sizeof h->description, "<0>");
        h->format_type = 'F';
        std::snprintf(h->format_delimiter, sizeof h->format_delimiter, "<");
        hierarchy_segment* s = new_hierarchy_segment(h);
        std::snprintf(s->name, sizeof s->name, "HDR");
        std::snprintf(s->description, sizeof s->description, "<124>");
        s->requirement = 'M';
        append_segment_node(s);
        for (const char* text : texts) {
            hierarchy_element* e = element("F", text, "AN", "", "", 0);
            e->default_value = copy_hierarchy_text(h, text);
            e->edit_string = copy_hierarchy_text(h, text);
            append_element_node(0, e);
        }
        // Writes and loads directly within one session, without the start-up question. The model
        // is released in between, so the texts compared afterwards can come only from the file.
        write_checkpoint();
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
        segment_count = segment_capacity = 0;

        ASSERT_EQ(load_checkpoint(), 0);
        // The old pointer was released; h has to be taken again from the global.
        h = current_hierarchy;
        EXPECT_STREQ(h->description, "<0>");
        EXPECT_STREQ(h->format_delimiter, "<");
        ASSERT_EQ(segment_count, 1);
        EXPECT_STREQ(h->segments[0]->description, "<124>");
        ASSERT_EQ(h->segments[0]->element_count, static_cast<COUNT>(std::size(texts)));
        for (size_t i = 0; i < std::size(texts); ++i) {
            const hierarchy_element* e = h->segments[0]->elements[i];
            EXPECT_STREQ(e->description, texts[i]);
            // A null here would mean that a text such as "<0>" was taken for an empty field.
            ASSERT_NE(e->default_value, nullptr) << texts[i];
            EXPECT_STREQ(e->default_value, texts[i]);
            ASSERT_NE(e->edit_string, nullptr) << texts[i];
            EXPECT_STREQ(e->edit_string, texts[i]);
        }
        headless::expect_ask("Hierarchy FLAT has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// A file written before '<' had a code of its own reads as it did: a '<'
// that begins no code stands as itself, the codes of '|', CR and LF decode.
TEST_F(Checkpoint, AFileOfTheOlderFormReadsAsBefore) {
    // Holds '<' both alone and in codes: "1 < 2<13><10>3" must give "1 < 2", a line end and "3",
    // while "<>" and the lone '<' of the delimiter stay as they are.
    testsupport::write_file(checkpoint_file(),
                            "H|FLAT|a<b|F|<0>|<|<0>|<0>|\r\n"
                            "S|HDR|<0>|0|M|1|1|\r\n"
                            "D|F|1 < 2<13><10>3|M|D|AN|L|1|10|x<124>y|<>|\r\n");
    headless::expect_ask("", 0);
    run({"debugger"}, [&] {
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_STREQ(current_hierarchy->description, "a<b");
        EXPECT_STREQ(current_hierarchy->format_delimiter, "<");
        const hierarchy_element* e = current_hierarchy->segments[0]->elements[0];
        EXPECT_STREQ(e->description, "1 < 2\r\n3");
        EXPECT_STREQ(e->default_value, "x|y");
        EXPECT_STREQ(e->edit_string, "<>");
        headless::expect_ask("Hierarchy FLAT has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// Temporary files of checkpoint writes cut short before their rename are
// removed at start-up; other files of similar names stay.
TEST_F(Checkpoint, LeftOverTemporaryFilesAreRemovedAtStartUp) {
    // A leftover is recognised by the checkpoint's name, a dot and exactly six letters or digits.
    // The names that must stay each miss one point: three characters, seven characters, a '-'
    // among the six, and a different beginning.
    const std::vector<std::string> leftovers = {"lattiko.bkp.a1B2c3", "lattiko.bkp.ZZZZZZ"};
    const std::vector<std::string> others = {"lattiko.bkp.old", "lattiko.bkp.a1B2c3d", "lattiko.bkp.a1-2c3",
                                             "xlattiko.bkp.a1B2c3"};
    for (const std::string& name : leftovers) ASSERT_TRUE(testsupport::write_file(working_ + name, "H|X|"));
    for (const std::string& name : others) ASSERT_TRUE(testsupport::write_file(working_ + name, "H|X|"));
    run({}, [&] {
        for (const std::string& name : leftovers) EXPECT_FALSE(exists(working_ + name)) << name;
        for (const std::string& name : others) EXPECT_TRUE(exists(working_ + name)) << name;
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(Checkpoint, AFlatFileRoundTripsWithColumns) {
    // The lines of a flat file are shorter than those of an EDI hierarchy. The header has no
    // standard, version or set, and a D line has two numbers where the EDI form has three: 1 and
    // 10 for FIELD, 11 and 11 for the literal.
    const std::string file =
        "H|FLAT|Orders file|F|<0>|<0>|ORDERS.Q|HOST|\r\n"
        "S|HDR|Header record|0|M|1|1|\r\n"
        "D|FIELD|Order number|M|D|AN|L|1|10|<0>|<0>|\r\n"
        "D|\"X\"|Literal|M|L|AN|L|11|11|<0>|<0>|\r\n";
    testsupport::write_file(checkpoint_file(), file);
    headless::expect_ask("", 0);
    run({"debugger"}, [&] {
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_EQ(current_hierarchy->format_type, 'F');
        EXPECT_STREQ(current_hierarchy->queue_file, "ORDERS.Q");
        ASSERT_EQ(segment_count, 1);
        const hierarchy_element* e = current_hierarchy->segments[0]->elements[1];
        // FIELD takes the columns up to 10, so the literal starts at 11.
        EXPECT_EQ(e->start_column, 11);
        EXPECT_EQ(e->default_value, nullptr);
        EXPECT_STREQ(current_standard, "EDIFACT");   // a flat file keeps the pair
        write_checkpoint();
        EXPECT_EQ(testsupport::read_file(checkpoint_file()), file);
        headless::expect_ask("Hierarchy FLAT has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(Checkpoint, LongLinesRoundTripAndNoWorkFileIsLeftBehind) {
    std::string values;
    // "VALUE10000" to "VALUE10049" are ten characters each, and there are 50 of them: both limits
    // for qualifiers are met exactly. With its separators the list alone is 550 characters, which
    // makes the Q line a long one.
    for (int i = 0; i < 50; ++i) values += "VALUE" + std::to_string(10000 + i) + "|";
    const std::string file =
        "H|FLAT|<0>|F|<0>|<0>|<0>|<0>|\r\n"
        "S|HDR|<0>|0|M|1|1|\r\n"
        "Q|0|50|" + values + "1|\r\n"
        "D|FIELD|<0>|M|D|AN|L|1|10|<0>|<0>|\r\n";
    ASSERT_GT(file.size(), 600u);
    testsupport::write_file(checkpoint_file(), file);
    headless::expect_ask("", 0);
    run({"debugger"}, [&] {
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_EQ(current_hierarchy->segments[0]->qualifier_count, 50);
        write_checkpoint();
        EXPECT_EQ(testsupport::read_file(checkpoint_file()), file);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(working_))
            if (entry.path().filename().string().rfind("lattiko.bkp", 0) == 0)
                names.push_back(entry.path().filename().string());
        // Only the checkpoint itself is left, so the temporary file of the write has taken its
        // name.
        EXPECT_EQ(names, std::vector<std::string>{"lattiko.bkp"});
        headless::expect_ask("Hierarchy FLAT has been modified.", 2);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(Checkpoint, AHeaderOfAPairWithoutMasterFilesOrWithoutAFormatIsRefused) {
    // Each is a single H line with nothing after it, so the refusal with -3 comes from the header.
    // The first differs from the good header of the refusal test only in its version.
    const char* headers[] = {
        "H|PO850|<0>|E|X|*|X|004010|850|PO|\r\n",   // X12 004010 has no master hierarchies
        "H|TMPX|<0>|<0>|<0>|*|X|003040|<0>|<0>|\r\n",   // a header never confirmed
    };
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        testsupport::write_file(checkpoint_file(), header);
        headless::expect_ask("", 0);
        headless::expect_error("Error - unable to load checkpoint file (rc = -3).");
        run({"debugger"}, [&] {
            EXPECT_EQ(current_hierarchy, nullptr);
            headless::menu(task_window(), TASK_EXIT);
        });
        toolkit::reset_core();
        headless::install();
        headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
    }
}

TEST_F(Checkpoint, TheUpdateTimerStartsFromThirtySeconds) {
    run({"debugger"}, [&] {
        // The result has three meanings: above 0 the timer's number, 0 no timer because the
        // interval is under 30000 ms, and -1 a timer that could not be set, reported with an error
        // box.
        EXPECT_EQ(start_update_timer(29999), 0);
        EXPECT_TRUE(headless::timers().empty());
        update_timer = start_update_timer(30000);
        ASSERT_GT(update_timer, 0);
        ASSERT_EQ(headless::timers().size(), 1u);
        EXPECT_EQ(headless::timers()[0].interval, 30000);
        EXPECT_EQ(headless::timers()[0].window, task_window());
        stop_timer(&update_timer);
        // The first call sets the variable to 0, and the second finds nothing to stop. Callers may
        // therefore stop a timer without asking whether it runs.
        stop_timer(&update_timer);
        EXPECT_EQ(update_timer, 0);
        EXPECT_TRUE(headless::timers().empty());
        headless::refuse_next_timer();
        headless::expect_error("Error - unable to set update timer");
        EXPECT_EQ(start_update_timer(60000), -1);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// The timer calls for a write every 30 seconds. If it went on after a failure the same error box
// would come up each time, so one failure stops it and sets update_timer to 0.
TEST_F(Checkpoint, AnUnwritableCheckpointStopsTheTimer) {
    run({"debugger"}, [&] {
        current_hierarchy = new_hierarchy_header();
        std::snprintf(current_hierarchy->name, sizeof current_hierarchy->name, "X");
        current_hierarchy->format_type = 'F';
        update_timer = start_update_timer(30000);
        ::mkdir(checkpoint_file().c_str(), 0755);   // a directory in its place
        headless::expect_error("Error - unable to open backup file.");
        // Moves the clock by exactly one interval: one tick, one attempt to write and one error,
        // as scripted.
        headless::advance(30000);
        EXPECT_EQ(update_timer, 0);
        EXPECT_TRUE(headless::timers().empty());
        ::rmdir(checkpoint_file().c_str());
        release_hierarchy(current_hierarchy);
        current_hierarchy = nullptr;
        headless::menu(task_window(), TASK_EXIT);
    });
}

}  // namespace
