// kvtdiag completion bash|zsh and kvtdiag man: the shell completion scripts and the manual
// page, made from the same command definitions as --help (hidden: they serve the package).
// kvtdiag completion words products|tests|keys: the installation's words a completion
// offers, one a line: the product list's names, function tests (by lid) and model keys.
#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "CliDescription.h"
#include "Command.h"
#include "LogModel.h"
#include "ManPage.h"
#include "OptionChecks.h"
#include "Output.h"
#include "Session.h"
#include "ShellCompletion.h"
#include "TestListing.h"
#include "catalogue/DeviceInfoList.h"
#include "core/LogicalManager.h"
#include "model/KVTDataTestList.h"
#include "model/ParameterList.h"

namespace {

// Climbs to the root app, so the script and manual page describe the whole program whichever
// subcommand asks.
const CLI::App& Program(const CLI::App& command) {
    const CLI::App* app = &command;
    while (app->get_parent()) app = app->get_parent();
    return *app;
}

// The words of every installed product's model; a product without a readable model has none.
std::set<std::string> ModelWords(Session& session, const std::string& kind) {
    // A set sorts the words and keeps a word shared by several products only once.
    std::set<std::string> words;
    const CDeviceInfoList& catalogue = *session.Manager().GetDeviceInfoList();
    for (int i = 0; i < catalogue.GetProductCount(); ++i) {
        CString modelFile;
        CClassRef<CModelParameter> model;
        // A product whose model fails to load with CommandFailure is skipped, so one unreadable
        // model does not stop completion for the others.
        try {
            model = LoadLogModel(session, ToUtf8(catalogue.GetProductAt(i)->GetName()), modelFile);
        } catch (const CommandFailure&) {
            continue;
        }
        // Any kind but "keys" collects test lids; the option check allows only "tests" here.
        if (kind == "keys") {
            const CMapStringToPtr& items = model.Get()->GetParamList()->GetItems();
            CString key;
            void* pItem = nullptr;
            // Walks the parameter map by position and keeps only its keys.
            for (POSITION pos = items.GetStartPosition(); pos;) {
                items.GetNextAssoc(pos, key, pItem);
                words.insert(ToUtf8(key));
            }
        } else if (const CKVTDataTestList* pTests = model.Get()->GetFunctionalTestDataTestList()) {
            for (const TestItemEntry& item : ListTestItems(*pTests))
                if (!item.lid.empty()) words.insert(item.lid);
        }
    }
    return words;
}

int Words(const std::string& kind, const GlobalOptions& global) {
    Session session(global);
    session.LoadCatalogue();
    std::set<std::string> words;
    if (kind == "products") {
        const CDeviceInfoList& catalogue = *session.Manager().GetDeviceInfoList();
        for (int i = 0; i < catalogue.GetProductCount(); ++i)
            for (const CString& name : catalogue.GetProductAt(i)->GetNameList()) words.insert(ToUtf8(name));
    } else {
        words = ModelWords(session, kind);
    }
    for (const std::string& word : words) std::cout << word << '\n';
    return kExitOk;
}

CommandRegistration completionCommand(
    "completion", "Print a shell completion script (bash, zsh), or the words it completes", {},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // The empty group hides the command from --help.
        cmd.group("");
        cmd.require_subcommand(1);
        CLI::App* bash = cmd.add_subcommand("bash", "The bash completion script");
        CLI::App* zsh = cmd.add_subcommand("zsh", "The zsh completion script");
        CLI::App* words = cmd.add_subcommand("words", "The installation's words of a kind, one a line");
        auto kind = std::make_shared<std::string>();
        words->add_option("KIND", *kind, "products, tests or keys")->required()->check(OneOf({"products", "tests", "keys"}));
        // With fallthrough, options a subcommand does not know are handed to its parent, so global
        // options may follow the subcommand.
        for (CLI::App* sub : {bash, zsh, words}) sub->fallthrough();
        return [&cmd, zsh, words, kind, &global]() -> int {
            // The words subcommand is tested first; any other parse prints a script, zsh only when
            // that subcommand was parsed and bash otherwise.
            if (words->parsed()) return Words(*kind, global);
            std::cout << CompletionScript(DescribeCli(Program(cmd)), zsh->parsed() ? Shell::Zsh : Shell::Bash);
            return kExitOk;
        };
    });

CommandRegistration manCommand("man", "Print the manual page (roff)", {}, [](CLI::App& cmd, GlobalOptions&) -> CommandRun {
    cmd.group("");
    return [&cmd]() -> int {
        const CLI::App& program = Program(cmd);
        // The manual page combines the command description with the build's version macro and the
        // root app's footer.
        std::cout << ManPage(DescribeCli(program), KVTLL_VERSION, program.get_footer());
        return kExitOk;
    };
});

}  // namespace
