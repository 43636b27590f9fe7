#pragma once
// Names a parameterised test by its case's `name` field. Give the case type a
// PrintTo that prints the same name too: without one a failure shows the
// case as a dump of raw bytes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& test) const
    {
        return std::string(test.param.name);
    }
};
