// zelk.out's space taken ahead of its writes (fallocate, its length kept) on
// ext4, seen from outside the real program: fail_shim.cpp counts the fallocate
// and ftruncate calls that reach zelk.out and refuses the ones a case names.
// Each case checks the run's status, message and zelk.out, byte for byte, how
// many times space was asked for (so that a run that quietly writes without it
// fails the rows that expect it), and that nothing is allocated past the end
// of zelk.out afterwards: after a run that completes, after one that ends at a
// faulty token, after a failed write, after the file size limit, and after each
// refusal of fallocate, which a run then writes without. Where nothing is
// asked for: a small run, a FIFO, /dev/null, tmpfs.
#include "param_name.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

using namespace zelk::testing;

// Both values 0 and the widest range: every line is 21 bytes, 9.45 MB in all, past the 4 MiB from
// which space is taken, for two steps of it.
constexpr int kQueries = 450000;
constexpr std::size_t kLine = 21;

std::string large_input(int queries, bool faulty_last)
{
    std::string text = "0 0 " + std::to_string(queries) + "\n";
    for (int i = 0; i < queries; ++i)
        text += i + 1 == queries && faulty_last ? "-9223372036854775808 x\n" : "-9223372036854775808 9223372036854775807\n";
    return text;
}

std::string answers(std::size_t lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += "18446744073709551615\n";
    return text;
}

// Where zelk.out is written: a file of the test's folder, a FIFO read as the run goes, /dev/null, or a
// file in tmpfs (/dev/shm).
enum class Place { file, fifo, dev_null, tmpfs };

// How many fallocate calls reach zelk.out.
enum class Asked { none, once, several };  // several: at least two

struct Case {
    const char* name;
    const char* rule;         // fail_shim.cpp's ZELK_FAIL
    int queries;
    bool faulty_last;         // the last query's upper bound is not an integer
    std::uint64_t limit;      // RLIMIT_FSIZE, 0 for none
    Place place;
    int status;
    const char* errors;
    std::size_t lines;        // the whole lines zelk.out holds afterwards
    Asked asked;
    bool space_left = false;  // space stays taken past the end (only where its giving back is refused)
};

constexpr std::size_t kAll = kQueries;
// A rule that ends in ":last" aims at the last call of its kind, counted in a run that is let be.
constexpr const char* kLastWrite = "fwrite:zelk.out:last";

const Case kCases[] = {
    {"a large run", "", kQueries, false, 0, Place::file, 0, "", kAll, Asked::several},
    {"a small run", "", 3, false, 0, Place::file, 0, "", 3, Asked::none},
    {"a refusal for a full disk", "fallocate/ENOSPC:zelk.out:1", kQueries, false, 0, Place::file, 0, "", kAll,
     Asked::once},
    {"a refusal for a file too large", "fallocate/EFBIG:zelk.out:1", kQueries, false, 0, Place::file, 0, "", kAll,
     Asked::once},
    {"a file system that has no such call", "fallocate/EOPNOTSUPP:zelk.out:*", kQueries, false, 0, Place::file, 0, "",
     kAll, Asked::once},
    // The half that the refused call took lies past the end, and is given back.
    {"a full disk at the last step", "fallocate/ENOSPC:zelk.out:last", kQueries, false, 0, Place::file, 0, "", kAll,
     Asked::several},
    {"a faulty token at the end", "", kQueries, true, 0, Place::file, 1,
     "zelk-80: zelk.in:450001:22: query 450000: r: expected an integer, found \"x\"\n", kAll - 1, Asked::several},
    // A refused fwrite writes nothing of its block: zelk.out keeps every block before it.
    {"a failed last write", kLastWrite, kQueries, false, 0, Place::file, 2,
     "zelk-80: cannot write to zelk.out: No space left on device\n", 0, Asked::several},
    // No space is taken past the limit, nor asked for once it is reached.
    {"the file size limit", "", kQueries, false, 5000000, Place::file, 2,
     "zelk-80: cannot write to zelk.out: File too large\n", 5000000 / kLine, Asked::once},
    {"its giving back refused", "ftruncate:zelk.out:*", kQueries, false, 0, Place::file, 0, "", kAll, Asked::several,
     true},
    {"zelk.out a FIFO", "", kQueries, false, 0, Place::fifo, 0, "", kAll, Asked::none},
    {"zelk.out /dev/null", "", kQueries, false, 0, Place::dev_null, 0, "", 0, Asked::none},
    {"zelk.out in tmpfs", "", kQueries, false, 0, Place::tmpfs, 0, "", kAll, Asked::none},
};

bool on(const fs::path& path, long magic)
{
    struct statfs system {};
    return statfs(path.c_str(), &system) == 0 && system.f_type == magic;
}

// The bytes of the file's extents that lie past its length rounded up to its file system's block;
// where the file system cannot map them (tmpfs), what st_blocks counts past that.
std::uint64_t allocated_past_end(const fs::path& path)
{
    struct stat status {};
    struct statfs system {};
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || fstat(fd, &status) != 0 || fstatfs(fd, &system) != 0)
        throw std::runtime_error{"cannot look at " + path.string()};
    const auto block = static_cast<std::uint64_t>(system.f_bsize);
    const std::uint64_t end = (static_cast<std::uint64_t>(status.st_size) + block - 1) / block * block;
    constexpr unsigned kExtents = 512;
    std::vector<char> room(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(room.data());
    std::uint64_t past = 0;
    for (std::uint64_t start = 0;;) {
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtents;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            if (errno != EOPNOTSUPP || start != 0)
                throw std::runtime_error{"cannot map " + path.string()};
            close(fd);
            const auto allocated = static_cast<std::uint64_t>(status.st_blocks) * 512;
            return allocated > end ? allocated - end : 0;
        }
        if (map->fm_mapped_extents == 0)
            break;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            const std::uint64_t extent_end = extent.fe_logical + extent.fe_length;
            if (extent_end > end)
                past += extent_end - std::max<std::uint64_t>(extent.fe_logical, end);
            start = extent_end;
        }
        if (map->fm_extents[map->fm_mapped_extents - 1].fe_flags & FIEMAP_EXTENT_LAST)
            break;
    }
    close(fd);
    // st_blocks counts the extent tree's own blocks too: it may exceed the extents by those.
    EXPECT_GE(static_cast<std::uint64_t>(status.st_blocks) * 512, past) << path;
    return past;
}

// A file outside the test's folder, removed with the test.
class Removed {
public:
    explicit Removed(fs::path path) : path_{std::move(path)} {}
    ~Removed() { fs::remove(path_); }
    Removed(const Removed&) = delete;
    Removed& operator=(const Removed&) = delete;

private:
    fs::path path_;
};

struct Counted {
    unsigned long fwrite = 0, fallocate = 0, ftruncate = 0;
};

Counted counted(const fs::path& file)
{
    std::istringstream counts{slurp(file)};
    std::string name;
    unsigned long fflush = 0, fclose = 0;
    Counted result;
    counts >> name >> result.fwrite >> fflush >> fclose >> result.fallocate >> result.ftruncate;
    EXPECT_EQ(name, "zelk.out");
    return result;
}

// The rule with a count in place of "last": how many calls of its kind a run that is let be makes.
std::string aimed(const std::string& rule)
{
    const std::string last = ":last";
    if (rule.size() < last.size() || rule.compare(rule.size() - last.size(), last.size(), last) != 0)
        return rule;
    const Folder folder;
    std::ofstream{folder / "zelk.in", std::ios::binary} << large_input(kQueries, false);
    RunOptions options;
    options.env = {{"LD_PRELOAD", FAIL_SHIM},
                   {"ZELK_COUNT", (folder / "counts").string()},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    EXPECT_EQ(run_program(folder.path(), options).status, 0);
    const Counted calls = counted(folder / "counts");
    const unsigned long count = rule.rfind("fwrite:", 0) == 0 ? calls.fwrite : calls.fallocate;
    return rule.substr(0, rule.size() - last.size()) + ":" + std::to_string(count);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OutputSpace : public ::testing::TestWithParam<Case> {};

TEST_P(OutputSpace, Run)
{
    const Case& c = GetParam();
    const Folder folder;
    fs::path zelk_out = folder / "zelk.out";
    std::optional<Removed> in_tmpfs;
    if (c.place == Place::tmpfs) {
        if (!on("/dev/shm", TMPFS_MAGIC))
            GTEST_SKIP() << "no tmpfs at /dev/shm";
        zelk_out = fs::path{"/dev/shm"} / ("zelk-space-" + folder.path().filename().string());
        in_tmpfs.emplace(zelk_out);
        fs::create_symlink(zelk_out, folder / "zelk.out");
    } else if (c.place != Place::fifo && c.place != Place::dev_null && c.asked != Asked::none &&
               !on(folder.path(), EXT4_SUPER_MAGIC)) {
        GTEST_SKIP() << "space is taken ahead on ext4 only, and " << folder.path() << " is not on ext4";
    }
    std::ofstream{folder / "zelk.in", std::ios::binary} << large_input(c.queries, c.faulty_last);
    std::string through_fifo;
    std::thread reader;
    if (c.place == Place::fifo) {
        ASSERT_EQ(mkfifo(zelk_out.c_str(), 0644), 0);
        reader = std::thread{[&] { through_fifo = slurp(zelk_out); }};
    }
    if (c.place == Place::dev_null)
        fs::create_symlink("/dev/null", zelk_out);

    RunOptions options;
    options.env = {{"LD_PRELOAD", FAIL_SHIM},
                   {"ZELK_FAIL", aimed(c.rule)},
                   {"ZELK_COUNT", (folder / "counts").string()},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    if (c.limit != 0)
        options.limits = {{RLIMIT_FSIZE, c.limit}};
    const RunResult result = run_program(folder.path(), options);
    if (reader.joinable())
        reader.join();

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.console, "0 0\n");
    EXPECT_EQ(result.errors, c.errors);
    const std::string written = c.place == Place::fifo ? through_fifo : slurp(zelk_out);
    if (std::string{c.rule} == kLastWrite) {
        EXPECT_LT(written.size(), kAll * kLine);
        EXPECT_EQ(written.size() % kLine, 0U) << "zelk.out ends inside a line";
        EXPECT_EQ(written, answers(written.size() / kLine));
    } else {
        EXPECT_EQ(written, answers(c.lines));
    }
    const Counted calls = counted(folder / "counts");
    switch (c.asked) {
    case Asked::none: EXPECT_EQ(calls.fallocate, 0U); break;
    case Asked::once: EXPECT_EQ(calls.fallocate, 1U); break;
    case Asked::several: EXPECT_GE(calls.fallocate, 2U); break;
    }
    if (c.asked == Asked::none && c.place == Place::file) {
        EXPECT_EQ(calls.ftruncate, 0U) << "a small run makes the calls it always made";
    }
    if (c.place == Place::file || c.place == Place::tmpfs) {
        const std::uint64_t past = allocated_past_end(zelk_out);
        if (c.space_left) {
            EXPECT_GT(past, 0U) << "a giving back that is refused leaves the space: the check must see it";
        } else {
            EXPECT_EQ(past, 0U) << "space is left taken past the end of zelk.out";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputSpace, ::testing::ValuesIn(kCases), param_name<Case>);

} // namespace
