// The error cell helper, the fatal exits and the status log.
#include "engine/errors.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

#include <cstdio>
#include <cstdlib>

#include <regex>
#include <sys/stat.h>

using enginetest::EngineTest;

namespace {

// One log entry: the date line, then the user and the message.
const char* const kDateLine = "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n";

}  // namespace

TEST_F(EngineTest, StatusLogEntriesAreTwoLines) {
    EXPECT_EQ(ctrcvlog("first message", 69), 69);
    EXPECT_EQ(ctrcvlog("second", 0), 0);
    const std::string log = contents("CTSTATUS.FCS");
    const std::regex entries(std::string("^") + kDateLine + " - User# 01\tfirst message: 69\n" +
                             kDateLine + " - User# 01\tsecond\n$");
    EXPECT_TRUE(std::regex_match(log, entries)) << log;
}

TEST_F(EngineTest, UerrStoresAndReturnsTheCode) {
    EXPECT_EQ(uerr(36), 36);
    EXPECT_EQ(uerr_cod, 36);
    start();
    // A successful call after a failed one leaves the cell at 0.
    EXPECT_EQ(GETFIL(3, 0), -1);
    EXPECT_EQ(uerr_cod, FACS_ERR);
    ASSERT_EQ(CREDAT(3, "d.dat", 10, 0, NORES), 0);
    EXPECT_EQ(GETFIL(3, 0), 10);
    EXPECT_EQ(uerr_cod, 0);
}

TEST_F(EngineTest, StatusLogFailureMessage) {
    ASSERT_EQ(mkdir("CTSTATUS.FCS", 0700), 0);
    // The message goes to standard output, which the death test reads
    // through its standard error.
    EXPECT_EXIT({
        dup2(2, 1);
        ctrcvlog("lost", 12);
    }, testing::ExitedWithCode(10), "\nEngine status log failure: lost \\(12\\)");
}

namespace {

// Reports at exit how many files gave up their handle.
void report_virtually_closed() {
    int closed = 0;
    for (COUNT n = 0; n < ct_mxfil; ++n)
        if (ctfcbhdr[n]->chnacs == FILE_VIRTUAL) ++closed;
    std::fprintf(stderr, "virtually closed: %d\n", closed);
}

}  // namespace

TEST_F(EngineTest, StatusLogTriesTwelveTimes) {
    ASSERT_EQ(mkdir("CTSTATUS.FCS", 0700), 0);
    // Before each attempt one open file gives up its handle.
    EXPECT_EXIT({
        start(3, 20, 8);
        for (COUNT n = 0; n < 14; ++n) {
            std::string name = "f" + std::to_string(n) + ".dat";
            if (CREDAT(n, name.c_str(), 10, 0, NORES) != 0) std::_Exit(1);
        }
        std::atexit(report_virtually_closed);
        ctrcvlog("lost", 12);
    }, testing::ExitedWithCode(10), "virtually closed: 12\n");
}

TEST_F(EngineTest, InternalErrorEndsWithItsNumber) {
    EXPECT_EXIT({
        dup2(2, 1);
        uerr_cod = 36;
        terr(222);
    }, testing::ExitedWithCode(222), "\nUnexpected internal engine error #222");
    const std::string log = contents("CTSTATUS.FCS");
    const std::regex entry(std::string("^") + kDateLine +
                           " - User# 01\tUnexpected internal engine error #222: 36\n$");
    EXPECT_TRUE(std::regex_match(log, entry)) << log;
    // The platform keeps the low 8 bits of a larger number.
    EXPECT_EXIT(terr(7479), [](int status) {
        return WIFEXITED(status) && WEXITSTATUS(status) == (7479 & 0xFF);
    }, "");
}

TEST_F(EngineTest, CatastrophicEndExitsWith100) {
    EXPECT_EXIT({
        dup2(2, 1);
        uerr_cod = 0;
        ctcatend(0, 57, 3, -1);
    }, testing::ExitedWithCode(100), "\nctcatend: M0 L57 E0 F3 Pffffffffx");
}
