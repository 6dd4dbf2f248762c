// kvtdiag log show: prints a diagnostic log's header block (product, ECU, customer,
// dealer) and its rows, so that a log sent in by a dealer can be read without the host.
// A log of the DTC, all-history, on-board snapshot, data-list, simple-diagnosis or
// initial-settings page is read through that page's offline reader, with the names and
// units of the log's product's model in the installation. Any other log (the write log of
// the rewrite-mode and maintenance-schedule pages, whose rows are texts already) is shown
// as it is. Anything that is not a log is refused with a reason.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "DTCListing.h"
#include "HistoryListing.h"
#include "LogModel.h"
#include "Output.h"
#include "PageLogShow.h"
#include "Session.h"
#include "core/LogicalManager.h"
#include "files/CSVReader.h"
#include "files/LogDataNode.h"
#include "model/ModelParameter.h"
#include "pages/DTCPageLogic.h"
#include "utillib/CSVData.h"
#include "utillib/ClassRef.h"

namespace {

constexpr int kHeaderRows = 8;

struct LogContents {
    std::vector<std::vector<std::string>> header;   // eight rows, each its fields
    std::vector<std::string> titles;                // the first row after the header
    std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> Fields(const CString& line) {
    std::vector<std::string> fields;
    CString field;
    for (int i = 0; CCSVData::GetCSVField(line, field, i); ++i) fields.push_back(field.ToUtf8());
    return fields;
}

// The first four bytes: the mark and the character the reader skips after it.
std::string ReadStart(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string start(4, '\0');
    in.read(start.data(), 4);
    start.resize(static_cast<size_t>(in.gcount()));
    return start;
}

// Reads the log; on failure returns false with the reason in error.
bool ReadLog(const std::string& path, LogContents& log, std::string& error) {
    CCSVReader reader;
    if (!reader.Open(CString::FromUtf8(path))) {
        error = "cannot open " + path + " (missing, unreadable or not a regular file)";
        return false;
    }
    const std::string start = ReadStart(path);
    if (start.size() < 4) {
        error = path + " is not a diagnostic log: it is too short";
        return false;
    }
    if (start.compare(0, 2, "\xFF\xFE") != 0) {
        error = path + " is not a diagnostic log: it does not start with the UTF-16 mark FF FE";
        return false;
    }
    const char16_t skipped = static_cast<char16_t>(static_cast<unsigned char>(start[2]) |
                                                   (static_cast<unsigned char>(start[3]) << 8));
    CString line;
    for (int row = 0; row < kHeaderRows; ++row) {
        const bool atEnd = reader.IsAtEnd();
        reader.ReadLine(line, 1024);
        if (row == 0) {
            line.Insert(0, CString(skipped));   // what the reader skipped belongs to row 1
            std::vector<std::string> fields;
            for (const CString& field : CLogDataNode::SplitFirstRow(line)) fields.push_back(field.ToUtf8());
            log.header.push_back(fields);
        } else {
            log.header.push_back(Fields(line));
        }
        if (atEnd) {
            error = path + " is not a diagnostic log: it ends inside the eight-row header block";
            return false;
        }
    }
    const auto label = [&](int row) { return log.header[row].empty() ? std::string() : log.header[row][0]; };
    if (label(0) != "Model Name" || label(1) != "Serial Number" || !log.header[kHeaderRows - 1].empty()) {
        error = path + " is not a diagnostic log: its header block does not start with the rows "
                       "\"Model Name\" and \"Serial Number\" and end with an empty row";
        return false;
    }
    if (!reader.IsAtEnd()) {
        reader.ReadLine(line, 4096);
        log.titles = Fields(line);
    }
    while (!reader.IsAtEnd()) {
        reader.ReadLine(line, 4096);
        if (!line.IsEmpty()) log.rows.push_back(Fields(line));
    }
    return true;
}

nlohmann::json ToJson(const std::string& path, const LogContents& log) {
    nlohmann::json header = nlohmann::json::array();
    for (const auto& fields : log.header) {
        if (fields.empty()) continue;
        header.push_back({{"label", fields[0]}, {"values", std::vector<std::string>(fields.begin() + 1, fields.end())}});
    }
    return {{"file", path}, {"header", header}, {"titles", log.titles}, {"rows", log.rows}};
}

void PrintText(const std::string& path, const LogContents& log) {
    std::cout << "Log " << path << "\n\n";
    Table header({"Header", "Values"});
    for (const auto& fields : log.header) {
        if (fields.empty()) continue;
        std::string values;
        for (size_t i = 1; i < fields.size(); ++i) {
            if (fields[i].empty()) continue;
            if (!values.empty()) values += " | ";
            values += fields[i];
        }
        header.AddRow({fields[0], values});
    }
    header.Print(std::cout);

    size_t columns = log.titles.size();
    for (const auto& row : log.rows) columns = std::max(columns, row.size());
    std::vector<std::string> titles = log.titles;
    titles.resize(columns);
    std::cout << '\n';
    if (columns == 0) {
        std::cout << "No rows after the header.\n";
        return;
    }
    Table rows(titles);
    for (const auto& row : log.rows) rows.AddRow(row);
    rows.Print(std::cout);
    std::cout << log.rows.size() << (log.rows.size() == 1 ? " row\n" : " rows\n");
}

// The page whose offline reader reads the log back, by its fixed column titles.
enum class LogPage { None, DTC, AllHistory, Snapshot };

LogPage PageOf(const LogContents& log) {
    const auto& titles = log.titles;
    const auto at = std::find(titles.begin(), titles.end(), "DTCCode");
    if (at == titles.end() || at + 1 == titles.end()) return LogPage::None;
    if (at[1] == "DTCName") return LogPage::DTC;
    if (at[1] != "DTC Name") return LogPage::None;
    return titles.back() == "FreezeDataTimeStamp" ? LogPage::Snapshot : LogPage::AllHistory;
}

void ShowDTCs(CLogicalManager& manager, CModelParameter* pModel, const std::string& path,
              const std::string& modelFile, nlohmann::json& document) {
    CDTCPageLogic& page = *manager.GetDTCPageLogic();
    const LogModelUse<CDTCPageLogic> use(page, pModel);
    DTCReports reports;
    page.ReadDTCLogItems(&DTCReports::Callback, &reports, CString::FromUtf8(path));
    if (reports.logMismatch)
        Warn("the log's parameter columns do not fit the model " + modelFile +
             ": values the model does not know, or in other units, are left out");
    if (JsonOutput()) {
        document["dtcs"] = DTCsJson(reports);
    } else {
        std::cout << "\nDTCs, with the names and units of " << modelFile << ":\n";
        PrintDTCTable(reports);
    }
}

// Reads a log with its product's model through its page's offline reader and prints what
// the page reports (with --json into document). False, with a warning, when the
// installation has no model for it.
bool ShowThroughPage(const std::string& path, const LogContents& log, LogPage logPage, const GlobalOptions& global,
                     nlohmann::json& document) {
    const std::string product = log.header[0].size() > 1 ? log.header[0][1] : std::string();
    try {
        Session session(global);
        CString modelFile;
        CClassRef<CModelParameter> model = LoadLogModel(session, product, modelFile);

        if (JsonOutput()) document["model"] = ToUtf8(modelFile);
        if (logPage == LogPage::DTC)
            ShowDTCs(session.Manager(), model.Get(), path, ToUtf8(modelFile), document);
        else
            ShowHistoryLog(session.Manager(), model.Get(), path, logPage == LogPage::Snapshot, ToUtf8(modelFile),
                           document);
        return true;
    } catch (const CommandFailure& failure) {
        if (failure.ExitCode() == kExitUsage) throw;   // a bad command line, not a missing model
        Warn(std::string(logPage == LogPage::DTC ? "the DTCs" : "the records") +
             " of this log are shown as logged: no model to read them with (" + std::string(failure.what()) + ")");
        return false;
    }
}

int Show(const std::string& file, const GlobalOptions& global) {
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    LogContents log;
    std::string error;
    if (!ReadLog(path, log, error)) return Fail(error);
    nlohmann::json document = ToJson(path, log);
    if (!global.json) PrintText(path, log);
    const LogPage logPage = PageOf(log);
    if (logPage != LogPage::None) ShowThroughPage(path, log, logPage, global, document);
    else if (const PageLogKind kind = PageLogKindOf(path, log.titles); kind != PageLogKind::None)
        ShowPageLog(kind, path, log.header[0].size() > 1 ? log.header[0][1] : std::string(), global, document);
    if (global.json) SetResult(document);
    return kExitOk;
}

CommandRegistration registration(
    "log", "Inspect diagnostic log files", {"kvtdiag log show CONF/LF400/Log/DTC/261214_072209_LOG_DTC_02_LF400_NULLNULL.csv"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto file = std::make_shared<std::string>();
        cmd.require_subcommand(1);
        CLI::App* show = cmd.add_subcommand("show", "Print a log's header block and its rows");
        show->fallthrough();
        show->add_option("FILE", *file, "A CSV log written by a diagnostic page")->required();
        return [file, &global] { return Show(*file, global); };
    });

}  // namespace
