// Export of hierarchies into import/export files and their import, through
// the task window's commands and the Export Hierarchy dialog.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "editor/hierarchy_files.h"
#include "editor/import_export.h"
#include "editor/pick_list.h"
#include "editor/tests/editor_fixture.h"
#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"

namespace {

using Records = std::vector<std::string>;   // whole 227-byte records, in key order
using Database = std::map<std::string, Records>;   // by hierarchy name

const char* kExportPrompt = "Specify The Export File Name. . .";
const char* kImportPrompt = "Specify The Import File Name. . .";

// Every record of an open file set read in the order of its first key,
// grouped by hierarchy name.
Database read_all(const IFIL& set) {
    Database db;
    hierarchy_record r;
    const COUNT key = static_cast<COUNT>(set.tfilno + 1);
    for (COUNT rc = FRSREC(key, r.bytes); rc == 0; rc = NXTREC(key, r.bytes)) {
        char name[37] = {};
        record_text(r, hierarchy_field::kName, hierarchy_field::kNameWidth, name, sizeof name);
        db[name].emplace_back(reinterpret_cast<const char*>(r.bytes), kHierarchyRecordLength);
    }
    return db;
}

Database user_database() {
    user_hierarchy_file_set.tfilno = -1;
    EXPECT_EQ(open_file_set(&user_hierarchy_file_set), 0);
    Database db = read_all(user_hierarchy_file_set);
    CLIFIL(&user_hierarchy_file_set);
    return db;
}

Database port_database(const std::string& base) {
    std::snprintf(port_path, sizeof port_path, "%s", base.c_str());
    port_file_set.tfilno = -1;
    EXPECT_EQ(OPNIFIL(&port_file_set), 0) << base;
    Database db = read_all(port_file_set);
    CLIFIL(&port_file_set);
    return db;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImportExport : public EditorTest {
protected:
    XI_OBJ export_dialog() { return xi_win_to_itf(headless::find_window("Export Hierarchy")); }

    // Export command on the file; the dialog is left open.
    XI_OBJ open_export(const std::string& file) {
        headless::expect_open_file(kExportPrompt, file);
        headless::menu(task_window(), TASK_EXPORT);
        XI_OBJ dialog = export_dialog();
        EXPECT_TRUE(xi_itf_alive(dialog));
        return dialog;
    }
    void export_name(XI_OBJ dialog, const std::string& name) {
        XI_OBJ field = xi_get_obj(dialog, 406);
        xi_set_text(field, "");
        headless::type(field, name);
        headless::click(xi_get_obj(dialog, 409));
    }
    // Import command on the file; `boxes` scripts the boxes that follow the file chooser.
    void import(const std::string& file, const std::function<void()>& boxes) {
        headless::expect_open_file(kImportPrompt, file);
        boxes();
        headless::menu(task_window(), TASK_IMPORT);
    }
    std::string exported(const std::string& name, const std::string& base) {
        return "Hierarchy " + name + " Successfully Exported To\n\n" + base + ".DAT\n" + base + ".IDX";
    }
};

TEST_F(ImportExport, ExportedHierarchiesImportBackIdentical) {
    run({}, [&] {
        const std::string file = working_ + "PORT.DAT";
        const std::string kept = title();
        XI_OBJ dialog = open_export(file);
        EXPECT_EQ(title(), "** Export Hierarchy **");
        // The stored names are offered at once; the file is shown without its extension.
        EXPECT_EQ(open_pick_list_count(), 1);
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 408)), "PORT");

        // Two hierarchies collect in one file; the dialog stays for more.
        headless::expect_note(exported("PO850", "PORT"));
        export_name(dialog, "PO850");
        EXPECT_EQ(open_pick_list_count(), 0);
        // The file field only shows; a name chosen from the list is exported as typed ones are.
        headless::type(xi_get_obj(dialog, 408), "ZZ");
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 408)), "PORT");
        headless::click_pick_button(xi_get_obj(dialog, 406));
        XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
        for (int row = 0; row < xi_list_row_count(list); ++row)
            if (xi_list_cell_text(list, row, 0) == "ORDERS-FLAT") headless::select_row(list, row);
        EXPECT_EQ(xi_get_text(xi_get_obj(dialog, 406)), "ORDERS-FLAT");
        headless::expect_note(exported("ORDERS-FLAT", "PORT"));
        headless::click(xi_get_obj(dialog, 409));
        EXPECT_EQ(title(), "** Exporting Hierarchy   ORDERS-FLAT **");
        // Exporting one again asks; Cancel leaves the file as it is, Overwrite replaces it.
        headless::expect_ask("Overwrite Existing Exported Hierarchy\n\nPO850 ?", 1);
        export_name(dialog, "PO850");
        headless::expect_ask("Overwrite Existing Exported Hierarchy\n\nPO850 ?", 0);
        headless::expect_note(exported("PO850", "PORT"));
        export_name(dialog, "PO850");
        headless::click(xi_get_obj(dialog, 410));
        EXPECT_FALSE(xi_itf_alive(dialog));
        EXPECT_EQ(title(), kept);

        const Database stored = user_database();
        const Database port = port_database(working_ + "PORT");
        ASSERT_EQ(port.size(), 2u);
        EXPECT_EQ(port.at("PO850"), stored.at("PO850"));
        EXPECT_EQ(port.at("ORDERS-FLAT"), stored.at("ORDERS-FLAT"));

        // PO850 is gone from the user database; ORDERS-FLAT is skipped, PO850 comes back.
        user_hierarchy_file_set.tfilno = -1;
        ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
        delete_hierarchy_records("PO850");
        CLIFIL(&user_hierarchy_file_set);
        import(file, [&] {
            headless::expect_ask("Overwrite Existing Hierarchy\n\nORDERS-FLAT ?", 1);
            headless::expect_note("1 Hierarchy has been imported.");
        });
        EXPECT_EQ(user_database(), stored);
        EXPECT_EQ(title(), kept);

        // Overwritten hierarchies count as imported.
        import(file, [&] {
            headless::expect_ask("Overwrite Existing Hierarchy\n\nORDERS-FLAT ?", 0);
            headless::expect_ask("Overwrite Existing Hierarchy\n\nPO850 ?", 0);
            headless::expect_note("2 Hierarchies have been imported.");
        });
        EXPECT_EQ(user_database(), stored);
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST_F(ImportExport, ExportDialogRefusesWhatItCannotExport) {
    run({}, [&] {
        const std::string file = working_ + "port.dat";
        XI_OBJ dialog = open_export(file);
        headless::expect_error("A Hierarchy Name must be specified.");
        headless::click(xi_get_obj(dialog, 409));
        // A name that is not stored is not reported as exported.
        headless::expect_error("Hierarchy NOPE is not a user defined hierarchy.");
        export_name(dialog, "NOPE");
        EXPECT_TRUE(port_database(working_ + "port").empty());
        // Blanks typed after a name are no part of it; blanks alone are no name.
        headless::expect_error("A Hierarchy Name must be specified.");
        export_name(dialog, "   ");
        headless::expect_note(exported("PO850", "port"));
        export_name(dialog, "PO850  ");
        EXPECT_EQ(port_database(working_ + "port").size(), 1u);
        // Escape leaves the dialog, also while its pick list is open.
        headless::click_pick_button(xi_get_obj(dialog, 406));
        EXPECT_EQ(open_pick_list_count(), 1);
        headless::key(xi_get_window(dialog), K_ESC);
        EXPECT_FALSE(xi_itf_alive(dialog));
        EXPECT_EQ(open_pick_list_count(), 0);

        // An empty name once ".DAT" is cut off.
        dialog = open_export(working_ + ".DAT");
        headless::expect_error("The name of the export file must be specified.");
        export_name(dialog, "PO850");
        headless::key(xi_get_window(dialog), K_ESC);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// Files that are not import/export files are refused by both commands and
// left byte for byte as they were; a missing file is not created by Import.
TEST_F(ImportExport, ForeignAndDamagedFilesAreRefusedUntouched) {
    run({}, [&] {
        user_database();   // the engine has started
        // An engine file pair of another layout.
        static const ISEG segments[] = {{0, 8, 0}};
        static const IIDX index[] = {{8, 0, 0, 0, 32, 1, segments, "Olkey", nullptr, nullptr, nullptr}};
        std::string other = working_ + "other";
        IFIL other_set{other.c_str(), -1, 100, 4096, 1, 1, 4096, 1, index, nullptr, nullptr, -1};
        ASSERT_EQ(CREIFIL(&other_set), 0);
        unsigned char record[100] = {'K', 'E', 'Y', '0', '0', '0', '0', '1'};
        ASSERT_EQ(ADDREC(other_set.tfilno, record), 0);
        ASSERT_EQ(CLIFIL(&other_set), 0);
        // Bytes that are no engine file at all, in upper-case names.
        ASSERT_TRUE(testsupport::write_file(working_ + "JUNK.DAT", std::string(600, 'x')));
        ASSERT_TRUE(testsupport::write_file(working_ + "JUNK.IDX", std::string(300, 'y')));
        const std::vector<std::string> files = {other + ".dat", other + ".idx", working_ + "JUNK.DAT",
                                                working_ + "JUNK.IDX"};
        std::vector<std::string> before;
        for (const std::string& f : files) before.push_back(file_bytes(f));

        for (const char* base : {"other", "JUNK"}) {
            const std::string path = working_ + base;
            import(path + ".dat", [&] {
                headless::expect_error(std::string(base) + " is not a hierarchy import/export file.");
                headless::expect_note("No hierarchies have been imported.");
            });
            XI_OBJ dialog = open_export(path + ".dat");
            headless::expect_error(std::string(base) + " is not a hierarchy import/export file.");
            export_name(dialog, "PO850");
            headless::key(xi_get_window(dialog), K_ESC);
        }
        for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(file_bytes(files[i]) == before[i]) << files[i];

        // An import/export file without records.
        std::snprintf(port_path, sizeof port_path, "%sempty", working_.c_str());
        port_file_set.tfilno = -1;
        ASSERT_EQ(CREIFIL(&port_file_set), 0);
        ASSERT_EQ(CLIFIL(&port_file_set), 0);
        import(working_ + "empty.DAT", [&] {
            headless::expect_error("Error reading selected file. empty may not be a hierarchy import/export file.");
            headless::expect_note("No hierarchies have been imported.");
        });

        import(working_ + "absent.DAT", [&] {
            headless::expect_error("absent is not a hierarchy import/export file.");
            headless::expect_note("No hierarchies have been imported.");
        });
        EXPECT_FALSE(exists(working_ + "absent.dat"));
        EXPECT_FALSE(exists(working_ + "absent.idx"));
        headless::menu(task_window(), TASK_EXIT);
    });
}

// The user database itself, reached under a reserved name or through links
// of another name, is never opened as an import/export file.
TEST_F(ImportExport, TheUserDatabaseIsNoImportExportFile) {
    run({}, [&] {
        const Database stored = user_database();
        import(working_ + "uqdv.dat", [&] {
            headless::expect_error("EDI System File names cannot be used. Choose another name.");
        });
        ASSERT_EQ(::symlink((working_ + "uqdv.dat").c_str(), (working_ + "alias.dat").c_str()), 0);
        ASSERT_EQ(::symlink((working_ + "uqdv.idx").c_str(), (working_ + "alias.idx").c_str()), 0);
        import(working_ + "alias.dat", [&] {
            headless::expect_error("alias is not a hierarchy import/export file.");
            headless::expect_note("No hierarchies have been imported.");
        });
        XI_OBJ dialog = open_export(working_ + "alias.dat");
        headless::expect_error("alias is not a hierarchy import/export file.");
        export_name(dialog, "PO850");
        headless::key(xi_get_window(dialog), K_ESC);
        EXPECT_EQ(user_database(), stored);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// Records of a name that do not begin with the hierarchy's header record
// are not merged into the user database; the other hierarchies are imported,
// one with a name of the longest length completely.
TEST_F(ImportExport, RecordsWithoutTheirHeaderAreNotImported) {
    run({}, [&] {
        const Database stored = user_database();
        const std::string longest(35, 'N');   // the longest name: 35 characters and the NUL
        std::snprintf(port_path, sizeof port_path, "%sbroken", working_.c_str());
        port_file_set.tfilno = -1;
        ASSERT_EQ(CREIFIL(&port_file_set), 0);
        for (const auto& [name, records] : stored) {
            // PO850 without its header record, renamed PO851 so that it is new.
            for (size_t i = 0; i < records.size(); ++i) {
                hierarchy_record r;
                std::memcpy(r.bytes, records[i].data(), kHierarchyRecordLength);
                if (name == "PO850") {
                    if (i == 0) continue;
                    r.bytes[hierarchy_field::kName + 4] = '1';
                } else if (name == "ORDERS96") {
                    std::memcpy(r.bytes + hierarchy_field::kName, longest.c_str(), longest.size() + 1);
                } else {
                    continue;
                }
                ASSERT_EQ(ADDREC(port_file_set.tfilno, r.bytes), 0);
            }
        }
        ASSERT_EQ(CLIFIL(&port_file_set), 0);
        import(working_ + "broken.dat", [&] {
            headless::expect_error("The records of PO851 in broken do not form a hierarchy and were not imported.");
            headless::expect_note("1 Hierarchy has been imported.");
        });
        const Database after = user_database();
        EXPECT_EQ(after.count("PO851"), 0u);
        ASSERT_EQ(after.count(longest), 1u);
        const Records& copy = after.at(longest);
        const Records& original = stored.at("ORDERS96");
        ASSERT_EQ(copy.size(), original.size());
        for (size_t i = 0; i < copy.size(); ++i)
            EXPECT_TRUE(copy[i].substr(hierarchy_field::kSequence) == original[i].substr(hierarchy_field::kSequence));
        headless::menu(task_window(), TASK_EXIT);
    });
}

// A name that holds ':' can only come in by import (it cannot be typed).
// Chosen from a pick list it is the whole stored name that the dialogs act
// on, never the shorter name of another hierarchy before its ':'.
TEST_F(ImportExport, ImportedNamesWithAColonAreOpenedAndDeletedExactly) {
    const std::string colon_name = "PO850:X";
    run({}, [&] {
        const Database stored = user_database();
        std::snprintf(port_path, sizeof port_path, "%scolon", working_.c_str());
        port_file_set.tfilno = -1;
        ASSERT_EQ(CREIFIL(&port_file_set), 0);
        for (const std::string& record : stored.at("ORDERS96")) {
            hierarchy_record r;
            std::memcpy(r.bytes, record.data(), kHierarchyRecordLength);
            std::memset(r.bytes + hierarchy_field::kName, 0, hierarchy_field::kNameWidth);
            std::memcpy(r.bytes + hierarchy_field::kName, colon_name.data(), colon_name.size());
            ASSERT_EQ(ADDREC(port_file_set.tfilno, r.bytes), 0);
        }
        ASSERT_EQ(CLIFIL(&port_file_set), 0);
        import(working_ + "colon.dat", [&] { headless::expect_note("1 Hierarchy has been imported."); });
        ASSERT_EQ(user_database().count(colon_name), 1u);

        // Looked for as a user would: in the rows shown, scrolling down a
        // list too short for every name.
        auto choose = [](const std::string& name) {
            XI_OBJ list = xi_get_obj(newest_pick_list(), kPickListCid);
            for (int scrolled = 0; scrolled < 10; ++scrolled) {
                for (int row = 0; row < xi_list_row_count(list); ++row)
                    if (xi_list_cell_text(list, row, 0) == name) return headless::select_row(list, row);
                headless::scroll_list(list, 1);
            }
            ADD_FAILURE() << name << " is not offered";
        };

        // Open: the pick list opens at once; the ORDERS96 copy is loaded, not PO850.
        headless::menu(task_window(), TASK_OPEN);
        XI_OBJ open_dialog = xi_win_to_itf(headless::find_window("Open User Defined Hierarchy"));
        ASSERT_TRUE(xi_itf_alive(open_dialog));
        choose(colon_name);
        ASSERT_NE(current_hierarchy, nullptr);
        EXPECT_EQ(std::string(current_hierarchy->name), colon_name);
        EXPECT_STREQ(current_standard, "EDIFACT");

        // Export writes the whole name's records.
        XI_OBJ export_dialog = open_export(working_ + "OUT.DAT");
        choose(colon_name);
        EXPECT_EQ(xi_get_text(xi_get_obj(export_dialog, 406)), colon_name);
        headless::expect_note(exported(colon_name, "OUT"));
        headless::click(xi_get_obj(export_dialog, 409));
        headless::click(xi_get_obj(export_dialog, 410));
        const Database port = port_database(working_ + "OUT");
        ASSERT_EQ(port.size(), 1u);
        EXPECT_EQ(port.count(colon_name), 1u);

        // Delete: the confirmation names it whole, and PO850 is left as it was.
        headless::menu(task_window(), TASK_DELETE);
        XI_OBJ delete_dialog = xi_win_to_itf(headless::find_window("Delete Hierarchy"));
        ASSERT_TRUE(xi_itf_alive(delete_dialog));
        headless::click_pick_button(xi_get_obj(delete_dialog, 456));
        choose(colon_name);
        EXPECT_EQ(xi_get_text(xi_get_obj(delete_dialog, 456)), colon_name);
        headless::expect_ask("About to delete hierarchy " + colon_name + ".", 0);
        headless::click(xi_get_obj(delete_dialog, 457));
        headless::key(xi_get_window(delete_dialog), K_ESC);
        EXPECT_EQ(user_database(), stored);
        headless::menu(task_window(), TASK_EXIT);
    });
}

// The hierarchy open in the editor is never replaced by an import, stored
// or not: it is skipped with a note that names it, and the others come in.
TEST_F(ImportExport, TheOpenHierarchyIsSkippedWithANote) {
    run({}, [&] {
        const Database stored = user_database();
        // A file with other copies of PO850 and ORDERS96, and a new one.
        std::snprintf(port_path, sizeof port_path, "%sother", working_.c_str());
        port_file_set.tfilno = -1;
        ASSERT_EQ(CREIFIL(&port_file_set), 0);
        for (const char* name : {"PO850", "ORDERS96"}) {
            for (const std::string& record : stored.at(name)) {
                hierarchy_record r;
                std::memcpy(r.bytes, record.data(), kHierarchyRecordLength);
                r.bytes[hierarchy_field::kDescription] = '*';
                ASSERT_EQ(ADDREC(port_file_set.tfilno, r.bytes), 0);
            }
        }
        for (const std::string& record : stored.at("PO850")) {
            hierarchy_record r;
            std::memcpy(r.bytes, record.data(), kHierarchyRecordLength);
            std::memcpy(r.bytes + hierarchy_field::kName, "PO851", 5);
            ASSERT_EQ(ADDREC(port_file_set.tfilno, r.bytes), 0);
        }
        ASSERT_EQ(CLIFIL(&port_file_set), 0);

        open_stored("PO850");
        ASSERT_NE(current_hierarchy, nullptr);
        const std::string description = current_hierarchy->description;
        import(working_ + "other.dat", [&] {
            headless::expect_ask("Overwrite Existing Hierarchy\n\nORDERS96 ?", 0);
            headless::expect_note("Hierarchy PO850 is open in the editor and was not imported.");
            headless::expect_note("2 Hierarchies have been imported.");
        });
        EXPECT_EQ(std::string(current_hierarchy->description), description);
        const Database after = user_database();
        EXPECT_EQ(after.at("PO850"), stored.at("PO850"));
        EXPECT_NE(after.at("ORDERS96"), stored.at("ORDERS96"));
        EXPECT_EQ(after.count("PO851"), 1u);

        // Without the hierarchy open, its copy is offered as any stored one.
        do_task_command(TASK_CLOSE);
        ASSERT_EQ(current_hierarchy, nullptr);
        import(working_ + "other.dat", [&] {
            headless::expect_ask("Overwrite Existing Hierarchy\n\nORDERS96 ?", 1);
            headless::expect_ask("Overwrite Existing Hierarchy\n\nPO850 ?", 0);
            headless::expect_ask("Overwrite Existing Hierarchy\n\nPO851 ?", 1);
            headless::expect_note("1 Hierarchy has been imported.");
        });
        EXPECT_NE(user_database().at("PO850"), stored.at("PO850"));
        headless::menu(task_window(), TASK_EXIT);
    });
}

TEST(PortFileBaseName, CutsOnlyTheDatExtension) {
    const struct { const char* chosen; const char* base; } cases[] = {
        {"PORT.DAT", "PORT"}, {"port.dat", "port"}, {"Port.Dat", "Port"}, {"a.b.DAT", "a.b"},
        {".DAT", ""},         {"DAT", "DAT"},       {"x.idx", "x.idx"},   {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(port_file_base_name(c.chosen), c.base) << c.chosen;
}

}  // namespace

namespace {

// On a disk that fills up part way through an export, success is said only
// of a file that holds the whole hierarchy.  The copied records may stay in
// the engine's buffers until the file closes, so the close is where a full
// disk can refuse them; the limits step through that band.
TEST_F(ImportExport, AnExportOnAFullDiskIsNeverReportedAsDone) {
    int refused = 0;
    std::vector<std::string> unexpected;
    run({}, [&] {
        const Database stored = user_database();
        ASSERT_EQ(stored.count("PO850"), 1u);
        for (rlim_t limit = 4096; limit <= 64 * 1024; limit += 4096) {
            const std::string base = working_ + "FULL" + std::to_string(limit);
            XI_OBJ dialog = open_export(base + ".DAT");
            headless::clear_boxes();
            // The boxes differ with the place the disk fills: collect them.
            headless::set_failure_handler([&](const std::string& what) { unexpected.push_back(what); });
            {
                file_size_limit full(limit);
                ASSERT_TRUE(full.ok());
                export_name(dialog, "PO850");
            }
            headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });
            bool said_done = false;
            for (const headless::Box& box : headless::boxes())
                if (box.text.find("Successfully Exported") != std::string::npos) said_done = true;
            headless::click(xi_get_obj(dialog, 410));
            if (said_done) {
                const Database port = port_database(base);
                ASSERT_EQ(port.count("PO850"), 1u) << "limit " << limit;
                EXPECT_EQ(port.at("PO850"), stored.at("PO850")) << "limit " << limit;
            } else {
                ++refused;
            }
        }
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_GT(refused, 0);
}

}  // namespace

namespace {

// An import on a disk that fills up part way never leaves a hierarchy in
// part: a copy that fails is undone, also when the disk refuses the undo
// and the database's close with it; the undo is then written at the
// database's next opening, which the failed close does not prevent.  The
// limits step through the band where the disk fills.
TEST_F(ImportExport, AnImportOnAFullDiskLeavesNoHierarchyInPart) {
    int close_failures = 0;
    std::vector<std::string> boxes;
    run({}, [&] {
        const Database stored = user_database();
        // Another copy of ORDERS96 (replacing the stored one) and PO850 as
        // the new PO851.
        std::snprintf(port_path, sizeof port_path, "%sbig", working_.c_str());
        port_file_set.tfilno = -1;
        ASSERT_EQ(CREIFIL(&port_file_set), 0);
        for (const char* name : {"ORDERS96", "PO850"}) {
            for (const std::string& record : stored.at(name)) {
                hierarchy_record r;
                std::memcpy(r.bytes, record.data(), kHierarchyRecordLength);
                if (name[0] == 'O') r.bytes[hierarchy_field::kDescription] = '*';
                else r.bytes[hierarchy_field::kName + 4] = '1';
                ASSERT_EQ(ADDREC(port_file_set.tfilno, r.bytes), 0);
            }
        }
        ASSERT_EQ(CLIFIL(&port_file_set), 0);
        const Database port = port_database(working_ + "big");

        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            struct stat data {}, index {};
            ASSERT_EQ(::stat((working_ + "uqdv.dat").c_str(), &data), 0);
            ASSERT_EQ(::stat((working_ + "uqdv.idx").c_str(), &index), 0);
            headless::clear_boxes();
            // The boxes differ with the place the disk fills: collect them.
            headless::set_failure_handler([&](const std::string& what) { boxes.push_back(what); });
            {
                file_size_limit full(static_cast<rlim_t>(std::max(data.st_size, index.st_size) + step * 2048));
                ASSERT_TRUE(full.ok());
                import(working_ + "big.dat",
                       [] { headless::expect_ask("Overwrite Existing Hierarchy\n\nORDERS96 ?", 0); });
            }
            headless::verify_script_done();
            for (const headless::Box& box : headless::boxes())
                if (box.text.rfind("Unable to close user EDI database", 0) == 0) ++close_failures;
            headless::set_failure_handler([](const std::string& what) { ADD_FAILURE() << what; });

            // With room again, the next command that opens the database
            // finds it whole.
            headless::menu(task_window(), TASK_DELETE);
            XI_OBJ dialog = xi_win_to_itf(headless::find_window("Delete Hierarchy"));
            ASSERT_TRUE(xi_itf_alive(dialog));
            headless::key(xi_get_window(dialog), K_ESC);
            const Database after = user_database();
            EXPECT_EQ(after.at("PO850"), stored.at("PO850"));
            EXPECT_EQ(after.at("ORDERS-FLAT"), stored.at("ORDERS-FLAT"));
            EXPECT_TRUE(after.at("ORDERS96") == stored.at("ORDERS96") || after.at("ORDERS96") == port.at("ORDERS96"));
            if (after.count("PO851")) {
                EXPECT_TRUE(after.at("PO851") == port.at("PO851"));
            }

            // Back to the stored hierarchies for the next step.
            user_hierarchy_file_set.tfilno = -1;
            ASSERT_EQ(open_file_set(&user_hierarchy_file_set), 0);
            delete_hierarchy_records("PO851");
            delete_hierarchy_records("ORDERS96");
            for (const std::string& record : stored.at("ORDERS96")) {
                hierarchy_record r;
                std::memcpy(r.bytes, record.data(), kHierarchyRecordLength);
                ASSERT_EQ(ADDREC(user_hierarchy_file_set.tfilno, r.bytes), 0);
            }
            ASSERT_EQ(CLIFIL(&user_hierarchy_file_set), 0);
        }
        headless::menu(task_window(), TASK_EXIT);
    });
    EXPECT_GT(close_failures, 0);
}

}  // namespace
