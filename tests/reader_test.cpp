// The integer reader: what it accepts, the message for each fault, and that
// neither depends on where the block boundaries or the source's short reads fall.
#include "reader.hpp"

#include "memory_streams.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zelk::Field;
using zelk::Reader;
using zelk::Width;
using zelk::testing::MemorySource;

// Reads `count` integers as bounds of queries 1, 2, ... (the last one with
// read_last) and gives them space-separated, or the fault's message.
std::string read_integers(const std::string& text, int count, std::size_t block = Reader::kDefaultBlock,
                          std::size_t chunk = std::string::npos)
{
    MemorySource source{text, chunk};
    Reader reader{source, block};
    std::string out;
    try {
        for (int i = 0; i < count; ++i) {
            const Field field = i % 2 == 0 ? Field::l(i / 2 + 1) : Field::r(i / 2 + 1);
            const std::int64_t value = i + 1 < count ? reader.read(field) : reader.read_last(field);
            if (i > 0)
                out += ' ';
            out += std::to_string(value);
        }
    } catch (const zelk::Fault& fault) {
        EXPECT_EQ(fault.status, zelk::Status::bad_data);
        return fault.message;
    }
    return out;
}

struct Case {
    const char* what;
    std::string text;
    int count;
    std::string expected;
};

const std::vector<Case> kCases = {
    {"signs and leading zeros", "+5 -0 007 -0009", 4, "5 0 7 -9"},
    {"every kind of white space", " \t\n\v\f\r1\r\n\n2\t3 ", 3, "1 2 3"},
    {"the 64-bit extremes", "-9223372036854775808 9223372036854775807", 2, "-9223372036854775808 9223372036854775807"},
    {"leading zeros do not count towards the range", "-0000000000000000000000009223372036854775808", 1,
     "-9223372036854775808"},
    {"a byte-order mark at the start", "\xEF\xBB\xBF" "12 18", 2, "12 18"},
    {"glued bytes after the last integer are not read", "1 6xyz", 2, "1 6"},
    {"the last integer may end the input", "1 2", 2, "1 2"},
    {"bytes after the last integer are not read", "1 2 junk", 2, "1 2"},
    {"a byte-order mark elsewhere is not white space", "1 \xEF\xBB\xBF" "2", 2,
     "zelk.in:1:3: query 1: r: expected an integer, found \"\\xEF\\xBB\\xBF2\""},
    {"glued letters", "1 12abc 3", 3, "zelk.in:1:3: query 1: r: expected an integer, found \"12abc\""},
    {"hexadecimal", "0x1f 2", 2, "zelk.in:1:1: query 1: l: expected an integer, found \"0x1f\""},
    {"a decimal point", "\n\n  1.5 2", 2, "zelk.in:3:3: query 1: l: expected an integer, found \"1.5\""},
    {"two signs", "+-1 2", 2, "zelk.in:1:1: query 1: l: expected an integer, found \"+-1\""},
    {"a lone sign", "1 -", 2, "zelk.in:1:3: query 1: r: expected an integer, found \"-\""},
    {"a lone sign before white space", "- 1", 2, "zelk.in:1:1: query 1: l: expected an integer, found \"-\""},
    {"a NUL byte", std::string{"1 \0 2", 5}, 3, "zelk.in:1:3: query 1: r: expected an integer, found \"\\x00\""},
    {"quotes and backslashes are escaped", "\"a\\b", 1, "zelk.in:1:1: query 1: l: expected an integer, found \"\\\"a\\\\b\""},
    {"a long token is cut", "1 " + std::string(50, 'x'), 2,
     "zelk.in:1:3: query 1: r: expected an integer, found \"" + std::string(40, 'x') + "...\""},
    {"a token of exactly the shown length is not cut", std::string(40, 'y'), 1,
     "zelk.in:1:1: query 1: l: expected an integer, found \"" + std::string(40, 'y') + "\""},
    {"just above 2^63 - 1", "9223372036854775808", 1,
     "zelk.in:1:1: query 1: l: 9223372036854775808 is out of range for a signed 64-bit integer"},
    {"just below -2^63", "1 -9223372036854775809", 2,
     "zelk.in:1:3: query 1: r: -9223372036854775809 is out of range for a signed 64-bit integer"},
    {"more than 19 significant digits", "1 2 +123456789012345678901234567890", 3,
     "zelk.in:1:5: query 2: l: +123456789012345678901234567890 is out of range for a signed 64-bit integer"},
    {"a huge number is cut in the message", "1" + std::string(60, '0'), 1,
     "zelk.in:1:1: query 1: l: 1" + std::string(39, '0') + "... is out of range for a signed 64-bit integer"},
    {"the range message shows the number, not what is glued to it", "99999999999999999999x", 1,
     "zelk.in:1:1: query 1: l: 99999999999999999999 is out of range for a signed 64-bit integer"},
    {"the end of the input", "1 2\n3", 4, "zelk.in:2:2: query 2: r: the input ends early"},
    {"an empty input", "", 1, "zelk.in:1:1: query 1: l: the input ends early"},
    {"only white space", " \n\t\n  ", 1, "zelk.in:3:3: query 1: l: the input ends early"},
    {"columns start after a byte-order mark", "\xEF\xBB\xBF" "x", 1,
     "zelk.in:1:1: query 1: l: expected an integer, found \"x\""},
    {"a carriage return is not a line end of its own", "1\r2\r\n\r3 x", 4,
     "zelk.in:2:4: query 2: r: expected an integer, found \"x\""},
};

TEST(Reader, Cases)
{
    for (const Case& c : kCases)
        EXPECT_EQ(read_integers(c.text, c.count), c.expected) << c.what;
}

TEST(Reader, BlockBoundariesAndShortReadsChangeNothing)
{
    for (const Case& c : kCases) {
        for (const std::size_t block : {1U, 2U, 3U, 7U, 64U}) {
            for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::string::npos})
                EXPECT_EQ(read_integers(c.text, c.count, block, chunk), c.expected)
                    << c.what << ", block " << block << ", chunk " << chunk;
        }
    }
}

TEST(Reader, TokensLongerThanTheBlock)
{
    const std::string zeros(3'000'000, '0');
    EXPECT_EQ(read_integers(zeros + "42 -" + zeros + "7", 2, 4096), "42 -7");
    EXPECT_EQ(read_integers("1 " + zeros + "x 5", 3, 4096),
              "zelk.in:1:3: query 1: r: expected an integer, found \"" + std::string(40, '0') + "...\"");
    EXPECT_EQ(read_integers("1 2 -" + zeros + "9223372036854775809", 3, 4096),
              "zelk.in:1:5: query 2: l: -" + std::string(39, '0') + "... is out of range for a signed 64-bit integer");
}

TEST(Reader, LongLinesAndManyLines)
{
    EXPECT_EQ(read_integers(std::string(100'000, '\n') + "5 " + std::string(10'000'000, ' ') + "x", 2),
              "zelk.in:100001:10000003: query 1: r: expected an integer, found \"x\"");
}

TEST(Reader, ThirtyTwoBitWidth)
{
    const auto read_count = [](const std::string& text) -> std::string {
        MemorySource source{text};
        Reader reader{source};
        try {
            return std::to_string(reader.read_last(Field::k(), Width::i32));
        } catch (const zelk::Fault& fault) {
            return fault.message;
        }
    };
    EXPECT_EQ(read_count("2147483647"), "2147483647");
    EXPECT_EQ(read_count("-2147483648"), "-2147483648");
    EXPECT_EQ(read_count("2147483648"), "zelk.in:1:1: k: 2147483648 is out of range for a signed 32-bit integer");
    EXPECT_EQ(read_count("-2147483649"), "zelk.in:1:1: k: -2147483649 is out of range for a signed 32-bit integer");
}

TEST(Reader, ExpectSeparatorTurnsALastIntegerIntoAnOrdinaryOne)
{
    MemorySource source{"3x 4"};
    Reader reader{source};
    EXPECT_EQ(reader.read_last(Field::k(), Width::i32), 3);
    try {
        reader.expect_separator();
        FAIL() << "3x was accepted";
    } catch (const zelk::Fault& fault) {
        EXPECT_EQ(fault.message, "zelk.in:1:1: k: expected an integer, found \"3x\"");
    }
}

} // namespace
