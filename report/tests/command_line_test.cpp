/*
 * Feeds argument lists to validate_args and compares its return value, the text it writes to
 * standard output and the globals it stores. A helper builds an argv for each case and captures
 * standard output around the call. The stored values are program-wide and the next case overwrites
 * them, so they are checked right after the call that set them. Other tests cover usage,
 * update_log and the bounding of long names in temp_str.
 */
#include "report/rumbelo_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected texts are compared whole with the captured output, so their uneven spacing and line
// feeds count too.
const std::string kArg1 =
    "\n    ARGUMENT 1    F=VALUE   VALUE MUST BE TRANS,IFGS,TACK,FACK"
    "\n       examples: F=TRANS   F=FACK\n";
const std::string kArg2 =
    "\n    ARGUMENT 2     O=VALUE    VALUE MUST BE FILE NAME OR BLANK"
    "\n       examples:      O=RECORDS.OUT        O=\n";
const std::string kArg3 =
    "\n    ARGUMENT 3    FD=VALUE    VALUE MUST BE DATE, ALL, OR BLANK"
    "\n       examples: FD=19920410    FD=ALL   FD=\n";
const std::string kArg4 =
    "\n    ARGUMENT 4    TD=VALUE   VALUE MUST BE DATE OR BLANK"
    "\n       examples:  TD=19940411   TD=\n";

struct Outcome {
    int result;
    std::string written;
};

// The arguments stay the caller's: the output name is not copied.
Outcome validate(std::vector<std::string>& args) {
    // These pointers lead into the caller's strings, so `args` must outlive any later read of
    // outfile_valptr. Slot 0 is filled because validate_args starts at argv[1].
    std::vector<char*> argv;
    std::string prog = "rumbelo";
    argv.push_back(prog.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int r = validate_args(argv.data());
    return {r, testing::internal::GetCapturedStdout()};
}

// The refused dates have 7 digits, a letter in the eighth place, or 9 digits. ALL is
// case-sensitive and passes for FD= but not for TD=.
TEST(CommandLineTest, InvalidArgumentsWriteTheFirstOnesLines) {
    struct Case {
        std::vector<std::string> args;
        const std::string& lines;
    } cases[] = {
        {{"F=trans", "O=", "FD=", "TD="}, kArg1},
        {{"F=TRANSX", "O=", "FD=", "TD="}, kArg1},
        {{"F=", "O=", "FD=", "TD="}, kArg1},
        {{"O=", "F=TRANS", "FD=", "TD="}, kArg1},     // another order
        {{"F=TRANS", "o=x", "FD=x", "TD=x"}, kArg2},  // only the first is told
        {{"F=IFGS", "O=", "FD=1994041", "TD="}, kArg3},
        {{"F=IFGS", "O=", "FD=1994041A", "TD="}, kArg3},
        {{"F=IFGS", "O=", "FD=199404111", "TD="}, kArg3},
        {{"F=IFGS", "O=", "FD=all", "TD="}, kArg3},
        {{"F=FACK", "O=", "FD=ALL", "TD=abc"}, kArg4},
        {{"F=FACK", "O=", "FD=ALL", "TD=ALL"}, kArg4},
        {{"F=TACK", "O=", "FD=", "T=19940411"}, kArg4},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args[3]);
        Outcome o = validate(c.args);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.written, c.lines);
    }
}

// Empty dates open the range to 00000000 and 99999999, while ALL is stored as typed because
// rumbelo_main widens it later. 19921399 passes since only digits are checked, not the calendar.
TEST(CommandLineTest, ValidArgumentsAreStored) {
    struct Case {
        std::vector<std::string> args;
        int table;
        const char* from;
        const char* to;
        const char* output;
    } cases[] = {
        {{"F=TRANS", "O=", "FD=", "TD="}, 0, "00000000", "99999999", ""},
        {{"F=IFGS", "O=x y%s.out", "FD=ALL", "TD=19940411"}, 1, "ALL", "19940411", "x y%s.out"},
        {{"F=FACK", "O=O=", "FD=19921399", "TD="}, 2, "19921399", "99999999", "O="},
        {{"F=TACK", "O=a", "FD=00000000", "TD=99999999"}, 3, "00000000", "99999999", "a"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Outcome o = validate(c.args);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.written, "");
        EXPECT_EQ(filetype, c.table);
        EXPECT_STREQ(fromdate_val, c.from);
        EXPECT_STREQ(todate_val, c.to);
        EXPECT_STREQ(outfile_valptr, c.output);
    }
}

TEST(CommandLineTest, UsageAndLogWriteTextsUnchanged) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(usage(), 1);
    EXPECT_EQ(update_log("100% %s %d\r\n"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n   INVALID NUMBER OF COMMAND LINE ARGUMENTS\n"
              "\n     RUMBELO F=<FILETYPE> O=<OUTFILE> FD=<FROMDATE> TD=<TODATE>"
              "\n     example:  RUMBELO F=TRANS O=OUTPUT.DAT FD=ALL TD=\n"
              "100% %s %d\r\n");
}

TEST(CommandLineTest, MessagesWithANameStayInTheirBuffer) {
    std::string name(300, 'n');
    // The prefix takes 30 characters and the suffix 12, so 157 of the 300 letters fit into the 199
    // before the terminator. The name is cut, never the suffix.
    format_with_name("\n   ERROR TRYING TO OPEN FILE ", name.c_str(), " FOR OUTPUT\n");
    std::string msg = temp_str;
    EXPECT_EQ(msg.size(), TEMP_STR_SIZE - 1);
    EXPECT_EQ(msg.substr(0, 31), "\n   ERROR TRYING TO OPEN FILE n");
    EXPECT_EQ(msg.substr(msg.size() - 13), "n FOR OUTPUT\n");
    format_with_name("[", "%s%n", "]");
    EXPECT_STREQ(temp_str, "[%s%n]");
}

}  // namespace
