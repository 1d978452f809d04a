// The engine's interface for the rebuild, its sort and the sorted-key loader.
//
// These work below the upper-case calls of engine.h: the rebuild opens a
// data file whose header an ordinary open would refuse, reads and corrects
// headers as values, has the engine repair the file's contents and walk its
// records, empties index files in place, drives the file-set level of the
// engine (the key map, the index files of a description) and reloads the
// indexes; the sort keeps its runs in engine work files that it reads and
// writes directly.  What they need beyond engine.h is declared here and
// nowhere else; no other part of the suite may use it (for them the engine
// is engine.h and le_codec.h).  The engine prints nothing for them: what its
// scans find comes back as values or through the visitor the caller gives.
//
// The sorted-key loader (rebuild/loader.cpp) builds an index's levels
// through the node writer for bulk loads and the node calls below; the
// nodes (TREEBUFF) and control blocks (CTFILE) are opaque here.
//
// The names of the header's values (file classes, update flags, superfile
// kinds), the file-set limits and the key length limit are defined here; the
// engine's own modules take them from here.
#pragma once

#include "engine/engine.h"

struct CTFILE;
struct TREEBUFF;

// ---------------------------------------------------------------------------
// Values of header fields
// ---------------------------------------------------------------------------
inline constexpr COUNT HEADER_VERSION = 129;

// Values of the update flag.
inline constexpr TEXT UPDFLG_CLOSED = 0;
inline constexpr TEXT UPDFLG_CHANGING = static_cast<TEXT>(0xFF);
inline constexpr TEXT UPDFLG_FOUND_SET = 'R';
inline constexpr TEXT UPDFLG_COMPACTED = 'c';

// File classes (clstyp).
inline constexpr UCOUNT CLASS_DATA = 0;
inline constexpr UCOUNT CLASS_INDEX = 1;
inline constexpr UCOUNT CLASS_VARLEN = 2;
// Superfile types (suptyp).
inline constexpr UCOUNT SUP_NONE = 0;
inline constexpr UCOUNT SUP_HOST = 1;
inline constexpr UCOUNT SUP_MEMBER = 2;
inline constexpr UCOUNT SUP_DIRECTORY = 6;

// Mask of the persistent mode bits kept in logtyp.
inline constexpr COUNT LOGTYP_MASK = 0x6F4;
// Superfile member separator in names.
inline constexpr char SUPERFILE_SEPARATOR = '!';

// ---------------------------------------------------------------------------
// File-set limits and the plan of a set's index files
// ---------------------------------------------------------------------------
inline constexpr int ISAM_MAX_INDEXES = 32;   // indexes of one file set
inline constexpr int ISAM_KEY_BUFFER = 255;   // longest key, with its duplicate suffix
// Mode bit of an open of a set whose data file is already open.
inline constexpr COUNT ISAM_DATA_OPEN = 0x2000;

// Per-index bookkeeping of one open or create: which indexes have a file of
// their own, which of those this call opened or created (the clean-up closes
// or deletes exactly those), and how many member indexes follow each host.
enum IndexState : int { INDEX_MEMBER = 0, INDEX_OWN_FILE = 1, INDEX_DONE = 2 };
struct IndexPlan {
    int state[ISAM_MAX_INDEXES];
    int members[ISAM_MAX_INDEXES];
    int host_of[ISAM_MAX_INDEXES];
};

// ---------------------------------------------------------------------------
// The examination open
// ---------------------------------------------------------------------------
// A data file is opened for examination without any check of its header:
// the header is read as it stands and the caller decides what it accepts.
//
//   open_for_examination   takes file number datno (free) for name, opens
//                          the file permanent and exclusive and reads its
//                          header; the number is not yet in use.  0 with
//                          the control block in *opened, or FNUM_ERR,
//                          FUSE_ERR, FNOP_ERR or the header read's error
//                          (the file is closed again then).
//   drop_examination_open  closes such a file before it was admitted.
//   admit_examined_file    puts the number in use as an open file: from then
//                          on the engine's calls work on it, and CLSFIL
//                          closes it.  A variable-length file (variable
//                          true) also gets the key buffers of its space
//                          index: 0, or the allocation's error with the file
//                          admitted all the same.
//   close_examined_untouched closes an admitted file without writing
//                          anything and frees its number.
//   close_examined_flagged closes an admitted file with the update flag
//                          that makes the next open ask for a rebuild
//                          ('R'); 0 or the close's error.
COUNT open_for_examination(COUNT datno, const char* name, CTFILE** opened);
void drop_examination_open(CTFILE* ctnum);
COUNT admit_examined_file(CTFILE* ctnum, bool variable);
void close_examined_untouched(CTFILE* ctnum);
COUNT close_examined_flagged(CTFILE* ctnum);

// ---------------------------------------------------------------------------
// The header as a value
// ---------------------------------------------------------------------------
// The fields of a file's header that the rebuild checks and corrects, as the
// control block holds them (the stored layout is written down once, beside
// the header codec).  The rebuild takes the value, works on it and hands it
// back; the engine puts it into the control block and, when asked, writes
// the header.  flmode is the mode of the open that holds the file; it is
// what the header stores when it is written.
struct HeaderValues {
    COUNT verson = 0;   // header version
    TEXT updflg = 0;    // update flag
    UCOUNT clstyp = 0;  // file class
    UCOUNT suptyp = 0;  // superfile kind
    COUNT flmode = 0;   // mode of this open
    UCOUNT logtyp = 0;  // persistent mode bits
    UCOUNT reclen = 0;  // record length
    UCOUNT extsiz = 0;  // extension size
    COUNT nmem = 0;     // additional members
    COUNT kmem = 0;     // member number of this header
    COUNT length = 0;   // key length of an index
    TEXT autodup = 0;   // an index takes duplicate keys
    LONG hdrpos = 0;    // position of the header in the file that holds it
    LONG nument = 0;    // active records, or an index's keys
    LONG reshdr = 0;    // first resource, 0 for none
    LONG numrec = 0;    // logical end
    LONG sernum = 0;    // serial number
};

//   header_values      the header values of the file's control block.
//   put_header_values  the values into the control block, with the header's
//                      place and the space index's search state set up from
//                      them as an open sets them up; with write also the
//                      header written to the file.  0 or the write's error.
//   file_header, put_file_header  the same for open file number filno: 0, or
//                      the error of a number that is not open (uerr_cod).
HeaderValues header_values(const CTFILE* ctnum);
COUNT put_header_values(CTFILE* ctnum, const HeaderValues& header, bool write);
COUNT file_header(COUNT filno, HeaderValues* header);
COUNT put_file_header(COUNT filno, const HeaderValues& header, bool write);
// The logical end of the file that holds the records of open file filno:
// a superfile member's host's, else the file's own; -1 when filno is not
// open (uerr_cod set).
LONG holding_file_end(COUNT filno);
// True when filno is open (or virtually closed) and is not a member index
// of another file's header; its mode in *mode.
bool open_file_mode(COUNT filno, COUNT* mode);

// ---------------------------------------------------------------------------
// Files, memory and time
// ---------------------------------------------------------------------------
//   read_file_direct, write_file_direct  size bytes at position of open file
//              filno, past the data cache; the bytes moved in *done.  0 or
//              the error (a number that is not open: uerr_cod, none moved).
//   drop_cached_blocks  gives up whatever the data cache holds of open file
//              filno without writing it (a work file whose contents are of
//              no use any more); false when filno is not open (uerr_cod).
//   delete_file_named, rename_file_named  a file by its name: 0 or the error.
//   delete_before_creation  deletes an existing file of the name that a
//              creation is about to make anew; 0 or the error.
//   engine_clock  the engine's clock (seconds).
//   engine_memory, engine_memory_free  the engine's allocator.
//   sort_memory, set_sort_memory  the engine's sort memory setting (bytes).
//   bytes_written  the engine's count of bytes written to files so far
//              (the benchmark measures the sort's writes with it).
COUNT read_file_direct(COUNT filno, LONG position, void* buffer, VRLEN size, LONG* done);
COUNT write_file_direct(COUNT filno, LONG position, const void* buffer, VRLEN size, LONG* done);
bool drop_cached_blocks(COUNT filno);
COUNT delete_file_named(const char* name);
COUNT rename_file_named(const char* oldname, const char* newname);
COUNT delete_before_creation(const char* name);
LONG engine_clock();
void* engine_memory(VRLEN size);
void engine_memory_free(void* block);
LONG sort_memory();
void set_sort_memory(LONG bytes);
LONG bytes_written();

// ---------------------------------------------------------------------------
// The file-set level
// ---------------------------------------------------------------------------
//   describe_file_set  fills an IFILBLK from a description and its texts
//              (texts copied at most size - 1 characters; null: zeros).
//   file_set_name  the data file name (mode 0) or the first index file's
//              name (mode 1) into name (at most 255 bytes with the zero), the
//              extension used into ext (8 bytes) when given.
//   index_file_name  index k's own file: its aidxnam, or pfilnam with the
//              index extension.
//   plan_indexes  classifies the indexes: index 0 and every index with a
//              file name of its own are hosts, every other one a member of
//              the nearest preceding host.
//   reserve_file_numbers  the first number of a free block of members + 1
//              numbers (+1 with mode 0x200); -46 or -47 with the error cells
//              set.
//   in_key_map  true when n is a number the key map has a row for.
//   enter_index  enters index k of ip into the key map (the data file is
//              tfilno, the key number tfilno + k + 1): 0 or the ISAM error.
//   end_key_map_row  marks the end of data file datno's indexes in the key
//              map after its first count.
//   release_key_name  releases the name copy of a key number's row.
//   store_description  stores the set's description in its data file (the
//              extensions used with it): 0 or the error.
//   set_isam_error  stores code and file in the ISAM error cells; the code.
//   align_index_header  brings the header of open index keyno into line
//              with its description ix (key length, type, duplicates, pad
//              byte, collating sequence); written when it changed.  0 or the
//              engine error.
//   rebuild_running, set_rebuild_running  the engine's rebuild flag: while
//              set, an open takes a file left in transaction mode.
void describe_file_set(IFIL* ip, IFILBLK* block, const char* dataextn, const char* indxextn,
                       const char* fileword, LONG permmask, const char* groupid);
void file_set_name(const IFILBLK* block, char* name, int mode, char* ext);
void index_file_name(const IFILBLK* block, int k, char* name);
void plan_indexes(const IFIL* ip, IndexPlan* plan);
COUNT reserve_file_numbers(COUNT first, COUNT members, COUNT mode);
bool in_key_map(COUNT n);
COUNT enter_index(COUNT k, const IFIL* ip);
void end_key_map_row(COUNT datno, int count);
void release_key_name(COUNT keyno);
COUNT store_description(COUNT datno, const IFIL* ip, const char* data_ext, const char* index_ext);
COUNT set_isam_error(COUNT code, COUNT filno);
COUNT align_index_header(COUNT keyno, const IIDX* ix, COUNT ifilmod);
bool rebuild_running();
void set_rebuild_running(bool running);

// The key of index keyno for a record (datlen bytes) at position, as the
// index holds it, into key (room for the index's key length).  Its length,
// or 0 for a null key (isam_err 0: the record has no entry in this index) or
// a failure (isam_err set).
COUNT record_key(COUNT keyno, const void* record, TEXT* key, LONG position, VRLEN datlen);

// ---------------------------------------------------------------------------
// The record scan and the emptying of an index file
// ---------------------------------------------------------------------------
// How a scan or an emptying ended.  The rebuild reports the ends other than
// COMPLETE, VISITOR and ENGINE_ERROR under codes of its own.
enum class ScanEnd {
    COMPLETE,        // every record was visited / every node released
    VISITOR,         // the visitor returned a code (in code)
    ENGINE_ERROR,    // an engine call failed (its code in code)
    WRONG_CLASS,     // not a data file of a class the scan knows (or record length 0)
    NO_BUFFER,       // the visitor gave no buffer for a record
    LIMIT,           // more steps than the file can hold: the chain or the sizes loop
    BAD_RECORD,      // a damaged area or resource header, an unknown mark
    DAMAGED_RECORD,  // a record whose used length does not fit (position, used)
};

// What the scan hands its records to: buffer gives room for size bytes of a
// record (null when it cannot), record takes one active record and returns
// 0 to go on or a code that ends the scan.
class RecordVisitor {
public:
    virtual UTEXT* buffer(LONG size) = 0;
    virtual COUNT record(const UTEXT* data, VRLEN length, LONG position) = 0;

protected:
    ~RecordVisitor() = default;
};

struct RecordScanResult {
    ScanEnd end = ScanEnd::COMPLETE;
    COUNT code = 0;      // VISITOR, ENGINE_ERROR: the code
    LONG position = 0;   // DAMAGED_RECORD: where the record lies
    VRLEN used = 0;      //   and the used length its header gives
};

//   scan_active_records  every active record of open data file datno, in
//              file order (a superfile member's from its last area back);
//              deleted records and resources are passed over.  The end (also
//              in result).
//   empty_index_in_place  empties open index file keyno where it lies: every
//              member's root, entry count and leaf anchor cleared; in an
//              index file of its own every node slot goes on the released
//              chain and resources are kept, inside a superfile the nodes'
//              areas go back to the host.  The end; code for ENGINE_ERROR.
//   index_keeps_resources  true when open index file keyno holds resources
//              besides the anchor.
//   serial_number_offset  where the records of index keyno's data file hold
//              the serial number (the first serial segment of its key map
//              row), -1 for none.
//   set_serial_number  the serial number of open file filno in its control
//              block (written with its header); 0 or the error.
//   write_file_header  writes the header of open file filno; 0 or the error.
//   key_suffix_position  the record position in the last 4 bytes of a key of
//              klen bytes of an index with duplicates.
ScanEnd scan_active_records(COUNT datno, RecordVisitor& visitor, RecordScanResult* result);
ScanEnd empty_index_in_place(COUNT keyno, COUNT* code);
bool index_keeps_resources(COUNT keyno);
COUNT serial_number_offset(COUNT keyno);
COUNT set_serial_number(COUNT filno, LONG sernum);
COUNT write_file_header(COUNT filno);
LONG key_suffix_position(const UTEXT* key, COUNT klen);

// ---------------------------------------------------------------------------
// The repair of a data file's contents
// ---------------------------------------------------------------------------
// What the repair tells and asks of the rebuild as it goes.  resource takes
// a resource found (its type and number, 8 bytes, each most significant
// byte first as stored; its position and body length) and returns 0 or a
// code that ends the repair; the rest report what the repair did.
class DataRepairReport {
public:
    virtual UTEXT* buffer(LONG size) = 0;
    virtual COUNT resource(UTEXT type_and_number[8], LONG position, VRLEN length) = 0;
    virtual void progress() = 0;                                  // another stretch of records
    virtual void damaged_record(LONG position, VRLEN used) = 0;   // made free space
    virtual void unknown_mark(LONG position) = 0;                 // a search for the next area begins
    virtual void valid_mark(LONG position) = 0;                   // the search found one
    virtual void end_of_file() = 0;                               // the search reached the end

protected:
    ~DataRepairReport() = default;
};

//   repair_data_records  one pass over an examined data file (its header
//              corrected and written): a fixed-length file gets its chain
//              of deleted records and its count of active records anew, a
//              variable-length file its areas put in order (adjacent free
//              areas merged, damaged ones made free) and its space index
//              anew; the logical and physical ends follow the scan.  The
//              end; code for ENGINE_ERROR and VISITOR.
//   resource_body_length  the body length of the resource at position: 0 or
//              the error of a header that cannot be read.
//   set_resource_link  one link of the resource at position (forward: to
//              the next, else to the one before); its header is written only
//              when the link changes.  0 or the error.
//   set_resource_anchor  the file's first resource, in its control block.
ScanEnd repair_data_records(CTFILE* ctnum, DataRepairReport& report, COUNT* code);
COUNT resource_body_length(CTFILE* ctnum, LONG position, VRLEN* length);
COUNT set_resource_link(CTFILE* ctnum, LONG position, bool forward, LONG value);
void set_resource_anchor(CTFILE* ctnum, LONG position);

// ---------------------------------------------------------------------------
// The node writer for bulk loads
// ---------------------------------------------------------------------------
// A load that starts an empty index whose nodes all come from the end of its
// file (no released nodes to take again, not inside a variable-length file
// or a superfile, not written through) fills its nodes in two buffers of
// the writer's own, outside the node cache, and the writer writes each node
// once, when it is complete, in position order through large writes; the
// file's logical and physical ends grow node by node as the file level grows
// them.  One load at a time.
//
//   bulk_writer_begin  starts the writer for index (an empty index whose
//              load wants it: wanted); false when the index does not qualify
//              or the buffers cannot be had (the load then goes through the
//              node cache).
//   bulk_writer_active, bulk_writer_index  whether it runs, and for which
//              index.
//   bulk_writer_new_position  the position of the next node (the file's
//              logical end grows by one node); 0 with uerr_cod when the
//              logical end would wrap.
//   bulk_writer_node, bulk_writer_spare, bulk_writer_swap  the node being
//              filled, the buffer of the next one, and the exchange of the
//              two once the next one is started.
//   bulk_writer_init_node  sets a buffer up for a new, empty node at
//              position, as the node cache sets up a new node.
//   bulk_writer_store  a complete node joins the nodes waiting to be
//              written: 0 or the write error.
//   bulk_writer_flush  writes the nodes waiting: 0 or the write error.
//   bulk_writer_read  the node at position of a level already written,
//              decoded (valid until the next read); null with uerr_cod.
//   bulk_writer_forget_read_back  what was read back may hold space a new
//              level takes: it is read again when asked for.
//   bulk_writer_complete  writes what is waiting and fills the space the
//              file's growth took beyond the last node with 0xFF, as the file
//              level's extension does, then commits the file when it grew.
//              0 or the error.
//   bulk_writer_release  gives the buffers back and stops the writer.
bool bulk_writer_begin(CTFILE* index, bool wanted);
bool bulk_writer_active();
CTFILE* bulk_writer_index();
LONG bulk_writer_new_position();
TREEBUFF* bulk_writer_node();
TREEBUFF* bulk_writer_spare();
void bulk_writer_swap();
void bulk_writer_init_node(TREEBUFF* buf, LONG position);
COUNT bulk_writer_store(TREEBUFF* buf);
COUNT bulk_writer_flush();
TREEBUFF* bulk_writer_read(LONG position);
void bulk_writer_forget_read_back();
COUNT bulk_writer_complete();
void bulk_writer_release();

// ---------------------------------------------------------------------------
// Filling the nodes of a load, and the index of a load
// ---------------------------------------------------------------------------
// The sorted-key loader builds a level of nodes at its right end, through the
// node cache (or in the node writer's buffers above):
//   load_node             the node at position through the node cache,
//                         to be changed (change) or read; null with uerr_cod.
//   load_new_node         a new node at the end of the index (or a released
//                         one), its position in *position; null with uerr_cod.
//   load_renew_node       a node taken again (an earlier load's leaf chain)
//                         made new and empty at position.
//   load_put_node         a changed node back to the node cache: 0 or the
//                         error.
//   load_init_node        the node's level and capacities, its links cleared
//                         (a leaf's left link: left; a leaf's exception area
//                         reset).
//   load_append_at_end    writes an entry (key, record position or child) at
//                         the end of a node whose keys are all below key.
//   load_append_if_it_fits  the same; an entry that does not fit is taken
//                         out again and a leaf's high key becomes its last
//                         key: false.
//   node_entry_count, node_is_leaf, node_right_link, set_node_right_link,
//   node_left_link        the node's header fields.
//   node_last_key, node_high_key  its last entry's key, a leaf's high key.
//   set_open_end_high_key a leaf's high key all 0xFF (klen bytes).
//   node_drop_last_entry  takes the node's last entry out (none: nothing).
//   node_first_child      a branch's first child.
// The index of a load:
//   load_index            the control block of open file keyno; null with
//                         uerr_cod.
//   index_leaf_anchor, set_index_leaf_anchor, index_root, set_index_root,
//   count_index_key       its leaf anchor, its root, one key more.
//   mark_index_changing   before the first change: update flag set, header
//                         written and committed; 0 or the error.
//   write_index_header, write_index_header_lead  its header / the first 12
//                         bytes of its file's header: 0 or the error.
//   commit_index_file     commits the file that holds the index.
// Keys:
//   compare_keys          as the index compares them (unsigned bytes):
//                         below, equal or above 0.
//   put_duplicate_suffix  the record position as the last 4 bytes of a key
//                         of an index with duplicates.
//   engine_fatal          ends the program with the engine's fatal error
//                         number (a loader's broken invariant).
inline constexpr COUNT KEY_LENGTH_LIMIT = 256;      // key lengths are below this
inline constexpr UTEXT OPEN_END_BYTE = 0xFF;        // bytes of the open-end key
TREEBUFF* load_node(CTFILE* index, LONG position, bool change);
TREEBUFF* load_new_node(CTFILE* index, LONG* position);
void load_renew_node(TREEBUFF* buf, CTFILE* index, LONG position);
COUNT load_put_node(TREEBUFF* buf);
void load_init_node(CTFILE* index, TREEBUFF* buf, bool leaf, LONG left);
void load_append_at_end(CTFILE* index, TREEBUFF* buf, const UTEXT* key, LONG position);
bool load_append_if_it_fits(CTFILE* index, TREEBUFF* buf, const UTEXT* key, LONG position);
UCOUNT node_entry_count(const TREEBUFF* buf);
bool node_is_leaf(const TREEBUFF* buf);
LONG node_right_link(const TREEBUFF* buf);
void set_node_right_link(TREEBUFF* buf, LONG position);
LONG node_left_link(const TREEBUFF* buf);
const UTEXT* node_last_key(TREEBUFF* buf);
const UTEXT* node_high_key(TREEBUFF* buf);
void set_open_end_high_key(TREEBUFF* buf, COUNT klen);
void node_drop_last_entry(TREEBUFF* buf);
LONG node_first_child(TREEBUFF* buf);
CTFILE* load_index(COUNT keyno);
LONG index_leaf_anchor(const CTFILE* index);
void set_index_leaf_anchor(CTFILE* index, LONG position);
LONG index_root(const CTFILE* index);
void set_index_root(CTFILE* index, LONG position);
void count_index_key(CTFILE* index);
COUNT mark_index_changing(CTFILE* index);
COUNT write_index_header(CTFILE* index);
COUNT write_index_header_lead(CTFILE* index);
void commit_index_file(CTFILE* index);
COUNT compare_keys(const UTEXT* a, const UTEXT* b, COUNT klen);
void put_duplicate_suffix(UTEXT* key, COUNT klen, LONG position);
[[noreturn]] void engine_fatal(COUNT number);
