// run.cpp - the steps of a run, in order.
//
// Cost and tests: see run.hpp.
#include "run.hpp"

#include "count/divisors.hpp"
#include "count/range_group.hpp"
#include "read/reader.hpp"
#include "io/writer.hpp"
#include "compat.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace zelk {
namespace running {
namespace {

// Queries read before their answers are written: one group of ranges, whose
// look-ups overlap (count/range_group.hpp), few enough to keep memory constant.
constexpr std::size_t kQueryBatch = RangeGroup::kMost;

// Reads k, then the queries in batches of a fixed size, each batch answered
// and written before the next is read. A batch stops at query k, so nothing
// after its last integer is read. A faulty query ends its batch early: the
// queries before it are still answered and written. Its fault came first, so
// it is reported first and decides the status; a failure to write those
// answers is reported after it.
void answer_queries(Reader& in, std::int64_t a, std::int64_t b, LineWriter& out, Report& report)
{
    const std::int64_t k = in.read_last(Field::k(), Width::i32);
    if (k <= 0)
        return;
    in.expect_separator();
    const DivisorSet divisors{common_divisor(a, b), static_cast<std::uint64_t>(k)};
    std::array<std::int64_t, 2 * kQueryBatch> bounds;
    std::array<std::uint64_t, kQueryBatch> counts;
    std::size_t n = 0;
    const auto answer = [&] {
        divisors.count(span{bounds}.first(2 * n), counts);
        out.put(span{counts}.first(n));
    };
    for (std::int64_t first = 1; first <= k; first += static_cast<std::int64_t>(n)) {
        const auto size = static_cast<std::size_t>(std::min(static_cast<std::int64_t>(kQueryBatch), k - first + 1));
        const bool ends_at_k = first + static_cast<std::int64_t>(size) - 1 == k;
        std::exception_ptr fault; // a faulty token, or a buffer that could not grow
        try {
            in.read_bounds(static_cast<std::int32_t>(first), span{bounds}.first(2 * size),
                           ends_at_k ? AfterLast::anything : AfterLast::separator);
        } catch (...) {
            fault = std::current_exception();
        }
        if (fault) {
            // The queries read whole before it are still answered, after the fault is told.
            n = in.bounds_read() / 2;
            report.attempt([&] { std::rethrow_exception(fault); });
            report.attempt(answer);
            return;
        }
        n = size;
        answer();
    }
}

} // namespace
} // namespace running

int run(Source& fin, Sink& fout, Sink& console, Sink& errors)
{
    Report report{errors};
    std::optional<Reader> in;
    std::optional<LineWriter> out;
    std::int64_t a = 0;
    std::int64_t b = 0;
    // Nothing is read while a standard stream is one of the run's files. zelk.out is created only
    // once both values are known to be good and the reader's and the writer's blocks are in hand.
    const bool started = report.attempt([&] {
        fout.prepare();
        in.emplace(fin);
        out.emplace(fout);
        a = in->read(Field::a());
        b = in->read(Field::b());
        if (a > b)
            std::swap(a, b);
        fout.open();
    });
    if (!started)
        return report.status();

    // A lost console line is reported, but the answers are still wanted in zelk.out.
    report.attempt([&] { console.write(console_line(a, b)); });
    // A fault in a query stops the reading; the answers before it are kept.
    report.attempt([&] { running::answer_queries(*in, a, b, *out, report); });
    report.attempt([&] {
        fin.close();
        out->close();
    });
    return report.status();
}

} // namespace zelk
