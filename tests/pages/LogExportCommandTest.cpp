// kvtdiag log export of the logs the data-list pages write against the simulator: one row
// per table read, a column per parameter and unit, unread values empty.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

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
};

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

}  // namespace
}  // namespace datalisttest
