// The data buffer cache: pieces, direct whole blocks, replacement and the
// bytes it leaves in the file.
#include "engine/datacache.h"
#include "engine/fileio.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

#include <algorithm>
#include <random>
#include <unistd.h>

using enginetest::EngineTest;

namespace {

struct Counters {
    LONG requests, hits, reads, writes;
};

Counters counters() {
    LONG c[8];
    IOPERFORMANCE(c);
    return {c[0], c[1], c[4], c[6]};
}

}  // namespace

class DataCacheTest : public EngineTest {
protected:
    // 1024-byte blocks, 3 buffers; a data file with 8 blocks of known bytes.
    void SetUp() override {
        start(3, 16, 8);
        std::string bytes;
        for (int i = 0; i < 8192; ++i) bytes.push_back(static_cast<char>(i % 251));
        ASSERT_TRUE(replace("plain.dat", bytes));
        ASSERT_EQ(CREDAT(0, "d.dat", 10, 0, NORES), 0);
        ASSERT_EQ(CLSFIL(0, 0), 0);
        std::string image = contents("d.dat");
        ASSERT_TRUE(replace("d.dat", image + bytes.substr(image.size())));
        ASSERT_EQ(OPNFIL(0, "d.dat", 0), 0);
        file = ctfcbhdr[0];
        file->phyrec = file->numrec = 8191;
        expected = contents("d.dat");
    }
    CTFILE* file = nullptr;
    std::string expected;
};

TEST_F(DataCacheTest, ReadAcrossABlockBoundaryIsTwoRequests) {
    Counters before = counters();
    char buffer[227];
    LONG done = 0;
    ASSERT_EQ(ictio(CTREAD, file, 1000, buffer, 227, &done), 0);
    EXPECT_EQ(done, 227);
    EXPECT_EQ(std::string(buffer, 227), expected.substr(1000, 227));
    Counters after = counters();
    EXPECT_EQ(after.requests - before.requests, 2);
    // Block 0 was cached by the open's header read.
    EXPECT_EQ(after.hits - before.hits, 1);
    EXPECT_EQ(after.reads - before.reads, 1);
}

TEST_F(DataCacheTest, LargeWriteMovesWholeBlocksDirectly) {
    // Block 1024 is cached first; the direct write must empty it.
    char probe[10];
    ASSERT_EQ(ctio(CTREAD, file, 1030, probe, 10), 0);
    std::string data(3000, 'w');
    Counters before = counters();
    ASSERT_EQ(ctio(CTWRITE, file, 1000, data.data(), 3000), 0);
    Counters after = counters();
    EXPECT_EQ(after.writes - before.writes, 1);   // the 2048 whole bytes
    char back[3000];
    ASSERT_EQ(ctio(CTREAD, file, 1000, back, 3000), 0);
    EXPECT_EQ(std::string(back, 3000), data);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    std::string image = contents("d.dat");
    EXPECT_EQ(image.substr(1000, 3000), data);
    EXPECT_EQ(image.substr(4000), expected.substr(4000));
}

TEST_F(DataCacheTest, WholeBlockWriteIsNotReadFirst) {
    std::string block(1024, 'b');
    Counters before = counters();
    ASSERT_EQ(ctio(CTWRITE, file, 2048, block.data(), 1024), 0);
    Counters after = counters();
    EXPECT_EQ(after.reads, before.reads);
    EXPECT_EQ(after.writes, before.writes);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    EXPECT_EQ(contents("d.dat").substr(2048, 1024), block);
}

TEST_F(DataCacheTest, LeastRecentlyUsedChangedBlockIsWrittenWhenReused) {
    char byte = 'z';
    // Blocks 1, 2, 3 fill the three buffers (block 0 is pushed out).
    for (LONG at : {1024, 2048, 3072}) ASSERT_EQ(ctio(CTWRITE, file, at, &byte, 1), 0);
    Counters before = counters();
    EXPECT_EQ(contents("d.dat")[1024], expected[1024]);
    ASSERT_EQ(ctio(CTREAD, file, 5000, &byte, 1), 0);
    Counters after = counters();
    EXPECT_EQ(after.writes - before.writes, 1);
    EXPECT_EQ(contents("d.dat")[1024], 'z');
    EXPECT_EQ(contents("d.dat")[2048], expected[2048]);
}

TEST_F(DataCacheTest, ReadBeyondTheEndGivesTheBytesThatExist) {
    char buffer[300];
    LONG done = 0;
    EXPECT_EQ(ictio(CTREAD, file, 8000, buffer, 300, &done), READ_ERR);
    EXPECT_EQ(done, 192);
    EXPECT_EQ(std::string(buffer, 192), expected.substr(8000));
    // Across a block boundary, the whole blocks and the rest.
    EXPECT_EQ(ictio(CTREAD, file, 6000, buffer, 300, &done), 0);
    std::vector<char> large(4000);
    EXPECT_EQ(ictio(CTREAD, file, 5000, large.data(), 4000, &done), READ_ERR);
    EXPECT_EQ(done, 8192 - 5000);
}

TEST_F(DataCacheTest, CloseWritesAndFreesTheFilesBlocks) {
    std::string piece(100, 'p');
    ASSERT_EQ(ctio(CTWRITE, file, 8150, piece.data(), 100), 0);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    for (DATBUF* buf = ct_dbufr; buf != nullptr; buf = buf->nxtbuf) {
        EXPECT_EQ(buf->datpos, -1);
        EXPECT_EQ(buf->datupd, 0);
    }
    // The file grows by exactly the bytes written beyond its end.
    std::string image = contents("d.dat");
    ASSERT_EQ(image.size(), 8250u);
    EXPECT_EQ(image.substr(8150), piece);
}

TEST_F(DataCacheTest, BlocksOfTwoFilesStayApart) {
    // One bucket: both files' block 0 share it.
    ASSERT_EQ(CREDAT(1, "e.dat", 10, 0, NORES), 0);
    char a = 'a', b = 'b';
    ASSERT_EQ(ctio(CTWRITE, file, 200, &a, 1), 0);
    ASSERT_EQ(ctio(CTWRITE, ctfcbhdr[1], 200, &b, 1), 0);
    char back = 0;
    ASSERT_EQ(ctio(CTREAD, file, 200, &back, 1), 0);
    EXPECT_EQ(back, 'a');
    ASSERT_EQ(ctio(CTREAD, ctfcbhdr[1], 200, &back, 1), 0);
    EXPECT_EQ(back, 'b');
}

TEST_F(EngineTest, WithoutDataBuffersEveryTransferIsDirect) {
    ASSERT_EQ(INTREEX(3, 16, 8, -1, 33, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ct_dxbuf, 0);
    ASSERT_EQ(CREDAT(0, "d.dat", 227, 0, NORES), 0);
    char record[227] = {};
    ASSERT_EQ(ctio(CTWRITE, ctfcbhdr[0], 227, record, 0), 0);
    EXPECT_EQ(contents("d.dat").size(), 454u);
    EXPECT_EQ(counters().requests, 0);
}

// A large cache finds every block it holds, of every file, without a read
// (the headers' blocks aside); the bucket count of the settings stays a quarter of the buffers.
TEST_F(EngineTest, LargeCacheFindsEveryBlockOfEveryFile) {
    ASSERT_EQ(INTREEX(3, 16, 8, 300, 33, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ct_dbins, 75);
    std::string bytes;
    for (int i = 0; i < 140 * 1024; ++i) bytes.push_back(static_cast<char>(i % 253));
    std::string expected[2];
    for (COUNT n = 0; n < 2; ++n) {
        std::string name = "f" + std::to_string(n) + ".dat";
        ASSERT_EQ(CREDAT(n, name.c_str(), 10, 0, NORES), 0);
        ASSERT_EQ(CLSFIL(n, 0), 0);
        std::string image = contents(name);
        expected[n] = image + bytes.substr(image.size());
        ASSERT_TRUE(replace(name, expected[n]));
        ASSERT_EQ(OPNFIL(n, name.c_str(), 0), 0);
        ctfcbhdr[n]->phyrec = ctfcbhdr[n]->numrec = LONG(bytes.size()) - 1;
    }
    char piece[100];
    for (int pass = 0; pass < 2; ++pass) {
        Counters before = counters();
        for (LONG block = 1; block < 140; ++block)
            for (COUNT n = 0; n < 2; ++n) {
                ASSERT_EQ(ctio(CTREAD, ctfcbhdr[n], block * 1024 + 7 * n, piece, 100), 0);
                ASSERT_EQ(std::string(piece, 100),
                          expected[n].substr(size_t(block * 1024 + 7 * n), 100));
            }
        Counters after = counters();
        EXPECT_EQ(after.requests - before.requests, 278);
        if (pass == 1) {
            EXPECT_EQ(after.hits - before.hits, 278);
            EXPECT_EQ(after.reads, before.reads);
        }
    }
}

// A write that starts inside a block and runs to its end does not cover the
// block: its earlier bytes are loaded first and survive.
TEST_F(DataCacheTest, WriteFromInsideABlockToItsEndKeepsTheBlocksStart) {
    std::string tail(24, 't');
    ASSERT_EQ(ctio(CTWRITE, file, 3072 - 24, tail.data(), 24), 0);
    char back[1024];
    ASSERT_EQ(ctio(CTREAD, file, 2048, back, 1024), 0);
    EXPECT_EQ(std::string(back, 1000), expected.substr(2048, 1000));
    EXPECT_EQ(std::string(back + 1000, 24), tail);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    std::string image = contents("d.dat");
    EXPECT_EQ(image.substr(2048, 1000), expected.substr(2048, 1000));
    EXPECT_EQ(image.substr(3048, 24), tail);
}

// Seeded random reads, writes and closes of every size, against the bytes
// the file should hold: pieces, whole blocks, buffers mixed into direct
// reads and the write-back of replaced and closed blocks, with one to five
// buffers of 512 and 1024 bytes.
TEST_F(EngineTest, RandomTransfersKeepTheFilesBytes) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        ASSERT_EQ(INTREEX(3, 16, COUNT(seed % 2 ? 4 : 8), COUNT(1 + seed % 5), 33, nullptr, nullptr,
                          nullptr),
                  0);
        const std::string name = "r" + std::to_string(seed) + ".dat";
        ASSERT_EQ(CREDAT(0, name.c_str(), 100, 0, NORES), 0);
        CTFILE* f = ctfcbhdr[0];
        ASSERT_NE(extfil(f, 19800, 0), 0);
        std::string model(size_t(f->numrec + 1), '\0');
        for (size_t i = 128; i < model.size(); ++i) model[i] = char(rng());
        ASSERT_EQ(ctio(CTWRITE, f, 128, &model[128], VRLEN(model.size() - 128)), 0);
        for (int op = 0; op < 3000; ++op) {
            const unsigned kind = rng() % 10;
            const VRLEN length = VRLEN(1 + rng() % (rng() % 4 == 0 ? 4000 : 600));
            const LONG at = LONG(128 + rng() % unsigned(VRLEN(model.size()) - 128 - length));
            std::string bytes(size_t(length), '\0');
            if (kind < 4) {
                for (char& c : bytes) c = char(rng());
                ASSERT_EQ(ctio(CTWRITE, f, at, bytes.data(), length), 0) << "op " << op;
                model.replace(size_t(at), size_t(length), bytes);
            } else if (kind < 9) {
                ASSERT_EQ(ctio(CTREAD, f, at, bytes.data(), length), 0) << "op " << op;
                ASSERT_EQ(bytes, model.substr(size_t(at), size_t(length))) << "op " << op;
            } else {
                ASSERT_EQ(CLSFIL(0, 0), 0);
                const std::string disk = contents(name);
                ASSERT_EQ(disk.size(), model.size());
                ASSERT_EQ(disk.substr(128), model.substr(128)) << "op " << op;
                ASSERT_EQ(OPNFIL(0, name.c_str(), 0), 0);
                f = ctfcbhdr[0];
                f->numrec = f->phyrec = LONG(model.size() - 1);
            }
        }
        ASSERT_EQ(CLSFIL(0, 0), 0);
        EXPECT_EQ(contents(name).substr(128), model.substr(128));
        ASSERT_EQ(STPUSR(), 0);
    }
}

// Blocks the cache misses come from the file's mapping where it holds them,
// and from a read where it cannot: past the mapping after the file grew, in
// the file's last page, without a handle, in a file another process cut.
class MappedBlocksTest : public EngineTest {
protected:
    static constexpr LONG SIZE = 64 * 1024 + 300;

    void SetUp() override {
        start(3, 16, 8);
        ASSERT_EQ(CREDAT(0, "m.dat", 10, 0, NORES), 0);
        ASSERT_EQ(CLSFIL(0, 0), 0);
        std::string image = contents("m.dat");
        bytes = image;
        for (LONG i = LONG(image.size()); i < SIZE; ++i) bytes.push_back(char(i * 7 % 251));
        ASSERT_TRUE(replace("m.dat", bytes));
        ASSERT_NO_FATAL_FAILURE(open_whole());
    }
    // Opens the file, holding all of bytes, as number 0.
    void open_whole() {
        ASSERT_EQ(OPNFIL(0, "m.dat", 0), 0);
        file = ctfcbhdr[0];
        file->phyrec = file->numrec = SIZE - 1;
    }
    // Closes the file and puts all of bytes back in it, then opens it again.
    void reopen_whole() {
        ASSERT_EQ(CLSFIL(0, 0), 0);
        ASSERT_TRUE(replace("m.dat", bytes));
        ASSERT_NO_FATAL_FAILURE(open_whole());
    }
    // Opens the whole file again, has it mapped by a first read, and cuts
    // it to size as another process would.
    void reopen_mapped_and_cut(LONG size) {
        ASSERT_NO_FATAL_FAILURE(reopen_whole());
        EXPECT_EQ(read_back(2 * 1024, 10, 10), 0);
        ASSERT_NE(file->mapbase, nullptr);
        ASSERT_EQ(::truncate(dir.file("m.dat").c_str(), size), 0);
    }
    // The bytes of a 1024-byte read at position that a file of size holds.
    static LONG remaining(LONG size, LONG position) {
        return std::max<LONG>(0, std::min<LONG>(1024, size - position));
    }
    // Reads count bytes at position through the cache: the code, and the
    // bytes done must be the file's bytes there.
    COUNT read_back(LONG position, VRLEN count, LONG expect_done) {
        std::string got(size_t(count), '\0');
        LONG done = -1;
        COUNT rc = ictio(CTREAD, file, position, got.data(), count, &done);
        EXPECT_EQ(done, expect_done) << "at " << position;
        EXPECT_EQ(got.substr(0, size_t(done > 0 ? done : 0)),
                  bytes.substr(size_t(position), size_t(done > 0 ? done : 0)))
            << "at " << position;
        return rc;
    }
    LONG reads() {
        LONG c[8];
        IOPERFORMANCE(c);
        return c[4];
    }

    CTFILE* file = nullptr;
    std::string bytes;
};

TEST_F(MappedBlocksTest, InnerBlocksComeFromTheMapping) {
    const LONG before = reads();
    for (LONG block = 1; block < 60; ++block) EXPECT_EQ(read_back(block * 1024 + 5, 100, 100), 0);
    EXPECT_NE(file->mapbase, nullptr);
    // Each block still counts as one read of the file.
    EXPECT_EQ(reads() - before, 59);
}

TEST_F(MappedBlocksTest, TheFilesLastPageIsRead) {
    EXPECT_EQ(read_back(10 * 1024, 100, 100), 0);
    ASSERT_NE(file->mapbase, nullptr);
    EXPECT_EQ(read_back(62 * 1024, 100, 100), 0);
    EXPECT_EQ(read_back(64 * 1024, 1024, 300), READ_ERR);
    EXPECT_EQ(read_back(64 * 1024 + 300, 10, 0), READ_ERR);
}

TEST_F(MappedBlocksTest, BlocksPastTheMappingAfterGrowthAreRead) {
    EXPECT_EQ(read_back(1024, 10, 10), 0);
    ASSERT_NE(file->mapbase, nullptr);
    const LONG mapped = file->mapsize;
    // The file grows by a direct write of 8 blocks past its end.
    std::string more(8 * 1024, '\0');
    for (size_t i = 0; i < more.size(); ++i) more[i] = char(i * 13 % 241);
    ASSERT_EQ(ctio(CTWRITE | CTDIRECT, file, SIZE, more.data(), VRLEN(more.size())), 0);
    bytes += more;
    file->phyrec = file->numrec = LONG(bytes.size()) - 1;
    for (LONG at = SIZE; at + 1024 <= LONG(bytes.size()); at += 1024)
        EXPECT_EQ(read_back(at, 1024, 1024), 0);
    EXPECT_EQ(file->mapsize, mapped);
    // Blocks inside the mapping show the bytes written since it was made.
    ASSERT_EQ(ctio(CTWRITE | CTDIRECT, file, 5 * 1024, more.data(), 1024), 0);
    bytes.replace(5 * 1024, 1024, more.substr(0, 1024));
    EXPECT_EQ(read_back(5 * 1024, 1024, 1024), 0);
}

// A file that grew less than a new mapping waits for, and is then read
// past its mapping for a while without growing (a scan after inserts), is
// mapped again as it now is.
TEST_F(MappedBlocksTest, AFileReadPastItsMappingWithoutGrowingIsMappedAgain) {
    EXPECT_EQ(read_back(1024, 10, 10), 0);
    ASSERT_NE(file->mapbase, nullptr);
    const LONG mapped = file->mapsize;
    std::string more(16 * 1024, '\0');
    for (size_t i = 0; i < more.size(); ++i) more[i] = char(i * 13 % 241 + 1);
    ASSERT_EQ(ctio(CTWRITE | CTDIRECT, file, SIZE, more.data(), VRLEN(more.size())), 0);
    bytes += more;
    file->phyrec = file->numrec = LONG(bytes.size()) - 1;
    // Three buffers: every read of the 16 blocks misses the cache.
    for (int round = 0; round < 70; ++round)
        for (LONG at = SIZE; at + 1024 <= LONG(bytes.size()); at += 1024)
            ASSERT_EQ(read_back(at, 1024, 1024), 0) << "round " << round;
    EXPECT_GT(file->mapsize, mapped);
    EXPECT_EQ(file->mapsize, LONG(bytes.size()));
}

TEST_F(MappedBlocksTest, AVirtuallyClosedFileIsReadAndMappedAgain) {
    EXPECT_EQ(read_back(1024, 10, 10), 0);
    ASSERT_NE(file->mapbase, nullptr);
    ASSERT_EQ(vtclose(), 1);
    EXPECT_EQ(file->chnacs, FILE_VIRTUAL);
    EXPECT_EQ(file->mapbase, nullptr);
    EXPECT_EQ(read_back(20 * 1024, 100, 100), 0);
    EXPECT_EQ(file->chnacs, FILE_OPEN);
    EXPECT_EQ(read_back(30 * 1024, 100, 100), 0);
    EXPECT_NE(file->mapbase, nullptr);
}

// A read that misses takes its piece straight from the mapping; the block
// stays cached and counts as one whole block read, and it is whole at its
// next use: a later read of it is a hit with the file's bytes, and a write
// into it leaves its other bytes in the file as they were.
TEST_F(MappedBlocksTest, ABlockTakenForAPieceIsWholeAtItsNextUse) {
    EXPECT_EQ(read_back(1024, 10, 10), 0);
    ASSERT_NE(file->mapbase, nullptr);
    LONG before[8], after[8];
    IOPERFORMANCE(before);
    EXPECT_EQ(read_back(3 * 1024 + 5, 100, 100), 0);
    EXPECT_EQ(read_back(3 * 1024 + 600, 200, 200), 0);
    IOPERFORMANCE(after);
    EXPECT_EQ(after[0] - before[0], 2);      // requests
    EXPECT_EQ(after[1] - before[1], 1);      // hits
    EXPECT_EQ(after[4] - before[4], 1);      // reads
    EXPECT_EQ(after[5] - before[5], 1024);   // bytes read
    EXPECT_EQ(read_back(5 * 1024 + 5, 100, 100), 0);
    const std::string piece(10, 'w');
    ASSERT_EQ(ctio(CTWRITE, file, 5 * 1024 + 900, const_cast<char*>(piece.data()), 10), 0);
    bytes.replace(5 * 1024 + 900, 10, piece);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    // The close also writes the header (block 0).
    const std::string image = contents("m.dat");
    ASSERT_EQ(image.size(), bytes.size());
    EXPECT_TRUE(image.compare(1024, std::string::npos, bytes, 1024) == 0);
}

// A block taken without its bytes that another process cut before its next
// use reports the bytes that remain there, as a read would.
TEST_F(MappedBlocksTest, ABlockCutBeforeItsNextUseReportsWhatRemains) {
    EXPECT_EQ(read_back(20 * 1024 + 5, 10, 10), 0);
    ASSERT_NE(file->mapbase, nullptr);
    ASSERT_EQ(::truncate(dir.file("m.dat").c_str(), 20 * 1024 + 300), 0);
    EXPECT_EQ(read_back(20 * 1024 + 100, 100, 100), 0);
    EXPECT_EQ(read_back(20 * 1024 + 250, 100, 50), READ_ERR);
    ASSERT_NO_FATAL_FAILURE(reopen_whole());
}

// The file's own 0 bytes at the end of a page do not show that the page is
// whole: the page after it is the check then.  The bytes are served while
// the file holds them, and a cut is still reported.
TEST_F(MappedBlocksTest, PagesEndingInZeroBytesAreCheckedByThePageAfter) {
    std::fill(bytes.begin() + 8 * 1024, bytes.begin() + 16 * 1024, '\0');
    struct Case {
        LONG size;       // the file's new size
        LONG position;   // a 1024-byte read there
    } cases[] = {
        {SIZE, 9 * 1024},              // the file whole
        {10 * 1024 + 100, 10 * 1024},  // the end inside the block
        {12 * 1024, 11 * 1024},        // the end at the block's page end
        {12 * 1024 + 100, 11 * 1024},  // the end inside the page after
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " at " + std::to_string(c.position));
        ASSERT_NO_FATAL_FAILURE(reopen_mapped_and_cut(c.size));
        const LONG remain = remaining(c.size, c.position);
        EXPECT_EQ(read_back(c.position, 1024, remain), remain == 1024 ? NO_ERROR : READ_ERR);
    }
    ASSERT_NO_FATAL_FAILURE(reopen_whole());
}

// Another process cuts the file after it was mapped: every block reports the
// bytes that remain, as a read would, wherever the new end falls.
TEST_F(MappedBlocksTest, AFileShortenedElsewhereReportsWhatRemains) {
    struct Case {
        LONG size;       // the file's new size
        LONG position;   // a 1024-byte read there
    } cases[] = {
        {40 * 1024, 50 * 1024},        // whole pages past the end
        {10 * 1024 + 100, 10 * 1024},  // the end inside the block's page
        {10 * 1024 + 100, 11 * 1024},  // past the end in the end's page
        {12 * 1024, 11 * 1024},        // the end at a page boundary right after the block
        {12 * 1024, 12 * 1024},
        {30 * 1024, 20 * 1024},        // still inside the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " at " + std::to_string(c.position));
        ASSERT_NO_FATAL_FAILURE(reopen_mapped_and_cut(c.size));
        const LONG remain = remaining(c.size, c.position);
        EXPECT_EQ(read_back(c.position, 1024, remain), remain == 1024 ? NO_ERROR : READ_ERR);
        // The cut bytes stay cut.
        EXPECT_EQ(read_back(c.position, 1024, remain), remain == 1024 ? NO_ERROR : READ_ERR);
    }
    ASSERT_NO_FATAL_FAILURE(reopen_whole());
}
