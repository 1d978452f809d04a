// Randomized model test of the key level: long seeded sequences of inserts,
// deletes, lookups and steps on three indexes of one index file, checked
// against std::map, with a walk of the whole file after every batch.
#include "engine/tests/btree_check.h"
#include "engine/tests/engine_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

namespace {

using btreetest::Entry;

// One parameterised run. dups is read only when ktype is not negative; the mixed run sets
// duplicates per index. sectors counts 128-byte units of node size, so 4 means 512-byte nodes.
struct ModelConfig {
    COUNT ktype;  // -1: the three indexes differ in key type and duplicates
    bool dups;
    COUNT sectors;
    unsigned seed;
    // Must be at least 4, because the test divides by operations / 4 to find its phase.
    int operations;
};

// Builds the test name, for example type12_dups_node512. The test library requires unique names,
// and the seed is not part of them, so two configurations that differ only in seed or operations
// would clash.
std::string config_name(const ::testing::TestParamInfo<ModelConfig>& info) {
    const ModelConfig& c = info.param;
    if (c.ktype < 0) return "mixed_node" + std::to_string(c.sectors * 128);
    return "type" + std::to_string(c.ktype) + (c.dups ? "_dups" : "_unique") + "_node" +
           std::to_string(c.sectors * 128);
}

// One index and what it should hold.
struct Modelled {
    COUNT keyno;
    COUNT klen;
    bool dups;
    // std::string compares its characters as unsigned bytes, zero bytes included, so the map's
    // order is the byte order the index should keep.
    std::map<std::string, LONG> model;  // full key -> record position
    std::string keyl;                    // expected current key value
    // Whether NXTKEY and PRVKEY are expected to have a place to step from. While it is false they
    // must return 0.
    bool has_current = false;
    // Stays true after the index is emptied again. It decides what a failed EQLKEY does to
    // has_current.
    bool ever_added = false;
};

class BtreeModel : public enginetest::EngineTest,
                   public ::testing::WithParamInterface<ModelConfig> {
protected:
    // Every random choice is drawn from this one generator, so one extra or missing draw changes
    // all later operations of a seed.
    std::mt19937 rng;
    int deepest = 0;        // most levels any index reached
    int most_released = 0;  // longest released-node chain seen
    size_t most_keys = 0;

    // Uniform over 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest unsigned
    // value; callers test for an empty model first.
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); }

    // Key values from a small alphabet (the pad byte, 0x00 and 0x01
    // included) with long common prefixes and runs of trailing pad bytes.
    std::string value(int length) {
        static const char alphabet[] = {'\0', '\x01', ' ', 'A', 'B', 'Z', '\x7F', '\x80'};
        std::string v(size_t(length), ' ');
        const int used = int(pick(unsigned(length) + 1));
        // The first two bytes come from the first three characters only, which gives at most nine
        // different beginnings and so the long shared prefixes.
        for (int i = 0; i < used; ++i) v[size_t(i)] = alphabet[pick(i < 2 ? 3 : 8)];
        return v;
    }
    // Ranges from 1 to 0x7FFFFF00: 0 is kept out because the lookups return it for "not found",
    // and the top leaves room for the position + 1 that remove() tries.
    LONG position() { return LONG(1 + pick(0x7FFFFF00u)); }

    // Gives the key as the index stores it. With duplicates, the last 4 bytes are the record
    // position, high byte first, so equal values sort by position. With klen 12 and position
    // 0x01020304, 8 value bytes are followed by 01 02 03 04. Anything v holds beyond klen - 4 is
    // cut off first.
    std::string full_key(const Modelled& m, const std::string& v, LONG pos) {
        std::string k = v;
        if (m.dups) {
            k.resize(size_t(m.klen - 4));
            UTEXT s[4];
            std::memset(s, 0, 4);
            const uint32_t u = uint32_t(pos);
            k.push_back(char(u >> 24));
            k.push_back(char(u >> 16));
            k.push_back(char(u >> 8));
            k.push_back(char(u));
        }
        return k;
    }
    // Half of the targets are existing keys, so that exact hits and the boundaries of the
    // inclusive and exclusive searches occur often; a freshly drawn key would rarely match.
    std::string random_target(const Modelled& m) {
        if (!m.model.empty() && pick(2) == 0) {
            auto it = m.model.begin();
            std::advance(it, pick(unsigned(m.model.size())));
            return it->first;
        }
        return full_key(m, value(m.dups ? m.klen - 4 : m.klen), position());
    }

    void insert(Modelled& m) {
        const std::string v = value(m.dups ? m.klen - 4 : m.klen);
        // Duplicates: reuse values often so that equal values pile up.
        std::string val = v;
        if (m.dups && !m.model.empty() && pick(2) == 0) {
            auto it = m.model.begin();
            std::advance(it, pick(unsigned(m.model.size())));
            val = it->first.substr(0, size_t(m.klen - 4));
        }
        const LONG pos = position();
        const std::string key = full_key(m, val + std::string(m.dups ? 4 : 0, '\0'), pos);
        // A unique index refuses any repeated value, while one with duplicates refuses only the
        // same value with the same position. On refusal the model keeps the old position, which
        // shows up later if ADDKEY had overwritten it.
        const bool present = m.model.count(key) != 0;
        const COUNT err = ADDKEY(m.keyno, key.data(), pos, 0);
        ASSERT_EQ(err, present ? KDUP_ERR : 0) << "ADDKEY";
        if (!present) m.model[key] = pos;
        m.ever_added = true;
    }

    // Deletes a run of neighbouring keys, which empties whole leaves.
    void remove_run(Modelled& m) {
        if (m.model.empty()) return;
        auto it = m.model.begin();
        std::advance(it, pick(unsigned(m.model.size())));
        // Takes 1 to 40 keys, fewer at the end of the map. The iterator must come from erase(), as
        // the erased one is no longer valid.
        for (unsigned n = 1 + pick(40); n > 0 && it != m.model.end(); --n) {
            ASSERT_EQ(DELCHK(m.keyno, it->first.data(), it->second), 0) << "DELCHK run";
            it = m.model.erase(it);
        }
    }

    void remove(Modelled& m) {
        if (m.model.empty()) {
            ASSERT_EQ(DELCHK(m.keyno, std::string(size_t(m.klen), 'Q').data(), 5), KDEL_ERR);
            return;
        }
        auto it = m.model.begin();
        std::advance(it, pick(unsigned(m.model.size())));
        // A wrong position must be refused and leave the entry in place. With duplicates the
        // position is part of the key itself, so this case is tried only on unique indexes.
        if (!m.dups && pick(8) == 0) {
            ASSERT_EQ(DELCHK(m.keyno, it->first.data(), it->second + 1), KMAT_ERR);
            return;
        }
        ASSERT_EQ(DELCHK(m.keyno, it->first.data(), it->second), 0) << "DELCHK";
        m.model.erase(it);
    }

    // Compares one random search with the map's answer and follows the current key. For the four
    // range searches a miss must leave uerr_cod at 0 and the current key as it was.
    void lookup(Modelled& m) {
        const std::string target = random_target(m);
        std::vector<char> out(size_t(m.klen));
        const unsigned kind = pick(5);
        std::map<std::string, LONG>::iterator it;
        LONG got = 0;
        switch (kind) {
        case 0:
            got = EQLKEY(m.keyno, target.data());
            it = m.model.find(target);
            ASSERT_EQ(got, it == m.model.end() ? 0 : it->second) << "EQLKEY";
            if (got) m.keyl = target;
            // A miss leaves keyl alone, yet stepping is still expected to work from it once the
            // index has taken an insert.
            m.has_current = got != 0 || m.ever_added;
            return;
        case 1:
            got = GTEKEY(m.keyno, target.data(), out.data());
            it = m.model.lower_bound(target);
            break;
        case 2:
            got = GTKEY(m.keyno, target.data(), out.data());
            it = m.model.upper_bound(target);
            break;
        case 3:
            got = LTKEY(m.keyno, target.data(), out.data());
            it = m.model.lower_bound(target);
            // The entry before lower_bound is the largest key below the target, and at begin()
            // there is none. With keys A and C and target C, this gives A, while LTEKEY, going
            // back from upper_bound, gives C.
            it = it == m.model.begin() ? m.model.end() : std::prev(it);
            break;
        default:
            got = LTEKEY(m.keyno, target.data(), out.data());
            it = m.model.upper_bound(target);
            it = it == m.model.begin() ? m.model.end() : std::prev(it);
            break;
        }
        ASSERT_EQ(uerr_cod, 0);
        ASSERT_EQ(got, it == m.model.end() ? 0 : it->second) << "lookup kind " << kind;
        if (got) {
            ASSERT_EQ(std::string(out.data(), out.size()), it->first);
            m.keyl = it->first;
            m.has_current = true;
        }
    }

    void step(Modelled& m) {
        std::vector<char> out(size_t(m.klen));
        const unsigned kind = pick(6);
        LONG got = 0;
        std::map<std::string, LONG>::iterator it = m.model.end();
        if (kind == 0) {
            got = FRSKEY(m.keyno, out.data());
            it = m.model.begin();
            // Cleared first and set again below only if a key was found, so FRSKEY or LSTKEY on an
            // empty index leaves nothing to step from.
            m.has_current = false;
        } else if (kind == 1) {
            got = LSTKEY(m.keyno, out.data());
            it = m.model.empty() ? m.model.end() : std::prev(m.model.end());
            m.has_current = false;
        } else if (kind <= 3) {
            got = NXTKEY(m.keyno, out.data());
            // The search goes by value, so it also holds when the current key has been deleted
            // since: the next larger remaining key is expected.
            if (m.has_current) it = m.model.upper_bound(m.keyl);
        } else {
            got = PRVKEY(m.keyno, out.data());
            if (m.has_current) {
                it = m.model.lower_bound(m.keyl);
                it = it == m.model.begin() ? m.model.end() : std::prev(it);
            }
        }
        ASSERT_EQ(uerr_cod, 0);
        ASSERT_EQ(got, it == m.model.end() ? 0 : it->second) << "step kind " << kind;
        if (got) {
            ASSERT_EQ(std::string(out.data(), out.size()), it->first);
            m.keyl = it->first;
            m.has_current = true;
        }
    }

    void check(std::vector<Modelled>& indexes) {
        // The checker reads nodes straight from the file, so changed buffers have to be written
        // before the first walk.
        btreetest::flush_node_cache();
        std::vector<std::set<LONG>> trees;
        for (Modelled& m : indexes) {
            std::vector<Entry> expected;
            for (auto& [k, p] : m.model) expected.push_back({k, p});
            int depth = 0;
            // The node sets of all three indexes are collected, because check_file can only tell
            // lost or shared nodes when it knows every tree of the file.
            trees.push_back(btreetest::check_index(tstfnm(m.keyno), expected, &depth));
            deepest = std::max(deepest, depth);
            most_keys = std::max(most_keys, m.model.size());
        }
        most_released =
            std::max(most_released, btreetest::check_file(tstfnm(indexes.front().keyno), trees));
    }
};

TEST_P(BtreeModel, MatchesAnOrderedMap) {
    const ModelConfig& c = GetParam();
    rng.seed(c.seed);
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    start(3, 16, c.sectors);  // the smallest number of node buffers
    // Three indexes in one index file, each with its own key length.
    // Mixed: the members share released nodes and buffers across layouts.
    const bool mixed = c.ktype < 0;
    const COUNT types[3] = {mixed ? COUNT(0) : c.ktype, mixed ? COUNT(12) : c.ktype,
                            mixed ? COUNT(4) : c.ktype};
    const bool dups[3] = {mixed ? false : c.dups, mixed ? true : c.dups, mixed ? false : c.dups};
    // With duplicates the first key is 12 bytes long, of which 4 are the position, so its value
    // has 8 bytes either way.
    const COUNT lengths[3] = {COUNT(dups[0] ? 12 : 8), 24, 61};
    // Creates the file with room for two further members, which the CREMEM calls fill. They are
    // then addressed as file numbers 2 and 3, hence keyno = 1 + i.
    ASSERT_EQ(CREIDX(1, "model.idx", lengths[0], types[0], dups[0], 2, 0, NORES), 0);
    ASSERT_EQ(CREMEM(1, lengths[1], types[1], dups[1], 1), 0);
    ASSERT_EQ(CREMEM(1, lengths[2], types[2], dups[2], 2), 0);
    std::vector<Modelled> indexes;
    for (COUNT i = 0; i < 3; ++i) {
        Modelled m;
        m.keyno = COUNT(1 + i);
        m.klen = lengths[i];
        m.dups = dups[i];
        m.keyl.assign(size_t(m.klen), '\0');
        indexes.push_back(m);
    }

    const int batch = 500;
    for (int op = 0; op < c.operations; ++op) {
        Modelled& m = indexes[pick(3)];
        // Grow, shrink by runs of neighbours, grow again, shrink to empty.
        const int phase = op / (c.operations / 4);
        const bool growing = phase % 2 == 0;
        // A growing phase inserts in 6 of 10 operations and deletes nothing. A shrinking one
        // inserts in 1 and deletes in 5, a quarter of those as runs. Both leave 2 for lookups and
        // 2 for steps. With 24000 operations each phase lasts 6000.
        const unsigned r = pick(10);
        if (phase == 3 && op > c.operations - 400 && !m.model.empty())
            remove_run(m);
        else if (r < (growing ? 6u : 1u))
            insert(m);
        else if (r < 6)
            growing || pick(4) != 0 ? remove(m) : remove_run(m);
        else if (r < 8)
            lookup(m);
        else
            step(m);
        // A failed ASSERT in a helper leaves only that helper, so the loop has to stop here before
        // model and index drift further apart.
        if (HasFatalFailure() || HasFailure()) FAIL() << "operation " << op;
        if ((op + 1) % batch == 0) {
            check(indexes);
            if (HasFailure()) FAIL() << "after operation " << op;
        }
    }
    check(indexes);
    // The run must have built deep trees and released nodes to mean anything.
    EXPECT_GE(deepest, 3);
    // Taken from the checks after each batch, so the chain must have been non-empty at one of
    // those moments.
    EXPECT_GT(most_released, 0);
    std::printf("levels %d, released chain %d, keys %zu\n", deepest, most_released, most_keys);

    // Everything survives a close and reopen.
    ASSERT_EQ(CLSFIL(1, 0), 0);
    // Only number 1 is opened; the loop below then reaches the members under their former numbers.
    ASSERT_EQ(OPNFIL(1, "model.idx", 0), 0);
    for (Modelled& m : indexes) {
        std::vector<char> out(size_t(m.klen));
        LONG got = FRSKEY(m.keyno, out.data());
        for (auto& [k, p] : m.model) {
            ASSERT_EQ(got, p);
            ASSERT_EQ(std::string(out.data(), out.size()), k);
            got = NXTKEY(m.keyno, out.data());
        }
        // After the last modelled key the walk must end, which rules out extra entries.
        ASSERT_EQ(got, 0);
        EXPECT_EQ(IDXENT(m.keyno), LONG(m.model.size()));
    }
    check(indexes);
}

// The seeds are fixed so that a failure replays; MODEL_SEED moves them all
// for longer searches.
std::vector<ModelConfig> configs() {
    // Yields 16 plain configurations and 2 mixed ones. Seeds are handed out in loop order, so the
    // mixed runs get base + 16 and base + 17, and inserting a configuration earlier shifts the
    // seeds of those after it.
    std::vector<ModelConfig> out;
    const char* base = std::getenv("MODEL_SEED");
    unsigned seed = base != nullptr ? unsigned(std::strtoul(base, nullptr, 10)) : 20261221u;
    for (COUNT sectors : {COUNT(4), COUNT(8)})
        for (bool dups : {false, true})
            for (COUNT ktype : {COUNT(0), COUNT(4), COUNT(8), COUNT(12)})
                out.push_back({ktype, dups, sectors, seed++, 24000});
    for (COUNT sectors : {COUNT(4), COUNT(8)}) out.push_back({-1, false, sectors, seed++, 24000});
    return out;
}

// configs() runs while the tests are being registered, so MODEL_SEED has to be set before the
// program starts.
INSTANTIATE_TEST_SUITE_P(KeyTypes, BtreeModel, ::testing::ValuesIn(configs()), config_name);

}  // namespace
