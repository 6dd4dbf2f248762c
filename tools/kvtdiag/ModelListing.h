// The contents of a loaded model's lists for `kvtdiag model show`: data tables, DTCs, data
// types, tests and combos, one table each, so that a model author sees every text (after
// the language file) and what each entry resolved to.
#pragma once

#include <string>
#include <vector>

#include "Output.h"

class CModelParameter;

struct ModelListing {
    std::string title;   // heading of the text output
    std::string key;     // member name in the JSON output
    Table table;
    nlohmann::json rows = nlohmann::json::array();   // the same rows, lists kept as lists
};

std::vector<ModelListing> ListModelContents(CModelParameter& model);
