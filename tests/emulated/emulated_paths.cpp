// emulated_paths.cpp - the lists of the emulated copies (emulated_paths.hpp).
#include "emulated/emulated_paths.hpp"

#include <array>

namespace zelk::emulated {

span<const zelk::scan::Path* const> reader_paths()
{
    // Unqualified `scan::` finds zelk::emulated::scan first, so these are the copies, not the
    // program's paths.
    static constexpr std::array<const zelk::scan::Path*, 3> paths{&scan::avx512, &scan::avx2, &scan::sse2};
    return paths;
}

span<const zelk::rank::Path* const> rank_paths()
{
    // Static because the returned span only points at the array, which must outlive the call.
    static constexpr std::array<const zelk::rank::Path*, 1> paths{&rank::avx512};
    return paths;
}

span<const zelk::format::Path* const> format_paths()
{
    // An address is a constant expression, so no initialisation order matters.
    static constexpr std::array<const zelk::format::Path*, 1> paths{&format::sse41};
    return paths;
}

} // namespace zelk::emulated
