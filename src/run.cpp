// run.cpp - the steps of a run, in order.
//
// Cost and tests: see run.hpp.
#include "run.hpp"

#include "divisors.hpp"
#include "reader.hpp"
#include "writer.hpp"

#include <utility>

namespace zelk {
namespace {

// Reads k, then each query's bounds, and writes its count before the next is read.
void answer_queries(Reader& in, std::int64_t a, std::int64_t b, LineWriter& out)
{
    const auto k = static_cast<std::int32_t>(in.read_last(Field::k(), Width::i32));
    if (k <= 0)
        return;
    in.expect_separator();
    const DivisorSet divisors{common_divisor(a, b)};
    for (std::int32_t i = 1; i <= k; ++i) {
        const std::int64_t l = in.read(Field::l(i));
        const std::int64_t r = i < k ? in.read(Field::r(i)) : in.read_last(Field::r(i));
        out.put(divisors.count(l, r));
    }
}

} // namespace

int run(Source& fin, Sink& fout, Sink& console, Sink& errors)
{
    Report report{errors};
    Reader in{fin};
    std::int64_t a = 0;
    std::int64_t b = 0;
    // zelk.out is created only once both values are known to be good.
    const bool started = report.attempt([&] {
        a = in.read(Field::a());
        b = in.read(Field::b());
        if (a > b)
            std::swap(a, b);
        fout.open();
    });
    if (!started)
        return report.status();

    LineWriter out{fout};
    // A lost console line is reported, but the answers are still wanted in zelk.out.
    report.attempt([&] { console.write(console_line(a, b)); });
    // A fault in a query stops the reading; the answers before it are kept.
    report.attempt([&] { answer_queries(in, a, b, out); });
    report.attempt([&] {
        fin.close();
        out.close();
    });
    return report.status();
}

} // namespace zelk
