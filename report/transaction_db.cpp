#include "report/transaction_db.h"

#include <cstring>

#include "report/dirstrct.h"
#include "report/report_layouts.h"
#include "report/rumbelo_state.h"
#include "report/transaction_files.h"

namespace {

constexpr COUNT kRecordLengthOf = 0;  // GETFIL mode: a data file's record length
constexpr std::size_t kTargetSize = 250;
constexpr std::size_t kPathSize = 200;

// Each table's data file path, composed when the table is opened.
char filepath[4][kPathSize];

void (*const print_line[4])(const unsigned char*) = {print_trans, print_ifgs, print_fack, print_tack};

void report_read_error(const char* call, COUNT code, int table) {
    std::snprintf(temp_str, TEMP_STR_SIZE, "\nError %d for %s for file %s with key %s", code, call,
                  table_names[table], fromdate_val);
    update_log(temp_str);
}

}  // namespace

int print_recs(int table) {
    IFIL* set = table_file_sets[table];
    const UCOUNT date_at = table_date_offsets[table];

    // 1. The smallest key of the from-date: its 8 characters, then zeros.
    unsigned char target[kTargetSize] = {};
    std::memcpy(target, fromdate_val, 8);

    // 2.-3. Open the table's file set in the transout directory.
    if (!build_file_path(kTransactionFileNames[table], DIR_TRANSOUT, filepath[table])) {
        std::snprintf(temp_str, TEMP_STR_SIZE, "%s", "Couldn't build file path.\r\n");
        update_log(temp_str);
        return 0;
    }
    set->pfilnam = filepath[table];
    COUNT rc = OPNIFIL(set);
    if (rc == 0 && GETFIL(set->tfilno, kRecordLengthOf) != set->dreclen) {
        // A data file whose records are not the table's length is not the
        // table: its records would not fit the record buffer, nor its fields
        // the layout.
        CLIFIL(set);
        rc = DREC_ERR;
    }
    if (rc != 0) {
        std::snprintf(temp_str, TEMP_STR_SIZE, "Error %d - cannot open database file %s\r\n", rc,
                      table_names[table]);
        update_log(temp_str);
        return 0;
    }

    // 4.-5. The first record at or after the from-date in the first index.
    const COUNT keyno = static_cast<COUNT>(set->tfilno + 1);
    unsigned char record[REPORT_LINE_BUFFER];
    if (TFRMKEY(keyno, target) == nullptr) {
        report_read_error("GetGTERecord", isam_err, table);
        return 1;
    }
    rc = GTEREC(keyno, target, record);
    if (rc == INOT_ERR) return 1;
    if (rc != 0) {
        report_read_error("GetGTERecord", rc, table);
        return 1;
    }

    // 6.-7. Every record up to the to-date (its 8 digits and zero byte,
    // compared as unsigned bytes), in key order.
    for (;;) {
        if (std::memcmp(record + date_at, todate_val, DATE_SIZE) > 0) break;
        print_line[table](record);
        rc = NXTREC(keyno, record);
        if (rc == INOT_ERR) break;
        if (rc != 0) {
            report_read_error("NextRecord", rc, table);
            break;
        }
    }
    return 1;
}
