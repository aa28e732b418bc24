// launch.hpp - what a launcher may have left undone, set right before anything is opened.
//
// A process can be started with standard descriptors closed (some process
// managers and cron set-ups do so), and with SIGPIPE at its default, which
// kills it at the first write to a reader that has gone. Either would break
// the run's contract: the first file opened would take a standard descriptor's
// number, so that the console line or a message lands in zelk.out; or the
// process would die without a word and without its answers.
//
// Cost: three fcntl calls and one sigaction at start-up; no memory.
// Tested: tests/e2e_test.cpp runs the program with standard descriptors closed
// and with standard output a pipe whose reader has gone.
#pragma once

namespace zelk {

// POSIX: a closed descriptor 0, 1 or 2 gets /dev/null in the mode that makes
// its use fail (write-only for 0, read-only for 1 and 2), so that a write to a
// closed standard output still fails and is reported; SIGPIPE is ignored, so
// that such a write fails with EPIPE instead. Windows' runtime already keeps
// the standard streams apart from the files and has no SIGPIPE: nothing to do there.
void settle_standard_streams();

} // namespace zelk
