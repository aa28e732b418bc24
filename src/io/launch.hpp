// launch.hpp - what a launcher may have left undone, set right before anything is opened.
//
// A process can be started with standard descriptors closed (some process
// managers and cron set-ups do so), with SIGPIPE at its default, which kills
// it at the first write to a reader that has gone, and under a file size limit
// (`ulimit -f`, as judges set it), whose SIGXFSZ kills it at the first write
// beyond the limit. Either would break the run's contract: the first file
// opened would take a standard descriptor's number, so that the console line
// or a message lands in zelk.out; or the process would die without a word and
// with a line of zelk.out cut in two.
//
// Cost: on POSIX three fcntl calls and two std::signal calls at start-up, on
// Windows nothing; no memory.
// Tested: tests/e2e_test.cpp runs the program with standard descriptors closed,
// with standard output a pipe whose reader has gone, and under a file size limit.
#pragma once

namespace zelk {

// POSIX: a closed descriptor 0, 1 or 2 gets /dev/null in the mode that makes
// its use fail (write-only for 0, read-only for 1 and 2), so that a write to a
// closed standard output still fails and is reported; SIGPIPE and SIGXFSZ are
// ignored, so that such writes fail with EPIPE and EFBIG instead. Windows'
// runtime already keeps the standard descriptors apart from the files and has
// neither signal: nothing to do there.
void settle_standard_streams();

} // namespace zelk
