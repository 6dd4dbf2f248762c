// kvtdiag test: the function test page.
//
// kvtdiag test list PRODUCT: the function tests of a product's model (offline): each test
// with the methods to choose from, and the named commands.
//
// kvtdiag test run ITEM --method M: starts test mode, drives the actuator with the chosen
// method, shows what the ECU answered and ends test mode. Test mode is ended on every way
// out once its start was sent: after a failed start or send, and after Ctrl-C (it waits for
// the exchange under way, then ends test mode; more Ctrl-Cs do not cut that short: every
// exchange is bounded by its answer time limit).
//
// kvtdiag test command NAME: sends one named command of the function-test list and shows
// what the ECU answered.
//
// Both change the ECU: they ask for confirmation on a terminal and need --yes otherwise,
// and check the test, method or command before anything is sent.
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "Confirm.h"
#include "LogModel.h"
#include "Output.h"
#include "PageFailure.h"
#include "ProductName.h"
#include "Session.h"
#include "Startup.h"
#include "Suggest.h"
#include "TestListing.h"
#include "core/LogicalManager.h"
#include "model/KVTCommandList.h"
#include "model/KVTDataTestItem.h"
#include "model/KVTDataTestList.h"
#include "pages/FunctionTestPageLogic.h"
#include "protocols/NamedTestCommand.h"
#include "session/Protocol.h"

namespace {

struct TestOptions {
    CLI::App* list = nullptr;
    CLI::App* run = nullptr;
    CLI::App* command = nullptr;
    std::string product;
    std::string item;
    std::string method;
    std::string name;
    bool yes = false;
};

// The result code of a test item's send, read like a named command's: what the
// technician is shown.
int ItemResult(int nSent, int nErrorCode) {
    if (nSent) return TEST_COMMAND_CONFIRMED;
    if (nErrorCode == 7) return TEST_COMMAND_REFUSED;
    if (nErrorCode == 8) return TEST_COMMAND_NOT_CONFIRMED;
    return TEST_COMMAND_NO_ANSWER;
}

std::string TestResultText(int nResult) {
    CString text;
    KVTSendDataTestResultString(nResult, text);
    return ToUtf8(text);
}

CKVTDataTestList& FunctionTests(CLogicalManager& manager) {
    CKVTDataTestList* pList = manager.GetFunctionalTestDataTestList();
    if (!pList)
        throw CommandFailure("the model of the " + ToUtf8(manager.GetDeviceName()) + " defines no function tests");
    return *pList;
}

int List(const TestOptions& options, const GlobalOptions& global) {
    Session session(global);
    const std::string product = FindListedProduct(session, options.product).name;
    CString modelFile;
    CClassRef<CModelParameter> model = LoadLogModel(session, product, modelFile);
    const CKVTDataTestList* pList = model.Get()->GetFunctionalTestDataTestList();
    const std::vector<TestItemEntry> items = pList ? ListTestItems(*pList) : std::vector<TestItemEntry>();
    const std::vector<std::string> commands = pList ? ListNamedCommands(*pList) : std::vector<std::string>();
    if (JsonOutput()) {
        nlohmann::json result = TestListJson(items, commands);
        result["product"] = product;
        result["model"] = ToUtf8(modelFile);
        SetResult(result);
    } else {
        PrintTestList(items, commands);
    }
    return kExitOk;
}

// Ends test mode when it goes out of scope, once its start was sent.
class TestModeGuard {
public:
    explicit TestModeGuard(CFunctionTestPageLogic& page) : m_page(page) {}
    ~TestModeGuard() {
        if (m_bStarted) End();
    }
    TestModeGuard(const TestModeGuard&) = delete;
    TestModeGuard& operator=(const TestModeGuard&) = delete;

    int Start() {
        m_bStarted = true;
        return m_page.StartTestMode();
    }
    // 1 when the ECU left test mode.
    int End() {
        m_bStarted = false;
        return m_page.EndTestMode();
    }

private:
    CFunctionTestPageLogic& m_page;
    bool m_bStarted = false;
};

// What a run that ends before test mode was ended leaves, and what ends it.
std::string TestModeLeftOn(const CLogicalManager& manager) {
    std::string text = "the ECU may still be in test mode: switching it off and on ends it";
    if (manager.GetTargetProtocol() == KVT_PROTOCOL_SERIAL)
        text += ", and so does 'kvtdiag test command \"" + ToUtf8(CString(FUNCTION_TEST_MODE_ENDING)) + "\"'";
    return text;
}

int Run(const TestOptions& options, const GlobalOptions& global) {
    RequireConfirmationMeans(options.yes, "function test");
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    const std::string product = ToUtf8(manager.GetDeviceName());

    // Everything is checked before anything is sent.
    const std::vector<TestItemEntry> items = ListTestItems(FunctionTests(manager));
    const TestItemEntry& item = FindTestItem(items, options.item);
    const int nMethod = FindTestMethod(item, options.method);
    item.pItem->SetCurrentMethod(nMethod);
    const std::string methodName = ToUtf8(item.pItem->GetTestMethod(nMethod)->m_strName);
    CByteArray request;
    if (item.pItem->FormatCommand(request) <= 0)
        throw CommandFailure("the function test \"" + item.name + "\" (" + methodName +
                             ") forms no request in the model: nothing was sent");
    if (!Confirm(options.yes, "Run the function test \"" + item.name + "\" (" + methodName + ") on the " + product +
                                  " on " + port.device + "? It drives the actuator."))
        throw CommandFailure("function test not confirmed: nothing was sent");

    CFunctionTestPageLogic& page = *manager.GetFunctionTestPageLogic();
    std::atomic<bool> stop{false};
    session.SetStopRequest(&stop, LineWatch::StopMode::FinishFirst);
    int nSent = 0;
    int nErrorCode = 0;
    int nEnded = 0;
    {
        TestModeGuard mode(page);
        session.SetActivity("the start of test mode");
        session.SetAtRisk(TestModeLeftOn(manager));
        if (!mode.Start()) {
            const std::string reason = FailureReason(manager, port, "the start of test mode");
            const int nStartError = manager.GetErrorCode();
            // The ECU may have entered test mode although its confirmation was lost.
            session.SetActivity("the end of test mode");
            mode.End();
            manager.SetErrorCode(nStartError);
            ThrowPageFailure("starting test mode", manager, reason);
        }
        if (!stop) {
            session.SetActivity("the function test \"" + item.name + "\"");
            CPtrArray commands;
            commands.Add(item.pItem);
            nSent = page.SendDataTestValue(commands);
            nErrorCode = manager.GetErrorCode();
        }
        session.SetActivity("the end of test mode");
        nEnded = mode.End();
        if (nEnded) session.SetAtRisk("");
    }
    session.SetStopRequest(nullptr);
    if (stop)
        throw CommandFailure("interrupted (" + session.StopSignalName() + "): test mode was ended" +
                                 std::string(nEnded ? "" : " (not confirmed)"),
                             std::nullopt, session.StopExitCode());

    const int nResult = ItemResult(nSent, nErrorCode);
    SetResult({{"port", PortJson(port)},
               {"product", product},
               {"test", item.name},
               {"method", methodName},
               {"result", nResult},
               {"text", TestResultText(nResult)},
               {"testModeEnded", nEnded == 1}});
    if (!JsonOutput()) std::cout << item.name << " (" << methodName << "): " << TestResultText(nResult) << "\n";
    if (nResult != TEST_COMMAND_CONFIRMED)
        throw CommandFailure("the function test \"" + item.name + "\" failed: " + TestResultText(nResult) +
                                 " (error code " + std::to_string(nErrorCode) + ")" +
                                 (nEnded ? "" : "; the ECU did not confirm the end of test mode"),
                             nErrorCode);
    if (!nEnded) {
        const std::string reason = FailureReason(manager, port, "the end of test mode");
        throw CommandFailure("the ECU did not confirm the end of test mode: " + reason + "; " + TestModeLeftOn(manager),
                             manager.GetErrorCode());
    }
    return kExitOk;
}

int SendCommand(const TestOptions& options, const GlobalOptions& global) {
    // A run that ends with the actuators in test mode would leave the ECU changed with no
    // word of it; 'test run' starts test mode and always ends it.
    if (SameName(ToUtf8(CString(FUNCTION_TEST_MODE_STARTING)), options.name))
        throw CommandFailure("the command \"" + options.name +
                                 "\" would leave the ECU in test mode when the run ends: nothing was sent; "
                                 "'kvtdiag test run' starts test mode and ends it",
                             std::nullopt, kExitUsage);
    RequireConfirmationMeans(options.yes, "named command");
    Session session(global);
    const PortChoice& port = StartDiagnosisOnPort(session);
    CLogicalManager& manager = session.Manager();
    const std::string product = ToUtf8(manager.GetDeviceName());

    CKVTDataTestList& list = FunctionTests(manager);
    CKVTCommandList* pCommands = list.GetCommandList();
    // The command as the model names it, typed in any letter case.
    CString name = CString::FromUtf8(options.name);
    if (pCommands && !pCommands->GetCommand(name))
        for (const std::string& listed : ListNamedCommands(list))
            if (SameName(listed, options.name)) name = CString::FromUtf8(listed);
    CKVTDataNode* pCommand = pCommands ? pCommands->GetCommand(name) : nullptr;
    CByteArray request;
    if (!pCommand)
        throw CommandFailure("the model has no named command \"" + options.name + "\"" +
                                 DidYouMean(options.name, ListNamedCommands(list)) + "; 'kvtdiag test list' shows them",
                             std::nullopt, kExitUsage);
    if (pCommand->FormatCommand(request) <= 0)
        throw CommandFailure("the named command \"" + options.name + "\" forms no request in the model: nothing was sent");
    if (!Confirm(options.yes, "Send the command \"" + options.name + "\" to the " + product + " on " + port.device + "?"))
        throw CommandFailure("named command not confirmed: nothing was sent");

    session.SetActivity("the command \"" + options.name + "\"");
    const int nResult = KVTSendDataTestValue(pCommands, name);
    const int nErrorCode = manager.GetErrorCode();
    if (JsonOutput())
        SetResult({{"port", PortJson(port)},
                   {"product", product},
                   {"command", options.name},
                   {"result", nResult},
                   {"text", TestResultText(nResult)}});
    else
        std::cout << options.name << ": " << TestResultText(nResult) << "\n";
    if (nResult != TEST_COMMAND_CONFIRMED)
        throw CommandFailure("the command \"" + options.name + "\" failed: " + TestResultText(nResult) + " (error code " +
                                 std::to_string(nErrorCode) + ")",
                             nErrorCode);
    return kExitOk;
}

CommandRegistration testCommand(
    "test", "Function tests: list them, drive an actuator, or send a named command (asks for confirmation)",
    {"kvtdiag test list SL200",
     {"kvtdiag test run \"Fuel pump\" --method on --port /dev/ttyUSB0", "SL200"},
     {"kvtdiag --json test run FT_PUMP --method 0 --yes --port /dev/ttyUSB0", "SL200"},
     {"kvtdiag test command \"Function Test Mode Ending\" --port /dev/ttyUSB0", "SL200"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        auto options = std::make_shared<TestOptions>();
        cmd.require_subcommand(1, 1);
        options->list = cmd.add_subcommand("list", "List the function tests and named commands of a product's model");
        TakesProduct(options->list->add_option("PRODUCT", options->product, "Product (model name) of the product list"))
            ->required();
        options->list->fallthrough();
        options->run = cmd.add_subcommand("run", "Run one function test in test mode (asks for confirmation)");
        options->run->add_option("ITEM", options->item, "The test's name or lid ('kvtdiag test list')")
            ->required()
            ->type_name("TEST");
        options->run->add_option("--method", options->method, "The method's name or number")->required();
        options->run->add_flag("--yes", options->yes, "Do not ask for confirmation (needed when not run on a terminal)");
        options->run->fallthrough();
        options->command = cmd.add_subcommand(
            "command", "Send one named command (asks for confirmation); \"Function Test Mode Starting\" is refused, "
                       "since the run would end with the ECU in test mode: 'test run' starts and ends it");
        options->command->add_option("NAME", options->name, "The command's name ('kvtdiag test list')")->required();
        options->command->add_flag("--yes", options->yes, "Do not ask for confirmation (needed when not run on a terminal)");
        options->command->fallthrough();
        return [options, &global] {
            if (options->list->parsed()) return List(*options, global);
            if (options->run->parsed()) return Run(*options, global);
            return SendCommand(*options, global);
        };
    });

}  // namespace
