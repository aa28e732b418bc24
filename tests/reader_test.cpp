// The integer reader: what it accepts, the message for each fault, and that
// neither depends on where the block boundaries or the source's short reads
// fall, nor on which of the paths reads it (each that runs here, native and
// emulated: tests/tested_paths.hpp).
#include "read/reader.hpp"

#include "memory_streams.hpp"
#include "read/paths.hpp"
#include "compat.hpp"
#include "tested_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zelk::Field;
using zelk::Reader;
using zelk::Width;
using zelk::testing::MemorySource;
using zelk::testing::running;
using zelk::testing::tested_reader_paths;
using TestedPath = zelk::testing::TestedPath<zelk::scan::Path>;

// Makes the Readers constructed in its lifetime use the given path.
class UsePath {
public:
    // Members are initialised before the body runs, so before_ is bound to the path in force
    // before choose_for_tests replaces it. Declare a UsePath ahead of the Reader it is meant for:
    // the path in force when a Reader is constructed is the one that counts.
    explicit UsePath(const zelk::scan::Path& path) : before_{zelk::scan::chosen()} { zelk::scan::choose_for_tests(path); }
    // Restores the earlier choice even when the scope is left by an exception or by a gtest FAIL
    // or skip. Nested uses unwind in reverse order, each putting back what it found.
    ~UsePath() { zelk::scan::choose_for_tests(before_); }
    // A copy would restore the same path a second time, possibly after another UsePath had made
    // its own choice.
    UsePath(const UsePath&) = delete;
    UsePath& operator=(const UsePath&) = delete;

private:
    // A reference, not a copy, so that restoring selects the very same object; paths are compared
    // by address elsewhere. The Path must therefore outlive this object.
    const zelk::scan::Path& before_;
};

// Reads `count` integers as bounds of queries 1, 2, ... (the last one with
// read_last; with mixed widths, every third one as a 32-bit integer) and
// gives them space-separated, or the fault's message.
std::string read_integers(const std::string& text, int count, std::size_t block = Reader::kDefaultBlock,
                          std::size_t chunk = std::string::npos, bool mixed_widths = false, int* read = nullptr)
{
    MemorySource source{text, chunk};
    Reader reader{source, block};
    std::string out;
    try {
        for (int i = 0; i < count; ++i) {
            // Even positions are an l and odd ones an r, numbered from query 1: i = 0 is l of
            // query 1, i = 1 is r of query 1, i = 2 is l of query 2. Fault messages carry this
            // name, so the expected texts depend on it.
            const Field field = i % 2 == 0 ? Field::l(i / 2 + 1) : Field::r(i / 2 + 1);
            // With mixed widths, positions 2, 5, 8 and so on are 32-bit, so a value such as
            // 2147483648 gives a number or a range fault depending on where it stands.
            const Width width = mixed_widths && i % 3 == 2 ? Width::i32 : Width::i64;
            // Only the final integer may have bytes glued to it: "1 6xyz" with a count of 2 gives
            // "1 6", while the same token anywhere earlier is a fault.
            const std::int64_t value = i + 1 < count ? reader.read(field, width) : reader.read_last(field, width);
            if (i > 0)
                out += ' ';
            out += std::to_string(value);
            // Counted after the read has succeeded, so a fault at position i leaves i added. The
            // count is added to and not reset, so the caller has to start it at zero.
            if (read)
                ++*read;
        }
    } catch (const zelk::Fault& fault) {
        // The values read so far are dropped and the message alone is returned; what came before
        // the fault is visible only through `read`.
        EXPECT_EQ(fault.status, zelk::Status::bad_data);
        return fault.message;
    }
    return out;
}

// The same through Reader::read_bounds, `per_call` integers at a time (the run asks for up to 64);
// `read` is how many integers came before a fault, or all of them.
std::string read_in_runs(const std::string& text, int count, std::size_t block, std::size_t chunk,
                         std::size_t per_call, int& read)
{
    MemorySource source{text, chunk};
    Reader reader{source, block};
    std::string out;
    std::vector<std::int64_t> values(per_call);
    read = 0;
    while (read < count) {
        // The last call takes what is left: 20 integers at 6 a call go as 6, 6, 6 and 2.
        const auto wanted = std::min(per_call, static_cast<std::size_t>(count - read));
        // True for the final call alone. It selects AfterLast::anything there, the counterpart of
        // read_last, while earlier calls demand a separator after their last integer, as read
        // does.
        const bool ends_input = static_cast<std::size_t>(read) + wanted == static_cast<std::size_t>(count);
        try {
            // The first argument is the query whose l comes first in this call: after 6 integers
            // it is 6 / 2 + 1 = 4. This holds only while `read` is even here, so per_call must be
            // even.
            reader.read_bounds(read / 2 + 1, zelk::span{values}.first(wanted),
                               ends_input ? zelk::AfterLast::anything : zelk::AfterLast::separator);
        } catch (const zelk::Fault& fault) {
            // After a fault bounds_read counts the integers of this call that came before it.
            // Added to those of the earlier calls, it gives the position of the faulty integer in
            // the whole text, comparable with the count from read_integers.
            read += static_cast<int>(reader.bounds_read());
            EXPECT_EQ(fault.status, zelk::Status::bad_data);
            return fault.message;
        }
        EXPECT_EQ(reader.bounds_read(), wanted);
        for (std::size_t i = 0; i < wanted; ++i) {
            // Tested on `out` and not on i, because the text continues across calls and the first
            // value of a later call needs a space too.
            if (!out.empty())
                out += ' ';
            out += std::to_string(values[i]);
        }
        read += static_cast<int>(wanted);
    }
    return out;
}

// read_bounds gives what one read after another gives: the values, the fault and how many came before it.
void expect_runs_agree(const std::string& text, int count, std::size_t block, std::size_t chunk, const std::string& what)
{
    // Has to start at zero: read_integers only increments it.
    int expected_read = 0;
    // Widths are left unmixed, since read_bounds is given no width and fills 64-bit values.
    const std::string expected = read_integers(text, count, block, chunk, false, &expected_read);
    // Every call starts at an l, as the run's do.
    for (const std::size_t per_call : {std::size_t{2}, std::size_t{6}, std::size_t{64}}) {
        // Twenty integers make ten calls at 2 a call, four at 6 and a single one at 64, so a fault
        // falls at the start, in the middle and at the end of runs, and the carry of the count
        // from call to call is exercised.
        int read = 0;
        EXPECT_EQ(read_in_runs(text, count, block, chunk, per_call, read), expected) << what << ", " << per_call << " a call";
        EXPECT_EQ(read, expected_read) << what << ", " << per_call << " a call";
    }
}

// One input and the single string it must produce. Values and faults share the `expected` field
// because the helpers return either the values or the message, so one comparison serves both.
struct Case {
    // Shown when the case fails; it takes no part in the check.
    const char* what;
    std::string text;
    // How many integers to ask for, which need not be how many the text holds: "1 2 junk" is asked
    // for 2 and stops before the junk, "1 2\n3" is asked for 4 and runs out.
    int count;
    // The values in plain decimal, separated by one space, without plus signs or leading zeros; or
    // the fault's message in full.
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
    {"short and long tokens in every order, with signs", "-1234567 +1234567 12345678 -12345678 1 -2 +3 4 5 6 7 8\n"
                                                         "-123456789012345678 7 +0001234567 -0 9 99 999 9999", 20,
     "-1234567 1234567 12345678 -12345678 1 -2 3 4 5 6 7 8 -123456789012345678 7 1234567 0 9 99 999 9999"},
    {"a sign within a token", "1 2 3 4-5 6", 5, "zelk.in:1:7: query 2: r: expected an integer, found \"4-5\""},
    {"a sign after a sign", "1 2 3 4 +-5", 5, "zelk.in:1:9: query 3: l: expected an integer, found \"+-5\""},
    {"a NUL byte before digits among short tokens", std::string{"0 1 2 3 \0" "4 5", 13}, 6,
     "zelk.in:1:9: query 3: l: expected an integer, found \"\\x004\""},
    {"a lone sign among short tokens", "1 2 3 4 - 5", 5, "zelk.in:1:9: query 3: l: expected an integer, found \"-\""},
    {"long tokens in pairs, with signs and leading zeros", "-1000000000000000000 +999999999999999999 0000000000000000001 "
                                                           "-0000000000000000000 12345678 -87654321 1234567890123 +9876543210987",
     8, "-1000000000000000000 999999999999999999 1 0 12345678 -87654321 1234567890123 9876543210987"},
    {"a long token in range beside one out of range", "12345678901 -9223372036854775809 5", 3,
     "zelk.in:1:13: query 1: r: -9223372036854775809 is out of range for a signed 64-bit integer"},
    {"a long token out of range before one in range", "9223372036854775808 12345678901 5", 3,
     "zelk.in:1:1: query 1: l: 9223372036854775808 is out of range for a signed 64-bit integer"},
    {"19 digits beside 20", "1234567890123456789 12345678901234567890 1", 3,
     "zelk.in:1:21: query 1: r: 12345678901234567890 is out of range for a signed 64-bit integer"},
    {"20 digits with a leading zero beside 19", "-09223372036854775808 9223372036854775807 1 2", 4,
     "-9223372036854775808 9223372036854775807 1 2"},
    {"a glued byte within a long token after a long one", "12345678901 1234567890x1 3", 3,
     "zelk.in:1:13: query 1: r: expected an integer, found \"1234567890x1\""},
    {"a sign glued below a long token", "12345678901 5-12345678901 3", 3,
     "zelk.in:1:13: query 1: r: expected an integer, found \"5-12345678901\""},
    {"medium tokens two at a time, beside those of 16 bytes and more",
     "1 123456789012345 -12345678901234 +12345678901234 000000000000007 -0000000000000 12345678 -123456789 +1234567890 "
     "1234567890123456 -123456789012345 +123456789012345 99999999999999 -99999999999999 12345678901234567 "
     "9223372036854775807 -9223372036854775808 7\n",
     18, "1 123456789012345 -12345678901234 12345678901234 7 0 12345678 -123456789 1234567890 1234567890123456 "
         "-123456789012345 123456789012345 99999999999999 -99999999999999 12345678901234567 9223372036854775807 "
         "-9223372036854775808 7"},
    {"a digit glued below the sign of a medium token",
     "1 12345678901 -12345678901 +12345678901 12345678901 12345678901 12345678901 12345678901 12345678901 "
     "5-12345678901 3", 11, "zelk.in:1:101: query 5: r: expected an integer, found \"5-12345678901\""},
    {"a sign after a sign below a medium token",
     "1 12345678901 -12345678901 +12345678901 12345678901 12345678901 12345678901 12345678901 12345678901 "
     "+-12345678901 3", 11, "zelk.in:1:101: query 5: r: expected an integer, found \"+-12345678901\""},
    {"a run of digits longer than 32 bytes after a long token", "123456789012345 1" + std::string(40, '0') + " 7", 3,
     "zelk.in:1:17: query 1: r: 1" + std::string(39, '0') + "... is out of range for a signed 64-bit integer"},
};

TEST(Reader, CasesWhateverTheBlockBoundariesAndShortReads)
{
    for (const TestedPath& path : running(tested_reader_paths())) {
        // Set before any Reader of this path is constructed, and kept until all cases have run
        // under it.
        const UsePath use{*path.path};
        for (const Case& c : kCases) {
            // A block of 1 asks for a boundary between every two bytes, the small odd sizes cut
            // tokens at shifting places, and the large ones let a whole case fit in one block.
            for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                                            std::size_t{4096}, Reader::kDefaultBlock}) {
                // Combined with each block size, so that a token can be split by the buffer, by
                // the source, or by both at different bytes.
                for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::string::npos}) {
                    EXPECT_EQ(read_integers(c.text, c.count, block, chunk), c.expected)
                        << c.what << ", path " << path.name() << ", block " << block << ", chunk " << chunk;
                    // The reads one by one have just been checked against the table on this same
                    // path, so agreement with them ties read_bounds to the table as well.
                    expect_runs_agree(c.text, c.count, block, chunk, c.what + std::string{", path "} + path.name());
                }
            }
        }
    }
}

// A token here spans more than 700 blocks of 4096 bytes, so neither its value nor its start can
// depend on having all of it in one block.
TEST(Reader, TokensLongerThanTheBlock)
{
    const std::string zeros(3'000'000, '0');
    // Zeros after the sign are as insignificant as those without one: three million of them leave
    // 42 and -7.
    EXPECT_EQ(read_integers(zeros + "42 -" + zeros + "7", 2, 4096), "42 -7");
    // The x that makes the token faulty comes three million bytes after its start, yet the message
    // gives the start, column 3, and the first 40 bytes.
    EXPECT_EQ(read_integers("1 " + zeros + "x 5", 3, 4096),
              "zelk.in:1:3: query 1: r: expected an integer, found \"" + std::string(40, '0') + "...\"");
    // The number is one below the smallest 64-bit integer, which shows only in its last digit. The
    // sign takes one of the 40 bytes shown, leaving 39 zeros.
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
    // Reads a single integer as k, whose messages name no query, and gives its value or the
    // fault's message.
    const auto read_count = [](const std::string& text) -> std::string {
        MemorySource source{text};
        Reader reader{source};
        try {
            return std::to_string(reader.read_last(Field::k(), Width::i32));
        } catch (const zelk::Fault& fault) {
            return fault.message;
        }
    };
    // The two extremes of the width are accepted and their neighbours refused. The neighbours fit
    // easily in 64 bits, so the fault comes from the width asked for, and its message has to say
    // 32-bit.
    EXPECT_EQ(read_count("2147483647"), "2147483647");
    EXPECT_EQ(read_count("-2147483648"), "-2147483648");
    EXPECT_EQ(read_count("2147483648"), "zelk.in:1:1: k: 2147483648 is out of range for a signed 32-bit integer");
    EXPECT_EQ(read_count("-2147483649"), "zelk.in:1:1: k: -2147483649 is out of range for a signed 32-bit integer");
}

TEST(Reader, ExpectSeparatorTurnsALastIntegerIntoAnOrdinaryOne)
{
    MemorySource source{"3x 4"};
    Reader reader{source};
    // The x is left unread: read_last stops at the end of the digits and accepts the 3.
    EXPECT_EQ(reader.read_last(Field::k(), Width::i32), 3);
    try {
        // The check comes after the integer was already handed out, but its fault is that of an
        // ordinary read: it names the field k, the column where the token began and the whole
        // token "3x", not just the x that follows.
        reader.expect_separator();
        // Reached only if nothing was thrown; without it the test would pass when the glued byte
        // is accepted.
        FAIL() << "3x was accepted";
    } catch (const zelk::Fault& fault) {
        EXPECT_EQ(fault.message, "zelk.in:1:1: k: expected an integer, found \"3x\"");
    }
}

// What each of `paths` gives against what the portable one gives, on the same input:
// all of it, in tokens and more, and with several block sizes and short reads.
void expect_paths_agree(const std::string& text, int count, const std::string& what,
                        const std::vector<TestedPath>& paths)
{
    for (const std::size_t block : {std::size_t{5}, std::size_t{64}, Reader::kDefaultBlock}) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::string::npos}) {
            // The lambda bounds the lifetime of its UsePath: the portable path is given up again
            // before the loop below selects the tested ones. The result is recomputed for each
            // block and chunk, so both sides read under the same conditions.
            const std::string expected = [&] {
                const UsePath use{zelk::scan::portable};
                return read_integers(text, count, block, chunk, true);
            }();
            for (const TestedPath& path : paths) {
                const UsePath use{*path.path};
                // Mixed widths, as for the expected text, let a path also differ over 32-bit range
                // faults; the run check below uses 64-bit integers only.
                EXPECT_EQ(read_integers(text, count, block, chunk, true), expected)
                    << what << ", path " << path.name() << ", block " << block << ", chunk " << chunk;
                // Still within the lifetime of `use`, so both ways of reading compared in there go
                // through this path.
                expect_runs_agree(text, count, block, chunk, what + ", path " + path.name());
            }
        }
    }
}

// A source that hands out its pieces one per read, as a pipe would what its writer has written so far.
class PieceSource final : public zelk::Source {
public:
    explicit PieceSource(std::vector<std::string> pieces) : Source{"zelk.in"}, pieces_{std::move(pieces)} {}

    // One piece per call, whatever the capacity, and 0 once there are none left, which the Reader
    // takes as the end of the input.
    std::size_t read(char* into, std::size_t capacity) override
    {
        if (reads == pieces_.size())
            return 0;
        const std::string& piece = pieces_[reads++];
        // A piece has to fit whole, since nothing carries a remainder over to the next call.
        EXPECT_LE(piece.size(), capacity);
        piece.copy(into, capacity);
        return piece.size();
    }

    // Both the index of the next piece and the number handed out so far. Calls that find no piece
    // left do not add to it.
    std::size_t reads = 0;

private:
    std::vector<std::string> pieces_;
};

TEST(ReaderPaths, AskForNoMoreThanTheTokenNeeds)
{
    for (const TestedPath& path : running(tested_reader_paths())) {
        const UsePath use{*path.path};
        // The pieces are cut so that the first ends right after a separator, while the second ends
        // within a token: 5 and 6 make 56.
        PieceSource source{{"12 -34\n", "5", "6 7x"}};
        Reader reader{source};
        EXPECT_EQ(reader.read(Field::a()), 12);
        EXPECT_EQ(reader.read(Field::b()), -34) << path.name();
        // The line end in the first piece already shows that -34 is complete, so asking for
        // another piece would be needless, and on a pipe could block.
        EXPECT_EQ(source.reads, 1U) << path.name();
        // 5 may go on in the next piece, and does.
        EXPECT_EQ(reader.read(Field::k(), Width::i32), 56);
        EXPECT_EQ(reader.read_last(Field::l(1)), 7);
        // The 56 needs the second and third pieces, and the third also holds the 7 with the x that
        // ends it.
        EXPECT_EQ(source.reads, 3U) << path.name();
    }
}

// read_last leaves what is glued to its digits; a read after it starts there, whichever the path.
TEST(ReaderPaths, AReadAfterAGluedLastIntegerStartsAtTheGluedByte)
{
    for (const TestedPath& path : running(tested_reader_paths())) {
        const UsePath use{*path.path};
        // Two tokens are glued by a sign: 7 is followed by -8, and 9 by +1. The sign has to stay
        // unread after the first number, or -8 would come out as 8.
        MemorySource source{"7-8 9+1 2 3 4"};
        Reader reader{source};
        EXPECT_EQ(reader.read_last(Field::a()), 7) << path.name();
        EXPECT_EQ(reader.read_last(Field::b()), -8) << path.name();
        EXPECT_EQ(reader.read_last(Field::k()), 9) << path.name();
        // An ordinary read may start directly at the glued +1, with no white space before it; only
        // the byte after its own digits has to be a separator.
        EXPECT_EQ(reader.read(Field::l(1)), 1) << path.name();
        EXPECT_EQ(reader.read(Field::r(1)), 2) << path.name();
    }
}

// The reader hands clean text to its path, which decides every token of it without the careful
// code, batch after batch: all but the first, which the careful code reads as it fills the
// empty buffer.
TEST(ReaderPaths, TheReaderLeavesCleanTextToItsPath)
{
    // 6000 is not a multiple of 64: there are 93 full calls and a last one of 48, so the end of
    // the input falls within a batch.
    constexpr std::size_t kTokens = 6000, kPerCall = 64;
    std::string text;
    for (std::size_t i = 0; i < kTokens; ++i) {
        if (i % 4 == 1)
            text += '-';
        // Every third product is large, up to 13 digits, and the others have at most 8, so short
        // and long tokens alternate within a batch. The factors keep all values well inside 64
        // bits.
        text += std::to_string(i * (i % 3 == 0 ? 1'000'000'007U : 7919U));
        text += i % 5 == 0 ? '\n' : ' ';
    }
    for (const TestedPath& path : running(tested_reader_paths())) {
        const UsePath use{*path.path};
        MemorySource source{text};
        Reader reader{source};
        std::vector<std::int64_t> values(kPerCall);
        for (std::size_t first = 0; first < kTokens; first += kPerCall) {
            const std::size_t wanted = std::min(kPerCall, kTokens - first);
            // `first` is a multiple of 64 and so even, which means each call starts at an l: the
            // second call, from 64, starts at query 33.
            reader.read_bounds(static_cast<std::int32_t>(first / 2 + 1), zelk::span{values}.first(wanted),
                               first + wanted == kTokens ? zelk::AfterLast::anything : zelk::AfterLast::separator);
        }
        // The last token is i = 5999, positive since 5999 % 4 is 3, and made with 7919 since 5999
        // % 3 is 2. The last call writes 48 values from the start of the vector, so it is at index
        // 5999 % 64 = 47.
        EXPECT_EQ(values[(kTokens - 1) % kPerCall], 5999 * 7919) << path.name();
        // Correct values alone would not show who read them, as the careful code gives the same
        // ones. The count does: 5999 of the 6000 tokens.
        EXPECT_EQ(reader.path_decided_for_tests(), kTokens - 1) << path.name();
    }
}

TEST(ReaderPaths, AgreeOnTheFuzzCorpus)
{
    for (const auto& entry : std::filesystem::directory_iterator{ZELK_CORPUS}) {
        // Binary, so that no system translates line ends or stops at a control byte, and the bytes
        // compared are those of the file.
        std::ifstream file{entry.path(), std::ios::binary};
        const std::string text{std::istreambuf_iterator<char>{file}, {}};
        std::istringstream words{text};
        // Counts words between white space, good integers or not. The count need not match what
        // the reader accepts, because a fault ends both sides of the comparison alike. An empty
        // file gives 0, for which the helpers read nothing and return an empty string.
        const auto tokens = static_cast<int>(std::distance(std::istream_iterator<std::string>{words}, {}));
        // Asking for one more than there are words makes the last word an ordinary integer instead
        // of the last one, and takes a text without faults on to the early end of the input.
        for (const int count : {tokens, tokens + 1})
            expect_paths_agree(text, count, entry.path().filename().string(), running(tested_reader_paths()));
    }
}

// Random texts of mostly good integers of every length (or, with `medium`, of
// up to 15 digits, most of them apart by one byte of white space), with white
// space of every kind and, now and then, a faulty token.
std::string random_text(std::mt19937_64& random, int tokens, bool medium)
{
    // A number from 0 to n - 1; n must not be 0. Each draw advances the shared generator, so
    // adding, removing or reordering draws changes all the texts that follow.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // Space and tab come first on purpose: the draw below takes one of the first two half of the
    // time, and any of the six otherwise.
    const std::string spaces = " \t\n\r\v\f";
    // Some of these are faults only in context: 2147483648 and -2147483649 are good 64-bit
    // integers and fail only where a 32-bit one is read. The NUL needs its explicit length to be a
    // string of one byte.
    const std::vector<std::string> faults = {"x", "-", "+", "+-1", "1.5", "0x1f", std::string{"\0", 1}, "\xEF\xBB\xBF",
                                             "\x80", "12abc", "-9223372036854775809", "9223372036854775808",
                                             "2147483648", "-2147483649", std::string(45, '7') + "y"};
    std::string text = random() % 8 == 0 ? "\xEF\xBB\xBF" : "";
    for (int i = 0; i < tokens; ++i) {
        // With `medium`, one gap in 16 is 0 to 39 bytes long and the others are a single byte;
        // without it, one in 4 is 0 to 39 and the others are 1 or 2. A length of 0 glues the token
        // to the one before it, which adds faults beyond those of the list.
        for (std::size_t n = pick(medium ? 16 : 4) == 0 ? pick(40) : medium ? 1 : 1 + pick(2); n > 0; --n)
            text += spaces[pick(random() % 2 == 0 ? 2 : spaces.size())];
        // About one token in 40 is faulty. Reading stops at the first fault, so more of them would
        // leave the later tokens of most texts unread.
        if (pick(40) == 0) {
            text += faults[pick(faults.size())];
            continue;
        }
        if (pick(3) == 0)
            text += "-+"[pick(2)];
        // The zeros come after the sign and before the first significant digit: up to 29 of them,
        // or up to 3 with `medium`.
        text += std::string(pick(6) == 0 ? pick(medium ? 4 : 30) : 0, '0');
        // Without `medium`, half of the tokens have 1 to 19 digits and the other half 1 to 22, so
        // some go out of the 64-bit range and many lie near its edge.
        const std::size_t digits = 1 + pick(medium ? 15 : pick(2) == 0 ? 19 : 22);
        // Not zero, so that the number of significant digits is exactly `digits`.
        text += "123456789"[pick(9)];
        for (std::size_t d = 1; d < digits; ++d)
            text += static_cast<char>('0' + pick(10));
        // One good integer in 60 gets a byte glued behind it, a fault unless it is the last one
        // asked for.
        if (pick(60) == 0)
            text += "abc,;"[pick(5)];
    }
    return text;
}

// Both tests that call this see the same texts, so a round named in a failure of one can be tried
// in the other.
void expect_paths_agree_on_random_texts(const std::vector<TestedPath>& paths)
{
    for (const bool medium : {false, true}) {
        // A fixed seed, set anew for each kind of text, makes the round number in a failure
        // message enough to find the text again.
        std::mt19937_64 random{80};
        for (int round = 0; round < 3000; ++round) {
            const int tokens = 1 + static_cast<int>(random() % 30);
            const std::string text = random_text(random, tokens, medium);
            // From two fewer than the tokens generated to one more, and at least 1: the last
            // integer asked for is then followed by further tokens, ends the text, or is missing.
            const int count = tokens - 2 + static_cast<int>(random() % 4);
            expect_paths_agree(text, count < 1 ? 1 : count,
                               std::string{medium ? "medium" : "random"} + " text " + std::to_string(round), paths);
        }
    }
}

// The native paths and the emulated copies apart, as two tests that run side by side: the texts
// take seconds under the sanitizers.
TEST(ReaderPaths, AgreeOnRandomTexts)
{
    std::vector<TestedPath> native = running(tested_reader_paths());
    // remove_if only moves the kept paths to the front; erase then drops the leftover tail.
    native.erase(std::remove_if(native.begin(), native.end(), [](const TestedPath& path) { return path.emulated; }),
                 native.end());
    expect_paths_agree_on_random_texts(native);
}

TEST(ReaderPaths, TheEmulatedCopiesAgreeOnRandomTexts)
{
    std::vector<TestedPath> emulated = tested_reader_paths();
    emulated.erase(std::remove_if(emulated.begin(), emulated.end(), [](const TestedPath& path) { return !path.emulated; }),
                   emulated.end());
    // Without this check an empty list would pass with nothing compared; a skip makes that visible
    // in the results.
    if (emulated.empty())
        GTEST_SKIP() << zelk::testing::kNoCopies;
    expect_paths_agree_on_random_texts(emulated);
}

} // namespace
