/*
 * Turns bar-separated text records into the in-memory standards and user hierarchies, and works
 * out loop levels from nesting. Both readers pass a handler to one line loop, which splits each
 * record and adds the file and line number to the handler's message. Records that belong to a
 * parent attach to the last one read, so their order in the file matters, while segments and
 * composites of a standard are found by key. Reading stops at the first bad record, and what was
 * stored before it stays in the output.
 */
#include "tools/suite_data.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace suite_data {

namespace {

// Every bar ends a field and the rest of the line is one more, so "a|b|" gives "a", "b" and an
// empty third field. The result is never empty, which lets callers read f[0] without a check.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == '|') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    fields.push_back(field);
    return fields;
}

// Reads the file's records; calls `handle` for each (fields, line number).
template <typename Handler>
bool for_each_record(const std::string& path, std::string* error, Handler handle) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Files are opened in binary mode, so the carriage return of a CRLF line end is still
        // there and would otherwise stick to the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string problem;
        if (!handle(split_fields(line), &problem)) {
            *error = path + ":" + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    return true;
}

// The count n includes the record kind in f[0], while the message leaves it out: n = 3 is reported
// as "needs 2 fields". Handlers call this before they index past f[0].
bool need(const std::vector<std::string>& f, size_t n, std::string* problem) {
    if (f.size() == n) return true;
    *problem = "'" + f[0] + "' needs " + std::to_string(n - 1) + " fields, has " + std::to_string(f.size() - 1);
    return false;
}

char first_or(const std::string& s, char fallback) { return s.empty() ? fallback : s[0]; }

// Shared by element and component records. Empty one-letter fields take their defaults, and
// numbers go through atoi, so an empty or non-numeric position or column becomes 0.
bool parse_item(const std::vector<std::string>& f, Item& item, std::string* problem) {
    if (!need(f, 15, problem)) return false;
    item.element_class = first_or(f[1], 'D');
    item.name = f[2];
    item.requirement = first_or(f[3], 'O');
    item.data_type = f[4];
    item.min_length = f[5];
    item.max_length = f[6];
    item.justification = first_or(f[7], 'L');
    item.edi_position = std::atoi(f[8].c_str());
    item.start_column = std::atoi(f[9].c_str());
    item.end_column = std::atoi(f[10].c_str());
    item.description = f[11];
    item.default_value = f[12];
    item.edit_string = f[13];
    // The fifteenth field exists only because the record ends with a bar after the edit string; it
    // must be empty. A stray bar inside an earlier field raises the count and is already refused
    // by need().
    if (f[14] != "") {
        *problem = "unexpected text after the edit string";
        return false;
    }
    return true;
}

}  // namespace

bool read_standard_file(const std::string& path, StandardVersion& out, std::string* error) {
    return for_each_record(path, error, [&](const std::vector<std::string>& f, std::string* problem) {
        const std::string& kind = f[0];
        if (kind == "standard") {
            if (!need(f, 3, problem)) return false;
            out.standard = f[1];
            out.version = f[2];
        } else if (kind == "omit") {
            if (!need(f, 2, problem)) return false;
            out.omitted.insert(f[1]);
        } else if (kind == "segment") {
            if (!need(f, 3, problem)) return false;
            // Indexing the map creates a missing entry, so a detail record may come before its
            // segment record. A repeated segment record replaces the description and keeps the
            // details gathered so far; composites work the same way.
            out.segments[f[1]].tag = f[1];
            out.segments[f[1]].description = f[2];
        } else if (kind == "detail") {
            if (!need(f, 5, problem)) return false;
            out.segments[f[1]].tag = f[1];
            out.segments[f[1]].details.push_back({f[2], f[3], first_or(f[4], 'O')});
        } else if (kind == "element") {
            if (!need(f, 6, problem)) return false;
            // Unlike segments, a repeated element id replaces the whole earlier entry.
            out.elements[f[1]] = {f[1], f[2], f[3], f[4], f[5]};
        } else if (kind == "composite") {
            if (!need(f, 3, problem)) return false;
            out.composites[f[1]].id = f[1];
            out.composites[f[1]].description = f[2];
        } else if (kind == "component") {
            if (!need(f, 5, problem)) return false;
            out.composites[f[1]].id = f[1];
            out.composites[f[1]].components.push_back({f[2], f[3], first_or(f[4], 'O')});
        } else if (kind == "master") {
            if (!need(f, 5, problem)) return false;
            out.masters.push_back({f[1], f[2], f[3], f[4], {}, {}});
        } else if (kind == "m-segment" || kind == "m-loop") {
            // Master segments and loops carry no master name; they go to the latest master record,
            // so one must have been read.
            if (out.masters.empty()) {
                *problem = kind + " before any master";
                return false;
            }
            if (kind == "m-segment") {
                if (!need(f, 6, problem)) return false;
                out.masters.back().segments.push_back(
                    {f[1], f[5], first_or(f[2], 'O'), std::atoi(f[3].c_str()), std::atoi(f[4].c_str())});
            } else {
                if (!need(f, 5, problem)) return false;
                out.masters.back().loops.push_back(
                    {std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), std::atoi(f[4].c_str())});
            }
        } else {
            *problem = "unknown record '" + kind + "'";
            return false;
        }
        return true;
    });
}

bool read_user_hierarchy_file(const std::string& path, std::vector<UserHierarchy>& out, std::string* error) {
    return for_each_record(path, error, [&](const std::vector<std::string>& f, std::string* problem) {
        const std::string& kind = f[0];
        if (kind == "hierarchy") {
            if (!need(f, 13, problem)) return false;
            UserHierarchy h;
            h.name = f[1];
            h.description = f[2];
            h.format_type = first_or(f[3], 'E');
            h.delimiter = f[4];
            h.transaction_set = f[5];
            // An empty field gives a zero character here, not the 'X' that the struct starts with.
            h.standard_letter = first_or(f[6], 0);
            h.version = f[7];
            h.functional_group = f[8];
            h.envelope = f[9];
            h.queue_file = f[10];
            h.destination = f[11];
            out.push_back(h);
            return true;
        }
        if (out.empty()) {
            *problem = kind + " before any hierarchy";
            return false;
        }
        // The reference points into the output vector and is taken afresh for each record, because
        // a later hierarchy record may move the vector's contents.
        UserHierarchy& h = out.back();
        if (kind == "segment") {
            if (!need(f, 6, problem)) return false;
            UserSegment s;
            s.name = f[1];
            s.requirement = first_or(f[2], 'O');
            s.repeat_min = std::atoi(f[3].c_str());
            s.repeat_max = std::atoi(f[4].c_str());
            s.description = f[5];
            h.segments.push_back(s);
        } else if (kind == "element" || kind == "component") {
            if (h.segments.empty()) {
                *problem = kind + " before any segment";
                return false;
            }
            Item item;
            if (!parse_item(f, item, problem)) return false;
            std::vector<Item>& items = h.segments.back().items;
            if (kind == "element") {
                items.push_back(item);
            } else {
                // A component joins the last element of the current segment, so components must
                // directly follow their element's record or one another, with no other element
                // between them.
                if (items.empty()) {
                    *problem = "component before any element";
                    return false;
                }
                items.back().components.push_back(item);
            }
        } else if (kind == "qualify") {
            if (!need(f, 4, problem) || h.segments.empty()) return false;
            UserSegment& s = h.segments.back();
            s.qualifier_element = std::atoi(f[1].c_str());
            s.include_default = std::atoi(f[2].c_str());
            std::stringstream values(f[3]);
            std::string v;
            // Empty parts are dropped, so "A,,B" yields A and B. Values are appended, so a second
            // qualify record for the same segment adds to the list but overwrites the element
            // index and the default flag.
            while (std::getline(values, v, ','))
                if (!v.empty()) s.qualifier_values.push_back(v);
        } else if (kind == "loop") {
            if (!need(f, 5, problem)) return false;
            h.loops.push_back(
                {std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), std::atoi(f[4].c_str())});
        } else {
            *problem = "unknown record '" + kind + "'";
            return false;
        }
        return true;
    });
}

// Repeats passes over the loops until no level changes, so the order of the vector does not
// matter. For ranges 1-10, 2-8 and 3-5 the first pass gives 1, 1, 1, the second 2, 2, 1 and the
// third 3, 2, 1; a fourth finds nothing to change. Loops with identical ranges do not count as
// containing each other, because each would then keep raising the other and the passes would never
// end.
void assign_loop_levels(std::vector<Loop>& loops) {
    // Innermost first: a loop's level is one above every loop it contains.
    for (Loop& l : loops) l.level = 0;
    bool changed = true;
    while (changed) {
        changed = false;
        for (Loop& outer : loops) {
            int level = 1;
            for (const Loop& inner : loops)
                if (&inner != &outer && inner.start >= outer.start && inner.end <= outer.end &&
                    (inner.start != outer.start || inner.end != outer.end))
                    level = std::max(level, inner.level + 1);
            if (level != outer.level) {
                outer.level = level;
                changed = true;
            }
        }
    }
}

}  // namespace suite_data
