// compat.hpp - the few C++20 library names the program uses, for C++17 as well.
//
// Judges and older libraries (libc++ before 16 has no make_unique_for_overwrite) compile the
// program as C++17. It is written against these names in `zelk`: the standard's own where the
// library has them (chosen by its feature-test macros), small equivalents where it has not.
// Nothing is added to `std`. (Branch hints are __builtin_expect, not C++20's [[likely]],
// which clang calls an extension under C++17.) Each equivalent compiles to what the standard one does: a
// bit count is one instruction, a span is a pointer and a size.
//
// Cost: no run time of its own. Tested: the whole suite builds and runs as C++17 (preset cxx17)
// and with libc++ (preset libcxx) as well as C++20, and the one file is compiled as each by
// .ci/one-file; tests/arith_test.cpp holds the bit counts and wrap_to_signed at their edges.
// Its guard, below, is the first error of a compiler that the program does not build with. The
// one file opens with these lines and holds the rest under their #else, so that there it is the
// only error. In the CMake build each source that includes this file gives it (the first source
// listed does, before any C++17 of its own).
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#error "zelk-80 does not build with Microsoft's cl.exe: on Windows compile it with MinGW-w64 g++ or with clang"
#elif (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "zelk-80 needs C++17 or later: compile with -std=c++17"
#endif

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#if __has_include(<version>)
#include <version>
#endif

#if defined(__cpp_lib_bitops) || defined(__cpp_lib_endian)
#include <bit>
#endif
#if defined(__cpp_lib_span)
#include <span>
#endif

namespace zelk {

#if defined(__cpp_lib_span)
using std::span;
#else
// The part of std::span the program uses: a view of count contiguous T, never owning them.
template <class T>
class span {
public:
    constexpr span() noexcept = default;
    constexpr span(T* data, std::size_t size) noexcept : data_(data), size_(size) {}
    template <std::size_t N>
    constexpr span(T (&array)[N]) noexcept : data_(array), size_(N) {}
    // Any contiguous container whose elements convert as pointers do (std::array, std::vector, a span of T).
    template <class Container, class = std::enable_if_t<std::is_convertible_v<
                                   std::remove_pointer_t<decltype(std::declval<Container&>().data())> (*)[], T (*)[]>>>
    constexpr span(Container& container) noexcept : data_(container.data()), size_(container.size()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U (*)[], T (*)[]>>>
    constexpr span(const span<U>& other) noexcept : data_(other.data()), size_(other.size()) {}

    constexpr T* data() const noexcept { return data_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr T& operator[](std::size_t i) const noexcept { return data_[i]; }
    constexpr T& front() const noexcept { return data_[0]; }
    constexpr T& back() const noexcept { return data_[size_ - 1]; }
    constexpr T* begin() const noexcept { return data_; }
    constexpr T* end() const noexcept { return data_ + size_; }
    constexpr span first(std::size_t n) const noexcept { return {data_, n}; }
    constexpr span last(std::size_t n) const noexcept { return {data_ + size_ - n, n}; }
    constexpr span subspan(std::size_t offset) const noexcept { return {data_ + offset, size_ - offset}; }
    constexpr span subspan(std::size_t offset, std::size_t n) const noexcept { return {data_ + offset, n}; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

template <class T, std::size_t N>
span(T (&)[N]) -> span<T>;
template <class Container>
span(Container&) -> span<std::remove_pointer_t<decltype(std::declval<Container&>().data())>>;
#endif

#if defined(__cpp_lib_endian)
using std::endian;
#else
enum class endian { little = __ORDER_LITTLE_ENDIAN__, big = __ORDER_BIG_ENDIAN__, native = __BYTE_ORDER__ };
#endif

#if defined(__cpp_lib_bitops)
using std::bit_width;
using std::countl_zero;
using std::countr_zero;
using std::popcount;
#else
// Defined at 0 as the standard's are, for the 32- and 64-bit unsigned types the program counts
// bits of; each is one instruction where the processor has it.
template <class T>
constexpr int countl_zero(T x) noexcept
{
    static_assert(std::is_unsigned_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    if constexpr (sizeof(T) == 4)
        return x == 0 ? 32 : __builtin_clz(x);
    else
        return x == 0 ? 64 : __builtin_clzll(x);
}
template <class T>
constexpr int countr_zero(T x) noexcept
{
    static_assert(std::is_unsigned_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    if constexpr (sizeof(T) == 4)
        return x == 0 ? 32 : __builtin_ctz(x);
    else
        return x == 0 ? 64 : __builtin_ctzll(x);
}
template <class T>
constexpr int popcount(T x) noexcept
{
    static_assert(std::is_unsigned_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    if constexpr (sizeof(T) == 4)
        return __builtin_popcount(x);
    else
        return __builtin_popcountll(x);
}
template <class T>
constexpr T bit_width(T x) noexcept
{
    return static_cast<T>(static_cast<int>(sizeof(T) * 8) - countl_zero(x));
}
#endif

// An array of n elements left uninitialised (for blocks that are written before they are read),
// called as the standard's is: make_unique_for_overwrite<char[]>(n).
template <class Array, class = std::enable_if_t<std::is_array_v<Array> && std::extent_v<Array> == 0>>
std::unique_ptr<Array> make_unique_for_overwrite(std::size_t n)
{
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    return std::make_unique_for_overwrite<Array>(n);
#else
    return std::unique_ptr<Array>(new std::remove_extent_t<Array>[n]);
#endif
}

// The two's-complement reading of x: what static_cast gives since C++20, written so that C++17,
// which leaves the conversion of a value above 2^63 - 1 to the implementation, means it too.
// Compilers make it no instruction at all.
constexpr std::int64_t wrap_to_signed(std::uint64_t x) noexcept
{
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    return x < kHalf ? static_cast<std::int64_t>(x)
                     : static_cast<std::int64_t>(x - kHalf) + std::numeric_limits<std::int64_t>::min();
}

// Whether x is a signed 32-bit value, without the narrowing conversion that C++17 leaves to the
// implementation for values outside it.
constexpr bool fits_i32(std::int64_t x) noexcept
{
    return x >= std::numeric_limits<std::int32_t>::min() && x <= std::numeric_limits<std::int32_t>::max();
}

} // namespace zelk
