// cpu/features.hpp - what a fast path needs of the processor, and what this processor has.
//
// Each path writes its needs once, as the list of instruction sets in a target attribute
// ("avx2,popcnt,bmi"), in a macro of its own file. That one string is both the attribute its
// functions are compiled with (ZELK_TARGET_FOR) and, read at compile time by needs(), the set
// of features the processor must report for the path to be chosen (cpu/path_registry.hpp), so
// that the two cannot disagree: a path compiled for an instruction set that its check leaves out
// would end the program by SIGILL on a processor without it, and no test on a machine that has
// it could tell. A name not in the table below stops the compile.
//
// Cost: needs() runs at compile time; supported() asks the processor once (cpuid, by the
// compiler's __builtin_cpu_supports), at the first path choice. Tested: tests/reader_path_test.cpp
// and tests/fast_path_test.cpp compare each family's choice with what Linux says the processor
// has (tests/cpu_flags.hpp, by the same declarations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Every feature a path may name: X(its enumerator, its name in target attributes and in
// __builtin_cpu_supports, which GCC and clang spell alike). A new one also needs its name in
// Linux's /proc/cpuinfo, in tests/cpu_flags.hpp, which -Wswitch asks for.
#define ZELK_CPU_FEATURES(X) \
    X(sse2, "sse2") \
    X(ssse3, "ssse3") \
    X(sse41, "sse4.1") \
    X(popcnt, "popcnt") \
    X(bmi, "bmi") \
    X(bmi2, "bmi2") \
    X(avx2, "avx2") \
    X(avx512f, "avx512f") \
    X(avx512dq, "avx512dq") \
    X(avx512bw, "avx512bw") \
    X(avx512vl, "avx512vl") \
    X(avx512vbmi, "avx512vbmi") \
    X(avx512vbmi2, "avx512vbmi2")

// The attribute that compiles a function for the instruction sets of `needs`, a string literal.
// A build may define it beforehand to compile a path for no instruction set of its own (the
// tests' copies of the paths, whose intrinsics are emulated).
#ifndef ZELK_TARGET_FOR
#define ZELK_TARGET_FOR(needs) __attribute__((target(needs)))
#endif

namespace zelk::cpu {

enum class Feature : unsigned {
#define ZELK_ENUMERATOR(feature, name) feature,
    ZELK_CPU_FEATURES(ZELK_ENUMERATOR)
#undef ZELK_ENUMERATOR
};

inline constexpr std::string_view kFeatureNames[] = {
#define ZELK_NAME(feature, name) name,
    ZELK_CPU_FEATURES(ZELK_NAME)
#undef ZELK_NAME
};

// A set of features, one bit each.
class Features {
public:
    constexpr Features() = default;
    constexpr explicit Features(Feature feature) : bits_{std::uint32_t{1} << static_cast<unsigned>(feature)} {}

    constexpr bool has(Feature feature) const { return (bits_ & Features{feature}.bits_) != 0; }
    constexpr bool covers(Features other) const { return (other.bits_ & ~bits_) == 0; }
    constexpr Features operator|(Features other) const { return from_bits(bits_ | other.bits_); }
    constexpr bool operator==(Features other) const { return bits_ == other.bits_; }

private:
    static constexpr Features from_bits(std::uint32_t bits)
    {
        Features set;
        set.bits_ = bits;
        return set;
    }

    std::uint32_t bits_ = 0;
};

// The features of a target attribute's list ("avx2,popcnt,bmi"), at compile time: the path's
// object is constexpr, so that a name not in the table stops the compile at the throw.
constexpr Features needs(std::string_view list)
{
    Features set;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        std::size_t known = 0;
        while (known < std::size(kFeatureNames) && kFeatureNames[known] != name)
            ++known;
        if (known == std::size(kFeatureNames))
            throw "a path needs a feature that cpu/features.hpp does not list";
        set = set | Features{static_cast<Feature>(known)};
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return set;
}

// The features this processor has, asked once (none but on x86).
inline Features supported()
{
    static const Features found = [] {
        Features set;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
#define ZELK_PROBE(feature, name) \
    if (__builtin_cpu_supports(name)) \
        set = set | Features{Feature::feature};
        ZELK_CPU_FEATURES(ZELK_PROBE)
#undef ZELK_PROBE
#endif
        return set;
    }();
    return found;
}

} // namespace zelk::cpu

#undef ZELK_CPU_FEATURES
