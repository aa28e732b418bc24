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
// A limit on address space (`ulimit -v`) can leave a dynamically linked
// program too little for the C++ runtime's emergency exception pool, which it
// allocates as it is loaded, and too little for glibc's malloc to grow the
// heap by the 128 KiB it adds to every request by default: then not even the
// exception that tells of the failure can be allocated, and the runtime
// aborts. settle_heap() makes the heap grow by what is asked for alone.
//
// Cost: three fcntl calls, two std::signal calls and a mallopt at start-up
// (where a sandbox refuses them, a few opens and sigprocmask calls more); no
// memory.
// Tested: tests/e2e_test.cpp runs the program with standard descriptors closed
// (also with /dev/null failing to open, the root folder refusing to be read as
// well, the probe of a descriptor refused, and in a sandbox that refuses every
// filler, each build), with standard output a pipe whose reader has gone and
// under a file size limit (also with the signal's action refused), and under a
// limit on address space (the dynamic build's too).
#pragma once

namespace zelk {

// Fills the standard descriptors that are not open and keeps SIGPIPE and SIGXFSZ from ending the
// process (POSIX; nothing to do on Windows, whose runtime keeps the standard descriptors apart
// from the files and has neither signal).
//
// A descriptor 0, 1 or 2 that cannot be shown to be open (closed, or its probe refused) gets
// /dev/null in the mode that makes its use fail (write-only for 0, read-only for 1 and 2), so
// that a write to a closed standard output still fails and is reported. Where /dev/null cannot
// be opened (a bare chroot), it gets the root folder, which fails a write the same way: opened
// for its path alone (O_PATH) where the system can, as a root that the user may not read can
// still be opened so, else read-only. Where none of them can be opened, the descriptor stays
// free, and zelk.in and zelk.out are moved off it as they are opened (io/files_posix.cpp).
//
// SIGPIPE and SIGXFSZ are ignored, or blocked where their action cannot be set, so that such
// writes fail with EPIPE and EFBIG instead.
void settle_standard_streams();

// Makes the heap grow by what each allocation needs, without glibc's default 128 KiB of room on
// top (elsewhere nothing to do). Under a tight limit on address space, a small allocation (the
// exception object of std::bad_alloc, a message) then still succeeds, and the run ends with "out
// of memory".
void settle_heap();

} // namespace zelk
