// The editor's nine file-set descriptions and the paths they name.
#include <cstring>

#include "hierarchy/file_sets.h"
#include "hierarchy/model.h"
#include "hierarchy/text_fields.h"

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

// Hierarchy records: key 1 name+sequence+name field, key 2 sequence+name+
// name field, key 3 name+type+class+sequence+name field.
const ISEG kKey1Segments[] = {{1, 36, 0}, {37, 6, 0}, {131, 11, 0}};
const ISEG kKey2Segments[] = {{37, 6, 0}, {1, 36, 0}, {131, 11, 0}};
const ISEG kKey3Segments[] = {{1, 36, 0}, {124, 3, 0}, {143, 1, 0}, {37, 6, 0}, {131, 11, 0}};
const ISEG kPortSegments[] = {{1, 36, 0}, {37, 6, 0}};
const ISEG kTagSegments[] = {{1, 3, 0}};
const ISEG kTagSequenceSegments[] = {{1, 3, 0}, {5, 2, 0}};
const ISEG kIdSegments[] = {{1, 4, 0}};
const ISEG kIdSequenceSegments[] = {{1, 4, 0}, {6, 2, 0}};

constexpr IIDX index_of(COUNT key_length, COUNT segments, const ISEG* seg, const char* name) {
    return IIDX{key_length, 0, 0, 0, kPad, segments, seg, name, nullptr, nullptr, nullptr};
}

const IIDX kMasterIndexes[] = {index_of(53, 3, kKey1Segments, "lkey"), index_of(53, 3, kKey2Segments, "lkeyrev"),
                               index_of(57, 5, kKey3Segments, "lkeyseg")};
const IIDX kUserIndexes[] = {index_of(53, 3, kKey1Segments, "Ulkey"), index_of(53, 3, kKey2Segments, "Ulkeyrev"),
                             index_of(57, 5, kKey3Segments, "Ulkeyseg")};
const IIDX kPortIndexes[] = {index_of(42, 2, kPortSegments, "Xlkey")};
const IIDX kSegmentHeaderIndexes[] = {index_of(3, 1, kTagSegments, "SHlkey")};
const IIDX kSegmentDetailIndexes[] = {index_of(5, 2, kTagSequenceSegments, "SDlkey")};
const IIDX kElementHeaderIndexes[] = {index_of(4, 1, kIdSegments, "EHNlkey")};
const IIDX kElementDetailIndexes[] = {index_of(4, 1, kIdSegments, "EDlkey")};
const IIDX kCompositeHeaderIndexes[] = {index_of(4, 1, kIdSegments, "CHNlkey")};
const IIDX kCompositeDetailIndexes[] = {index_of(6, 2, kIdSequenceSegments, "CDlkey")};

constexpr IFIL file_set(const char* path, UCOUNT record_length, COUNT mode, COUNT indexes, const IIDX* ix,
                        const char* first, const char* last) {
    return IFIL{path, -1, record_length, kExtension, mode, indexes, kExtension, mode, ix, first, last, -1};
}

}  // namespace

IFIL master_hierarchy_file_set = file_set(master_hierarchy_path, 227, SHARED, 3, kMasterIndexes, "1st", "last");
IFIL user_hierarchy_file_set = file_set(user_hierarchy_path, 227, SHARED, 3, kUserIndexes, "U1st", "Ulast");
IFIL port_file_set = file_set(port_path, 227, SHARED, 1, kPortIndexes, "X1st", "Xlast");
IFIL segment_header_file_set =
    file_set(segment_header_path, 86, READFIL, 1, kSegmentHeaderIndexes, "SH1st", "SHlast");
IFIL segment_detail_file_set =
    file_set(segment_detail_path, 15, READFIL, 1, kSegmentDetailIndexes, "SD1st", "SDlast");
IFIL element_header_file_set =
    file_set(element_header_path, 87, READFIL, 1, kElementHeaderIndexes, "EH1st", "EHlast");
IFIL element_detail_file_set =
    file_set(element_detail_path, 26, READFIL, 1, kElementDetailIndexes, "ED1st", "EDlast");
IFIL composite_header_file_set =
    file_set(composite_header_path, 87, READFIL, 1, kCompositeHeaderIndexes, "CH1st", "CHlast");
IFIL composite_detail_file_set =
    file_set(composite_detail_path, 15, READFIL, 1, kCompositeDetailIndexes, "CD1st", "CDlast");

void set_master_file_names(const char* standard, const char* version, char format_type) {
    char* const paths[] = {master_hierarchy_path, segment_header_path,   segment_detail_path,  element_header_path,
                           element_detail_path,   composite_header_path, composite_detail_path};
    const char* const bases[] = {"qdv", "seghead", "segdetl", "elehead", "eledetl", "comhead", "comdetl"};
    if (format_type != 'E') {
        for (char* p : paths) p[0] = '\0';
        return;
    }
    // Copies first: the arguments may be current_standard and current_version.
    char s[sizeof current_standard], v[sizeof current_version];
    hierarchy_text::copy_text(s, sizeof s, standard);
    hierarchy_text::copy_text(v, sizeof v, version);
    for (int i = 0; i < 7; ++i) build_master_file_path(paths[i], s, v, bases[i]);
    std::memcpy(current_standard, s, sizeof s);
    std::memcpy(current_version, v, sizeof v);
}
