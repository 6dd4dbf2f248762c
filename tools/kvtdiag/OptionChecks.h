// Checks of option values that say what is wanted in words a person uses, instead of the
// parser's own ("Value 0 not in range 0.000000 to 1.797693e+308").
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// A whole number from lo to hi: "give a whole number from 1 to 1000000".
CLI::Validator WholeNumber(long long lo, long long hi);
// One of the words: "give one of dtc, datalist, history".
CLI::Validator OneOf(const std::vector<std::string>& words);
