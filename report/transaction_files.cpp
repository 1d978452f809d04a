#include "report/transaction_files.h"

// Key segments: record offset, length, mode.  All keys are plain byte
// concatenations (mode 0); an index with duplicates is 4 bytes longer than
// its segments, for the record position the engine appends.
//
//   index     key length  duplicates  null key  segments
//   k_qztk1   35          no          0         337/9 346/7 1/13 16/4 20/2
//   k_qztk2   213         yes         0         85/36 121/36 22/21 157/36 193/36 43/21 64/21 364/2
//   k_qztk3   213         yes         1         242/21 263/31 366/2 85/36 121/36 157/36 193/36 353/11
//   k_qzik1   204         no          0         201/9 210/7 1/36 37/36 155/21 73/36 109/36 176/21 197/2
//   k_qzik2   97          yes         0         1/36 37/36 155/21
//   k_qzaf1   35          no          0         230/9 239/7 208/13 224/4 228/2
//   k_qzaf2   234         yes         0         1/36 37/36 73/36 109/36 261/21 246/2 145/21 166/21 187/21
//   k_qzat1   39          yes         0         230/9 239/7 208/13 224/4 228/2
//   k_qzat2   234         yes         0         1/36 37/36 73/36 109/36 282/21 145/21 166/21 246/2 187/21
//   k_outref  52          no          0         0/21 21/31
// Every pad character is a space.
static const ISEG trans_seg[] = {{337, 9, 0}, {346, 7, 0}, {1, 13, 0}, {16, 4, 0}, {20, 2, 0}};
static const ISEG trans_seg2[] = {{85, 36, 0}, {121, 36, 0}, {22, 21, 0}, {157, 36, 0},
                                  {193, 36, 0}, {43, 21, 0},  {64, 21, 0}, {364, 2, 0}};
static const ISEG trans_seg3[] = {{242, 21, 0}, {263, 31, 0}, {366, 2, 0},  {85, 36, 0},
                                  {121, 36, 0}, {157, 36, 0}, {193, 36, 0}, {353, 11, 0}};
static const ISEG ifgs_seg1[] = {{201, 9, 0},  {210, 7, 0},  {1, 36, 0},   {37, 36, 0}, {155, 21, 0},
                                 {73, 36, 0},  {109, 36, 0}, {176, 21, 0}, {197, 2, 0}};
static const ISEG ifgs_seg2[] = {{1, 36, 0}, {37, 36, 0}, {155, 21, 0}};
static const ISEG fack_seg[] = {{230, 9, 0}, {239, 7, 0}, {208, 13, 0}, {224, 4, 0}, {228, 2, 0}};
static const ISEG fack_seg2[] = {{1, 36, 0},   {37, 36, 0},  {73, 36, 0},  {109, 36, 0}, {261, 21, 0},
                                 {246, 2, 0},  {145, 21, 0}, {166, 21, 0}, {187, 21, 0}};
static const ISEG tack_seg[] = {{230, 9, 0}, {239, 7, 0}, {208, 13, 0}, {224, 4, 0}, {228, 2, 0}};
static const ISEG tack_seg2[] = {{1, 36, 0},   {37, 36, 0},  {73, 36, 0},  {109, 36, 0}, {282, 21, 0},
                                 {145, 21, 0}, {166, 21, 0}, {246, 2, 0},  {187, 21, 0}};
static const ISEG outref_seg[] = {{0, 21, 0}, {21, 31, 0}};

// ikeylen, ikeytyp, ikeydup, inulkey, iempchr, inumseg, seg, ridxnam,
// aidxnam, altseq, pvbyte
static const IIDX trans_idx[] = {
    {35, 0, 0, 0, ' ', 5, trans_seg, "k_qztk1", nullptr, nullptr, nullptr},
    {213, 0, 1, 0, ' ', 8, trans_seg2, "k_qztk2", nullptr, nullptr, nullptr},
    {213, 0, 1, 1, ' ', 8, trans_seg3, "k_qztk3", nullptr, nullptr, nullptr},
};
static const IIDX ifgs_idx[] = {
    {204, 0, 0, 0, ' ', 9, ifgs_seg1, "k_qzik1", nullptr, nullptr, nullptr},
    {97, 0, 1, 0, ' ', 3, ifgs_seg2, "k_qzik2", nullptr, nullptr, nullptr},
};
static const IIDX fack_idx[] = {
    {35, 0, 0, 0, ' ', 5, fack_seg, "k_qzaf1", nullptr, nullptr, nullptr},
    {234, 0, 1, 0, ' ', 9, fack_seg2, "k_qzaf2", nullptr, nullptr, nullptr},
};
static const IIDX tack_idx[] = {
    {39, 0, 1, 0, ' ', 5, tack_seg, "k_qzat1", nullptr, nullptr, nullptr},
    {234, 0, 1, 0, ' ', 9, tack_seg2, "k_qzat2", nullptr, nullptr, nullptr},
};
static const IIDX outref_idx[] = {
    {52, 0, 0, 0, ' ', 2, outref_seg, "k_outref", nullptr, nullptr, nullptr},
};

// pfilnam, dfilno, dreclen, dxtdsiz, dfilmod, dnumidx, ixtdsiz, ifilmod, ix,
// rfstfld, rlstfld, tfilno
IFIL trans_dat = {"k_qztran", -2, 456, 4096, SHARED, 3, 4096, SHARED, trans_idx, "", "", -1};
IFIL ifgs_dat = {"k_qzifgs", -3, 394, 4096, SHARED, 2, 4096, SHARED, ifgs_idx, "", "", -1};
IFIL fack_dat = {"k_qzfack", -2, 380, 4096, SHARED, 2, 4096, SHARED, fack_idx, "", "", -1};
IFIL tack_dat = {"k_qztack", -2, 516, 4096, SHARED, 2, 4096, SHARED, tack_idx, "", "", -1};
IFIL outref_dat = {"k_outref", -2, 78, 4096, SHARED, 1, 4096, SHARED, outref_idx, "", "", -1};
IFIL dummy_lock = {"k_qzdumy", 0, 10, 0, SHARED | PERMANENT, 0, 0, SHARED, nullptr, "", "", -1};

IFIL* const table_file_sets[4] = {&trans_dat, &ifgs_dat, &fack_dat, &tack_dat};
const UCOUNT table_date_offsets[4] = {337, 201, 230, 230};

