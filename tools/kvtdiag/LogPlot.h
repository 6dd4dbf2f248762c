// A data-list log as a plot (Plot.h): a panel per parameter and unit (those of the keys
// given, in their order; else all), its points the reads of the tables that logged it, a
// gap where a read did not give the value. The range is the one the model gives the unit
// (its graph range, else its limits Min and Max) when a model is at hand, else the values'. Time runs
// in seconds from the first read.
#pragma once

#include <string>
#include <vector>

#include "Plot.h"

class CModelParameter;
struct LogTable;

// Throws CommandFailure for a log that is no data-list log (exit 1) or a key it does not
// hold (exit 2).
Plot PlotOfLog(const LogTable& table, const std::vector<std::string>& keys, const CModelParameter* pModel);
