// kvtdiag log show: prints a diagnostic log's header block (product, ECU, customer,
// dealer) and its rows, so that a log sent in by a dealer can be read without the host.
// A log of the DTC, all-history, on-board snapshot, data-list, simple-diagnosis or
// initial-settings page is read through that page's offline reader, with the names and
// units of the log's product's model in the installation. Any other log (the write log of
// the rewrite-mode and maintenance-schedule pages, whose rows are texts already) is shown
// as it is. Anything that is not a log is refused with a reason.
// kvtdiag log list: the installation's logs, newest first, to find the one to show.
// kvtdiag log export: a log as plain UTF-8 CSV (LogExport.h), written whole or not at all.
// kvtdiag log plot: a data-list log drawn as SVG or PNG (LogPlot.h), written the same way.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "DTCListing.h"
#include "HistoryListing.h"
#include "LogContents.h"
#include "LogExport.h"
#include "LogList.h"
#include "LogPlot.h"
#include "LogTable.h"
#include "LogModel.h"
#include "OptionChecks.h"
#include "Output.h"
#include "PageLogShow.h"
#include "Plot.h"
#include "ProductName.h"
#include "Session.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"
#include "model/ModelParameter.h"
#include "pages/DTCPageLogic.h"
#include "platform/TextFile.h"
#include "utillib/ClassRef.h"

namespace {

// Each non-empty header line becomes a label (its first field) plus the remaining fields, e.g.
// {"Product","LF400"} gives label "Product" with values ["LF400"]. Empty lines are skipped.
nlohmann::json ToJson(const std::string& path, const LogContents& log) {
    nlohmann::json header = nlohmann::json::array();
    for (const auto& fields : log.header) {
        if (fields.empty()) continue;
        header.push_back({{"label", fields[0]}, {"values", std::vector<std::string>(fields.begin() + 1, fields.end())}});
    }
    return {{"file", path}, {"header", header}, {"titles", log.titles}, {"rows", log.rows}};
}

// Prints the header block as a two-column table, then the rows under their titles, followed by a
// row count.
void PrintText(const std::string& path, const LogContents& log) {
    std::cout << "Log " << path << "\n\n";
    Table header({"Header", "Values"});
    for (const auto& fields : log.header) {
        if (fields.empty()) continue;
        std::string values;
        // Joins only the non-empty fields after the label with " | ", e.g. {"Dealer","A","","B"}
        // gives "A | B".
        for (size_t i = 1; i < fields.size(); ++i) {
            if (fields[i].empty()) continue;
            if (!values.empty()) values += " | ";
            values += fields[i];
        }
        header.AddRow({fields[0], values});
    }
    header.Print(std::cout);

    // The width is the larger of the title count and the longest row, so ragged rows fit. Titles
    // are padded with empty strings, e.g. 3 titles and a 5-field row give 5 columns, the last two
    // untitled.
    size_t columns = log.titles.size();
    for (const auto& row : log.rows) columns = std::max(columns, row.size());
    std::vector<std::string> titles = log.titles;
    titles.resize(columns);
    std::cout << '\n';
    // Zero columns means no titles and no row with any field.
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

// Recognition works on the title after "DTCCode": "DTCName" marks a DTC log, and "DTC Name" marks
// a history log. Among history logs, a last title of "FreezeDataTimeStamp" marks the snapshot, any
// other the all-history log. No "DTCCode", or "DTCCode" as the last title, gives None.
LogPage PageOf(const LogContents& log) {
    const auto& titles = log.titles;
    const auto at = std::find(titles.begin(), titles.end(), "DTCCode");
    if (at == titles.end() || at + 1 == titles.end()) return LogPage::None;
    if (at[1] == "DTCName") return LogPage::DTC;
    if (at[1] != "DTC Name") return LogPage::None;
    return titles.back() == "FreezeDataTimeStamp" ? LogPage::Snapshot : LogPage::AllHistory;
}

// Reads the DTC log through the DTC page with the log's model held on the page for the call. It
// collects the reports through DTCReports::Callback, then prints them or stores them under "dtcs".
void ShowDTCs(CLogicalManager& manager, CModelParameter* pModel, const std::string& path,
              const std::string& modelFile, nlohmann::json& document) {
    CDTCPageLogic& page = *manager.GetDTCPageLogic();
    const LogModelUse<CDTCPageLogic> use(page, pModel);
    DTCReports reports;
    page.ReadDTCLogItems(&DTCReports::Callback, &reports, CString::FromUtf8(path));
    // A mismatch only warns: the DTCs are still shown, without the parameter values the model
    // cannot place.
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
    // Takes the product from the second field of the first header line, or empty when that line
    // has only a label. It needs log.header to have a first line.
    const std::string product = log.header[0].size() > 1 ? log.header[0][1] : std::string();
    // The Session is built inside the try, so a failure to open the installation also falls back
    // to the rows as logged.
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
        // Any other failure means no model: the rows printed as logged stand, and false tells the
        // caller the page did not read the log.
        Warn(std::string(logPage == LogPage::DTC ? "the DTCs" : "the records") +
             " of this log are shown as logged: no model to read them with (" + std::string(failure.what()) + ")");
        return false;
    }
}

// The plot of a data-list log, its ranges those of its product's model (its file into
// modelFile) when the installation has one, else those of the logged values.
Plot PlotWithModel(const LogContents& log, const LogTable& table, const std::vector<std::string>& keys,
                   const GlobalOptions& global, CString& modelFile) {
    // A usage failure is rethrown. Any other failure leaves model empty, so PlotOfLog gets a null
    // model and takes its ranges from the logged values.
    Session session(global);
    CClassRef<CModelParameter> model;
    try {
        model = LoadLogModel(session, log.header[0].size() > 1 ? log.header[0][1] : std::string(), modelFile);
    } catch (const CommandFailure& failure) {
        if (failure.ExitCode() == kExitUsage) throw;
        // Cleared so the caller sees an empty name when no model was loaded; PlotLog reports that
        // as JSON null.
        modelFile.Empty();
        Warn("the ranges are those of the logged values: no model to take them from (" + std::string(failure.what()) + ")");
    }
    return PlotOfLog(table, keys, model.Get());
}

// A data-list log's values over time, a series a parameter, for a host that charts them:
// null where a read did not give the value.
nlohmann::json PlotJson(const Plot& plot) {
    // One entry per series with its range, its times and its values. Values missing from a read
    // become null, e.g. {1.5, none, 2} gives [1.5, null, 2].
    nlohmann::json series = nlohmann::json::array();
    for (const PlotSeries& one : plot.series) {
        nlohmann::json values = nlohmann::json::array();
        for (const std::optional<double>& value : one.values) values.push_back(value ? nlohmann::json(*value) : nullptr);
        series.push_back({{"title", one.title}, {"low", one.low}, {"high", one.high}, {"times", one.times},
                          {"values", values}});
    }
    return {{"time", plot.timeTitle}, {"series", series}};
}

// The path is normalised and read, and the JSON document is built every time. The text block is
// printed only without --json. Logs a page can read are then shown through that page, and other
// logs stay as printed.
int Show(const std::string& file, const GlobalOptions& global) {
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    LogContents log;
    std::string error;
    if (!ReadLog(path, log, error)) return Fail(error);
    nlohmann::json document = ToJson(path, log);
    if (!global.json) PrintText(path, log);
    const LogPage logPage = PageOf(log);
    // The result of ShowThroughPage is not needed here: on false it has already warned and the log
    // was printed as logged.
    if (logPage != LogPage::None) ShowThroughPage(path, log, logPage, global, document);
    else if (const PageLogKind kind = PageLogKindOf(path, log.titles); kind != PageLogKind::None) {
        const bool bRead = ShowPageLog(kind, path, log.header[0].size() > 1 ? log.header[0][1] : std::string(), global, document);
        // A plot is added only for a data-list log the page read, and only with --json. A plot
        // failure costs just the "plot" entry, with a warning.
        if (bRead && kind == PageLogKind::DataList && global.json) try {
            CString modelFile;
            document["plot"] = PlotJson(PlotWithModel(log, TabulateLog(log), {}, global, modelFile));
        } catch (const CommandFailure& failure) {
            Warn(std::string("its values over time cannot be shown: ") + failure.what());
        }
    }
    // Set once at the end, so the result holds everything the page readers and the plot added to
    // document.
    if (global.json) SetResult(document);
    return kExitOk;
}

// Empty device or kind means no filter on it; latest keeps a single entry.
struct ListOptions {
    std::string device;
    std::string kind;
    bool latest = false;
};

// The device is resolved to its product-list name first, so an unknown device fails before any log
// is searched. FindLogs then scans the configuration folder, and the filters and --latest narrow
// the result.
int List(const ListOptions& options, const GlobalOptions& global) {
    Session session(global);
    std::string product;
    if (!options.device.empty()) product = FindListedProduct(session, options.device).name;
    std::vector<LogEntry> logs = FindLogs(ToUtf8(CPathInfo::GetInstance()->GetConfigurationFolder()));
    // Both filters must hold: a log is dropped when a product is given and differs, or a kind is
    // given and differs. Both comparisons are exact.
    std::erase_if(logs, [&](const LogEntry& log) {
        return (!product.empty() && log.product != product) || (!options.kind.empty() && log.kind != options.kind);
    });
    // Keeps only the first entry in the order FindLogs returned; with zero or one log nothing
    // changes.
    if (options.latest && logs.size() > 1) logs.resize(1);

    // JSON always gets a "logs" array, empty when nothing matched; text prints "No logs." instead.
    if (global.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const LogEntry& log : logs)
            list.push_back({{"file", log.path}, {"kind", log.kind}, {"product", log.product}, {"time", log.time},
                            {"size", log.size}});
        SetResult({{"logs", list}});
        return kExitOk;
    }
    if (logs.empty()) {
        std::cout << "No logs.\n";
        return kExitOk;
    }
    Table table({"time", "kind", "product", "size", "file"});
    for (const LogEntry& log : logs) table.AddRow({log.time, log.kind, log.product, std::to_string(log.size), log.path});
    table.Print(std::cout);
    return kExitOk;
}

// Writes bytes to the output whole or not at all, never over the log itself; its
// absolute path in out. 0, or the failure reported.
int WriteOutput(const std::string& log, const std::string& output, const std::string& bytes, std::string& out) {
    // The output is made absolute and normalised before the comparison. The error_code overload of
    // equivalent returns false instead of throwing when the output does not exist yet, so a new
    // file passes the check.
    out = std::filesystem::absolute(output).lexically_normal().string();
    std::error_code same;
    if (out == log || std::filesystem::equivalent(out, log, same))
        return Fail("will not write over the log itself: give another -o");
    // A nonzero return is an error number, turned into text by strerror. The file is created with
    // mode 0644.
    if (const int failed = ReplaceFileContents(out, bytes, 0644, std::nullopt))
        return Fail("cannot write " + out + ": " + std::strerror(failed));
    return kExitOk;
}

// Reads and tabulates the log, then writes CSV to stdout or to -o. Only with -o does it also
// report what was written.
int Export(const std::string& file, const std::string& output, const GlobalOptions& global) {
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    // Checked before the log is read: with --json, stdout carries the JSON document, so the CSV
    // must go to a file.
    if (global.json && output.empty())
        return Fail("give -o OUT.csv with --json: the document goes to stdout", std::nullopt, kExitUsage);
    LogContents log;
    std::string error;
    if (!ReadLog(path, log, error)) return Fail(error);
    const LogTable table = TabulateLog(log);
    const std::string text = CsvText(table);
    if (output.empty()) {
        // Without -o only the CSV text goes to stdout, with no summary line, so the output can be
        // piped.
        std::cout << text;
        return kExitOk;
    }
    std::string out;
    if (const int failed = WriteOutput(path, output, text, out)) return failed;
    std::vector<std::string> titles;
    for (const LogColumn& column : table.columns) titles.push_back(column.Title());
    if (global.json) SetResult({{"file", path}, {"output", out}, {"columns", titles}, {"rows", table.rows.size()}});
    else std::cout << "Wrote " << table.rows.size() << " rows of " << titles.size() << " columns to " << out << "\n";
    return kExitOk;
}

// Reports each series with its range, point count, the number of points that had a value, and the
// label DrawPlot gave it. labels.panels is indexed in step with plot.series, one label per series.
nlohmann::json PanelsJson(const Plot& plot, const PlotLabels& labels) {
    nlohmann::json panels = nlohmann::json::array();
    for (size_t i = 0; i < plot.series.size(); ++i) {
        const PlotSeries& series = plot.series[i];
        // Counts the reads that gave a value, e.g. {1, none, 3} gives points 3 and read 2.
        const auto read = std::count_if(series.values.begin(), series.values.end(), [](const auto& v) { return v.has_value(); });
        panels.push_back({{"title", series.title}, {"low", series.low}, {"high", series.high},
                          {"points", series.values.size()}, {"read", read}, {"label", labels.panels[i]}});
    }
    return panels;
}

// The format comes from the -o name and is checked before the log is read. The plot is drawn into
// memory first and written only if drawing succeeded, so a failed draw leaves no file behind.
int PlotLog(const std::string& file, const std::string& output, const std::vector<std::string>& keys,
            const GlobalOptions& global) {
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    const std::optional<PlotFormat> format = PlotFormatOf(output);
    if (!format) return Fail("give -o a file name ending in .svg or .png", std::nullopt, kExitUsage);
    LogContents log;
    std::string error;
    if (!ReadLog(path, log, error)) return Fail(error);
    const LogTable table = TabulateLog(log);
    CString modelFile;
    const Plot plot = PlotWithModel(log, table, keys, global, modelFile);
    std::string bytes;
    PlotLabels labels;
    if (const std::string problem = DrawPlot(plot, *format, bytes, labels); !problem.empty())
        return Fail("cannot draw the plot: " + problem);
    std::string out;
    if (const int failed = WriteOutput(path, output, bytes, out)) return failed;
    if (global.json)
        SetResult({{"file", path}, {"output", out}, {"model", modelFile.IsEmpty() ? nlohmann::json() : nlohmann::json(ToUtf8(modelFile))},
                   {"reads", table.rows.size()}, {"time", labels.time}, {"panels", PanelsJson(plot, labels)}});
    else
        std::cout << "Plotted " << plot.series.size() << " parameters of " << table.rows.size() << " reads to " << out << "\n";
    return kExitOk;
}

// All four subcommands share the file and output holders. fallthrough lets global options follow
// the subcommand, and require_subcommand(1) demands exactly one of them.
CommandRegistration logCommand(
    "log", "Find, inspect and export diagnostic log files",
    {"kvtdiag log list --kind datalist --latest",
     "kvtdiag log show CONF/LF400/Log/DTC/261214_072209_LOG_DTC_02_LF400_NULLNULL.csv",
     "kvtdiag log export CONF/LF400/Log/DTC/261214_072209_LOG_DTC_02_LF400_NULLNULL.csv -o dtc.csv"},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto file = std::make_shared<std::string>();
        auto output = std::make_shared<std::string>();
        auto listing = std::make_shared<ListOptions>();
        cmd.require_subcommand(1);
        CLI::App* list = cmd.add_subcommand("list", "List the installation's logs, newest first");
        list->fallthrough();
        TakesProduct(list->add_option("--device,--product", listing->device, "Only the logs of this product"));
        list->add_option("--kind", listing->kind, "Only logs of this kind: dtc, datalist, history, snapshot or rewrite")
            ->check(OneOf(LogKinds()));
        list->add_flag("--latest", listing->latest, "Only the newest log");
        CLI::App* show = cmd.add_subcommand("show", "Print a log's header block and its rows");
        show->fallthrough();
        show->add_option("FILE", *file, "A CSV log written by a diagnostic page")->required();
        CLI::App* exportLog = cmd.add_subcommand("export", "Write a log as plain UTF-8 CSV with one header row");
        exportLog->fallthrough();
        exportLog->add_option("FILE", *file, "A CSV log written by a diagnostic page")->required();
        exportLog->add_option("-o,--output", *output, "The CSV file to write (default: stdout)");
        auto keys = std::make_shared<std::vector<std::string>>();
        CLI::App* plot = cmd.add_subcommand("plot", "Draw a data-list log as one time-series panel per parameter");
        plot->fallthrough();
        plot->add_option("FILE", *file, "A data-list log")->required();
        plot->add_option("-o,--output", *output, "The picture to write: OUT.svg or OUT.png")->required();
        plot->add_option("--keys", *keys, "Only these parameters (model keys), in this order")->type_name("KEY");
        // Dispatch is by which subcommand was parsed; show is the remaining case, as one
        // subcommand is required.
        return [file, output, keys, listing, list, exportLog, plot, &global] {
            if (list->parsed()) return List(*listing, global);
            if (exportLog->parsed()) return Export(*file, *output, global);
            if (plot->parsed()) return PlotLog(*file, *output, *keys, global);
            return Show(*file, global);
        };
    });

}  // namespace
