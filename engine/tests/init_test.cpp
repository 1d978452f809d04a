// Initialisation and shutdown of the engine.
#include "engine/datacache.h"
#include "engine/memory.h"
#include "engine/tests/engine_fixture.h"

using enginetest::EngineTest;

TEST_F(EngineTest, TheEditorsAndTheReportProgramsNumbers) {
    start(12, 43, 4);
    EXPECT_EQ(ct_mxfil, 43);
    EXPECT_EQ(ct_mxbuf, 12);
    EXPECT_EQ(ct_dxbuf, 12);
    EXPECT_EQ(ct_bfsiz, 512);
    EXPECT_EQ(ct_hbins, 3);
    EXPECT_EQ(ct_dbins, 3);
    EXPECT_EQ(ctfnz, 128);
    EXPECT_EQ(ct_hshft, 9);
    EXPECT_EQ(ct_dshft, 9);
    EXPECT_EQ(ct_delsiz, 2048);
    EXPECT_EQ(ctcbill(ct_del, 0xFF, ct_delsiz), 0);
    ASSERT_EQ(STPUSR(), 0);
    start(3, 19, 8);
    EXPECT_EQ(ct_mxfil, 19);
    EXPECT_EQ(ct_bfsiz, 1024);
    EXPECT_EQ(ct_hbins, 1);
    EXPECT_EQ(ct_dbins, 1);
    EXPECT_EQ(ctfnz, 255);
    EXPECT_EQ(ct_dshft, 10);
    EXPECT_EQ(ctusrprf, 33);
}

TEST_F(EngineTest, BadNumbersAreRefused) {
    EXPECT_EQ(INTREE(3, 16, 0), SPRM_ERR);
    EXPECT_EQ(INTREE(3, -1, 4), SPRM_ERR);
    EXPECT_FALSE(engine_initialised());
    EXPECT_EQ(ct_locks, nullptr);
    EXPECT_EQ(GETFIL(0, 0), -1);
    EXPECT_EQ(uerr_cod, FINT_ERR);
}

TEST_F(EngineTest, SecondInitialisationKeepsTheRunningEngine) {
    start(12, 43, 4);
    ASSERT_EQ(CREDAT(0, "d.dat", 10, 0, NORES), 0);
    LOKS** locks = ct_locks;
    EXPECT_EQ(INTREE(3, 16, 8), IINIT_ERR);
    EXPECT_EQ(ct_locks, locks);
    EXPECT_EQ(ct_mxfil, 43);
    EXPECT_EQ(GETFIL(0, 0), 10);
    // After the stop every number is "not initialised" until the next start.
    ASSERT_EQ(STPUSR(), 0);
    EXPECT_EQ(GETFIL(0, 0), -1);
    EXPECT_EQ(uerr_cod, FINT_ERR);
    start(3, 16, 8);
    EXPECT_EQ(ct_mxfil, 16);
    EXPECT_EQ(OPNFIL(0, "d.dat", 0), 0);
}

TEST_F(EngineTest, IndexBuffersAreEnoughForASplit) {
    // Fewer buffers than a node split holds at once are raised.
    start(1, 16, 4);
    EXPECT_EQ(ct_mxbuf, MIN_INDEX_BUFFERS);
    EXPECT_EQ(ct_dxbuf, 1);
    // A node buffer has room for the largest entry beyond a full node and
    // for the record header of a node inside a superfile.
    EXPECT_GE(node_buffer_memory(4), 18 + 512 + 261);
    EXPECT_GE(node_buffer_memory(8), 18 + 1024 + 261);
}

TEST_F(EngineTest, PerformanceCountersInTheirOrder) {
    start(3, 16, 8);
    ASSERT_EQ(CREDAT(0, "d.dat", 10, 0, NORES), 0);
    LONG counters[8] = {};
    ASSERT_EQ(IOPERFORMANCE(counters), 0);
    EXPECT_EQ(counters[0], ct_dbrqs);
    EXPECT_EQ(counters[1], ct_dbhit);
    EXPECT_EQ(counters[2], ct_ibrqs);
    EXPECT_EQ(counters[3], ct_ibhit);
    EXPECT_EQ(counters[4], ct_rdops);
    EXPECT_EQ(counters[5], ct_rdbyt);
    EXPECT_EQ(counters[6], ct_wrops);
    EXPECT_EQ(counters[7], ct_wrbyt);
    EXPECT_GT(counters[0], 0);
    EXPECT_GT(counters[6], 0);
}
