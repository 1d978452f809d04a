// Memory lists, the size-class allocator, file numbers and file information.
#include "engine/errors.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

using enginetest::EngineTest;

TEST_F(EngineTest, SizeClassesOfTheAllocator) {
    start(12, 43, 4);
    // Classes double from 16 bytes in list 2 up to 2048 in list 9, and a request goes to the
    // smallest class that holds it: 17 bytes take list 3. Above 2048 no list applies, hence -1,
    // yet ctgetmem still serves such a size, as 2049 in the loop shows.
    EXPECT_EQ(ctmemlist(1), 2);
    EXPECT_EQ(ctmemlist(16), 2);
    EXPECT_EQ(ctmemlist(17), 3);
    EXPECT_EQ(ctmemlist(1024), 8);
    EXPECT_EQ(ctmemlist(2048), 9);
    EXPECT_EQ(ctmemlist(2049), -1);
    // Cleared first, so the check after the call proves that a zero-byte request returns null
    // without raising an error.
    uerr_cod = 0;
    EXPECT_EQ(ctgetmem(0), nullptr);
    EXPECT_EQ(uerr_cod, 0);
    // Blocks are zero-filled, also when a returned one is reused.
    for (VRLEN size : {16, 17, 2048, 2049}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(ctgetmem(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(ctcbill(block, 0, size), 0);
        // Dirties the whole block before it goes back; if the allocator hands the same memory out
        // again without clearing it, the 0xAB bytes fail the next check.
        std::memset(block, 0xAB, static_cast<size_t>(size));
        ctputmem(block);
        auto* again = static_cast<unsigned char*>(ctgetmem(size));
        EXPECT_EQ(ctcbill(again, 0, size), 0);
        ctputmemn(reinterpret_cast<void**>(&again));
        EXPECT_EQ(again, nullptr);
    }
}

TEST_F(EngineTest, ChunkSizesFollowTheBufferMemory) {
    // The editor's numbers: factor 1, so the buffer lists take 3 items per
    // chunk and list 9 the minimum of 4.
    start(12, 43, 4);
    EXPECT_EQ(lstcnt[LIST_NODE_MEMORY], 3);
    EXPECT_EQ(lstcnt[LIST_BLOCK_MEMORY], 3);
    EXPECT_EQ(lstcnt[9], 4);
    EXPECT_GE(lstsiz[LIST_BLOCK_MEMORY], 512);
}

TEST_F(EngineTest, ChunkIsReleasedOnlyWhileAnotherHasRoom) {
    start(3, 16, 8);
    const NINT list = LIST_BATCH_ENTRY;
    const VRLEN per_chunk = lstcnt[list];
    std::vector<void*> first;
    for (VRLEN i = 0; i < per_chunk; ++i) first.push_back(ctgetlst(list));
    EXPECT_EQ(ctlist[list].anclst, 1u);
    // The first chunk is used up by now, so this one item forces a second chunk.
    void* extra = ctgetlst(list);
    EXPECT_EQ(ctlist[list].anclst, 2u);
    // Once its last item is back, the first chunk is wholly free while the second still has unused
    // items, so one chunk is released.
    for (void* item : first) ctputlst(item, list);
    EXPECT_EQ(ctlist[list].anclst, 1u);
    // The remaining chunk is now wholly free too, but no other has room, so it stays and its
    // available count equals its total.
    ctputlst(extra, list);
    EXPECT_EQ(ctlist[list].anclst, 1u);
    EXPECT_EQ(ctlist[list].ancavl, ctlist[list].anctot);
}

TEST_F(EngineTest, DamagedSizePrefixesAreFatal) {
    start(3, 16, 8);
    // The request is 2^24 + 1 bytes. An exit status keeps just the low 8 bits, so the expected
    // code is masked with 0xFF.
    EXPECT_EXIT(ctgetmem(16777217), testing::ExitedWithCode(TERR_MEM_REQUEST_SIZE & 0xFF), "");
    // The block's size is kept 8 bytes before the address the caller gets. Overwriting it with -5
    // makes ctputmem end the process, which happens in the death test's child.
    EXPECT_EXIT({
        auto* block = static_cast<unsigned char*>(ctgetmem(40));
        LONG bad = -5;
        std::memcpy(block - 8, &bad, sizeof bad);
        ctputmem(block);
    }, testing::ExitedWithCode(TERR_MEM_FREE_SIZE & 0xFF), "");
}

TEST_F(EngineTest, FreeBlocksOfFileNumbers) {
    // Before start, filrng gives the error code negated, because 0 and above are valid file
    // numbers.
    EXPECT_EQ(filrng(-1, 0, 0), -FINT_ERR);
    EXPECT_EQ(AVLFILNUM(1), -1);
    start(12, 43, 4);
    EXPECT_EQ(filrng(-1, 1, 0), 0);
    EXPECT_EQ(AVLFILNUM(0), -1);
    // Still 0 after filrng returned 0: finding a free block does not claim it. A number counts as
    // taken once its chnacs says so, which the test sets by hand.
    EXPECT_EQ(AVLFILNUM(1), 0);
    // Automatic blocks keep clear of the reserved numbers at the top.
    for (COUNT n = 0; n < 37; ++n) ctfcbhdr[n]->chnacs = FILE_OPEN;
    EXPECT_EQ(filrng(-1, 1, 0), 37);
    EXPECT_EQ(AVLFILNUM(1), 37);
    ctfcbhdr[37]->chnacs = FILE_OPEN;
    EXPECT_EQ(filrng(-1, 1, 0), -FUSE_ERR);
    EXPECT_EQ(uerr_cod, FUSE_ERR);
    EXPECT_EQ(isam_err, FUSE_ERR);
    // AVLFILNUM reaches one number further than the automatic search of filrng: 38 is offered for
    // a single file, but the pair 38 and 39 is not.
    EXPECT_EQ(AVLFILNUM(1), 38);
    EXPECT_EQ(AVLFILNUM(2), -1);
    // A chosen start is tried alone; a superfile host needs one more.
    EXPECT_EQ(filrng(40, 1, 0), 40);
    EXPECT_EQ(filrng(41, 1, 0), 41);
    EXPECT_EQ(filrng(41, 1, SUPERFILE), -FUSE_ERR);
    EXPECT_EQ(filrng(36, 0, 0), -FUSE_ERR);
    EXPECT_EQ(filrng(0, -1, 0), -FUSE_ERR);
    EXPECT_EQ(ctrvrng(40), 38);
    // No real files stand behind these marks, so they are taken back before the test ends.
    for (COUNT n = 0; n < 38; ++n) ctfcbhdr[n]->chnacs = FILE_FREE;
}

TEST_F(EngineTest, FileInformation) {
    start(12, 43, 4);
    ASSERT_EQ(CREDAT(0, "data.dat", 227, 0, NORES), 0);
    ASSERT_EQ(CREIDX(1, "keys.idx", 24, 4, 1, 0, 0, NORES), 0);
    EXPECT_EQ(GETFIL(0, 0), 227);
    EXPECT_EQ(GETFIL(0, 2), 0);
    EXPECT_EQ(GETFIL(0, 10), 227);
    EXPECT_EQ(GETFIL(0, 11), 227);
    EXPECT_EQ(GETFIL(0, 15), 0);
    EXPECT_EQ(GETFIL(0, 16), 32);
    EXPECT_EQ(GETFIL(0, 4), -1);
    EXPECT_EQ(GETFIL(1, 1), 24);
    EXPECT_EQ(GETFIL(1, 2), 1);
    EXPECT_EQ(GETFIL(1, 5), 4);
    EXPECT_EQ(GETFIL(1, 6), 1);
    EXPECT_EQ(GETFIL(1, 12), 512);
    EXPECT_EQ(GETFIL(1, 14), ' ');
    // A -1 alone does not tell the cause; uerr_cod separates an unknown mode from a bad file
    // number.
    EXPECT_EQ(GETFIL(0, 7), -1);
    EXPECT_EQ(uerr_cod, IUNK_ERR);
    EXPECT_EQ(GETFIL(44, 0), -1);
    EXPECT_EQ(uerr_cod, FNUM_ERR);

    char name[9];
    EXPECT_EQ(GETNAM(0, name, 8, 0), BFSZ_ERR);   // exactly as long as the name
    EXPECT_EQ(GETNAM(0, name, 9, 0), 0);
    EXPECT_STREQ(name, "data.dat");
    EXPECT_EQ(GETNAM(0, name, 9, 4), IUNK_ERR);
    // The buffer still holds "data.dat" here, so the empty string shows that the call overwrote
    // it.
    EXPECT_EQ(GETNAM(0, name, 9, 1), 0);          // no ISAM name: empty
    EXPECT_STREQ(name, "");
}

TEST_F(EngineTest, ChangingTheFileMode) {
    start(12, 43, 4);
    ASSERT_EQ(CREIDX(0, "keys.idx", 24, 0, 0, 1, 0, NORES), 0);
    // File number 1 becomes the additional member that CREIDX made room for; both share keys.idx.
    ASSERT_EQ(CREMEM(0, 24, 0, 0, 1), 0);
    EXPECT_EQ(PUTFIL(0, VLENGTH), FMOD_ERR);
    // Set through the host, the mode must also reach the member, in its reported mode and its
    // control block.
    ASSERT_EQ(PUTFIL(0, WRITETHRU), 0);
    EXPECT_EQ(GETFIL(1, 3), WRITETHRU);
    EXPECT_EQ(ctfcbhdr[1]->logtyp, WRITETHRU);
    ASSERT_EQ(CLSFIL(0, 0), 0);
    const std::string image = contents("keys.idx");
    // The mode is a little-endian 16-bit value at offset 48 of a header. The member's header
    // starts 128 bytes in, so its copy is at 176.
    EXPECT_EQ(le::get_u16(reinterpret_cast<const UTEXT*>(image.data()) + 48), WRITETHRU);
    EXPECT_EQ(le::get_u16(reinterpret_cast<const UTEXT*>(image.data()) + 128 + 48), WRITETHRU);
}

TEST_F(EngineTest, CopyHelpers) {
    char buffer[6] = "xxxxx";
    // The size is that of the target, terminator included: 0 leaves it untouched, and 4 stores
    // three characters and the null.
    cpynbuf(buffer, "abcdefgh", 0);
    EXPECT_STREQ(buffer, "xxxxx");
    cpynbuf(buffer, "abcdefgh", 4);
    EXPECT_STREQ(buffer, "abc");
    // A null source clears the full size given, so none of the earlier characters remain in the 6
    // bytes.
    cpynbuf(buffer, nullptr, 6);
    EXPECT_EQ(ctcbill(buffer, 0, 6), 0);
    unsigned char bytes[4] = {1, 2, 3, 4};
    revobj(bytes, 4);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[3], 1);
    char temp[4];
    EXPECT_EQ(TMPNAME(temp, sizeof temp), BFSZ_ERR);
    char room[64];
    ASSERT_EQ(TMPNAME(room, sizeof room), 0);
    // TMPNAME only supplies a name; no file exists under it yet.
    EXPECT_NE(access(room, F_OK), 0);
}
