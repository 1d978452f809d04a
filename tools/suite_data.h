// The suite builder's input: standards (segments, elements, composites and
// master hierarchies of one standard and version) and user hierarchies, read
// from the project's own small data files (tools/data/) or from X12 map
// files (x12_maps.h).
//
// Data file format: one record per line, fields separated by '|'; blank
// lines and lines beginning with '#' are ignored.
//
//   standard|<standard>|<version>          the pair the file describes
//   omit|<base name>                       a master database left out (e.g. qdv)
//   segment|<tag>|<description>
//   detail|<tag>|<seq 01..99>|<element or composite id>|<M/O/C>
//   element|<id>|<data type>|<min>|<max>|<description>
//   composite|<id>|<description>
//   component|<composite id>|<seq>|<element id>|<M/O/C>
//   master|<name>|<description>|<transaction set>|<functional group>
//   m-segment|<tag>|<M/O/C>|<repeat min>|<repeat max, -1 unbounded>|<description>
//   m-loop|<start index>|<end index>|<level>|<repeat, -1 unbounded>
//
// User hierarchy file:
//   hierarchy|<name>|<description>|<E/F>|<delimiter>|<transaction set>|
//             <standard letter>|<version>|<functional group>|<envelope>|<queue file>|<destination>
//   segment|<name>|<M/O/I>|<repeat min>|<repeat max>|<description>
//   element|<class D/V/L>|<name>|<M/O/I>|<type>|<min>|<max>|<L/R/Z>|<EDI position>|
//           <start column>|<end column>|<description>|<default>|<edit string>
//   component|... as element, for the last composite element
//   qualify|<element index>|<include default 0/1>|<value,value,...>
//   loop|<start index>|<end index>|<level>|<repeat>
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace suite_data {

struct Reference {            // an element or composite of a segment, a component of a composite
    std::string sequence;     // two digits
    std::string id;
    char requirement = 'O';
};

struct Element {
    std::string id, data_type, min_length, max_length, description;
};

struct Composite {
    std::string id, description;
    std::vector<Reference> components;
};

struct Segment {
    std::string tag, description;
    std::vector<Reference> details;
};

struct MasterSegment {
    std::string tag, description;
    char requirement = 'O';
    int repeat_min = 0;
    int32_t repeat_max = 1;
};

struct Loop {
    int start = 0, end = 0, level = 1;
    int32_t repeat = -1;
};

struct MasterHierarchy {
    std::string name, description, transaction_set, functional_group;
    std::vector<MasterSegment> segments;
    std::vector<Loop> loops;
};

struct StandardVersion {
    std::string standard, version;
    std::map<std::string, Element> elements;
    std::map<std::string, Composite> composites;
    std::map<std::string, Segment> segments;
    std::vector<MasterHierarchy> masters;
    std::set<std::string> omitted;   // master database base names not written
};

struct Item {
    char element_class = 'D', requirement = 'O', justification = 'L';
    std::string name, data_type, min_length, max_length, description, default_value, edit_string;
    int edi_position = 0, start_column = 0, end_column = 0;
    std::vector<Item> components;
};

struct UserSegment {
    std::string name, description;
    char requirement = 'O';
    int repeat_min = 0;
    int32_t repeat_max = 1;
    std::vector<Item> items;
    int qualifier_element = -1, include_default = 0;
    std::vector<std::string> qualifier_values;
};

struct UserHierarchy {
    std::string name, description, delimiter, transaction_set, version, functional_group, envelope, queue_file,
        destination;
    char format_type = 'E', standard_letter = 'X';
    std::vector<UserSegment> segments;
    std::vector<Loop> loops;
};

// Parsers of the data files; false with a message naming the file and line.
bool read_standard_file(const std::string& path, StandardVersion& out, std::string* error);
bool read_user_hierarchy_file(const std::string& path, std::vector<UserHierarchy>& out, std::string* error);

// Loop levels from nesting: 1 for a loop that contains no other loop, else
// one above the highest level inside it.
void assign_loop_levels(std::vector<Loop>& loops);

}  // namespace suite_data
