#pragma once
// Names a parameterised test by its case's `name` field.

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& test) const
    {
        return std::string(test.param.name);
    }
};
