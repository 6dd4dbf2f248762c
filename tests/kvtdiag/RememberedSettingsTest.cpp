// What kvtdiag remembers in the host profile: the installation, the port and the language,
// believed after the command line and the environment; the port kept by a start-up that
// found the ECU and by no other; values checked before they are kept.
#include <filesystem>
#include <string>
#include <vector>

#include "kvtdiag/SettingsRun.h"
#include "support/SimFaults.h"

namespace kvtdiagtest {
namespace {

// One setting as each place gives it; a value that works and one that would fail the run.
struct Setting {
    // Tests tell the three settings apart by address (setting == &kPort), so each case must point
    // at kPort, kInstall or kLang themselves, never at a copy.
    const char* option;     // "--port"
    const char* variable;   // "KVTDIAG_PORT"
    const char* section;    // of the host profile
    const char* entry;
};
const Setting kPort{"--port", "KVTDIAG_PORT", "DeviceInfo", "Port"};
const Setting kInstall{"--install", "KVTLL_HOME", "kvtdiag", "Install"};
const Setting kLang{"--lang", "KVTDIAG_LANG", "kvtdiag", "Language"};

struct PrecedenceCase {
    const Setting* setting;
    const char* arguments;   // the command line but for the setting
    // Port cases need a scenario: Good() for the port reads Sim()'s device path, which exists only
    // after PlugIn.
    const char* scenario;    // the sample ECU behind the port; none: no port
    // When null, the good value itself must appear somewhere in the JSON document.
    const char* shown;       // a text the document holds when the good value was used; none: the value
};

// Where the value that works is; every place above it gives one that fails.
enum class Winner { Profile, Environment, CommandLine };

class PrecedenceTest : public SettingsRunTest, public ::testing::WithParamInterface<PrecedenceCase> {
protected:
    std::string Good() {
        const Setting* setting = GetParam().setting;
        if (setting == &kPort) return Sim()->DevicePath();
        if (setting == &kInstall) return Install().string();
        return "deu";
    }
    // Port and installation paths name nothing under the test root; "fra" has no language file in
    // the sample, so each bad value makes the run fail if it is used.
    std::string Bad() const {
        const Setting* setting = GetParam().setting;
        if (setting == &kPort) return (Root() / "no-such-port").string();
        if (setting == &kInstall) return (Root() / "no-such-installation").string();
        return "fra";   // no language file of the sample
    }
    // The options the case does not test, from the command line.
    std::string Others() {
        // The setting under test is left out here, so only the profile, the environment or its own
        // option can supply it; --port is added only for cases with an ECU behind a port.
        const Setting* setting = GetParam().setting;
        std::string others;
        if (setting != &kInstall) others += " --install '" + Install().string() + "'";
        if (setting != &kPort && GetParam().scenario) others += " --port '" + Sim()->DevicePath() + "'";
        return others;
    }
};

// For each winner the places of lower precedence hold the bad value and those of higher precedence
// are absent, e.g. when the environment wins the profile is bad, the variable good and no option
// given; a success shows the winner overrode the rest.
TEST_P(PrecedenceTest, CommandLineThenEnvironmentThenHostProfile) {
    const PrecedenceCase& c = GetParam();
    if (c.scenario) PlugIn(c.scenario);
    for (const Winner winner : {Winner::Profile, Winner::Environment, Winner::CommandLine}) {
        SCOPED_TRACE(winner == Winner::Profile ? "host profile" : winner == Winner::Environment ? "environment"
                                                                                                 : "command line");
        const std::string inProfile = winner == Winner::Profile ? Good() : Bad();
        // Each pass rewrites the whole profile with this single entry, so nothing carries over
        // from the pass before.
        WriteProfile("[" + std::string(c.setting->section) + "]\n" + c.setting->entry + "=" + inProfile + "\n");
        std::string environment;
        // When the profile wins, the variable is not set at all.
        if (winner != Winner::Profile)
            environment = std::string(c.setting->variable) + "='" + (winner == Winner::Environment ? Good() : Bad()) + "'";
        std::string arguments = c.arguments + Others();
        if (winner == Winner::CommandLine) arguments += " " + std::string(c.setting->option) + " '" + Good() + "'";

        const nlohmann::json out = Json(arguments, environment);

        const std::string shown = c.shown ? c.shown : Good();
        // dump with ensure_ascii false keeps UTF-8 text such as "Kühlmitteltemperatursensor"
        // unescaped, so find matches the German string.
        EXPECT_NE(out.dump(-1, ' ', false).find(shown), std::string::npos) << shown << " not in\n" << out.dump(2);
        if (c.setting == &kPort) {
            // The profile source is "host profile " followed by the path, so rfind(source, 0) == 0
            // checks it as a prefix.
            const char* source = winner == Winner::Profile ? "host profile " : c.setting->option;
            if (winner == Winner::Environment) source = c.setting->variable;
            EXPECT_EQ(out["port"]["source"].get<std::string>().rfind(source, 0), 0u) << out["port"];
        }
    }
}

const PrecedenceCase kPrecedenceCases[] = {
    {&kPort, "identify", "lf400.scenario", nullptr},
    {&kPort, "dtc", "lf400.scenario", nullptr},
    {&kPort, "datalist", "lf400.scenario", nullptr},
    {&kInstall, "products", nullptr, nullptr},
    {&kInstall, "paths --product LF400", nullptr, nullptr},
    {&kInstall, "model show LF400", nullptr, nullptr},
    {&kInstall, "identify", "lf400.scenario", nullptr},
    {&kLang, "model show LF400", nullptr, "Kühlmitteltemperatursensor"},
    {&kLang, "test list LF400", nullptr, "Einspritzventil-Abschaltung"},
    {&kLang, "datalist", "lf400.scenario", "Motordrehzahl"},
};

// option + 2 skips the "--", so "--port" with "dtc" gives "port_dtc"; the prefix keeps "model show
// LF400" apart for --install and --lang.
INSTANTIATE_TEST_SUITE_P(Commands, PrecedenceTest, ::testing::ValuesIn(kPrecedenceCases), [](const auto& test) {
    std::string name = std::string(test.param.setting->option + 2) + "_";
    for (const char ch : std::string(test.param.arguments)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

class RememberedPortTest : public SettingsRunTest {};

TEST_F(RememberedPortTest, KeptWhenAStartUpFoundTheEcuAndNeverOtherwise) {
    PlugIn("lf400.scenario");
    const std::string port = Sim()->DevicePath();
    const std::string install = " --install '" + Install().string() + "'";
    const std::string missing = (Root() / "no-such-port").string();

    // The interface answers but the ECU refuses its identification: no start-up found it.
    Sim()->AddFault(testsupport::RefuseOn(ecusim::BytePattern("70 05 71")));
    // The fault refuses the identification request, so the run exits 1 and no Port= line may
    // appear in the profile.
    EXPECT_EQ(Run("identify --port '" + port + "'" + install).exitCode, 1);
    EXPECT_EQ(Profile().find("Port="), std::string::npos) << Profile();
    Sim()->ClearFaults();
    // A port that does not exist fails the same way and is not kept either.
    EXPECT_EQ(Run("identify --port '" + missing + "'" + install).exitCode, 1);
    EXPECT_EQ(Profile().find("Port="), std::string::npos) << Profile();

    // A start-up that found the ECU keeps the port even when it came from the environment rather
    // than --port.
    EXPECT_EQ(Json("dtc" + install, "KVTDIAG_PORT='" + port + "'")["port"]["source"], "KVTDIAG_PORT");
    EXPECT_NE(Profile().find("[DeviceInfo]"), std::string::npos) << Profile();
    EXPECT_NE(Profile().find("\nPort=" + port + "\n"), std::string::npos) << Profile();

    // A port that fails later leaves the one that worked.
    EXPECT_EQ(Run("identify --port '" + missing + "'" + install).exitCode, 1);
    // The later failure leaves the port that worked in place.
    EXPECT_NE(Profile().find("\nPort=" + port + "\n"), std::string::npos) << Profile();
    // With no port given anywhere, the kept one is used and reported with the profile path as its
    // source.
    const nlohmann::json kept = Json("identify" + install);
    EXPECT_EQ(kept["port"]["device"], port);
    EXPECT_EQ(kept["port"]["source"], "host profile " + ProfilePath());
}

TEST_F(RememberedPortTest, KeptWhenTheEqvEngineAnswered) {
    PlugIn("eqv.scenario");
    EXPECT_EQ(Json("eqv read --port '" + Sim()->DevicePath() + "' --install '" + Install().string() + "'")["port"]["source"],
              "--port");
    EXPECT_NE(Profile().find("\nPort=" + Sim()->DevicePath() + "\n"), std::string::npos) << Profile();
}

class ConfigCommandTest : public SettingsRunTest {};

TEST_F(ConfigCommandTest, ValuesAreCheckedBeforeTheyAreKept) {
    // The existing comment and section must survive every refused set byte for byte, checked after
    // each case.
    WriteProfile("; the technician's own\n[DeviceInfo]\nProtocolCode=2\n");
    const std::string before = Profile();
    // The empty folder exists but has no product list, so it draws "is no installation" where the
    // missing one draws "is no folder".
    std::filesystem::create_directories(Root() / "empty");
    struct Refused {
        std::string key, value, message;
    };
    const std::vector<Refused> cases = {
        {"install", (Root() / "none").string(), "install '" + (Root() / "none").string() + "' is no folder"},
        {"install", (Root() / "empty").string(), "is no installation: its product list"},
        {"port", "", "names no serial device"},
        {"lang", "fra", "the language 'fra' (config set lang) is not installed: the installation " +
                            Install().string() + " has language files of USE, DEU only"},
        {"lang", "DUE", "(did you mean 'DEU'?)"},
        {"serial", "SN/1", "holds a path separator ('/')"},
        {"serial", "..", "holds \"..\""},
        {"serial", "SN\t1", "control character"},
        {"serial", std::string(65, '7'), "longer than 64 characters"},
        {"serial", "", "it is empty"},
        {"customer", "A\\B", "holds a path separator ('\\')"},
        {"colour", "red", "no setting 'colour': kvtdiag remembers install, port, lang, serial, customer"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.key + " " + c.value);
        // KVTLL_HOME gives the installation whose language files the lang values are checked
        // against.
        const KvtdiagResult run = Run("config set " + c.key + " '" + c.value + "'", "KVTLL_HOME='" + Install().string() + "'");
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Profile(), before);
    }
}

TEST_F(ConfigCommandTest, SetGetListAndUnset) {
    WriteProfile("; the technician's own\n[DeviceInfo]\nProtocolCode=2\n");
    // No language is set yet, so get exits 1.
    EXPECT_EQ(Run("config get lang").exitCode, 1);
    // Kept as checked: the files' spelling, an absolute folder.
    EXPECT_EQ(Json("config set lang deu", "KVTLL_HOME='" + Install().string() + "'")["value"], "DEU");
    EXPECT_EQ(Json("config set install .")["value"], Install().string());
    EXPECT_EQ(Json("config set serial 'SN 77'")["value"], "SN 77");
    // New sections follow the existing content after a blank line; serial writes Frame Number1
    // with an empty Frame Number2.
    EXPECT_EQ(Profile(), "; the technician's own\n[DeviceInfo]\nProtocolCode=2\n\n[kvtdiag]\nLanguage=DEU\n"
                         "Install=" + Install().string() + "\n\n[InputInfo]\nFrame Number1=SN 77\nFrame Number2=\n");
    const KvtdiagResult get = Run("config get install");
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, Install().string() + "\n");
    const nlohmann::json list = Json("config list");
    EXPECT_EQ(list["profile"], ProfilePath());
    // Settings come in the order install, port, lang, serial, customer; the unset port is listed
    // with a null value.
    ASSERT_EQ(list["settings"].size(), 5u) << list;
    EXPECT_EQ(list["settings"][1]["key"], "port");
    EXPECT_TRUE(list["settings"][1]["value"].is_null());
    EXPECT_EQ(list["settings"][3]["value"], "SN 77");

    // A second unset of the same key reports removed false instead of failing.
    EXPECT_EQ(Json("config unset serial")["removed"], true);
    EXPECT_EQ(Json("config unset serial")["removed"], false);
    EXPECT_EQ(Json("config unset lang")["removed"], true);
    // Unsetting leaves the emptied [InputInfo] header and drops only the entries.
    EXPECT_EQ(Profile(), "; the technician's own\n[DeviceInfo]\nProtocolCode=2\n\n[kvtdiag]\n"
                         "Install=" + Install().string() + "\n\n[InputInfo]\n");
}

TEST_F(ConfigCommandTest, MakesTheDefaultProfileFolderButNeverOneTheUserNamed) {
    const std::filesystem::path named = Root() / "missing" / "p.ini";
    // The folder of a profile the user names is never created: the run exits 1 and the folder
    // still does not exist.
    const KvtdiagResult refused = RunWithProfile("config set lang deu --install .", named.string());
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("cannot write the host profile " + named.string() + " (its folder " +
                               named.parent_path().string() + " does not exist): nothing was changed"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(named.parent_path()));

    // An empty profile path selects the default profile under Config()/kvtll, whose folder is made
    // on demand.
    const KvtdiagResult kept = RunWithProfile("config set lang deu --install .", "");
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(TempFolder::Read((Config() / "kvtll" / "host-profile.ini").string()), "[kvtdiag]\nLanguage=DEU\n");
}

}  // namespace
}  // namespace kvtdiagtest
