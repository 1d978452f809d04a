// Turns X12 transaction-set map files (XML: nested loops, segments with
// their elements and composites) and the element dictionary that comes with
// them into the suite builder's standard data: master standards records and
// one master hierarchy per map.
//
// Mapping:
// - the master hierarchy is named after the transaction set id (xid) and
//   described by the map's name;
// - segments in document order; usage R is mandatory (repeat min 1), any
//   other usage optional (repeat min 0); max_use ">1" is unbounded;
// - a loop of the map is a loop of the hierarchy when it is not a "wrapper"
//   and spans at least two segments; a loop that would start where a loop
//   already starts is left out; levels follow the nesting (1 innermost);
//   repeat ">1" is unbounded;
// - a segment's details, a composite's components: the first occurrence
//   that lists them; usage R is 'M', any other 'O';
// - a composite that no map lists with its components has no composite
//   records: in its segments it stands as an id the standard does not know.
#pragma once

#include <map>
#include <string>

#include "tools/suite_data.h"

namespace x12_maps {

// Reads the element dictionary (data_ele records with number, type, lengths, name).
bool read_element_dictionary(const std::string& path, std::map<std::string, suite_data::Element>& out,
                             std::string* error);

// Adds one map's segments, composites, referenced elements and master
// hierarchy to `pair`.
bool add_map(const std::string& path, const std::map<std::string, suite_data::Element>& dictionary,
             suite_data::StandardVersion& pair, std::string* error);

}  // namespace x12_maps
