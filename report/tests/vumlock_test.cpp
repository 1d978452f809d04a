/*
 * Exercises the lock calls against real files in a temporary directory, from composing the lock
 * path to taking, releasing and clearing a lock. A typical case builds a LockDir, puts content at
 * the lock path, makes a call and reads the file back, because the file itself records who holds
 * the lock. Identity and threaded mode are process-wide, so a change made in one test carries over
 * until it is set again.
 */
#include "report/vumlock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "report/tests/report_reset.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Members initialise in declaration order, so tmp must stay first: both paths are built from it.
// The constructor adds the lock directory because vum_set_lock does not create it.
struct LockDir {
    testsupport::ScopedTempDir tmp;
    std::string subject = tmp.path() + "/k_dummy.dat";
    std::string lock_file = tmp.path() + "/lock/k_dummy.dat";
    LockDir() { fs::create_directory(tmp.path() + "/lock"); }
    // symlink_status looks at the entry itself, so even a dangling link counts as existing.
    bool exists() const { return fs::exists(fs::symlink_status(lock_file)); }
    std::string content() const { return testsupport::read_file(lock_file); }
};

TEST(LockFileTest, PathOfTheLockFile) {
    char path[VUM_PATH_SIZE];
    ASSERT_EQ(vum_lock_file_path("/suite/working/k_dummy.dat", path), 1);
    EXPECT_STREQ(path, "/suite/working/lock/k_dummy.dat");
    ASSERT_EQ(vum_lock_file_path("k_dummy.dat", path), 1);
    EXPECT_STREQ(path, "lock/k_dummy.dat");
    // 199 characters fit, 200 do not.
    std::string dir = "/" + std::string(199 - 1 - 5 - 11 - 1, 'd') + "/";  // + "lock/" + name
    // The directory part is 1 + 181 + 1 = 183 characters; 5 for "lock/" and 11 for the name bring
    // it to 199, leaving one byte for the terminator.
    ASSERT_EQ(vum_lock_file_path((dir + "k_dummy.dat").c_str(), path), 1);
    EXPECT_EQ(std::string(path).size(), 199u);
    // The extra leading 'd' makes 200, which snprintf cannot fit with its terminator.
    EXPECT_EQ(vum_lock_file_path(("d" + dir + "k_dummy.dat").c_str(), path), 0);
}

TEST(LockFileTest, TakeAndRelease) {
    LockDir d;
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 1);
    EXPECT_EQ(d.content(), "vumoo");
    // Threaded mode: our own lock refuses a second take, and stays.
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 0);
    EXPECT_EQ(d.content(), "vumoo");
    EXPECT_EQ(vum_rel_lock(d.subject.c_str()), 1);
    EXPECT_FALSE(d.exists());
    // No lock file: released.
    EXPECT_EQ(vum_rel_lock(d.subject.c_str()), 1);
}

TEST(LockFileTest, ExistingLockFiles) {
    // Fields follow the order of events. Release compares identity only and ignores the mode, so
    // "vumoo" with threaded 1 refuses the take yet is released.
    struct Case {
        const char* content;
        int threaded;
        int set_result;
        const char* after_set;
        int rel_result;
        bool exists_after_rel;
    } cases[] = {
        {"", 1, 1, "vumoo", 1, false},            // empty: free, filled
        {"vumoo", 1, 0, "vumoo", 1, false},       // left by an earlier run
        {"vumoo", 0, 1, "vumoo", 1, false},       // threaded mode off: own lock again
        {"mapper", 1, 0, "mapper", 0, true},      // another identity
        {"mapper", 0, 0, "mapper", 0, true},
        {"vumoo\n", 0, 0, "vumoo\n", 0, true},    // a line end does not match
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " threaded " + std::to_string(c.threaded));
        // A new directory per case keeps a file left by a refused release out of the next case.
        LockDir d;
        vum_set_threaded(c.threaded);
        ASSERT_TRUE(testsupport::write_file(d.lock_file, c.content));
        EXPECT_EQ(vum_set_lock(d.subject.c_str()), c.set_result);
        EXPECT_EQ(d.content(), c.after_set);
        EXPECT_EQ(vum_rel_lock(d.subject.c_str()), c.rel_result);
        EXPECT_EQ(d.exists(), c.exists_after_rel);
    }
    vum_set_threaded(1);
}

TEST(LockFileTest, ALockFileNamedInAnotherCaseIsTheLock) {
    LockDir d;
    const std::string variant = d.tmp.path() + "/lock/K_DUMMY.DAT";
    testsupport::write_file(variant, "mapper");
    // The single case variant is resolved as the lock file, and its foreign content refuses both
    // calls.
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 0);
    EXPECT_EQ(vum_rel_lock(d.subject.c_str()), 0);
    EXPECT_EQ(testsupport::read_file(variant), "mapper");
    EXPECT_FALSE(d.exists());
    // An empty one is taken and released under its own name.
    testsupport::write_file(variant, "");
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 1);
    EXPECT_EQ(testsupport::read_file(variant), "vumoo");
    EXPECT_FALSE(d.exists());
    EXPECT_EQ(vum_rel_lock(d.subject.c_str()), 1);
    EXPECT_FALSE(fs::exists(variant));
    // Two variants and no exact name: neither is the lock file.
    testsupport::write_file(variant, "mapper");
    testsupport::write_file(d.tmp.path() + "/lock/K_dummy.dat", "mapper");
    // An ambiguous match leaves the exact path unchanged, so a new file is created there although
    // both variants name another holder.
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 1);
    EXPECT_EQ(d.content(), "vumoo");
    EXPECT_EQ(vum_rel_lock(d.subject.c_str()), 1);
}

TEST(LockFileTest, IdentityIsBoundedAndUsed) {
    LockDir d;
    vum_set_ident(std::string(60, 'q').c_str());
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 1);
    EXPECT_EQ(d.content(), std::string(50, 'q'));
    // Read back as 49 characters, it no longer matches: the file stays.
    EXPECT_EQ(vum_rel_lock(d.subject.c_str()), 0);
    EXPECT_TRUE(d.exists());
}

TEST(LockFileTest, MissingLockDirectoryRefuses) {
    testsupport::ScopedTempDir tmp;
    std::string subject = tmp.path() + "/k_dummy.dat";
    // Without the parent directory the exclusive create fails too.
    EXPECT_EQ(vum_set_lock(subject.c_str()), 0);
    EXPECT_FALSE(fs::exists(tmp.path() + "/lock"));
}

TEST(LockFileTest, SymbolicLinkIsNeverFollowed) {
    LockDir d;
    std::string target = d.tmp.path() + "/precious";
    ASSERT_TRUE(testsupport::write_file(target, ""));
    fs::create_symlink(target, d.lock_file);
    // The empty target would count as free and be filled if the link were followed. O_NOFOLLOW
    // fails the first open, then O_EXCL fails the create because the name is taken.
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 0);
    EXPECT_EQ(testsupport::read_file(target), "");
    // A dangling link is not created through either.
    fs::remove(target);
    EXPECT_EQ(vum_set_lock(d.subject.c_str()), 0);
    EXPECT_FALSE(fs::exists(target));
}

TEST(LockFileTest, ClearLocks) {
    LockDir d;
    std::string other = d.tmp.path() + "/other.dat";
    // Foreign content shows that clearing, unlike release, does not compare identities.
    ASSERT_TRUE(testsupport::write_file(d.lock_file, "mapper"));
    const char* list[] = {d.subject.c_str(), other.c_str(), nullptr};
    EXPECT_EQ(vum_clear_locks(list), 1);  // the missing one is passed over
    EXPECT_FALSE(d.exists());
    const char* empty[] = {nullptr};
    EXPECT_EQ(vum_clear_locks(empty), 1);
}

}  // namespace
