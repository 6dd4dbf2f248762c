// kvtdiag log export and log plot of the logs the data-list pages write against the
// simulator: one row per table read, a column per parameter and unit, unread values empty;
// a panel per parameter whose path has a point per read that gave the value.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pages/DataListCommandSupport.h"

namespace datalisttest {
namespace {

class LogExportCommandTest : public DataListCommandTest {
protected:
    // The export of the log, each read's time (which the run's clock gives) put as "T".
    std::string Export(const std::string& log) {
        const std::filesystem::path out = Root() / "export.csv";
        const KvtdiagResult run = RunKvtdiag("log export '" + log + "' -o '" + out.string() + "'", Root() / "stderr.txt");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::ifstream in(out, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return std::regex_replace(text, std::regex("\n[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3},"), "\nT,");
    }
    KvtdiagResult Plot(const std::string& log, const std::string& options) {
        return RunKvtdiag("--json log plot '" + log + "' " + options + " --install '" + BaseText() + "'",
                          Root() / "stderr.txt");
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The runs of a series' path in an SVG Cairo wrote, each its points: a subpath that starts
// where the one before ended goes on with its run, a dot (a line to its own start) is one
// point.
using Point = std::pair<double, double>;
std::vector<std::vector<Point>> Runs(const std::string& d) {
    std::vector<std::vector<Point>> runs;
    std::istringstream in(d);
    std::string command;
    while (in >> command) {
        Point point;
        in >> point.first >> point.second;
        if (command == "M" && (runs.empty() || runs.back().back() != point)) runs.emplace_back();
        if (runs.empty() || (command != "M" && command != "L")) return {};
        if (runs.back().empty() || runs.back().back() != point) runs.back().push_back(point);
    }
    return runs;
}

// The series' paths of the SVG (stroked in the series' colour; glyphs and frames are not).
std::vector<std::string> SeriesPaths(const std::string& svg) {
    std::vector<std::string> paths;
    const std::regex path("<path [^>]*stroke:rgb\\(10%,30%,70%\\)[^>]*d=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it)
        paths.push_back((*it)[1]);
    return paths;
}

// The SL200 answers the engine block (820 rpm, 82 °C, throttle 51/255, running) and the
// battery block (13.8 V, starter on) and refuses block P20: the software version's cell
// stays empty, and so do the cells of the values a table does not ask for. A data type
// (engine state, starter switch) holds the ECU's number, as the log does.
TEST_F(LogExportCommandTest, ADataListLogHasOneRowPerTableReadAndUnreadCellsEmpty) {
    PlugInSL200RefusingBlockP20();

    const KvtdiagResult run = Run("--json datalist --log");
    ASSERT_EQ(run.exitCode, 1) << run.err;
    const std::string log = nlohmann::json::parse(run.out)["log"].get<std::string>();

    EXPECT_EQ(Export(log),
              "Time,Table,Engine speed (rpm),Coolant temperature (\u00b0C),Coolant temperature (\u00b0F),"
              "Throttle position (%),Engine state,Battery voltage (V),Starter switch,GCU SOFTWARE VERSION\n"
              "T,Engine,820,82,180,20.0,2,,,\n"
              "T,Electrical,,,,,,13.8,1,\n");
}

// Four engine reads, the second refused: each of the engine's parameters is a panel whose
// path has a run of one point and then one of two (the same value each time), one point per
// read that gave the value, left to right; its range is the model's graph range (GraphMin,
// GraphMax), else its limits (Min, Max).
TEST_F(LogExportCommandTest, APlotHasAPanelPerParameterWithAPointPerReadAndGapsForTheRest) {
    InstallSample("SL200");
    ecusim::Scenario scenario = SampleScenario("sl200.scenario");
    ecusim::Fault refusal;
    refusal.kind = ecusim::FaultKind::Refuse;
    refusal.match = ecusim::BytePattern("01 43 50 31 30");   // the engine block
    refusal.skip = 1;
    scenario.faults.push_back(refusal);
    PlugIn(scenario);
    // Reads 100 ms apart: each has a time, and so a point, of its own.
    const KvtdiagResult run = Run("--json datalist --table Engine --watch --count 4 --interval 100 --log");
    const std::string log = testsupport::RunDocument(run.out)["log"].get<std::string>();
    const std::string csv = Export(log);
    ASSERT_EQ(csv.substr(csv.find('\n') + 1), "T,Engine,820,82,180,20.0,2\nT,Engine,,,,,\nT,Engine,820,82,180,20.0,2\nT,Engine,820,82,180,20.0,2\n");

    const std::filesystem::path svg = Root() / "engine.svg";
    const KvtdiagResult plot = Plot(log, "-o '" + svg.string() + "'");
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    const nlohmann::json document = nlohmann::json::parse(plot.out);
    EXPECT_EQ(document["reads"], 4);
    const std::vector<std::string> labels = {"Engine speed (rpm): 0 to 4500", "Coolant temperature (\u00b0C): -40 to 140",
                                             "Coolant temperature (\u00b0F): -40 to 248", "Throttle position (%): 0 to 100",
                                             "Engine state: 1 to 3"};
    ASSERT_EQ(document["panels"].size(), labels.size()) << document;
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(document["panels"][i]["label"], labels[i]) << i;
        EXPECT_EQ(document["panels"][i]["points"], 4) << i;
        EXPECT_EQ(document["panels"][i]["read"], 3) << i;
    }
    EXPECT_EQ(document["time"].get<std::string>().rfind("Time (s) from ", 0), 0u) << document["time"];

    const std::vector<std::string> paths = SeriesPaths(Read(svg));
    ASSERT_EQ(paths.size(), labels.size());
    for (const std::string& d : paths) {
        const std::vector<std::vector<Point>> runs = Runs(d);
        ASSERT_EQ(runs.size(), 2u) << d;
        ASSERT_EQ(runs[0].size(), 1u) << d;
        ASSERT_EQ(runs[1].size(), 2u) << d;
        EXPECT_LT(runs[0][0].first, runs[1][0].first) << d;
        EXPECT_LT(runs[1][0].first, runs[1][1].first) << d;
        EXPECT_EQ(runs[0][0].second, runs[1][0].second) << "the same value each time: " << d;
        EXPECT_EQ(runs[1][0].second, runs[1][1].second) << "the same value each time: " << d;
    }
}

// --keys picks parameters by key (a key with two units is two panels); without the model
// the ranges are the values' own; a PNG is a PNG; a key the log does not hold and a picture
// of another kind are bad command lines.
TEST_F(LogExportCommandTest, PlotKeysRangesWithoutAModelAndRefusals) {
    PlugInSample("SL200", "sl200.scenario");
    const KvtdiagResult run = Run("--json datalist --watch --count 2 --log");
    const std::string log = testsupport::RunDocument(run.out)["log"].get<std::string>();
    std::filesystem::remove(m_install->Base() / "CONF/SL200/Operation/SL200.xml");

    const std::filesystem::path png = Root() / "coolant.png";
    const KvtdiagResult plot = Plot(log, "-o '" + png.string() + "' --keys SL_VB SL_ECT");
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    const nlohmann::json document = nlohmann::json::parse(plot.out);
    EXPECT_TRUE(document["model"].is_null());
    EXPECT_EQ(document["warnings"].size(), 1u) << document;
    ASSERT_EQ(document["panels"].size(), 3u);
    EXPECT_EQ(document["panels"][0]["label"], "Battery voltage (V): 12.8 to 14.8");
    EXPECT_EQ(document["panels"][1]["label"], "Coolant temperature (\u00b0C): 81 to 83");
    EXPECT_EQ(document["panels"][2]["label"], "Coolant temperature (\u00b0F): 179 to 181");
    EXPECT_EQ(document["panels"][0]["points"], 2);
    EXPECT_EQ(Read(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    const KvtdiagResult unknown = Plot(log, "-o '" + png.string() + "' --keys SL_XYZ");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("the log holds no parameter SL_XYZ (it holds SL_RPM, SL_ECT, SL_TPS, SL_RUN, SL_VB, "
                               "SL_STA, SL_VER)"),
              std::string::npos)
        << unknown.err;
    const KvtdiagResult pdf = Plot(log, "-o '" + (Root() / "plot.pdf").string() + "'");
    EXPECT_EQ(pdf.exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(Root() / "plot.pdf"));
}

}  // namespace
}  // namespace datalisttest
