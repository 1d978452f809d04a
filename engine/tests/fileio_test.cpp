// Platform file I/O: positioned transfers and the virtual close of handles.
#include "engine/fileio.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using enginetest::EngineTest;

TEST_F(EngineTest, ShortReadReportsTheBytesRead) {
    ASSERT_TRUE(replace("raw", std::string(140, 'r')));
    int fd = ::open("raw", O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[100];
    LONG done = -1;
    EXPECT_EQ(ctsysio(0, fd, 100, buffer, 100, &done), READ_ERR);
    EXPECT_EQ(done, 40);
    EXPECT_EQ(ctsysio(0, fd, -1, buffer, 10, &done), SEEK_ERR);
    EXPECT_EQ(ctsysio(1, fd, 0, buffer, 10, &done), WRITE_ERR);
    EXPECT_EQ(done, 0);
    ::close(fd);
}

// Each failure keeps its code: a handle that cannot be positioned at all is a
// seek failure (35) whatever the direction or size, a refused or short
// transfer is 36 or 37, each with the platform's error number.
TEST_F(EngineTest, PositionedTransferFailuresKeepTheirCodes) {
    ASSERT_TRUE(replace("raw", std::string(140, 'r')));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    int read_only = ::open("raw", O_RDONLY);
    ASSERT_GE(read_only, 0);
    int closed = ::open("raw", O_RDONLY);
    ASSERT_GE(closed, 0);
    ::close(closed);
    struct Case {
        const char* what;
        COUNT operation;
        int fd;
        LONG position;
        VRLEN count;
        COUNT code;
        int error;
    } cases[] = {
        {"read of a pipe", 0, pipe_ends[0], 0, 10, SEEK_ERR, ESPIPE},
        {"write of a pipe", 1, pipe_ends[1], 0, 10, SEEK_ERR, ESPIPE},
        {"no bytes from a pipe", 0, pipe_ends[0], 0, 0, SEEK_ERR, ESPIPE},
        {"read of a closed handle", 0, closed, 0, 10, SEEK_ERR, EBADF},
        {"write of a closed handle", 1, closed, 0, 10, SEEK_ERR, EBADF},
        {"negative position", 1, read_only, -5, 10, SEEK_ERR, EINVAL},
        {"write of a read-only handle", 1, read_only, 0, 10, WRITE_ERR, EBADF},
        {"read past the end", 0, read_only, 200, 10, READ_ERR, 0},
    };
    char buffer[16] = {};
    for (const Case& c : cases) {
        sysiocod = -1;
        LONG done = -1;
        EXPECT_EQ(ctsysio(c.operation, c.fd, c.position, buffer, c.count, &done), c.code) << c.what;
        EXPECT_EQ(sysiocod, c.error) << c.what;
        EXPECT_EQ(done, 0) << c.what;
    }
    // A transfer carries its own position: the handle's offset stays.
    LONG done = 0;
    ASSERT_EQ(ctsysio(0, read_only, 130, buffer, 10, &done), 0);
    EXPECT_EQ(::lseek(read_only, 0, SEEK_CUR), 0);
    ::close(read_only);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

TEST_F(EngineTest, IoSizeZeroMeansTheRecordLength) {
    start(3, 16, 8);
    ASSERT_EQ(CREDAT(0, "d.dat", 227, 0, NORES), 0);
    char record[227];
    std::memset(record, 'q', sizeof record);
    ASSERT_EQ(ctio(CTWRITE, ctfcbhdr[0], 227, record, 0), 0);
    EXPECT_EQ(ctio(CTWRITE, ctfcbhdr[0], 227, record, -1), IOSZ_ERR);
    EXPECT_EQ(ictio(CTREAD, nullptr, 0, record, 1, nullptr), FCBN_ERR);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    EXPECT_EQ(contents("d.dat").size(), 454u);
}

TEST_F(EngineTest, LeastRecentlyUsedFileGivesUpItsHandle) {
    start(3, 16, 8);
    ct_maxvfil = 3;
    for (COUNT n = 0; n < 3; ++n) {
        std::string name = "f" + std::to_string(n) + ".dat";
        ASSERT_EQ(CREDAT(n, name.c_str(), 10, 0, NORES), 0);
    }
    EXPECT_EQ(ct_numvfil, 3);
    // A fourth handle closes the least recently used file's first.
    ASSERT_EQ(CREDAT(3, "f3.dat", 10, 0, NORES), 0);
    EXPECT_EQ(ctfcbhdr[0]->chnacs, FILE_VIRTUAL);
    EXPECT_EQ(ctfcbhdr[0]->fd, -1);
    EXPECT_EQ(ct_numvfil, 3);
    // Its next transfer reopens it without the caller noticing.
    char byte = 'v';
    ASSERT_EQ(ctio(CTWRITE | CTDIRECT, ctfcbhdr[0], 200, &byte, 1), 0);
    EXPECT_EQ(ctfcbhdr[0]->chnacs, FILE_OPEN);
    EXPECT_EQ(ctfcbhdr[1]->chnacs, FILE_VIRTUAL);
    EXPECT_EQ(ctfsize(ctfcbhdr[1]), 130);
    EXPECT_EQ(ctfcbhdr[1]->chnacs, FILE_OPEN);
    // A virtually closed file closes normally.
    EXPECT_EQ(ctfcbhdr[2]->chnacs, FILE_VIRTUAL);
    EXPECT_EQ(CLSFIL(2, 0), 0);
    // Permanent files never count and are never closed virtually.
    const COUNT counted = ct_numvfil;
    ASSERT_EQ(OPNFIL(4, "f2.dat", OPENPERM), 0);
    EXPECT_EQ(ct_numvfil, counted);
    EXPECT_EQ(ctfcbhdr[4]->chnacs, FILE_OPEN);
}

TEST_F(EngineTest, FiveHundredFilesKeepTheirHandles) {
    // The limit as the engine starts: the 501st ordinary file takes the
    // handle of the least recently used one.
    start(3, 510, 8);
    EXPECT_EQ(ct_maxvfil, 500);
    for (COUNT n = 0; n < 500; ++n) {
        const std::string name = "h" + std::to_string(n) + ".dat";
        ASSERT_EQ(CREDAT(n, name.c_str(), 10, 0, NORES), 0);
    }
    EXPECT_EQ(ct_numvfil, 500);
    for (COUNT n = 0; n < 500; ++n) ASSERT_EQ(ctfcbhdr[n]->chnacs, FILE_OPEN) << n;
    ASSERT_EQ(CREDAT(500, "h500.dat", 10, 0, NORES), 0);
    EXPECT_EQ(ct_numvfil, 500);
    EXPECT_EQ(ctfcbhdr[0]->chnacs, FILE_VIRTUAL);
    EXPECT_EQ(ctfcbhdr[1]->chnacs, FILE_OPEN);
    EXPECT_EQ(ctfcbhdr[500]->chnacs, FILE_OPEN);
}

namespace {

// With every handle of the process in use, an open still succeeds because a
// virtual close gives one back.  Ends the process: 0 on success.
[[noreturn]] void open_with_no_handle_left() {
    if (INTREE(3, 16, 8) != 0 || CREDAT(0, "a.dat", 10, 0, NORES) != 0 ||
        CREDAT(1, "b.dat", 10, 0, NORES) != 0 || CLSFIL(1, 0) != 0)
        std::_Exit(2);
    int lowest_free = ::open("b.dat", O_RDONLY);
    ::close(lowest_free);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(lowest_free);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(3);
    if (::open("b.dat", O_RDONLY) >= 0) std::_Exit(4);
    std::_Exit(OPNFIL(1, "b.dat", 0) == 0 && ctfcbhdr[0]->chnacs == FILE_VIRTUAL ? 0 : 1);
}

}  // namespace

TEST_F(EngineTest, OutOfHandlesRetriesAfterAVirtualClose) {
    EXPECT_EXIT(open_with_no_handle_left(), testing::ExitedWithCode(0), "");
}

TEST_F(EngineTest, SpecialWorkFile) {
    start(3, 16, 8);
    CTFILE work {};
    std::strcpy(work.flname, "work.fcs");
    work.numrec = 299;
    EXPECT_EQ(ctspcopn(0, &work), SPCO_ERR);
    // Created: 0xFF up to its logical end, then its header.
    ASSERT_EQ(ctspcopn(1, &work), 0);
    EXPECT_EQ(work.chnacs, FILE_SPECIAL);
    EXPECT_EQ(work.filnum, 0);
    EXPECT_NE(work.flmode & PERMANENT, 0);
    ASSERT_EQ(mbclos(&work, work.flmode), 0);
    const std::string image = contents("work.fcs");
    ASSERT_EQ(image.size(), 300u);
    EXPECT_EQ(le::get_u16(reinterpret_cast<const UTEXT*>(image.data()) + 40), 129);
    EXPECT_EQ(le::get_u32(reinterpret_cast<const UTEXT*>(image.data()) + 8), 299u);
    EXPECT_EQ(image.substr(128), std::string(172, '\xFF'));
    // A file that must be new, and one that is opened again.
    CTFILE again {};
    std::strcpy(again.flname, "work.fcs");
    EXPECT_EQ(ctspcopn(CTWRITE_AT_ONCE, &again), SPCN_ERR);
    EXPECT_EQ(again.fd, -1);
    ASSERT_EQ(ctspcopn(1, &again), 0);
    EXPECT_EQ(again.numrec, 299);
    EXPECT_EQ(mbclos(&again, again.flmode), 0);
}
