// run.hpp - one whole run of zelk-80 over the streams it is handed.
//
// Lets zelk.out check that it can be written without harm, reads a and b,
// orders them, creates zelk.out, writes the console line, reads k and answers
// the queries in small batches, then closes both files. Each fault is reported
// as it happens; the first decides the exit status. Running out of memory is a
// fault of the step where it happens, like any other.
//
// Cost: factoring gcd(|a|, |b|) once, then O(log d) per query for d common
// divisors (a run of few queries on a large set counts each from the
// factorisation instead of building the list: count/divisors.hpp); memory is the
// divisor list and the two blocks, whatever k is.
// Tested: tests/run_test.cpp in process, tests/allocation_failure_test.cpp with
// each allocation failing in turn, tests/e2e_test.cpp through main.
#pragma once

#include "io/fault.hpp"
#include "io/streams.hpp"

namespace zelk {

// The exit status: 0 after a complete run, else that of the first fault.
int run(Source& fin, Sink& fout, Sink& console, Sink& errors);

} // namespace zelk
