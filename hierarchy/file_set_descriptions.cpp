// The editor's nine file-set descriptions and the paths they name.
#include <cstring>

#include "hierarchy/file_sets.h"
#include "hierarchy/hierarchy_record.h"
#include "hierarchy/model.h"
#include "hierarchy/text_fields.h"

// Holds the path buffers of the file sets and builds the descriptions that open_file_set takes. A
// description refers to its path buffer by address, so set_master_file_names can put a new path
// into the buffer and the next open uses it without a change to the description. That function
// must therefore run before one of the seven master sets is opened; the port and user paths are
// not touched by it.
char master_hierarchy_path[kSuitePathSize];
char segment_header_path[kSuitePathSize];
char segment_detail_path[kSuitePathSize];
char element_header_path[kSuitePathSize];
char element_detail_path[kSuitePathSize];
char composite_header_path[kSuitePathSize];
char composite_detail_path[kSuitePathSize];
char port_path[kSuitePathSize];

namespace {

// Every description: extension sizes 4096; every index of key type 0 (no
// compression), unique, null-key flag 0, pad blank, segment mode 0, and no
// index file of its own after the first, so that all indexes of a set are
// members of one index file named after the data file.
constexpr UCOUNT kExtension = 4096;
constexpr COUNT kPad = 32;

// An index over the key segments of the record's field table.
template <size_t N>
constexpr IIDX index_of(const ISEG (&segments)[N], const char* name) {
    // Key length and segment count both come from the same array, so a change to a field table
    // carries through to them together.
    return IIDX{segments_key_length(segments), 0, 0, 0, kPad, key_segment_count(segments), segments, name,
                nullptr, nullptr, nullptr};
}

const IIDX kMasterIndexes[] = {index_of(hierarchy_key::key1, "lkey"), index_of(hierarchy_key::key2, "lkeyrev"),
                               index_of(hierarchy_key::key3, "lkeyseg")};
// The user hierarchy has the same three key layouts in the same order as the master, under names
// of its own.
const IIDX kUserIndexes[] = {index_of(hierarchy_key::key1, "Ulkey"), index_of(hierarchy_key::key2, "Ulkeyrev"),
                             index_of(hierarchy_key::key3, "Ulkeyseg")};
const IIDX kPortIndexes[] = {index_of(hierarchy_key::port, "Xlkey")};
const IIDX kSegmentHeaderIndexes[] = {index_of(master_key::segment_header, "SHlkey")};
const IIDX kSegmentDetailIndexes[] = {index_of(master_key::segment_detail, "SDlkey")};
const IIDX kElementHeaderIndexes[] = {index_of(master_key::element_header, "EHNlkey")};
const IIDX kElementDetailIndexes[] = {index_of(master_key::element_detail, "EDlkey")};
const IIDX kCompositeHeaderIndexes[] = {index_of(master_key::composite_header, "CHNlkey")};
const IIDX kCompositeDetailIndexes[] = {index_of(master_key::composite_detail, "CDlkey")};

template <size_t N>
constexpr IFIL file_set(const char* path, UCOUNT record_length, COUNT mode, const IIDX (&indexes)[N],
                        const char* first, const char* last) {
    // Both file numbers start at -1, meaning none assigned yet. The index count is taken from the
    // array, and the one mode and extension size serve the data file and the index file alike.
    return IFIL{path, -1, record_length, kExtension, mode, static_cast<COUNT>(N), kExtension, mode, indexes,
                first, last, -1};
}

}  // namespace

// The descriptions are not const because opening a set writes file numbers into them.
IFIL master_hierarchy_file_set =
    file_set(master_hierarchy_path, kHierarchyRecordLength, SHARED, kMasterIndexes, "1st", "last");
IFIL user_hierarchy_file_set =
    file_set(user_hierarchy_path, kHierarchyRecordLength, SHARED, kUserIndexes, "U1st", "Ulast");
IFIL port_file_set = file_set(port_path, kHierarchyRecordLength, SHARED, kPortIndexes, "X1st", "Xlast");
// From here on the sets are opened with READFIL, for reading only, while the three hierarchy sets
// above use SHARED.
IFIL segment_header_file_set =
    file_set(segment_header_path, kSegmentHeaderLength, READFIL, kSegmentHeaderIndexes, "SH1st", "SHlast");
IFIL segment_detail_file_set =
    file_set(segment_detail_path, kSegmentDetailLength, READFIL, kSegmentDetailIndexes, "SD1st", "SDlast");
IFIL element_header_file_set =
    file_set(element_header_path, kElementHeaderLength, READFIL, kElementHeaderIndexes, "EH1st", "EHlast");
IFIL element_detail_file_set =
    file_set(element_detail_path, kElementDetailLength, READFIL, kElementDetailIndexes, "ED1st", "EDlast");
IFIL composite_header_file_set =
    file_set(composite_header_path, kCompositeHeaderLength, READFIL, kCompositeHeaderIndexes, "CH1st", "CHlast");
IFIL composite_detail_file_set =
    file_set(composite_detail_path, kCompositeDetailLength, READFIL, kCompositeDetailIndexes, "CD1st", "CDlast");

void set_master_file_names(const char* standard, const char* version, char format_type) {
    char* const paths[] = {master_hierarchy_path, segment_header_path,   segment_detail_path,  element_header_path,
                           element_detail_path,   composite_header_path, composite_detail_path};
    // Paired with paths by position: entry 1 puts "seghead" into segment_header_path. A new set
    // needs an entry at the same place in both arrays and a higher bound in the loop below.
    const char* const bases[] = {"qdv", "seghead", "segdetl", "elehead", "eledetl", "comhead", "comdetl"};
    // For another format the seven paths become empty strings, while current_standard and
    // current_version keep their values.
    if (format_type != 'E') {
        for (char* p : paths) p[0] = '\0';
        return;
    }
    // Copies first: the arguments may be current_standard and current_version.
    char s[sizeof current_standard], v[sizeof current_version];
    hierarchy_text::copy_text(s, sizeof s, standard);
    hierarchy_text::copy_text(v, sizeof v, version);
    for (int i = 0; i < 7; ++i) build_master_file_path(paths[i], s, v, bases[i]);
    // The copies are declared with the sizes of these two globals, so copying the whole arrays
    // stays within both sides.
    std::memcpy(current_standard, s, sizeof s);
    std::memcpy(current_version, v, sizeof v);
}
