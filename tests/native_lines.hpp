// native_lines.hpp - text as the platform stores it in a text file.
//
// Expected outputs are written with LF; on Windows every line end that
// zelk-80 writes (zelk.out, the console line, messages) is CR LF.
#pragma once

#include <string>

namespace zelk::testing {

inline std::string native_lines(const std::string& text)
{
#if defined(_WIN32)
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

} // namespace zelk::testing
