// main.cpp - main: the standard streams made safe, the files by their fixed names, then the run.
//
// zelk-80 reads two values and a list of ranges from zelk.in, prints the two
// values (the smaller first) on standard output, and writes to zelk.out, one
// line per range, how many integers in it divide both values. Arguments and
// the environment are ignored.
//
// Cost: see run.hpp. Tested: tests/e2e_test.cpp runs this program, built by CMake and as the one
// source file (zelk-80.cpp, made from src/ by scripts/one_file.py).
#include "io/files.hpp"
#include "io/launch.hpp"
#include "run.hpp"

#include <cstdio>

int main()
{
    zelk::settle_heap();             // before the first allocation of the run
    zelk::settle_standard_streams(); // before any file can take a standard descriptor's number
    zelk::InputFile fin{"zelk.in"};
    zelk::StandardStream console{stdout, "standard output"};
    zelk::StandardStream errors{stderr, "standard error"};
    // Checked against the other three before anything is read, created by the run once a and b are read.
    zelk::OutputFile fout{"zelk.out", fin, console, errors};
    return zelk::run(fin, fout, console, errors);
}
