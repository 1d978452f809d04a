/*
 * Builds raw table records in memory and compares the fixed-column lines made from them, character
 * by character. A test fills a Record at the byte offsets of a table's fields, and line_of passes
 * it through the table's layout to format_report_line. Full records pin the width of the columns,
 * nearly empty ones pin the padding, and overlong values pin which field wins where two meet. The
 * last test sends records through print_fack and the shared stream out, and expects the same text
 * that line_of gives.
 */
#include "report/report_layouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/rumbelo_state.h"

namespace {

// A record built byte by byte: text fields end with a zero byte unless told
// otherwise; numbers are little-endian.
struct Record {
    // Starts as all zero bytes, so a text field that is not set is empty and a number that is not
    // set reads as 0.
    std::vector<unsigned char> bytes;
    explicit Record(std::size_t length) : bytes(length, 0) {}
    // Offsets count from the start of the record, where byte 0 is the deletion mark. With
    // terminated false the byte after the text is left as it was, so a following field can be
    // joined on. at() throws if a test writes past the record's length.
    Record& text(std::size_t offset, const std::string& s, bool terminated = true) {
        for (std::size_t i = 0; i < s.size(); ++i) bytes.at(offset + i) = static_cast<unsigned char>(s[i]);
        if (terminated) bytes.at(offset + s.size()) = 0;
        return *this;
    }
    Record& i32(std::size_t offset, int32_t v) {
        // Shifting the unsigned value gives the two's complement bytes: INT32_MIN becomes 00 00 00
        // 80.
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<unsigned char>(u >> (8 * i));
        return *this;
    }
    Record& u16(std::size_t offset, uint16_t v) {
        // The low byte goes first: 12345 is 0x3039 and is stored as 39 30.
        bytes.at(offset) = static_cast<unsigned char>(v);
        bytes.at(offset + 1) = static_cast<unsigned char>(v >> 8);
        return *this;
    }
};

std::string rep(std::size_t n, char c) { return std::string(n, c); }
std::string sp(std::size_t n) { return std::string(n, ' '); }

std::string line_of(int table, const Record& r) {
    char line[REPORT_LINE_BUFFER];
    std::size_t len = format_report_line(report_layout(table), r.bytes.data(), line);
    // The returned length sets the end of the string, so the comparison includes the newline and
    // does not depend on a zero byte after it.
    return std::string(line, len);
}

// Fields at full width leave no blank between columns, so a column one too wide or too narrow
// shifts everything after it.
TEST(ReportLinesTest, TransFullFieldsAndExtremeNumbers) {
    Record r(456);
    r.bytes[0] = 0xFF;  // the deletion mark is never printed
    // The last field holds 72 characters but only 12 fit before the line end. The second 16-bit
    // number is 0 and still fills its five columns, as a digit and four blanks.
    r.text(1, rep(12, 'A')).i32(16, INT32_MIN).u16(20, 65535).text(22, rep(20, 'B'))
        .text(43, rep(20, 'C')).text(64, rep(20, 'D')).text(85, rep(35, 'E'))
        .text(121, rep(35, 'F')).text(157, rep(35, 'G')).text(193, rep(35, 'H'))
        .text(229, rep(12, 'I')).text(242, rep(20, 'J')).text(263, rep(30, 'K'))
        .text(294, rep(11, 'L')).text(306, rep(30, 'M')).text(337, "19940411")
        .text(346, "123456").text(353, rep(10, 'N')).text(364, "O").text(366, "P").u16(368, 0)
        .text(370, "Q").text(372, "R").text(374, "S").text(376, rep(6, 'T'))
        .text(383, rep(72, 'U'));
    // -2147483648 has 11 characters: its last one lies under the next number.
    std::string expected = rep(12, 'A') + "-214748364" + "65535" + rep(20, 'B') + rep(20, 'C') +
                           rep(20, 'D') + rep(35, 'E') + rep(35, 'F') + rep(35, 'G') + rep(35, 'H') +
                           rep(12, 'I') + rep(20, 'J') + rep(30, 'K') + rep(11, 'L') + rep(30, 'M') +
                           "19940411" + "123456" + rep(10, 'N') + "O" + "P" + "0    " + "Q" + "R" +
                           "S" + rep(6, 'T') + rep(12, 'U') + "\n";
    EXPECT_EQ(line_of(TABLE_TRANS, r), expected);
}

TEST(ReportLinesTest, TransEmptyFieldsKeepEveryColumn) {
    Record r(456);
    // 14 characters at offset 1: the number at column 12 covers the rest.
    // 21 characters at offset 22 without their zero byte run on into the
    // next field, which is empty.
    r.text(1, "ABCDEFGHIJKLMN").i32(16, -5).u16(20, 0).text(22, rep(21, 'W'), false)
        .text(337, "20000101").u16(368, 1);
    // The widths add up to the full line: 12 + 10 + 5 + 21 + 282 + 8 + 18 + 5 + 21 is 382, and the
    // newline makes 383. The 21st W stands in the first column of the next field, so the blank run
    // is 282 and not 283.
    std::string expected = "ABCDEFGHIJKL" + std::string("-5        ") + "0    " + rep(21, 'W') +
                           sp(282) + "20000101" + sp(18) + "1    " + sp(21) + "\n";
    std::string line = line_of(TABLE_TRANS, r);
    EXPECT_EQ(line.size(), 383u);
    EXPECT_EQ(line, expected);
}

// In the test before, both characters of "-5" land on the overrun text and would hide it even
// without padding. A single digit leaves one character that only the padding can cover.
TEST(ReportLinesTest, ANumbersPaddingCoversTheTextThatRanIntoIt) {
    Record r(456);
    // The text's last two characters lie under the number's field: its
    // digit covers one, its padding the other.
    r.text(1, "ABCDEFGHIJKLMN").i32(16, 7).u16(20, 9).text(22, rep(21, 'W'), false).text(337, "20000101");
    const std::string line = line_of(TABLE_TRANS, r);
    // Only the first 27 columns matter here: 12 of text, 10 for the first number and 5 for the
    // second.
    EXPECT_EQ(line.substr(0, 27), "ABCDEFGHIJKL" + std::string("7         ") + "9    ");
}

TEST(ReportLinesTest, IfgsLines) {
    Record full(394);
    // The last field starts at 338 with 55 characters, so its zero byte is the record's last byte,
    // 393. Only four of them reach the line.
    full.text(1, rep(35, 'A')).text(37, rep(35, 'B')).text(73, rep(35, 'C')).text(109, rep(35, 'D'))
        .text(145, "ISA1").text(150, "GS01").text(155, rep(20, 'E')).text(176, rep(20, 'F'))
        .text(197, "G").text(199, "H").text(201, "19991231").text(210, "235959").text(217, "000001")
        .text(224, "000002").text(231, rep(12, 'I')).text(244, rep(12, 'J')).text(257, rep(20, 'K'))
        .text(278, rep(30, 'L')).text(309, "004010").u16(316, 40).text(318, "M")
        .text(320, rep(12, 'N')).text(333, "OPQR").text(338, rep(55, 'S'));
    EXPECT_EQ(line_of(TABLE_IFGS, full),
              rep(35, 'A') + rep(35, 'B') + rep(35, 'C') + rep(35, 'D') + "ISA1" + "GS01" +
                  rep(20, 'E') + rep(20, 'F') + "G" + "H" + "19991231" + "235959" + "000001" +
                  "000002" + rep(12, 'I') + rep(12, 'J') + rep(20, 'K') + rep(30, 'L') + "004010" +
                  "40   " + "M" + rep(12, 'N') + "OPQR" + "SSSS" + "\n");

    Record empty(394);
    empty.text(201, "19920410").u16(316, 65535);
    // The 98 blanks are the eight empty text columns between the date and the number: 6 + 6 + 6 +
    // 12 + 12 + 20 + 30 + 6.
    EXPECT_EQ(line_of(TABLE_IFGS, empty), sp(190) + "19920410" + sp(98) + "65535" + sp(21) + "\n");
}

TEST(ReportLinesTest, FackLines) {
    Record full(380);
    // 15 characters at offset 208 run under the number at column 212.
    full.text(1, rep(35, 'A')).text(37, rep(35, 'B')).text(73, rep(35, 'C')).text(109, rep(35, 'D'))
        .text(145, rep(20, 'E')).text(166, rep(20, 'F')).text(187, rep(20, 'G'))
        .text(208, "123456789012345").i32(224, INT32_MAX).u16(228, 12345).text(230, "20261221")
        .text(239, "120000").text(246, "A").text(248, rep(12, 'H')).text(261, rep(20, 'I'))
        .text(282, rep(20, 'J')).text(303, "R").text(305, "000123").text(312, "000456")
        .text(319, "000789").text(326, rep(53, 'K'));
    // INT32_MAX has ten digits and fills its column exactly, with no padding. The text before it
    // loses its last three characters, "345", to the number, and the 53 characters of the last
    // field are cut to three.
    EXPECT_EQ(line_of(TABLE_FACK, full),
              rep(35, 'A') + rep(35, 'B') + rep(35, 'C') + rep(35, 'D') + rep(20, 'E') + rep(20, 'F') +
                  rep(20, 'G') + "123456789012" + "2147483647" + "12345" + "20261221" + "120000" + "A" +
                  rep(12, 'H') + rep(20, 'I') + rep(20, 'J') + "R" + "000123" + "000456" + "000789" +
                  "KKK" + "\n");

    Record empty(380);
    empty.i32(224, 0).u16(228, 0).text(230, "19920410");
    // A zero is printed as a digit, not left blank, which sets an empty number apart from an empty
    // text field.
    EXPECT_EQ(line_of(TABLE_FACK, empty),
              sp(212) + "0         " + "0    " + "19920410" + sp(81) + "\n");
}

TEST(ReportLinesTest, TackLines) {
    Record full(516);
    full.text(1, rep(35, 'A')).text(37, rep(35, 'B')).text(73, rep(35, 'C')).text(109, rep(35, 'D'))
        .text(145, rep(20, 'E')).text(166, rep(20, 'F')).text(187, rep(20, 'G'))
        .text(208, rep(12, 'H')).i32(224, -1).u16(228, 7).text(230, "19940411").text(239, "083000")
        .text(246, "X").text(248, rep(12, 'I')).text(261, rep(20, 'J')).text(282, rep(20, 'K'))
        .text(303, rep(20, 'L')).text(324, "M").text(326, "850").text(330, "997").text(334, "004010")
        .text(341, "ABCD").text(346, "EFG").text(350, "HI").text(353, "JKLM").text(358, "NOP")
        .text(362, rep(100, 'z'));
    // The last column is 100 wide here, so this value fits exactly; the record below goes over
    // that width.
    EXPECT_EQ(line_of(TABLE_TACK, full),
              rep(35, 'A') + rep(35, 'B') + rep(35, 'C') + rep(35, 'D') + rep(20, 'E') + rep(20, 'F') +
                  rep(20, 'G') + rep(12, 'H') + "-1        " + "7    " + "19940411" + "083000" + "X" +
                  rep(12, 'I') + rep(20, 'J') + rep(20, 'K') + rep(20, 'L') + "M" + "850" + "997" +
                  "004010" + "ABCD" + "EFG" + "HI" + "JKLM" + "NOP" + rep(100, 'z') + "\n");

    // A last field of 153 characters is cut at the line end.
    Record long_last(516);
    // 153 characters from offset 362 end at 514, which leaves byte 515, the last of the record,
    // for the zero byte. Neither number is set, so both print as 0.
    long_last.text(230, "19940411").text(362, rep(153, 'y'));
    EXPECT_EQ(line_of(TABLE_TACK, long_last),
              sp(212) + "0         " + "0    " + "19940411" + sp(108) + rep(100, 'y') + "\n");
}

TEST(ReportLinesTest, PrintWritesTheLineToTheOutput) {
    // The print functions write to this global stream, so the test points it at a temporary file.
    out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    Record r(380);
    r.text(230, "19920410").text(1, "a\nb");  // text bytes are copied as they are
    // Two calls show that a line is appended after the one before and that nothing is carried over
    // between them.
    print_fack(r.bytes.data());
    print_fack(r.bytes.data());
    std::string one = line_of(TABLE_FACK, r);
    // A stream opened for update needs repositioning between writing and reading; this also
    // flushes the lines.
    std::rewind(out);
    std::string got;
    // An int, so that EOF stays distinct from a byte of 0xFF.
    int c;
    while ((c = std::fgetc(out)) != EOF) got.push_back(static_cast<char>(c));
    std::fclose(out);
    // Leaves no pointer to the closed stream behind for later tests in the same process.
    out = nullptr;
    EXPECT_EQ(got, one + one);
    EXPECT_EQ(one.substr(0, 3), "a\nb");
}

}  // namespace
