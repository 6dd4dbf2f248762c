// kvtdiag ports: the serial ports of this machine, as a technician lists them to find the
// interface. Which ports exist depends on the machine; what the report promises does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

TEST(PortsCommand, ListsEachPortWithItsKindAsJson) {
    TempFolder folder;
    const KvtdiagResult run = RunKvtdiag("ports --json", folder.File("err.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    EXPECT_EQ(out["ok"], true);
    ASSERT_TRUE(out["ports"].is_array());
    for (const nlohmann::json& port : out["ports"]) {
        const std::string path = port["port"];
        EXPECT_EQ(path.rfind("/dev/", 0), 0u) << path;
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        const std::string kind = port["kind"];
        EXPECT_TRUE(kind == "on-board" || kind == "usb-serial" || kind == "usb-acm" || kind == "by-id") << kind;
        // Only on-board ports have a name the library maps (COMn), only by-id ports lead elsewhere.
        EXPECT_EQ(port["name"].is_string(), kind == "on-board") << port;
        if (kind != "by-id") {
            EXPECT_TRUE(port["device"].is_null()) << port;
        }
    }
}

TEST(PortsCommand, TheTableHasAHeaderOrSaysThereIsNone) {
    TempFolder folder;
    const KvtdiagResult run = RunKvtdiag("ports", folder.File("err.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.rfind("port ", 0) == 0 || run.out == "No serial ports found.\n") << run.out;
}

}  // namespace
