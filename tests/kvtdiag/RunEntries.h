// What a kvtdiag run reported, as entries "where=what" that can be compared with what the
// ECU holds: "SL_RPM=820" (a live value), "dtc 01/SL_H_RPM=1860" (a freeze value of DTC
// 01), "#2 15-1/LF_H_ECT=70" (a value of the second history record), "MS_OILINT: 250 -> 300"
// (a change). A value the run did not read is "...=null".
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace faultmatrix {

// The shape of a command's report.
enum class ReportKind { Identification, DTCs, Tables, Records, Clear, Test, Changes, Engine };

// The entries of a --json document (of the command, or of 'log show' of its log).
std::vector<std::string> Entries(ReportKind kind, const nlohmann::json& document);

// "...=null" entries stand for values not read; others must be what the ECU sent.
bool IsUnread(const std::string& entry);
// The entry without its value: "dtc 01/SL_H_RPM" of "dtc 01/SL_H_RPM=1860".
std::string Place(const std::string& entry);

}  // namespace faultmatrix
