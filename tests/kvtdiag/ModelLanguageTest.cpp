// --lang chooses the language of the model texts on every command that shows them, against
// the sample LF400 on a pseudo-terminal where the command talks to an ECU; a language the
// installation has no files of is a bad command line that names the ones it has.
#include <string>

#include "kvtdiag/SettingsRun.h"

namespace kvtdiagtest {
namespace {

struct LanguageCase {
    const char* arguments;
    bool talksToEcu;
    const char* german;    // a text of the command's output in the German files
    const char* english;   // the same text in the US English files
};

const LanguageCase kCases[] = {
    {"datalist", true, "Motordrehzahl", "Engine Speed"},
    {"dtc", true, "Kühlmitteltemperatursensor", "Coolant Temperature Sensor"},
    {"history", true, "Kühlmitteltemperatursensor", "Coolant Temperature Sensor"},
    {"snapshot", true, "Saugrohrdruck", "Manifold Absolute Pressure"},
    {"test list LF400", false, "Einspritzventil-Abschaltung", "Injector Cut-Out"},
    {"test run FT_FAN --method 0 --yes", true, "Kühlerlüfter", "Cooling Fan"},
    {"rewrite show", true, "Leerlaufdrehzahl nach dem Warmlauf", "Idle speed after warm-up"},
    {"maintenance show", true, "Ölwechselintervall", "Oil Change Interval"},
    {"simple-diag", true, "Leerlaufprüfung", "Idle Check"},
    {"initial-settings", true, "Gespeicherte Einstellungen", "Stored Settings"},
    {"log show CONF/LF400/Log/DTC/261214_072209_LOG_DTC_02_LF400_NULLNULL.csv", false, "Signal verloren", "Signal lost"},
    {"model show LF400", false, "Kühlmitteltemperatursensor", "Coolant Temperature Sensor"},
};

class ModelLanguageTest : public SettingsRunTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    std::string Line(const std::string& lang) {
        std::string line = std::string("--json ") + GetParam().arguments + " --install '" + Install().string() + "'";
        if (GetParam().talksToEcu) line += " --port '" + Sim()->DevicePath() + "'";
        return line + " --lang " + lang;
    }
};

TEST_P(ModelLanguageTest, TextsInTheLanguageChosen) {
    if (GetParam().talksToEcu) PlugIn("lf400.scenario");
    const KvtdiagResult german = Run(Line("deu"));
    ASSERT_EQ(german.exitCode, 0) << german.err << german.out;
    EXPECT_NE(german.out.find(GetParam().german), std::string::npos) << german.out;
    EXPECT_EQ(german.out.find(GetParam().english), std::string::npos) << german.out;

    const KvtdiagResult english = Run(Line("USE"));
    ASSERT_EQ(english.exitCode, 0) << english.err << english.out;
    EXPECT_NE(english.out.find(GetParam().english), std::string::npos) << english.out;
    EXPECT_EQ(english.out.find(GetParam().german), std::string::npos) << english.out;
}

TEST_P(ModelLanguageTest, ALanguageNotInstalledIsABadCommandLine) {
    if (GetParam().talksToEcu) PlugIn("lf400.scenario");
    const KvtdiagResult run = Run(Line("fra"));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const std::string expected = "the language 'fra' (--lang) is not installed: the installation " + Install().string() +
                                 " has language files of USE, DEU only";
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["error"]["message"], expected);
    if (Sim()) EXPECT_TRUE(Sim()->Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, ModelLanguageTest, ::testing::ValuesIn(kCases), [](const auto& test) {
    std::string name;
    for (const char ch : std::string(test.param.arguments).substr(0, std::string(test.param.arguments).find(" --")))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name.substr(0, 24);
});

}  // namespace
}  // namespace kvtdiagtest
