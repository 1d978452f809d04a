// ISAM parameter files: the record readers over text streams, valid ones
// that initialise the engine and fill the key map (then create, close and
// open again the set they describe), and malformed ones with their error codes.
#include "engine/isam_param.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/filectl.h"
#include "engine/init.h"
#include "engine/isam.h"
#include "engine/seams.h"
#include "testsupport/temp_dir.h"

namespace {

// A stream over a text (a temporary file, so that the readers see a real
// stream).
struct Text {
    FILE* f = nullptr;
    explicit Text(const std::string& s) {
        // The stream is written, then rewound. The rewind both moves back to the first byte and is
        // what C requires between writing and reading the same stream.
        f = std::tmpfile();
        std::fputs(s.c_str(), f);
        std::rewind(f);
    }
    ~Text() { std::fclose(f); }
};

// Fixture for tests that start the engine through getintr. A running engine makes the next getintr
// answer 125, so TearDown has to stop it after each test.
class ParamFiles : public ::testing::Test {
protected:
    void TearDown() override { CLISAM(); }
    // Starts the engine for tests about the later records. The four values read back are dropped;
    // only the started engine matters.
    void init() {
        Text t("6 10 8 5\n");
        COUNT bufs, keys, secs, dats;
        ASSERT_EQ(getintr(t.f, &bufs, &keys, &secs, &dats, 33), 0);
    }
    // Destroyed after TearDown, so CLISAM has already run when the directory object goes away.
    testsupport::ScopedTempDir dir_;
};

TEST_F(ParamFiles, InitialisationRecordStartsTheEngine) {
    Text t("6 10 8 5\r\n");
    COUNT bufs = 0, keys = 0, secs = 0, dats = 0;
    ASSERT_EQ(getintr(t.f, &bufs, &keys, &secs, &dats, 33), 0);
    EXPECT_EQ(bufs, 6);
    EXPECT_EQ(keys, 10);
    EXPECT_EQ(secs, 8);
    EXPECT_EQ(dats, 5);
    // The 10 and the 5 of the record make 15, and the engine has three numbers more, so valid file
    // numbers run from 0 to 17.
    EXPECT_EQ(ct_mxfil, 15 + 3);
    EXPECT_EQ(ct_ndsec, 8);
    // The text is valid even without a line end; 125 comes from the engine already running.
    Text again("6 10 8 5");
    EXPECT_EQ(getintr(again.f, &bufs, &keys, &secs, &dats, 33), 125);
}

TEST_F(ParamFiles, IncompleteOrOutOfRangeInitialisation) {
    // An item missing, an item that is not a number, and two numbers out of range. Every case must
    // leave the engine stopped, or the next one would answer 125 instead of PINIT_ERR.
    const char* cases[] = {"6 10 8", "6 10 x 5", "6 99999 8 5", "6 10 8 1234567890123456789"};
    for (const char* text : cases) {
        Text t(text);
        COUNT a, b, c, d;
        EXPECT_EQ(getintr(t.f, &a, &b, &c, &d, 33), PINIT_ERR) << text;
        EXPECT_EQ(isam_err, PINIT_ERR);
        EXPECT_EQ(isam_fil, 0);
    }
}

// A whole parameter file read in the driver's order, then the set it
// describes created and reopened through the key map it filled.
TEST_F(ParamFiles, ValidFileFillsTheMapAndTheSetWorks) {
    // Each reader continues where the previous one stopped, so the calls below must follow the
    // order of the records. Index 1 has segments of 6 and 4 bytes for its length of 10; member 2
    // allows duplicates and adds 4 position bytes, giving 14.
    Text t("6 10 8 5\n"
           "0 param.dat 24 0 0 2\n"
           "FirstField LastField\n"
           "1 param.idx 10 0 0 1 0 0 0 32 2\n"
           "ByName\n"
           "0 6 0\n"
           "6 4 0\n"
           "2 14 0 1 0 32 2\n"
           "ByGroup\n"
           "10 6 0  16 4 0\n");
    COUNT bufs, keys, secs, dats;
    ASSERT_EQ(getintr(t.f, &bufs, &keys, &secs, &dats, 33), 0);
    COUNT datno = -1, dkeys = 0, dmode = 0;
    UCOUNT reclen = 0, xtd = 0;
    char name[PARAM_WORD_MAX + 1];
    ASSERT_EQ(getdatr(t.f, &datno, name, &reclen, &dkeys, &xtd, &dmode), 0);
    EXPECT_EQ(datno, 0);
    EXPECT_STREQ(name, "param.dat");
    EXPECT_EQ(reclen, 24);
    EXPECT_EQ(dkeys, 2);
    EXPECT_STREQ(isam_name_of(0, 1), "FirstField");
    EXPECT_STREQ(isam_name_of(0, 2), "LastField");
    COUNT keyno = 0, klen = 0, ktyp = 0, dflg = 0, nmem = 0, imode = 0;
    UCOUNT ixtd = 0;
    char iname[PARAM_WORD_MAX + 1];
    // The 0 is the index's place among the data file's keys, counted from zero. The member read
    // below takes place 1 and, after it, the key number it must carry, 2.
    ASSERT_EQ(getidxr(t.f, datno, dmode, 0, &keyno, iname, &klen, &ktyp, &dflg, &nmem, &ixtd, &imode), 0)
        << isam_err;
    EXPECT_EQ(keyno, 1);
    EXPECT_EQ(nmem, 1);
    EXPECT_STREQ(isam_name_of(1, 3), "ByName");
    COUNT mklen = 0, mktyp = 0, mdflg = 0;
    ASSERT_EQ(getambr(t.f, datno, dmode, 1, 2, &mklen, &mktyp, &mdflg), 0) << isam_err;
    EXPECT_EQ(mklen, 14);
    EXPECT_EQ(ctis1[0].s1ct_dtmap, ISAM_MARK_ADOPTED);
    EXPECT_EQ(ctis1[2].s1ct_dtmap, ISAM_MARK_ADOPTED);
    // Place 1 of data file 0 leads to key number 2, the member.
    EXPECT_EQ(ctskymap[0][1], 2);
    ctskymap[0][2] = -1;
    EXPECT_EQ(ctis2[2][1].s2ct_sglen, 4);
    // Member 2 has two segments, at 0 and 1; position -1 marks the end of the list.
    EXPECT_EQ(ctis2[2][2].s2ct_sgpos, -1);

    // The driver's part: the files named, then records through the map.
    ASSERT_EQ(CREDAT(datno, name, reclen, xtd, dmode), 0);
    ASSERT_EQ(CREIDX(keyno, iname, klen, ktyp, dflg, nmem, ixtd, imode), 0);
    // Member 1 of index file 1 gets number 2, the key number the map already holds.
    ASSERT_EQ(CREMEM(keyno, mklen, mktyp, mdflg, 1), 0);
    char rec[24];
    // Key 1 takes bytes 0 to 9, "ALPHA_0001"; key 2 takes bytes 10 to 19, "GROUPA....". Both
    // records share the second key, which only the duplicates index accepts.
    std::memcpy(rec, "ALPHA_0001GROUPA........", 24);
    ASSERT_EQ(ADDREC(datno, rec), 0) << isam_err;
    std::memcpy(rec, "BRAVO_0002GROUPA........", 24);
    ASSERT_EQ(ADDREC(datno, rec), 0) << isam_err;
    char found[24];
    char key[10];
    std::memcpy(key, "BRAVO_0002", 10);
    ASSERT_EQ(EQLREC(1, key, found), 0);
    EXPECT_EQ(std::memcmp(found, "BRAVO", 5), 0);
    // The last 4 bytes stay zero as the lowest position, so GTEREC lands on the first of the equal
    // keys.
    char group[14] = {};
    std::memcpy(group, "GROUPA....", 10);
    ASSERT_EQ(GTEREC(2, group, found), 0);
    EXPECT_EQ(std::memcmp(found, "ALPHA", 5), 0);

    // Closed and opened again under the numbers the file gave them, the
    // files are read through the same map.
    ASSERT_EQ(CLSFIL(keyno, 0), 0);
    ASSERT_EQ(CLSFIL(datno, 0), 0);
    ASSERT_EQ(OPNFIL(datno, name, dmode), 0);
    // Opening the index file brings its member back too: key 2 is read below without an open of
    // its own.
    ASSERT_EQ(OPNFIL(keyno, iname, imode), 0);
    EXPECT_EQ(DATENT(datno), 2);
    ASSERT_EQ(EQLREC(1, key, found), 0);
    EXPECT_EQ(std::memcmp(found, "BRAVO", 5), 0);
    // BRAVO, made current through key 1, is the last of the two equal keys in key 2. The miss
    // keeps it current, so PRVREC steps back to ALPHA.
    ASSERT_EQ(NXTREC(2, found), 101);
    ASSERT_EQ(PRVREC(2, found), 0);
    EXPECT_EQ(std::memcmp(found, "ALPHA", 5), 0);
}

TEST_F(ParamFiles, KeyLengthMustMatchTheSegments) {
    init();
    // 14 bytes with duplicates (4 for the position): 6 + 4 segments fit.
    Text ok("1 ok.idx 14 0 1 0 0 0 0 32 2\nName\n0 6 0\n6 4 0\n");
    // Without duplicates no position bytes are added, so the segments give 10 against a stated 14.
    Text bad("3 bad.idx 14 0 0 0 0 0 0 32 2\nName\n0 6 0\n6 4 0\n");
    COUNT keyno, klen, ktyp, dflg, nmem, imode;
    UCOUNT ixtd;
    char iname[PARAM_WORD_MAX + 1];
    EXPECT_EQ(getidxr(ok.f, 0, 0, 0, &keyno, iname, &klen, &ktyp, &dflg, &nmem, &ixtd, &imode), 0);
    EXPECT_EQ(getidxr(bad.f, 0, 0, 1, &keyno, iname, &klen, &ktyp, &dflg, &nmem, &ixtd, &imode), 115);
}

TEST_F(ParamFiles, NumbersInUseKeepTheirMarks) {
    init();
    ctis1[3].s1ct_dtmap = ISAM_MARK_OWNED;
    Text t("2 host.dat 0 0 512 0\nA B\n");  // a superfile: numbers 2 and 3
    COUNT datno, dkeys, dmode;
    UCOUNT reclen, xtd;
    char name[PARAM_WORD_MAX + 1];
    EXPECT_EQ(getdatr(t.f, &datno, name, &reclen, &dkeys, &xtd, &dmode), FUSE_ERR);
    EXPECT_EQ(isam_fil, 1);
    // Number 2 was free but must not stay taken when its partner 3 is refused.
    EXPECT_EQ(ctis1[2].s1ct_dtmap, ISAM_MARK_FREE);
    EXPECT_EQ(ctis1[3].s1ct_dtmap, ISAM_MARK_OWNED);
    EXPECT_EQ(tstinm(-1, 0), 22);
    EXPECT_EQ(tstinm(10, 9), 22);  // 19 is not below the 18 numbers
}

TEST_F(ParamFiles, MalformedRecordsAnswerTheirCodes) {
    init();
    // One character more than the longest word the name buffers hold.
    const std::string long_word(PARAM_WORD_MAX + 1, 'w');
    // Some texts stop right after the bad item. The one with 13 segments has no key name, yet
    // expects 109 and not PKNAM_ERR, so the count must be checked before the name is read.
    struct Case {
        const char* what;
        std::string text;
        int reader;  // 0 data, 1 index, 2 member
        COUNT code;
    } cases[] = {
        {"data: five items", "0 a.dat 24 0 0", 0, PDAT_ERR},
        {"data: long name", "0 " + long_word + " 24 0 0 1\nA B", 0, PDAT_ERR},
        {"data: record length out of range", "0 a.dat 70000 0 0 1\nA B", 0, PDAT_ERR},
        {"data: 33 indexes", "0 a.dat 24 0 0 33\nA B", 0, 107},
        {"data: one field name", "0 a.dat 24 0 0 1\nOnly", 0, PFNAM_ERR},
        {"data: long field name", "0 a.dat 24 0 0 1\nA " + long_word, 0, PFNAM_ERR},
        {"index: ten items", "1 a.idx 6 0 0 0 0 0 0 32", 1, PIDX_ERR},
        {"index: number too large", "1 a.idx 6 0 0 0 0 0 0 32768 1\nN\n0 6 0", 1, PIDX_ERR},
        {"index: 13 segments", "1 a.idx 6 0 0 0 0 0 0 32 13", 1, 109},
        {"index: no name", "1 a.idx 6 0 0 0 0 0 0 32 1", 1, PKNAM_ERR},
        {"index: long name", "1 a.idx 6 0 0 0 0 0 0 32 1\n" + long_word + "\n0 6 0", 1, PKNAM_ERR},
        {"index: short segment", "1 a.idx 6 0 0 0 0 0 0 32 1\nN\n0 6", 1, PSEG_ERR},
        {"member: six items", "2 6 0 0 0 32", 2, PAMB_ERR},
        {"member: another key number", "4 6 0 0 0 32 1\nN\n0 6 0", 2, PMEMB_ERR},
        {"member: 13 segments", "2 6 0 0 0 32 13", 2, 109},
    };
    for (const Case& c : cases) {
        // Frees every number the cases use, 0 to 4, so that marks left by one case cannot change
        // the answer of the next.
        for (COUNT n = 0; n < 5; ++n) ctis1[n].s1ct_dtmap = ISAM_MARK_FREE;
        Text t(c.text);
        COUNT a, b, e, g, h, i;
        UCOUNT u, v;
        char name[PARAM_WORD_MAX + 1];
        COUNT rc = 0;
        switch (c.reader) {
        case 0: rc = getdatr(t.f, &a, name, &u, &b, &v, &e); break;
        case 1: rc = getidxr(t.f, 0, 0, 0, &a, name, &b, &e, &g, &h, &u, &i); break;
        // Key number 2 is expected here, which is why the record starting with 4 answers
        // PMEMB_ERR.
        default: rc = getambr(t.f, 0, 0, 1, 2, &a, &b, &e); break;
        }
        EXPECT_EQ(rc, c.code) << c.what;
        EXPECT_EQ(isam_err, c.code) << c.what;
    }
}

}  // namespace
