// Initialisation and shutdown of the engine, and its process-wide settings.
#pragma once

#include "engine/engine.h"
#include "engine/fileio.h"

// Initialisation record filled by INTREEX and read by iintree.
struct CTINIT1 {
    COUNT initype;
    COUNT maxuser;
    LONG logspac;
    LONG totmem;
    LONG usrmem;
    LONG coopcmt;
    LONG idxcmem;
    LONG datcmem;
    const char* srvdirc;
    const char* evenstr;
    const char* odd_str;
    const char* evenlog;
    const char* odd_log;
    const char* preimgf;
    const char* srvrnam;
    COUNT maxfile;
    COUNT idxbufs;
    COUNT datbufs;
    COUNT bufsect;
    COUNT reservd;
    COUNT filname;
};

// Engine-wide settings made by the initialisation.
extern COUNT ct_ver;       // header version written and required, 129
extern COUNT ct_ndsec;     // node sectors; node size = ct_ndsec * 128
extern UCOUNT ct_bfsiz;    // data block size (= node size)
extern COUNT ct_mxfil;     // file numbers (table size)
extern COUNT ct_mxbuf;     // index node buffers
extern COUNT ct_dxbuf;     // data buffers
extern COUNT ct_mxu1;      // users
extern COUNT ctfnz;        // longest superfile member name: 128 or 255
extern TEXT ctsupsep;      // superfile member separator '!'
extern const char* ctifl_ext[2];  // default extensions ".dat", ".idx"
extern COUNT ctfnstrat;    // file-name strategy
extern const char* ctsdname;
extern const char* ctsvname;
extern LONG cts_list_m;    // list memory of the repair facility
extern LONG cts_sort_m;    // sort memory of the repair facility
extern COUNT ct_hbins;     // node cache buckets
extern COUNT ct_dbins;     // data cache buckets: a quarter of the buffers
// Buckets the data cache hashes into: the power of two at or above four
// times the buffer count, so that most buckets of blocks not cached are
// empty, a cached block is mostly alone in its bucket, and the bucket of a
// block is a mask rather than a division.
extern NINT ct_dbuckets;
extern COUNT ct_hshft;     // log2 of the node size
extern COUNT ct_dshft;     // log2 of the data block size
extern UTEXT* ct_del;      // fill buffer of 0xFF bytes
extern VRLEN ct_delsiz;    // its size (2048, 1024 or 512)
extern COUNT ct_lhbins;    // lock-table buckets
extern UTEXT ct_uflvr;     // flavour written into new headers, 2
extern UTEXT ct_ualgn;     // alignment written into new headers, 1
extern COUNT ctusrprf;     // user profile passed in
extern LONG ct_ibrqs;      // node requests (node cache)
extern LONG ct_ibhit;      // node requests found in the node cache

// Anchors of both caches' replacement rings ([0] node cache, [1] data cache)
// and their bucket tables.
extern BHL ct_bavl[2];
extern BHL* ct_bhla[2];

// The lock table of the record level: ct_lhbins buckets, each a chain of
// LOKS entries (list 11) sorted by record position, heads and tails.
struct LOKS {
    LOKS* next;
    COUNT datno;
    UTEXT loktyp;
    UTEXT isamflg;
    LONG recbyt;
};
extern LOKS** ct_locks;
extern LOKS** ct_ltail;

// Memory of one index node buffer: the node plus room for the largest entry
// an insertion writes before it checks the node's capacity (and for the
// record header of a node inside a superfile).
VRLEN node_buffer_memory(COUNT node_sectors);
// The smallest number of index buffers the key level can split nodes with.
inline constexpr COUNT MIN_INDEX_BUFFERS = 3;

COUNT iintree(CTINIT1* init);
NINT cntlist(void** anchor, NINT count, NINT list, NINT sublist);
COUNT ctfree(NINT unused);
void ctfilok();
bool engine_initialised();
