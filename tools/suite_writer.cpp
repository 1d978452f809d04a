/*
 * Turns in-memory descriptions of standards and hierarchies into database files. Every file set
 * goes through write_file_set, which creates it, hands its data file number to a callback that
 * adds the records, and closes it again. Flat standards records are encoded into byte buffers
 * first, while a hierarchy is built as a temporary model in the global editor state, encoded to
 * records and then added. write_demo_hierarchies sits on top: it reads the text sources and passes
 * them to the two database writers. A nonzero code at any stage ends the work, and files finished
 * before it stay on disk.
 */
#include "tools/suite_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/model.h"
#include "hierarchy/text_fields.h"

namespace suite_writer {

namespace {

using suite_data::Loop;

// Creates one file set from the editor's description with our own path,
// opened exclusively for writing, adds the records `fill` produces, closes it.
COUNT write_file_set(const IFIL& description, const std::string& path,
                     const std::function<COUNT(COUNT datno)>& fill, std::string* error) {
    std::error_code ec;
    // The error_code overload does not throw, and the code is not looked at, so a file that does
    // not exist yet is no obstacle.
    std::filesystem::remove(path + ".dat", ec);
    std::filesystem::remove(path + ".idx", ec);
    // The caller's description stays untouched: name, file number and modes are set on this local
    // copy. pfilnam only borrows the buffer of `path`, which outlives the set because the set is
    // closed before the function returns.
    IFIL set = description;
    set.pfilnam = path.c_str();
    // With -1 the engine picks the file numbers itself; the data file number it chose is read from
    // tfilno below.
    set.dfilno = -1;
    set.dfilmod = EXCLUSIVE;
    set.ifilmod = EXCLUSIVE;
    COUNT rc = CREIFIL(&set);
    if (rc != 0) {
        *error = "cannot create " + path + " (engine error " + std::to_string(rc) + ")";
        return rc;
    }
    rc = fill(set.tfilno);
    if (rc != 0) *error = "cannot write " + path + " (engine error " + std::to_string(rc) + ")";
    // The set is closed even when `fill` failed, so no file number stays in use. A close error is
    // reported only if nothing failed earlier, which keeps the first failure as the result.
    const COUNT close_rc = CLIFIL(&set);
    if (rc == 0 && close_rc != 0) {
        *error = "cannot close " + path + " (engine error " + std::to_string(close_rc) + ")";
        rc = close_rc;
    }
    return rc;
}

// Adds the buffers in list order and stops at the first one the engine refuses; those added before
// it remain in the file.
template <typename Records>
COUNT add_all(COUNT datno, Records& records) {
    for (auto& r : records) {
        const COUNT rc = ADDREC(datno, r.data());
        if (rc != 0) return rc;
    }
    return 0;
}

void copy_into(char* dst, size_t size, const std::string& s) { hierarchy_text::copy_text(dst, size, s.c_str()); }

// Runs `build` with a fresh hierarchy as current_hierarchy and encodes it;
// the editor state is restored afterwards.
int encode_with_model(std::vector<hierarchy_record>& out, char standard_letter,
                      const std::function<void(hierarchy_header*)>& build) {
    hierarchy_header* saved = current_hierarchy;
    const COUNT saved_count = segment_count, saved_capacity = segment_capacity;
    // The new model has to be current, with both counters at zero, before `build` runs:
    // append_segment_node is not given the header, and the builders read segment_count as the
    // number of segments so far.
    current_hierarchy = new_hierarchy_header();
    segment_count = segment_capacity = 0;
    build(current_hierarchy);
    // Encoding reads the model, so it comes before the release. The callers use the records in
    // `out` after the model is gone.
    const int rc = encode_hierarchy(out, *current_hierarchy, segment_count, standard_letter, nullptr);
    release_hierarchy(current_hierarchy);
    current_hierarchy = saved;
    segment_count = saved_count;
    segment_capacity = saved_capacity;
    return rc;
}

// Marks the loops in the segments (by index) and gives every segment its
// looping depth.
void apply_loops(hierarchy_header* h, const std::vector<Loop>& loops) {
    for (const Loop& l : loops) {
        // A loop that fails these checks is dropped silently. They also guard the array accesses
        // below: with 5 segments an end of 4 is accepted and 5 is not, a loop needs at least two
        // segments, and the level must be one of the slots 1 to 20.
        if (l.start < 0 || l.end >= segment_count || l.start >= l.end || l.level < 1 || l.level > 20) continue;
        hierarchy_segment* s = h->segments[l.start];
        // The repeat is stored once on the start segment, while the bounds go to the end segment
        // in a slot per level. Several loops can therefore end at the same segment as long as
        // their levels differ.
        s->loop_start = 1;
        s->loop_repeat = l.repeat;
        hierarchy_segment* e = h->segments[l.end];
        e->loop_end = 1;
        e->loop_first[l.level] = static_cast<COUNT>(l.start);
        e->loop_last[l.level] = static_cast<COUNT>(l.end);
        // Depth adds up over nested loops: loops 1-4 and 2-3 raise segments 1 and 4 by one, and
        // segments 2 and 3 by two.
        for (int i = l.start; i <= l.end; ++i) ++h->segments[i]->depth;
    }
}

// Builds the element for one item and, by recursion, the elements of its components; an item
// without components ends the recursion. The caller has to attach the returned element to a
// segment or to a parent element.
hierarchy_element* make_item(hierarchy_header* h, const suite_data::Item& item) {
    hierarchy_element* e = new_hierarchy_element(h);
    e->name = copy_hierarchy_text(h, item.name.c_str());
    copy_into(e->description, sizeof e->description, item.description);
    e->element_class = item.element_class;
    e->requirement = item.requirement;
    copy_into(e->min_length, sizeof e->min_length, item.min_length);
    copy_into(e->max_length, sizeof e->max_length, item.max_length);
    copy_into(e->data_type, sizeof e->data_type, item.data_type);
    e->justification = item.justification;
    e->edi_position = static_cast<COUNT>(item.edi_position);
    e->start_column = static_cast<COUNT>(item.start_column);
    e->end_column = static_cast<COUNT>(item.end_column);
    // An empty default or edit string is not stored, so the field keeps what new_hierarchy_element
    // gave it.
    if (!item.default_value.empty()) e->default_value = copy_hierarchy_text(h, item.default_value.c_str());
    if (!item.edit_string.empty()) e->edit_string = copy_hierarchy_text(h, item.edit_string.c_str());
    for (const suite_data::Item& c : item.components) append_component_node(e, make_item(h, c));
    return e;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, and a plain char above 127 may be negative.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Brings a sequence to exactly two characters: "5" becomes "05", "" becomes "00", "12" stays and
// "123" is cut to "12". Padded like this, sequences sort as text in numeric order, "05" before
// "10".
std::string two_digits(const std::string& s) { return s.size() >= 2 ? s.substr(0, 2) : std::string(2 - s.size(), '0') + s; }

}  // namespace

// Works in two stages: all standards records are encoded in memory, then the databases are created
// one after the other with the master hierarchies last.
COUNT write_standard_version(const std::string& root, const suite_data::StandardVersion& pair, std::string* error) {
    const std::string dir = root + pair.standard + "/" + pair.version + "/";
    std::error_code ec;
    // A directory that already exists is not an error here, so the same pair can be written again.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = "cannot create " + dir + ": " + ec.message();
        return -1;
    }
    // An omitted base never reaches write_file_set, so it is not created, and files of that name
    // already in the directory are not touched.
    auto wanted = [&](const char* base) { return pair.omitted.count(base) == 0; };
    COUNT rc = 0;

    // The master standards records, one list per database.
    using Records = std::vector<std::vector<unsigned char>>;
    Records seghead, segdetl, elehead, eledetl, comhead, comdetl;
    // Appends a zero-filled buffer of the record's length and returns its start, so bytes an
    // encoder leaves alone are zero. The pointer is handed straight to the encoder.
    auto record = [](Records& list, UCOUNT length) -> unsigned char* {
        list.emplace_back(length);
        return list.back().data();
    };
    for (const auto& [tag, s] : pair.segments) {
        segment_header_record h{};
        copy_into(h.tag, sizeof h.tag, s.tag);
        copy_into(h.description, sizeof h.description, s.description);
        encode_segment_header(record(seghead, kSegmentHeaderLength), h);
        // Every detail record repeats the tag of its segment, which is what ties it to the header
        // record.
        for (const auto& d : s.details) {
            segment_detail_record r{};
            copy_into(r.tag, sizeof r.tag, s.tag);
            copy_into(r.sequence, sizeof r.sequence, two_digits(d.sequence));
            copy_into(r.id, sizeof r.id, d.id);
            r.requirement = d.requirement;
            encode_segment_detail(record(segdetl, kSegmentDetailLength), r);
        }
    }
    // An element gives exactly one header and one detail record, unlike segments and composites,
    // whose detail records follow the number of their parts.
    for (const auto& [id, e] : pair.elements) {
        element_header_record h{};
        copy_into(h.id, sizeof h.id, e.id);
        copy_into(h.description, sizeof h.description, e.description);
        encode_element_header(record(elehead, kElementHeaderLength), h);
        element_detail_record r{};
        copy_into(r.id, sizeof r.id, e.id);
        copy_into(r.data_type, sizeof r.data_type, e.data_type);
        copy_into(r.min_length, sizeof r.min_length, e.min_length);
        copy_into(r.max_length, sizeof r.max_length, e.max_length);
        encode_element_detail(record(eledetl, kElementDetailLength), r);
    }
    for (const auto& [id, c] : pair.composites) {
        composite_header_record h{};
        copy_into(h.id, sizeof h.id, c.id);
        copy_into(h.description, sizeof h.description, c.description);
        encode_composite_header(record(comhead, kCompositeHeaderLength), h);
        for (const auto& d : c.components) {
            composite_detail_record r{};
            copy_into(r.id, sizeof r.id, c.id);
            copy_into(r.sequence, sizeof r.sequence, two_digits(d.sequence));
            copy_into(r.component_id, sizeof r.component_id, d.id);
            r.requirement = d.requirement;
            encode_composite_detail(record(comdetl, kCompositeDetailLength), r);
        }
    }
    // The table refers to the descriptions and lists instead of copying them.
    const struct { const char* base; const IFIL& set; Records& records; } databases[] = {
        {"seghead", segment_header_file_set, seghead},   {"segdetl", segment_detail_file_set, segdetl},
        {"elehead", element_header_file_set, elehead},   {"eledetl", element_detail_file_set, eledetl},
        {"comhead", composite_header_file_set, comhead}, {"comdetl", composite_detail_file_set, comdetl},
    };
    for (const auto& db : databases) {
        // After a failure the loop runs on without doing anything, so `rc` and *error keep the
        // first problem.
        if (!wanted(db.base) || rc != 0) continue;
        rc = write_file_set(db.set, dir + db.base, [&](COUNT datno) { return add_all(datno, db.records); }, error);
    }
    if (wanted("qdv") && rc == 0)
        rc = write_file_set(master_hierarchy_file_set, dir + "qdv", [&](COUNT datno) {
            // "X12" gives 'X' and "EDIFACT" gives 'E'; an empty standard counts as 'X'. The letter
            // also decides the delimiter below, "*" for 'X' and "+" for anything else.
            const char letter = upper(pair.standard.empty() ? 'X' : pair.standard[0]);
            for (const suite_data::MasterHierarchy& m : pair.masters) {
                std::vector<hierarchy_record> records;
                const int encoded = encode_with_model(records, letter, [&](hierarchy_header* h) {
                    copy_into(h->name, sizeof h->name, m.name);
                    copy_into(h->description, sizeof h->description, m.description);
                    h->format_type = 'E';
                    copy_into(h->format_delimiter, sizeof h->format_delimiter, letter == 'X' ? "*" : "+");
                    copy_into(h->transaction_set_id, sizeof h->transaction_set_id, m.transaction_set);
                    copy_into(h->version, sizeof h->version, pair.version);
                    copy_into(h->functional_group_id, sizeof h->functional_group_id, m.functional_group);
                    h->standard_letter = letter;
                    h->envelope_designator[0] = letter;
                    for (const suite_data::MasterSegment& ms : m.segments) {
                        hierarchy_segment* s = new_hierarchy_segment(h);
                        copy_into(s->name, sizeof s->name, ms.tag);
                        copy_into(s->description, sizeof s->description, ms.description);
                        s->requirement = ms.requirement;
                        s->repeat_min = static_cast<COUNT>(ms.repeat_min);
                        s->repeat_max = ms.repeat_max;
                        append_segment_node(s);
                    }
                    // Loops refer to segments by index and are checked against segment_count, so
                    // they can be applied only after the last segment is appended.
                    apply_loops(h, m.loops);
                });
                if (encoded != 0) return static_cast<COUNT>(-1);
                // The lambda is called on the spot, so its inner return only leaves the record
                // loop and yields the first engine error, or 0.
                const COUNT added = [&] {
                    for (hierarchy_record& r : records)
                        if (const COUNT a = ADDREC(datno, r.bytes)) return a;
                    return static_cast<COUNT>(0);
                }();
                if (added != 0) return added;
            }
            return static_cast<COUNT>(0);
        }, error);
    return rc;
}

COUNT write_user_hierarchies(const std::string& path, const std::vector<suite_data::UserHierarchy>& hierarchies,
                             std::string* error) {
    return write_file_set(user_hierarchy_file_set, path, [&](COUNT datno) {
        for (const suite_data::UserHierarchy& u : hierarchies) {
            std::vector<hierarchy_record> records;
            // Each hierarchy gets a model of its own, so its loop indexes count its own segments
            // from 0. Format type, delimiter and envelope come from the description here, while
            // the master hierarchies derive them from the standard.
            const int encoded = encode_with_model(records, u.standard_letter, [&](hierarchy_header* h) {
                copy_into(h->name, sizeof h->name, u.name);
                copy_into(h->description, sizeof h->description, u.description);
                h->format_type = u.format_type;
                copy_into(h->format_delimiter, sizeof h->format_delimiter, u.delimiter);
                copy_into(h->transaction_set_id, sizeof h->transaction_set_id, u.transaction_set);
                copy_into(h->version, sizeof h->version, u.version);
                copy_into(h->functional_group_id, sizeof h->functional_group_id, u.functional_group);
                h->standard_letter = u.standard_letter;
                copy_into(h->envelope_designator, sizeof h->envelope_designator, u.envelope);
                copy_into(h->queue_file, sizeof h->queue_file, u.queue_file);
                copy_into(h->destination, sizeof h->destination, u.destination);
                for (const suite_data::UserSegment& us : u.segments) {
                    hierarchy_segment* s = new_hierarchy_segment(h);
                    copy_into(s->name, sizeof s->name, us.name);
                    copy_into(s->description, sizeof s->description, us.description);
                    s->requirement = us.requirement;
                    s->repeat_min = static_cast<COUNT>(us.repeat_min);
                    s->repeat_max = us.repeat_max;
                    s->qualifier_element = static_cast<COUNT>(us.qualifier_element);
                    s->include_default = static_cast<COUNT>(us.include_default);
                    for (const std::string& v : us.qualifier_values)
                        append_string_to_list(&s->qualifier_values, v.c_str(), &s->qualifier_capacity,
                                              &s->qualifier_count, s);
                    // The segment is appended before its items because they are attached by
                    // segment index. For the first segment the count goes from 0 to 1, and
                    // segment_count - 1 gives index 0.
                    append_segment_node(s);
                    for (const suite_data::Item& item : us.items)
                        append_element_node(static_cast<COUNT>(segment_count - 1), make_item(h, item));
                }
                apply_loops(h, u.loops);
            });
            if (encoded != 0) {
                *error = "hierarchy " + u.name + " needs more records than a hierarchy may have";
                return static_cast<COUNT>(-1);
            }
            for (hierarchy_record& r : records)
                if (const COUNT a = ADDREC(datno, r.bytes)) return a;
        }
        return static_cast<COUNT>(0);
    }, error);
}

int write_demo_hierarchies(const std::string& dir, const std::string& data_dir, std::string* error) {
    std::vector<std::string> files;
    std::error_code ec;
    // If the directory cannot be opened, the iterator is already at its end and the loop body does
    // not run; `ec` is tested afterwards. Files with another extension are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(data_dir + "/standards", ec))
        if (entry.path().extension() == ".txt") files.push_back(entry.path().string());
    if (ec || files.empty()) {
        *error = "no standards files in " + data_dir + "/standards";
        return 1;
    }
    // Directory iteration has no defined order; sorting makes the order of writing, and so the
    // first error met, repeatable.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        // A fresh pair for each file keeps the segments and elements of one standard out of the
        // next.
        suite_data::StandardVersion pair;
        if (!suite_data::read_standard_file(file, pair, error)) return 1;
        if (write_standard_version(dir + "/dbms/", pair, error) != 0) return 1;
    }
    std::vector<suite_data::UserHierarchy> users;
    if (!suite_data::read_user_hierarchy_file(data_dir + "/user_hierarchies.txt", users, error)) return 1;
    std::filesystem::create_directories(dir + "/working", ec);
    if (write_user_hierarchies(dir + "/working/uqdv", users, error) != 0) return 1;
    return 0;
}

}  // namespace suite_writer
