// writer.hpp - the text that the run writes: the console line and the count lines.
//
// Counts are formatted by the fastest of the count lines' formatters that the
// processor supports (io/format_paths.hpp) into a block that goes to the sink
// in one write whenever it is full, and at close.
//
// A count line ends as a text file's line does on the platform: LF, or CR LF
// on Windows, where zelk.out is written in binary mode (io/files_windows.cpp) so
// that each block goes out in one call. The CR is put into the block with the
// rest, so the block is as large there as anywhere. The console line is
// written with LF alone: standard output stays a text stream, which gives it
// the platform's line end.
//
// Cost: O(1) per line; memory is the block (256 KiB, 64 KiB on Windows). Speed:
// bench/micro_writer.cpp against std::to_chars, per formatter.
// Tested: tests/run_test.cpp (in memory, including block boundaries) and the
// end-to-end table; failures of the sink in tests/write_failure_test.cpp;
// whole blocks in tests/fast_path_test.cpp.
#pragma once

#include "io/format_paths.hpp"
#include "io/streams.hpp"
#include "compat.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelk {

// "a b\n", the smaller value first as the caller ordered them.
std::string console_line(std::int64_t a, std::int64_t b);

class LineWriter {
public:
    // Fewer, larger writes: 256 KiB took 0.96-0.99 of the zero shapes' runs on Linux' ext4
    // (docs/performance.md); Windows keeps the block its writes were measured with (docs/windows.md).
#if defined(_WIN32)
    static constexpr std::size_t kDefaultBlock = std::size_t{1} << 16;
#else
    static constexpr std::size_t kDefaultBlock = std::size_t{1} << 18;
#endif

    explicit LineWriter(Sink& sink, std::size_t block = kDefaultBlock);

    // One line per count, in decimal.
    void put(span<const std::uint64_t> counts);

    // Writes what is left, then closes the sink.
    void close();

private:
    void flush();

    Sink& sink_;
    const format::Path& path_;
    std::unique_ptr<char[]> block_; // uninitialised, as the reader's; room for one more line after block_size_
    std::size_t block_size_;
    std::size_t used_ = 0;
};

} // namespace zelk
