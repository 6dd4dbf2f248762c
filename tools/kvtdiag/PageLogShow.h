// kvtdiag log show for the logs of the data-list pages: read back through the pages'
// offline readers with the names and units of the log's product's model.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Command.h"

enum class PageLogKind { None, DataList, SimpleDiagnosis, InitialSettings };

// The kind by the log's file name, or (for a renamed data-list log) by its first row.
PageLogKind PageLogKindOf(const std::string& path, const std::vector<std::string>& firstRow);
// Prints the values the log holds (with --json into document); false, with a warning,
// when the installation has no model to read it with.
bool ShowPageLog(PageLogKind kind, const std::string& path, const std::string& product, const GlobalOptions& global,
                 nlohmann::json& document);
