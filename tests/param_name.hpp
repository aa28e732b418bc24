// param_name.hpp - a parameterised test's name from its parameter's own `name`,
// for the tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zelk::testing {

// The name with every byte but letters and digits made '_', as GoogleTest's names must be.
template <class Param>
std::string param_name(const ::testing::TestParamInfo<Param>& info)
{
    std::string name{info.param.name};
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

} // namespace zelk::testing
