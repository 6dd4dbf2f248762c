/*
 * Turns a kvtdiag --json report document into flat "where=what" strings, with the report kind
 * choosing which members are walked, and offers two helpers that work on those strings. Entries
 * reads arrays through nlohmann::json's value() with an empty-array default, so a missing list
 * gives no entries. Text writes strings without quotes and anything else as its JSON dump, so an
 * absent value ends in "=null". IsUnread and Place then work on that text alone.
 */
#include "RunEntries.h"

namespace faultmatrix {

namespace {

using nlohmann::json;

std::string Text(const json& value) {
    if (value.is_null()) return "null";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// "key=value" of each value of a list of them.
void AddValues(std::vector<std::string>& out, const std::string& prefix, const json& values) {
    // With prefix "dtc 01/" and {"key":"SL_H_RPM","value":1860} this pushes "dtc
    // 01/SL_H_RPM=1860".
    for (const json& value : values) out.push_back(prefix + Text(value["key"]) + "=" + Text(value["value"]));
}

}  // namespace

std::vector<std::string> Entries(ReportKind kind, const json& document) {
    std::vector<std::string> out;
    switch (kind) {
    case ReportKind::Identification:
        out = {"product=" + Text(document.value("product", json())),
               "protocol=" + Text(document.value("protocol", json()))};
        break;
    case ReportKind::DTCs:
        for (const json& dtc : document.value("dtcs", json::array())) {
            const std::string prefix = "dtc " + Text(dtc["code"]);
            out.push_back(prefix);
            AddValues(out, prefix + "/", dtc["freeze"]);
        }
        break;
    case ReportKind::Tables:
        for (const json& table : document.value("tables", json::array())) AddValues(out, "", table["values"]);
        break;
    case ReportKind::Records: {
        int nIndex = 0;
        for (const json& record : document.value("records", json::array())) {
            // The pre-increment numbers records from 1, so the second record with code 15-1 gives
            // "#2 15-1".
            std::string prefix = "#" + std::to_string(++nIndex) + " " + Text(record["code"]);
            if (record.contains("timeStamp")) prefix += " @" + Text(record["timeStamp"]);
            out.push_back(prefix);
            AddValues(out, prefix + "/", record["values"]);
        }
        break;
    }
    case ReportKind::Clear:
        if (document.contains("cleared")) out.push_back("cleared=" + Text(document["cleared"]));
        break;
    case ReportKind::Test:
        if (document.contains("result"))
            out = {"result=" + Text(document["result"]), "testModeEnded=" + Text(document["testModeEnded"])};
        break;
    case ReportKind::Changes:
        for (const json& change : document.value("changes", json::array()))
            out.push_back(Text(change["key"]) + ": " + Text(change["old"]) + " -> " + Text(change["new"]));
        break;
    case ReportKind::Engine:
        if (document.contains("ecu"))
            out = {"engine=" + Text(document["ecu"]["engine"]), "userId=" + Text(document["ecu"]["userId"])};
        break;
    }
    return out;
}

bool IsUnread(const std::string& entry) {
    const std::string suffix = "=null";
    // Matches the last five characters only, so an entry shorter than "=null", such as "x=1",
    // counts as read.
    return entry.size() >= suffix.size() && entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Cuts at the first '='; with no '=' find gives npos and the whole entry comes back, as for a
// change line.
std::string Place(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace faultmatrix
