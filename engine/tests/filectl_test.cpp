// Open, close and delete of data and index files: the header checks and their
// codes, the update-flag protocol, share modes and name resolution.
#include "engine/create.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using enginetest::EngineTest;

namespace {

unsigned char byte_at(const std::string& image, size_t at) {
    return static_cast<unsigned char>(image.at(at));
}

std::string patched(std::string image, size_t at, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes) image.at(at++) = static_cast<char>(b);
    return image;
}

}  // namespace

class FileControlTest : public EngineTest {
protected:
    void SetUp() override {
        start(12, 40, 4);
        ASSERT_EQ(CREDAT(0, "d.dat", 227, 0, NORES), 0);
        ASSERT_EQ(CLSFIL(0, 0), 0);
        ASSERT_EQ(CREIDX(0, "i.idx", 20, 0, 0, 2, 0, NORES), 0);
        ASSERT_EQ(CREMEM(0, 20, 0, 0, 1), 0);
        ASSERT_EQ(CREMEM(0, 20, 0, 0, 2), 0);
        ASSERT_EQ(CLSFIL(0, 0), 0);
    }
};

TEST_F(FileControlTest, OpenAndCloseArgumentErrors) {
    EXPECT_EQ(OPNFIL(0, nullptr, 0), FNAM_ERR);
    EXPECT_EQ(OPNFIL(0, "", 0), FNAM_ERR);
    EXPECT_EQ(OPNFIL(-1, "d.dat", 0), FNUM_ERR);
    EXPECT_EQ(OPNFIL(40, "d.dat", 0), FNUM_ERR);
    EXPECT_EQ(OPNFIL(0, "absent.dat", 0), FNOP_ERR);
    EXPECT_NE(sysiocod, 0);
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    EXPECT_EQ(uerr_cod, 0);
    EXPECT_EQ(OPNFIL(0, "i.idx", 0), FUSE_ERR);
    EXPECT_EQ(CLSFIL(5, 0), FACS_ERR);
    EXPECT_EQ(CLSFIL(-1, 0), FNUM_ERR);
    ASSERT_EQ(OPNFIL(5, "i.idx", 0), 0);
    // The members take the numbers that follow; they are closed with their index.
    EXPECT_EQ(GETFIL(7, 13), 2);
    EXPECT_EQ(CLSFIL(7, 0), KMEM_ERR);
    EXPECT_EQ(CLSFIL(5, 0), 0);
    EXPECT_EQ(GETFIL(7, 0), -1);
    EXPECT_EQ(uerr_cod, FACS_ERR);
}

TEST_F(FileControlTest, HeaderChecksRefuseTheOpen) {
    const std::string data = contents("d.dat");
    const std::string index = contents("i.idx");
    struct Case {
        const char* what;
        bool index_file;
        size_t offset;
        std::initializer_list<unsigned> bytes;
        COUNT mode;
        COUNT expected;
    };
    const Case cases[] = {
        {"class above 2", false, 64, {3, 0}, 0, FUNK_ERR},
        {"superfile type above 6", false, 92, {7, 0}, 0, FUNK_ERR},
        {"members in a data file", false, 68, {1, 0}, 0, FUNK_ERR},
        {"node size above the engine's", true, 42, {0x00, 0x04}, 0, KSIZ_ERR},
        {"variable-length mode on a fixed file", false, 40, {129, 0}, VLENGTH, FMOD_ERR},
        {"version not 129", false, 40, {128, 0}, 0, FVER_ERR},
        {"key length 256", true, 66, {0, 1}, 0, KLEN_ERR},
        {"compacted", false, 56, {'c'}, 0, FCMP_ERR},
        {"more than 31 members", true, 68, {32, 0}, 0, KMEM_ERR},
        {"a member header opened directly", true, 70, {1, 0}, 0, KMEM_ERR},
        {"logging bits without rebuild", false, 50, {0x10, 0}, 0, TRNM_ERR},
        {"refused key type", true, 57, {0x01}, 0, KTYP_ERR},
        {"data header placed elsewhere", false, 80, {0x80}, 0, FUNK_ERR},
        {"index header placed elsewhere", true, 81, {0x02}, 0, FUNK_ERR},
        {"leaf limit beyond the node", true, 52, {0xff, 0xff}, 0, FUNK_ERR},
        {"leaf limit moved inside the node", true, 52, {byte_at(index, 52) ^ 0x04u}, 0, FUNK_ERR},
        {"node limit beyond the node", true, 54, {0xff, 0x01}, 0, FUNK_ERR},
        {"member header placed elsewhere", true, 128 + 81, {0x02}, 0, FUNK_ERR},
        {"member node size differs", true, 128 + 42, {0x00, 0x01}, 0, FUNK_ERR},
        {"member leaf limit beyond its node", true, 256 + 52, {0xff, 0xff}, 0, FUNK_ERR},
        {"member version not 129", true, 256 + 40, {128, 0}, 0, FUNK_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* name = c.index_file ? "i.idx" : "d.dat";
        ASSERT_TRUE(replace(name, patched(c.index_file ? index : data, c.offset, c.bytes)));
        EXPECT_EQ(OPNFIL(3, name, c.mode), c.expected);
        EXPECT_EQ(uerr_cod, c.expected);
        for (COUNT n = 3; n < 7; ++n) EXPECT_EQ(ctfcbhdr[n]->chnacs, FILE_FREE);
        ASSERT_TRUE(replace(name, c.index_file ? index : data));
    }
    // Logging bits are accepted for reading, also in an index whose leaf
    // gave up room for its exception area.
    ASSERT_TRUE(replace("d.dat", patched(data, 50, {0x10, 0})));
    EXPECT_EQ(OPNFIL(3, "d.dat", READFIL), 0);
    ctrbflg = 1;
    ASSERT_EQ(CREIDX(10, "logged.idx", 40, 0, 0, 0, 0, TRNLOG | NORES), 0);
    ASSERT_EQ(CLSFIL(10, 0), 0);
    ctrbflg = 0;
    EXPECT_EQ(OPNFIL(10, "logged.idx", 0), TRNM_ERR);
    EXPECT_EQ(OPNFIL(10, "logged.idx", READFIL), 0);
}

// The members of an index file made in transaction mode have their limits
// from the index file's logging bits while their own persistent mode is 0;
// the file opens again with them, and a member limit that does not follow
// from those bits is still refused.
TEST_F(FileControlTest, TransactionModeIndexWithMembersOpensAgain) {
    ctrbflg = 1;
    ASSERT_EQ(CREIDX(10, "logged.idx", 40, 0, 0, 2, 0, TRNLOG | NORES), 0);
    ASSERT_EQ(CREMEM(10, 40, 0, 0, 1), 0);
    ASSERT_EQ(CREMEM(10, 30, 0x4, 1, 2), 0);
    const UCOUNT leaf_limits[] = {ctfcbhdr[10]->maxkbl, ctfcbhdr[11]->maxkbl, ctfcbhdr[12]->maxkbl};
    EXPECT_EQ(ctfcbhdr[11]->logtyp, 0);
    ASSERT_EQ(CLSFIL(10, 0), 0);
    ctrbflg = 0;

    ASSERT_EQ(OPNFIL(10, "logged.idx", READFIL), 0);
    for (COUNT i = 0; i < 3; ++i) EXPECT_EQ(ctfcbhdr[10 + i]->maxkbl, leaf_limits[i]) << i;
    ASSERT_EQ(CLSFIL(10, 0), 0);
    ctrbflg = 1;
    EXPECT_EQ(OPNFIL(10, "logged.idx", 0), 0);
    ASSERT_EQ(CLSFIL(10, 0), 0);
    ctrbflg = 0;

    // Without the logging bits member 1's leaf would hold 11 entries of 44
    // bytes: 444.
    const std::string image = contents("logged.idx");
    ASSERT_NE(leaf_limits[1], 444);
    ASSERT_TRUE(replace("logged.idx", patched(image, 128 + 52, {444 & 0xff, 444 >> 8})));
    EXPECT_EQ(OPNFIL(10, "logged.idx", READFIL), FUNK_ERR);
    for (COUNT n = 10; n < 13; ++n) EXPECT_EQ(ctfcbhdr[n]->chnacs, FILE_FREE);
}

TEST_F(FileControlTest, UpdateFlagProtocol) {
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    const std::string before = contents("d.dat");
    // Opened and never changed: nothing is written.
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    EXPECT_EQ(contents("d.dat"), before);

    // The first change sets the flag on disk; a proper close clears it.
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    ASSERT_EQ(tstupd(ctfcbhdr[0]), 0);
    EXPECT_EQ(byte_at(contents("d.dat"), 56), 0xFFu);
    ASSERT_EQ(tstupd(ctfcbhdr[0]), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    EXPECT_EQ(byte_at(contents("d.dat"), 56), 0u);

    // An index keeps the flag in its first member's header.
    ASSERT_EQ(OPNFIL(4, "i.idx", 0), 0);
    ASSERT_EQ(tstupd(ctfcbhdr[6]), 0);
    std::string index = contents("i.idx");
    EXPECT_EQ(byte_at(index, 56), 0xFFu);
    EXPECT_EQ(byte_at(index, 256 + 56), 0u);
    ASSERT_EQ(CLSFIL(4, 0), 0);
    EXPECT_EQ(byte_at(contents("i.idx"), 56), 0u);
}

TEST_F(FileControlTest, WriteThroughNeverSetsTheFlag) {
    ASSERT_EQ(OPNFIL(0, "d.dat", WRITETHRU), 0);
    ASSERT_EQ(tstupd(ctfcbhdr[0]), 0);
    EXPECT_EQ(byte_at(contents("d.dat"), 56), 0u);
    EXPECT_EQ(CLSFIL(0, 0), 0);
}

TEST_F(FileControlTest, FileNotClosedProperly) {
    ASSERT_TRUE(replace("i.idx", patched(contents("i.idx"), 56, {0xFF})));
    EXPECT_EQ(OPNFIL(0, "i.idx", 0), FCRP_ERR);
    for (COUNT n = 0; n < 3; ++n) EXPECT_EQ(ctfcbhdr[n]->chnacs, FILE_FREE);
    EXPECT_EQ(byte_at(contents("i.idx"), 56), static_cast<unsigned>('R'));
    EXPECT_EQ(OPNFIL(0, "i.idx", 0), FCRP_ERR);
    // The repair facility may open it; 'R' stays until a rebuild.
    ASSERT_EQ(OPNFIL(0, "i.idx", OPENCRPT), 0);
    EXPECT_EQ(GETFIL(2, 13), 2);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    EXPECT_EQ(byte_at(contents("i.idx"), 56), static_cast<unsigned>('R'));
    // A read-only open is refused the same way and leaves its numbers free.
    EXPECT_EQ(OPNFIL(0, "i.idx", READFIL), FCRP_ERR);
    for (COUNT n = 0; n < 3; ++n) EXPECT_EQ(ctfcbhdr[n]->chnacs, FILE_FREE);
}

TEST_F(FileControlTest, FailedOpenLeavesTheFollowingFileAlone) {
    // An index whose header claims more members than the numbers free
    // after it: the open at 0 must not touch the data file open at 2.
    ASSERT_EQ(OPNFIL(2, "d.dat", 0), 0);
    ASSERT_TRUE(replace("i.idx", patched(contents("i.idx"), 68, {3, 0})));
    EXPECT_EQ(OPNFIL(0, "i.idx", 0), FUSE_ERR);
    CTFILE* data = ctfcbhdr[2];
    EXPECT_EQ(data->reclen, 227);
    EXPECT_EQ(data->clstyp, CLASS_DATA);
    EXPECT_EQ(data->kmem, 0);
    EXPECT_EQ(data->hdrpos, 0);
    EXPECT_EQ(ctfcbhdr[0]->chnacs, FILE_FREE);
    ASSERT_EQ(tstupd(data), 0);
    ASSERT_EQ(CLSFIL(2, 0), 0);
    const std::string image = contents("d.dat");
    EXPECT_EQ(image.size(), 227u);
    EXPECT_EQ(byte_at(image, 44), 227u);
    EXPECT_EQ(byte_at(image, 56), 0u);
    // Beyond the table the open is refused with 165.
    ASSERT_TRUE(replace("i.idx", patched(contents("i.idx"), 68, {2, 0})));
    EXPECT_EQ(OPNFIL(38, "i.idx", 0), MEMB_ERR);
}

TEST_F(FileControlTest, ModeBitsOfTheOpen) {
    // Shared together with read-only opens read-only.
    ASSERT_EQ(OPNFIL(0, "d.dat", SHARED | READFIL), 0);
    EXPECT_EQ(GETFIL(0, 3) & (SHARED | READFIL), READFIL);
    EXPECT_EQ(chkredf(0, ctfcbhdr[0]), REDF_ERR);
    EXPECT_EQ(DELFIL(0), DLTP_ERR);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    ASSERT_EQ(OPNFIL(0, "d.dat", SHARED), 0);
    EXPECT_EQ(DELFIL(0), DLTP_ERR);
    EXPECT_EQ(PUTFIL(0, 0), SHRD_ERR);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    // The open rewrites the header's mode unless read-only or permanent.
    EXPECT_EQ(le::get_u16(reinterpret_cast<const UTEXT*>(contents("d.dat").data()) + 48), SHARED);
}

TEST_F(FileControlTest, DeleteRemovesTheFile) {
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    EXPECT_EQ(DELFIL(0), 0);
    EXPECT_EQ(access("d.dat", F_OK), -1);
    EXPECT_EQ(ctfcbhdr[0]->chnacs, FILE_FREE);
    EXPECT_EQ(DELFIL(0), FACS_ERR);
}

TEST_F(FileControlTest, ExclusiveOpenKeepsOthersOutInThisProcess) {
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    EXPECT_EQ(OPNFIL(1, "d.dat", 0), FNOP_ERR);
    EXPECT_EQ(OPNFIL(1, "d.dat", SHARED), FNOP_ERR);
    EXPECT_EQ(OPNFIL(1, "d.dat", READFIL), FNOP_ERR);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    EXPECT_EQ(OPNFIL(1, "d.dat", 0), 0);
}

TEST_F(FileControlTest, DenyWriteAndDenyNone) {
    // Two readers (deny write) share the file; a writer cannot join them.
    ASSERT_EQ(OPNFIL(0, "d.dat", READFIL), 0);
    EXPECT_EQ(OPNFIL(1, "d.dat", READFIL), 0);
    EXPECT_EQ(OPNFIL(2, "d.dat", SHARED), FNOP_ERR);
    EXPECT_EQ(OPNFIL(2, "d.dat", 0), FNOP_ERR);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    // Shared opens (deny none) share the file; a reader that denies
    // writing cannot join them.
    ASSERT_EQ(OPNFIL(0, "d.dat", SHARED), 0);
    EXPECT_EQ(OPNFIL(1, "d.dat", SHARED), 0);
    EXPECT_EQ(OPNFIL(2, "d.dat", READFIL), FNOP_ERR);
    EXPECT_EQ(OPNFIL(2, "d.dat", 0), FNOP_ERR);
}

TEST_F(FileControlTest, ExclusiveOpenKeepsASecondProcessOut) {
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child holds the file open exclusively until told to stop.
        char go;
        COUNT opened = OPNFIL(1, "d.dat", 0);
        char answer = opened == 0 ? 'y' : 'n';
        (void)!write(to_parent[1], &answer, 1);
        (void)!read(to_child[0], &go, 1);
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(to_parent[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_EQ(OPNFIL(0, "d.dat", 0), FNOP_ERR);
    EXPECT_EQ(OPNFIL(0, "d.dat", READFIL), FNOP_ERR);
    EXPECT_NE(sysiocod, 0);
    char go = 'x';
    ASSERT_EQ(write(to_child[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(OPNFIL(0, "d.dat", 0), 0);
}

TEST_F(FileControlTest, ExistingNameIsFoundWithoutRegardToCase) {
    ASSERT_EQ(rename("d.dat", "Data.DAT"), 0);
    ASSERT_EQ(OPNFIL(0, "data.dat", 0), 0);
    char name[64];
    ASSERT_EQ(GETNAM(0, name, sizeof name, 0), 0);
    EXPECT_STREQ(name, "Data.DAT");
    ASSERT_EQ(CLSFIL(0, 0), 0);
    // Two candidates: no guess.
    ASSERT_TRUE(replace("DATA.dat", contents("Data.DAT")));
    EXPECT_EQ(OPNFIL(0, "data.dat", 0), FNOP_ERR);
    // An exact name wins.
    EXPECT_EQ(OPNFIL(0, "DATA.dat", 0), 0);
}

TEST_F(FileControlTest, ExtensionOfTheLogicalEnd) {
    ASSERT_EQ(CREDAT(3, "x.dat", 100, 0, NORES), 0);
    CTFILE* f = ctfcbhdr[3];
    f->numrec = f->phyrec = 299;
    EXPECT_EQ(extfil(f, 100, 0), 300);
    EXPECT_EQ(f->numrec, 399);
    EXPECT_EQ(f->phyrec, 399);
    // With an extension size the physical end runs ahead, filled with 0xFF.
    ASSERT_EQ(CREDAT(4, "y.dat", 227, 4096, NORES), 0);
    CTFILE* g = ctfcbhdr[4];
    EXPECT_EQ(extfil(g, 227, 0), 227);
    EXPECT_EQ(g->numrec, 453);
    EXPECT_EQ(g->phyrec, 4095);
    EXPECT_EQ(extfil(g, 227, 0), 454);
    EXPECT_EQ(g->phyrec, 4095);
    ASSERT_EQ(CLSFIL(4, 0), 0);
    const std::string image = contents("y.dat");
    ASSERT_EQ(image.size(), 4096u);
    EXPECT_EQ(image.substr(227), std::string(4096 - 227, '\xFF'));
    // A wrap of the logical end is refused.
    f->numrec = f->phyrec = 0x7FFFFF00;
    EXPECT_EQ(extfil(f, 0x200, 0), 0);
    EXPECT_EQ(uerr_cod, FULL_ERR);
}

TEST_F(FileControlTest, DataCacheLeavesExactFileLengths) {
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    CTFILE* f = ctfcbhdr[0];
    std::string record(227, 'r');
    LONG at = extfil(f, 227, 0);
    ASSERT_EQ(at, 227);
    ASSERT_EQ(ctio(CTWRITE, f, at, record.data(), 0), 0);
    ASSERT_EQ(wrthdr(f), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    const std::string image = contents("d.dat");
    ASSERT_EQ(image.size(), 454u);
    EXPECT_EQ(image.substr(227), record);
    EXPECT_EQ(le::get_u32(reinterpret_cast<const UTEXT*>(image.data()) + 8), 453u);
}

TEST_F(FileControlTest, SerialNumberAndUserStop) {
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    EXPECT_EQ(SERIALNUM(0), 0);
    EXPECT_EQ(SERIALNUM(9), 0);
    EXPECT_EQ(uerr_cod, FACS_ERR);
    EXPECT_EQ(TRANSACTION(1), 0);
    EXPECT_EQ(STPUSR(), 0);
    EXPECT_EQ(GETFIL(0, 0), -1);
    EXPECT_EQ(uerr_cod, FINT_ERR);
    EXPECT_EQ(OPNFIL(0, "d.dat", 0), FINT_ERR);
    EXPECT_EQ(STPUSR(), SINT_ERR);
}

namespace {

// Changes a file, then lets the write of its changed data block fail (the
// file may not grow beyond 1024 bytes) while the header could still be
// written.  Ends the process: 0 when the close failed with 37 and the header
// on disk still says "changes under way".
[[noreturn]] void close_with_failing_data_write() {
    if (OPNFIL(0, "d.dat", 0) != 0) std::_Exit(2);
    CTFILE* f = ctfcbhdr[0];
    if (tstupd(f) != 0) std::_Exit(3);
    LONG at = 0;
    for (int i = 0; i < 5; ++i) at = extfil(f, 227, 0);
    std::string record(227, 'x');
    if (at != 1135 || ctio(CTWRITE, f, at, record.data(), 0) != 0) std::_Exit(4);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(5);
    COUNT result = CLSFIL(0, 0);
    std::string image = testsupport::read_file("d.dat");
    std::_Exit(result == WRITE_ERR && byte_at(image, 56) == 0xFF ? 0 : 1);
}

}  // namespace

TEST_F(FileControlTest, CloseWritesTheDataBeforeTheCleanHeader) {
    EXPECT_EXIT(close_with_failing_data_write(), testing::ExitedWithCode(0), "");
}

TEST_F(FileControlTest, NumberInAnUnknownStateIsFatal) {
    ASSERT_EQ(CREIDX(0, "n.idx", 20, 0, 0, 1, 0, NORES), 0);
    // A member waiting for its definition is simply not open.
    EXPECT_EQ(GETFIL(1, 0), -1);
    EXPECT_EQ(uerr_cod, FACS_ERR);
    EXPECT_EXIT({
        ctfcbhdr[5]->chnacs = 'x';
        GETFIL(5, 0);
    }, testing::ExitedWithCode(222), "");
}

TEST_F(FileControlTest, NumberReusedByAnotherClassKeepsNoStaleBlocks) {
    // A data file, then an index, then the data file again at one number:
    // what the data file reads must be its own bytes.
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    ASSERT_EQ(OPNFIL(0, "i.idx", 0), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
    char bytes[100];
    ASSERT_EQ(ctio(CTREAD, ctfcbhdr[0], 128, bytes, 99), 0);
    EXPECT_EQ(std::string(bytes, 99), contents("d.dat").substr(128, 99));
    ASSERT_EQ(ctio(CTREAD, ctfcbhdr[0], 0, bytes, 100), 0);
    EXPECT_EQ(std::string(bytes, 100), contents("d.dat").substr(0, 100));
}
