/*
 * Encodes hierarchy nodes built in memory into 227-byte records and compares each byte with an
 * image placed by hand, then decodes many of the records to show what survives the trip. The
 * fixture points current_hierarchy and header at the same object, because the append calls work on
 * the current hierarchy while the encoders are handed the header. Whole-hierarchy tests append
 * segments first, then elements by segment index, and then encode. The later tests need no
 * hierarchy: they check the smaller master records, the search keys and the file set descriptions,
 * whose offsets must agree with the record images.
 */
#include "hierarchy/hierarchy_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hierarchy/file_sets.h"

namespace {

// A record image written by hand from the layout table: start with zeros and
// place each field at its offset.
struct Image {
    // The braces zero the array, so a byte that no call places is expected to be 0. Padding and
    // unused fields are therefore checked as strictly as the filled ones.
    std::array<unsigned char, 227> b{};
    // Copies the characters without a terminator; the NUL after them is the zero already there.
    // Nothing checks the range, so off plus the text's length must stay within 227.
    Image& text(size_t off, const std::string& t) {
        std::memcpy(b.data() + off, t.data(), t.size());
        return *this;
    }
    Image& byte(size_t off, unsigned char v) {
        b[off] = v;
        return *this;
    }
    // Low byte first: 32767 becomes FF 7F. Masking also makes negative values work, so -1 gives FF
    // FF.
    Image& le16(size_t off, int v) { return byte(off, v & 0xFF).byte(off + 1, (v >> 8) & 0xFF); }
    // The wide parameter takes both 40000, stored as 40 9C 00 00, and -1, stored as four FF bytes.
    Image& le32(size_t off, long long v) {
        for (int i = 0; i < 4; ++i) byte(off + i, static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
};

// Lists every differing offset with the actual value before the expected one, for example
// "@142:79!=67 ". An empty result means that all 227 bytes agree, and a failed test shows at once
// which field moved.
std::string diff(const hierarchy_record& r, const Image& img) {
    std::string out;
    for (size_t i = 0; i < 227; ++i)
        if (r.bytes[i] != img.b[i]) out += "@" + std::to_string(i) + ":" + std::to_string(r.bytes[i]) + "!=" +
                                           std::to_string(img.b[i]) + " ";
    return out;
}

class RecordTest : public ::testing::Test {
protected:
    // The counters are globals beside the header, so they must go back to zero together with the
    // new header. The name set here is the "PO850" that the images expect at offset 1.
    void SetUp() override {
        current_hierarchy = header = new_hierarchy_header();
        segment_count = segment_capacity = 0;
        std::strcpy(header->name, "PO850");
        std::strcpy(header->description, "Purchase order");
    }
    void TearDown() override {
        release_hierarchy(header);
        reset_editor_state();
    }
    // Creates an element for the fixture's hierarchy without putting it in a segment. A test that
    // encodes the whole hierarchy has to append it as well; one that encodes a single record can
    // pass it directly.
    hierarchy_element* element(const char* name) {
        hierarchy_element* e = new_hierarchy_element(header);
        e->name = copy_hierarchy_text(header, name);
        return e;
    }
    hierarchy_header* header = nullptr;
};

TEST_F(RecordTest, HeaderRecordImage) {
    header->format_type = 'E';
    std::strcpy(header->format_delimiter, "*");
    std::strcpy(header->transaction_set_id, "850");
    std::strcpy(header->version, "003040");
    std::strcpy(header->functional_group_id, "PO");
    // An arbitrary value: the byte has to travel through offset 168 and back unchanged.
    header->reserved_byte = 0x5A;
    header->standard_letter = 'E';   // the letter written is the caller's, not the header's
    std::strcpy(header->envelope_designator, "I");
    std::strcpy(header->queue_file, "queue");
    std::strcpy(header->destination, "dest");
    hierarchy_record r;
    encode_header_record(r, *header, 'X');
    Image img;
    // The header is the first record of a hierarchy, so its sequence is "00000" and its type "00".
    img.text(1, "PO850").text(37, "00000").text(43, "Purchase order").text(124, "00");
    img.byte(129, 'E').text(130, "*").text(132, "850").text(143, "003040").text(157, "PO");
    img.byte(168, 0x5A).byte(169, 'X').text(173, "I").text(175, "queue").text(196, "dest");
    EXPECT_EQ(diff(r, img), "");

    // A second header, separate from the fixture's. TearDown releases only the fixture's, so this
    // test must release this one itself.
    hierarchy_header* back = new_hierarchy_header();
    decode_header_record(r, *back);
    EXPECT_STREQ(back->name, "PO850");
    EXPECT_STREQ(back->version, "003040");
    // Decoding takes the letter from the record, so the result is the 'X' passed to the encoder
    // and not the 'E' the source header held.
    EXPECT_EQ(back->standard_letter, 'X');
    EXPECT_EQ(back->reserved_byte, 0x5A);
    EXPECT_STREQ(back->destination, "dest");
    release_hierarchy(back);
}

TEST_F(RecordTest, SegmentRecordImageCutsLongNamesAndReadsConditionalAsOptional) {
    hierarchy_segment* s = new_hierarchy_segment(header);
    std::strcpy(s->name, "ABCDEFGHIJKLM");  // 13 characters: only 10 fit the field
    std::strcpy(s->description, "Beginning");
    // The record keeps the 'C' at offset 142 and only reading turns it into 'O'. Data records
    // differ: there the encoder already writes 'O'.
    s->requirement = 'C';
    s->depth = 2;
    s->repeat_min = 1;
    s->repeat_max = -1;
    hierarchy_record r;
    encode_segment_record(r, "PO850", 10, *s);
    Image img;
    img.text(1, "PO850").text(37, "00010").text(43, "Beginning").text(124, "01");
    // The ten name characters fill 131 to 140 and leave 141 as their NUL. The minimum repeat takes
    // two bytes at 150, the maximum four at 152, where -1 is FF in all four.
    img.le16(129, 2).text(131, "ABCDEFGHIJ").byte(142, 'C').byte(143, 'C').le16(150, 1).le32(152, -1);
    EXPECT_EQ(diff(r, img), "");
    hierarchy_segment* back = new_hierarchy_segment(header);
    decode_segment_record(r, *back);
    EXPECT_STREQ(back->name, "ABCDEFGHIJ");
    EXPECT_STREQ(back->record_sequence, "00010");
    EXPECT_EQ(back->requirement, 'O');
    EXPECT_EQ(back->repeat_max, -1);
    // Nothing here sets a qualifier, and the decoded segment must show that as -1, not 0.
    EXPECT_EQ(back->qualifier_element, -1);
}

TEST_F(RecordTest, DataRecordImage) {
    hierarchy_element* e = element("ABCDEFGHIJ");  // 10 characters: stays in the data record
    std::strcpy(e->description, "Reference");
    e->element_class = 'D';
    e->requirement = 'C';
    // The minimum is a 16-bit field at 156 and the maximum a 32-bit field at 158. So 40000 is cut
    // to 32767 in the first and kept whole in the second, and the minimum does not read back as it
    // was set.
    std::strcpy(e->min_length, "40000");   // above 16 bits: stored as the largest that fits
    std::strcpy(e->max_length, "40000");
    std::strcpy(e->data_type, "AN");
    e->justification = 'L';
    e->edi_position = 3;
    e->start_column = 5;
    e->end_column = 9;
    // Eleven characters are the longest default shown inline, at 167 to 177; the twelve-character
    // default of the next test gets a record of its own.
    e->default_value = copy_hierarchy_text(header, "ABCDEFGHIJK");  // 11: inline
    hierarchy_record r;
    encode_data_record(r, "PO850", 20, *e, 0);
    Image img;
    img.text(1, "PO850").text(37, "00020").text(43, "Reference").text(124, "01");
    img.text(131, "ABCDEFGHIJ").byte(142, 'O').byte(143, 'D').le16(144, 3).le16(146, 5).le16(148, 9);
    img.le16(156, 32767).le32(158, 40000).byte(162, 'L').text(167, "ABCDEFGHIJK").text(195, "AN");
    EXPECT_EQ(diff(r, img), "");
    hierarchy_element* back = new_hierarchy_element(header);
    // The format letter decides how the record is read. The columns 5 and 9 are in the record at
    // 146 and 148, but with 'E' they are left out of the element.
    decode_data_fields(r, 'E', *back);
    EXPECT_STREQ(back->max_length, "40000");
    EXPECT_STREQ(back->min_length, "32767");
    EXPECT_EQ(back->start_column, 0);  // columns are read for flat files only
}

TEST_F(RecordTest, LongNamesDefaultsAndEditStringsGetRecordsOfTheirOwnInOrder) {
    hierarchy_segment* s = new_hierarchy_segment(header);
    std::strcpy(s->name, "BEG");
    append_segment_node(s);
    // The quotes count towards the length: nine letters and two quotes make 11, one more than the
    // name field takes.
    hierarchy_element* e = element("\"ABCDEFGHI\"");   // 11 characters
    e->element_class = 'L';
    std::strcpy(e->data_type, "AN");
    e->default_value = copy_hierarchy_text(header, "ABCDEFGHIJKL");   // 12
    // The three trailing blanks must not reach the file: the edit string record below expects
    // "D:MMDDYY" followed by zeros.
    e->edit_string = copy_hierarchy_text(header, "D:MMDDYY   ");
    append_element_node(0, e);
    std::vector<hierarchy_record> out;
    ASSERT_EQ(encode_hierarchy(out, *header, segment_count, 'X', nullptr), 0);
    // Header, segment and data record, then one record each for the long name, the long default
    // and the edit string.
    ASSERT_EQ(out.size(), 6u);
    // The counting function has to agree with the encoder record for record, since it must count
    // the same extra records without writing them.
    EXPECT_EQ(count_hierarchy_records(*header, segment_count), 6);
    // The types do not rise with the sequence: the edit string, type 2, comes after the literal,
    // 5, and the default, 6.
    const int types[] = {0, 1, 1, 5, 6, 2};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(record_type(out[i]), types[i]);
        char seq[8];
        record_text(out[i], 37, 6, seq, sizeof seq);
        // Sequences go up in tens from 0, so the record at index 3 carries "00030".
        EXPECT_EQ(std::atoi(seq), static_cast<int>(i) * 10);
    }
    Image data;
    // The data record holds only markers in the name and default fields. The texts themselves are
    // in the records that follow, so a reader depends on their order.
    data.text(1, "PO850").text(37, "00020").text(124, "01").text(131, "<LITERAL>").byte(143, 'L');
    data.text(167, "<DEFAULT>").text(195, "AN");
    EXPECT_EQ(diff(out[2], data), "");
    Image literal;
    literal.text(1, "PO850").text(37, "00030").text(124, "05").text(129, "\"ABCDEFGHI\"");
    EXPECT_EQ(diff(out[3], literal), "");
    Image value;
    value.text(1, "PO850").text(37, "00040").text(124, "06").text(129, "ABCDEFGHIJKL");
    EXPECT_EQ(diff(out[4], value), "");
    Image edit;
    edit.text(1, "PO850").text(37, "00050").text(124, "02").text(129, "D:MMDDYY");
    EXPECT_EQ(diff(out[5], edit), "");
}

TEST_F(RecordTest, TextsThatReadLikeTheMarkersGetRecordsOfTheirOwn) {
    // Kept inline, "<LITERAL>" and "<DEFAULT>" would be read back as the
    // markers of long records that do not follow.
    hierarchy_segment* s = new_hierarchy_segment(header);
    std::strcpy(s->name, "BEG");
    append_segment_node(s);
    hierarchy_element* e = element("<LITERAL>");
    e->default_value = copy_hierarchy_text(header, "<DEFAULT>");
    append_element_node(0, e);
    std::vector<hierarchy_record> out;
    ASSERT_EQ(encode_hierarchy(out, *header, segment_count, 'X', nullptr), 0);
    // Header, segment and data record plus two text records. Both texts are nine characters and
    // would fit inline, so here it is their content and not their length that moves them out.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(count_hierarchy_records(*header, segment_count), 5);
    char text[100];
    EXPECT_EQ(record_type(out[3]), RECORD_LITERAL);
    // The field is 98 bytes wide, 97 characters and a NUL, and the buffer of 100 has room for all
    // of it.
    record_text(out[3], 129, 98, text, sizeof text);
    EXPECT_STREQ(text, "<LITERAL>");
    EXPECT_EQ(record_type(out[4]), RECORD_DEFAULT);
    record_text(out[4], 129, 98, text, sizeof text);
    EXPECT_STREQ(text, "<DEFAULT>");
}

TEST_F(RecordTest, TextRecordsHoldAtMost97Characters) {
    hierarchy_record r;
    // Filling the record with a non-zero byte first proves that the encoder clears all of it: an
    // EE left in any gap would show up in diff.
    std::memset(r.bytes, 0xEE, sizeof r.bytes);
    encode_text_record(r, "PO850", 30, RECORD_DEFAULT, std::string(150, 'x').c_str());
    Image img;
    // The text starts at 129, so 97 characters end at 225 and byte 226, the last of the record,
    // stays 0 as the terminator.
    img.text(1, "PO850").text(37, "00030").text(124, "06").text(129, std::string(97, 'x'));
    EXPECT_EQ(diff(r, img), "");
}

TEST_F(RecordTest, QualifierRecordsPackEightValuesEach) {
    hierarchy_segment* s = new_hierarchy_segment(header);
    std::strcpy(s->name, "N1");
    s->qualifier_element = 1;
    s->include_default = 1;
    std::vector<hierarchy_record> out;
    // The encoder takes the sequence by pointer and moves it on by 10 for each record it adds, so
    // the caller can go on numbering from there.
    int32_t seq = 20;
    encode_qualifier_records(out, "PO850", &seq, *s);   // qualified without values
    // A qualified segment without values still takes one record; without it the qualifier would be
    // lost on saving.
    ASSERT_EQ(out.size(), 1u);
    Image empty;
    empty.text(1, "PO850").text(37, "00020").text(124, "03").byte(129, '1').text(130, "000001").le16(225, 1);
    EXPECT_EQ(diff(out[0], empty), "");

    // The cases lie on both sides of each full record: 8 values fit one and 9 need a second, 16
    // fit two and 17 need a third.
    const struct { int values; size_t records; } cases[] = {{8, 1}, {9, 2}, {16, 2}, {17, 3}};
    for (const auto& c : cases) {
        // Pointer, count and capacity are one state for append_string_to_list, so all three are
        // reset together before the next list is built from nothing.
        s->qualifier_values = nullptr;
        s->qualifier_count = s->qualifier_capacity = 0;
        for (int v = 0; v < c.values; ++v)
            append_string_to_list(&s->qualifier_values, ("Q" + std::to_string(v)).c_str(), &s->qualifier_capacity,
                                  &s->qualifier_count, s);
        out.clear();
        seq = 0;
        encode_qualifier_records(out, "PO850", &seq, *s);
        ASSERT_EQ(out.size(), c.records) << c.values;
        EXPECT_EQ(seq, static_cast<int32_t>(c.records * 10));
        // Byte 129 is '1' when the record is the only one; the last record of several has 0 there.
        EXPECT_EQ(out.back().bytes[129], c.records == 1 ? '1' : 0);
        EXPECT_EQ(record_s16(out.back(), 225), 1);
    }
    // 17 values: the third record holds Q16 only.
    hierarchy_record third = out[2];
    // The vector still holds the last case, 17 values. Its sequences started at 0, so the third
    // record is "00020", and its bytes 129 to 136 are all zero.
    Image third_img;
    third_img.text(1, "PO850").text(37, "00020").text(124, "03").text(137, "Q16").le16(225, 1);
    EXPECT_EQ(diff(third, third_img), "");
}

TEST_F(RecordTest, LoopRecordOfLevelTwenty) {
    hierarchy_segment* s = new_hierarchy_segment(header);
    std::strcpy(s->name, "LE");
    std::strcpy(s->description, "Loop trailer");
    s->depth = 1;
    s->requirement = 'M';
    hierarchy_record r;
    // The four numbers differ from each other so that a swapped pair would show: they land in this
    // order at 144, 146, 148 and 150.
    encode_loop_record(r, "PO850", 90, *s, 2, 7, 20, -1);
    Image img;
    img.text(1, "PO850").text(37, "00090").text(43, "Loop trailer").text(124, "04").le16(129, 1);
    // The -1 takes four bytes from 150, where a segment record has its two-byte minimum repeat.
    // The type at 124 has to be known before these numbers are read.
    img.text(131, "LE").byte(142, 'M').byte(143, 'S').le16(144, 2).le16(146, 7).le16(148, 20).le32(150, -1);
    EXPECT_EQ(diff(r, img), "");
}

TEST_F(RecordTest, TooManyRecordsAreRefusedBeforeAnythingIsEncoded) {
    // Three segments that share one element array (the encoder only reads it).
    hierarchy_element* e = element("128");
    // With a short name, no default and no edit string, an element takes exactly one record. The
    // arithmetic below relies on that.
    std::strcpy(e->data_type, "ID");
    hierarchy_segment* segs[3];
    for (auto*& seg : segs) {
        seg = new_hierarchy_segment(header);
        std::strcpy(seg->name, "REF");
        append_segment_node(seg);
    }
    // The same element is appended 3998 times to the first segment; the other two only borrow its
    // array and set their own counts.
    for (int i = 0; i < 3998; ++i) append_element_node(0, e);
    segs[1]->elements = segs[2]->elements = segs[0]->elements;
    segs[1]->element_count = 3998;
    segs[2]->element_count = 2000;
    // 1 header + (1 + 3998) * 2 + 1 + 2000 = 10000 records: still allowed,
    // and the last sequence keeps its five digits.
    EXPECT_EQ(count_hierarchy_records(*header, segment_count), kMaxHierarchyRecords);
    std::vector<hierarchy_record> out;
    ASSERT_EQ(encode_hierarchy(out, *header, segment_count, 'X', nullptr), 0);
    char seq[8];
    // Record 10000 has index 9999 and so sequence 99990. One more would need 100000, whose six
    // digits leave no room for a NUL in the six-byte field.
    record_text(out.back(), 37, 6, seq, sizeof seq);
    EXPECT_STREQ(seq, "99990");
    // One element more makes 10001 records. The vector is emptied first because it still holds the
    // 10000 of the successful run.
    segs[2]->element_count = 2001;
    out.clear();
    EXPECT_EQ(encode_hierarchy(out, *header, segment_count, 'X', nullptr), -1);
    EXPECT_TRUE(out.empty());
}

TEST(MasterRecords, ImagesOfTheSixMasterRecords) {
    // As long as the longest master record, so one buffer serves all six. It starts uninitialised,
    // which means the encoders must write the zeros between fields themselves.
    unsigned char b[87];
    encode_segment_detail(b, {"BEG", "02", "92", 'C'});
    // Byte 0 is zero, the tag starts at 1, the sequence at 5, the id at 8 and the requirement at
    // 13. Each text has its own NUL after its full width.
    const unsigned char segdetl[15] = {0, 'B', 'E', 'G', 0, '0', '2', 0, '9', '2', 0, 0, 0, 'C', 0};
    EXPECT_EQ(std::memcmp(b, segdetl, 15), 0);
    segment_detail_record sd;
    // The id is padded with blanks instead of zeros; decoding has to strip them, or "98" would not
    // match the same id elsewhere.
    const unsigned char padded[15] = {0, 'N', '1', 0, 0, '0', '1', 0, '9', '8', ' ', ' ', 0, 'M', 0};
    decode_segment_detail(padded, sd);
    EXPECT_STREQ(sd.id, "98");
    EXPECT_STREQ(sd.tag, "N1");

    encode_element_detail(b, {"1018", "R", "1", "15"});
    const unsigned char eledetl[26] = {0, '1', '0', '1', '8', 0, 'R', 0, 0, '1', 0, 0, 0, 0, 0, 0,
                                       '1', '5', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b, eledetl, 26), 0);
    element_detail_record ed;
    // Here a blank stands at offset 8, where the data type's NUL belongs. Reading must stop at the
    // field's end: running on would take in the '1' of the minimum length at 9.
    const unsigned char blank_type[26] = {0, '6', '4', '9', 0, 0, 'N', '2', ' ', '1', 0, 0, 0, 0, 0, 0,
                                          '1', '0', 0, 0, 0, 0, 0, 0, 0, 0};
    decode_element_detail(blank_type, ed);
    EXPECT_STREQ(ed.data_type, "N2");
    EXPECT_STREQ(ed.max_length, "10");

    encode_composite_detail(b, {"C001", "03", "649", 'O'});
    // Laid out like the segment detail but with a four-character id, so the later fields move up
    // by one and the requirement is the last byte, 14.
    const unsigned char comdetl[15] = {0, 'C', '0', '0', '1', 0, '0', '3', 0, '6', '4', '9', 0, 0, 'O'};
    EXPECT_EQ(std::memcmp(b, comdetl, 15), 0);

    encode_segment_header(b, {"SLN", "Subline Item Detail"});
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 5)), "Subline Item Detail");
    encode_element_header(b, {"1018", "Exponent"});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 1)), "1018");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 6)), "Exponent");
    composite_header_record ch;
    encode_composite_header(b, {"C001", "Composite Unit of Measure"});
    decode_composite_header(b, ch);
    EXPECT_STREQ(ch.description, "Composite Unit of Measure");
}

TEST(Keys, TargetsAndPrefixes) {
    unsigned char key[kKey1Length];
    // The key joins 36 bytes of name, 6 of sequence and 11 of tag, 53 in all, so the parts start
    // at 0, 36 and 42. Unused bytes are zero, as they are in the records.
    make_key1_target(key, "ABC", "00010", "BEG");
    unsigned char expected[kKey1Length] = {};
    std::memcpy(expected, "ABC", 3);
    std::memcpy(expected + 36, "00010", 5);
    std::memcpy(expected + 42, "BEG", 3);
    EXPECT_EQ(std::memcmp(key, expected, kKey1Length), 0);
    unsigned char prefix[kSetPrefixLength];
    // The prefix is the start of the third key: 36 bytes of name, 3 of type and 1 of class, 40
    // together. A name of 35 characters still leaves byte 35 as its NUL.
    make_type_class_prefix(prefix, std::string(35, 'n').c_str(), RECORD_LOOP, 'S');
    EXPECT_EQ(prefix[34], 'n');
    EXPECT_EQ(prefix[35], 0);
    EXPECT_EQ(prefix[36], '0');
    EXPECT_EQ(prefix[37], '4');
    EXPECT_EQ(prefix[38], 0);
    EXPECT_EQ(prefix[39], 'S');
}

// The descriptions the files are created and opened with: the record
// lengths and key segments written out by hand, byte offsets as stored.
TEST(FileSetDescriptions, RecordLengthsAndKeySegmentsOfTheNineFileSets) {
    struct Key { COUNT length; std::vector<std::pair<COUNT, COUNT>> segments; };
    // Offsets count from the record's byte 0, so the name starts at 1. The second key has the same
    // parts with the sequence in front, which orders records by sequence before name.
    const Key key1{53, {{1, 36}, {37, 6}, {131, 11}}};
    const Key key2{53, {{37, 6}, {1, 36}, {131, 11}}};
    // Adds the type at 124 and the byte at 143 before the sequence: 36 + 3 + 1 + 6 + 11 = 57.
    const Key key3{57, {{1, 36}, {124, 3}, {143, 1}, {37, 6}, {131, 11}}};
    const struct {
        const IFIL* set;
        UCOUNT record_length;
        COUNT mode;
        std::vector<Key> keys;
    } cases[] = {
        {&master_hierarchy_file_set, 227, SHARED, {key1, key2, key3}},
        {&user_hierarchy_file_set, 227, SHARED, {key1, key2, key3}},
        {&port_file_set, 227, SHARED, {{42, {{1, 36}, {37, 6}}}}},
        {&segment_header_file_set, 86, READFIL, {{3, {{1, 3}}}}},
        {&segment_detail_file_set, 15, READFIL, {{5, {{1, 3}, {5, 2}}}}},
        {&element_header_file_set, 87, READFIL, {{4, {{1, 4}}}}},
        {&element_detail_file_set, 26, READFIL, {{4, {{1, 4}}}}},
        {&composite_header_file_set, 87, READFIL, {{4, {{1, 4}}}}},
        {&composite_detail_file_set, 15, READFIL, {{6, {{1, 4}, {6, 2}}}}},
    };
    for (const auto& c : cases) {
        const IFIL& set = *c.set;
        SCOPED_TRACE(set.ix[0].ridxnam);
        EXPECT_EQ(set.dreclen, c.record_length);
        EXPECT_EQ(set.dfilmod, c.mode);
        EXPECT_EQ(set.ifilmod, c.mode);
        // Stops the test on a mismatch, because the loop below would otherwise index past the
        // set's array of indexes.
        ASSERT_EQ(set.dnumidx, static_cast<COUNT>(c.keys.size()));
        for (size_t k = 0; k < c.keys.size(); ++k) {
            const IIDX& ix = set.ix[k];
            EXPECT_EQ(ix.ikeylen, c.keys[k].length) << k;
            ASSERT_EQ(ix.inumseg, static_cast<COUNT>(c.keys[k].segments.size())) << k;
            for (size_t s = 0; s < c.keys[k].segments.size(); ++s) {
                EXPECT_EQ(ix.seg[s].soffset, c.keys[k].segments[s].first) << k << "/" << s;
                EXPECT_EQ(ix.seg[s].slength, c.keys[k].segments[s].second) << k << "/" << s;
                EXPECT_EQ(ix.seg[s].segmode, 0);
            }
        }
    }
    EXPECT_EQ(kKey1Length, 53u);
    EXPECT_EQ(kKey3Length, 57u);
    EXPECT_EQ(kPortKeyLength, 42u);
    EXPECT_EQ(kSetPrefixLength, 40u);
}

// Each master record written from its struct, compared with its image, and
// read back into the struct it came from.
TEST(MasterRecords, EveryMasterRecordReadsBackAsWritten) {
    unsigned char b[87];
    // Builds the expected record from offset and text pairs over zeros, the counterpart of Image
    // for records of other lengths.
    auto image = [](size_t length, std::initializer_list<std::pair<size_t, std::string>> texts) {
        std::vector<unsigned char> img(length, 0);
        for (const auto& [off, t] : texts) std::memcpy(img.data() + off, t.data(), t.size());
        return img;
    };
    // Compares only as many bytes as the image has; the rest of b may still hold the previous
    // record.
    auto same = [&b](const std::vector<unsigned char>& img) { return std::memcmp(b, img.data(), img.size()) == 0; };

    encode_segment_header(b, {"BEG", "Beginning Segment"});
    EXPECT_TRUE(same(image(86, {{1, "BEG"}, {5, "Beginning Segment"}})));
    segment_header_record sh;
    decode_segment_header(b, sh);
    EXPECT_STREQ(sh.tag, "BEG");
    EXPECT_STREQ(sh.description, "Beginning Segment");

    encode_segment_detail(b, {"N1", "01", "98", 'M'});
    EXPECT_TRUE(same(image(15, {{1, "N1"}, {5, "01"}, {8, "98"}, {13, "M"}})));
    segment_detail_record sd;
    decode_segment_detail(b, sd);
    EXPECT_STREQ(sd.sequence, "01");
    EXPECT_EQ(sd.requirement, 'M');

    element_header_record longest{};
    std::strcpy(longest.id, "98");
    // All 80 characters are filled without a terminator. The NUL comes from the zeroed struct, and
    // in the record it is byte 86, the last of 87.
    std::memset(longest.description, 'd', 80);   // the description's whole width
    encode_element_header(b, longest);
    EXPECT_TRUE(same(image(87, {{1, "98"}, {6, std::string(80, 'd')}})));
    element_header_record eh;
    decode_element_header(b, eh);
    EXPECT_STREQ(eh.id, "98");
    EXPECT_EQ(std::string(eh.description), std::string(80, 'd'));

    encode_element_detail(b, {"98", "ID", "2", "3"});
    element_detail_record ed;
    decode_element_detail(b, ed);
    EXPECT_STREQ(ed.id, "98");
    EXPECT_STREQ(ed.data_type, "ID");
    EXPECT_STREQ(ed.min_length, "2");
    EXPECT_STREQ(ed.max_length, "3");

    encode_composite_header(b, {"C001", "Unit"});
    EXPECT_TRUE(same(image(87, {{1, "C001"}, {6, "Unit"}})));

    encode_composite_detail(b, {"C001", "03", "649 ", 'O'});
    composite_detail_record cd;
    decode_composite_detail(b, cd);
    EXPECT_STREQ(cd.id, "C001");
    EXPECT_STREQ(cd.sequence, "03");
    EXPECT_STREQ(cd.component_id, "649");   // trailing blanks removed on reading
    EXPECT_EQ(cd.requirement, 'O');
}

// A header record read back gives every field it was written with.
TEST_F(RecordTest, HeaderRecordReadsBackEveryField) {
    header->format_type = 'F';
    std::strcpy(header->format_delimiter, "|");
    // The texts are as long as their fields allow, so one that runs over would damage its
    // neighbour. Ten characters from 132 end at 141, and 13 from 143 end at 155, each followed by
    // a NUL.
    std::strcpy(header->transaction_set_id, std::string(10, 't').c_str());
    std::strcpy(header->version, std::string(13, 'v').c_str());
    std::strcpy(header->functional_group_id, "IN");
    std::strcpy(header->envelope_designator, "E");
    std::strcpy(header->queue_file, std::string(20, 'q').c_str());
    std::strcpy(header->destination, std::string(30, 'z').c_str());
    hierarchy_record r;
    encode_header_record(r, *header, 'U');
    EXPECT_EQ(r.bytes[225], 'z');   // the destination and its NUL end the record
    EXPECT_EQ(r.bytes[226], 0);
    hierarchy_header* back = new_hierarchy_header();
    decode_header_record(r, *back);
    EXPECT_STREQ(back->description, "Purchase order");
    EXPECT_EQ(back->format_type, 'F');
    EXPECT_STREQ(back->format_delimiter, "|");
    EXPECT_STREQ(back->transaction_set_id, header->transaction_set_id);
    EXPECT_STREQ(back->version, header->version);
    EXPECT_STREQ(back->functional_group_id, "IN");
    EXPECT_STREQ(back->envelope_designator, "E");
    EXPECT_STREQ(back->queue_file, header->queue_file);
    EXPECT_STREQ(back->destination, header->destination);
    EXPECT_EQ(back->standard_letter, 'U');
    release_hierarchy(back);
}

}  // namespace
