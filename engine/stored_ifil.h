// Stored file-set description: the IFIL of a file set with its indexes,
// segments, names and file extensions, kept inside its data file as
// definition block 0 of kind 1.
//
// The stored image keeps 4-byte slots where the description holds pointers;
// such a slot only tells whether the item is present further on.  A native
// IFIL cannot be rebuilt "in place" from those 4-byte slots, so the reader
// decodes the image into a StoredIfil that owns everything its IFIL points at.
#pragma once

#include "engine/engine.h"

#include <array>
#include <string>
#include <vector>

// Bytes of the stored image, or -1 when the description cannot be stored
// (no description, no file name, an index without segments or with a
// segment count outside 0..12, a negative index count).
VRLEN stored_ifil_size(const IFIL* ifilp);

// Builds the stored image of `ifilp` into `image`; `dext` and `iext` are the
// data and index extensions actually used (null: none recorded).  Returns 0,
// or 198 (unstorable description) / 197 (no memory), also in isam_err.
COUNT cptifil(const IFIL* ifilp, std::vector<UTEXT>& image, const TEXT* dext, const TEXT* iext);

// Stores the description of `ip` as definition block 0 of data file `datno`
// and marks the file as using 32-byte index records (defrel bit 0, also
// written to the header).  Returns isam_err (isam_fil = datno on failure).
COUNT ctrstdef(COUNT datno, const IFIL* ip, const TEXT* dext, const TEXT* iext);

// A decoded stored description.  `ifil` and everything it points at live in
// this object, which therefore can be neither copied nor moved.
class StoredIfil {
public:
    StoredIfil() = default;
    StoredIfil(const StoredIfil&) = delete;
    StoredIfil& operator=(const StoredIfil&) = delete;

    IFIL ifil{};
    TEXT data_extension[8]{};    // as stored, zero-filled
    TEXT index_extension[8]{};

private:
    friend COUNT makifil(const UTEXT*, VRLEN, LONG, StoredIfil&);
    void link();

    struct OptionalText {
        bool present = false;
        std::string text;
    };
    std::vector<IIDX> indexes_;
    std::vector<ISEG> segments_;
    std::string file_name_;
    OptionalText first_field_, last_field_;
    std::vector<OptionalText> index_names_, index_files_;
    std::vector<std::array<COUNT, 256>> altseqs_;
    std::vector<bool> has_altseq_;
    std::vector<UTEXT> pad_bytes_;
    std::vector<bool> has_pad_byte_;
};

// Decodes the stored image `buf` of `rlen` bytes (trailing bytes beyond the
// image are ignored).  `defwrd` is the data file's defrel: bit 0 clear means
// the earlier layout with 20-byte index records.  Every count, offset and
// text is checked against `rlen`; a damaged image gives 438 and leaves `out`
// unusable.  Returns 0, 438 or 197 (no memory), also in uerr_cod.
COUNT makifil(const UTEXT* buf, VRLEN rlen, LONG defwrd, StoredIfil& out);

// Bytes a native copy of `source` needs when laid out in one caller buffer
// (the IFIL first, then its indexes, segments, tables and texts).
VRLEN native_ifil_size(const IFIL& source);

// Lays a native copy of `source` into `buffer` (which must be suitably
// aligned for an IFIL); returns the IFIL at the start of the buffer, or null
// when the buffer is too small or misaligned.
IFIL* place_native_ifil(const IFIL& source, void* buffer, VRLEN bufsiz);
