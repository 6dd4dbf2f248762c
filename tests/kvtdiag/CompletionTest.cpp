// The shell completion and the manual page kvtdiag makes from its own command definitions:
// whatever --help shows, bash completes and the manual describes; the words of the
// installation come from it when completing.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/KvtdiagHelp.h"
#include "support/KvtdiagRun.h"
#include "support/TempFolder.h"

namespace {

// The option names of a help's arguments ("-o,--output" gives both).
std::vector<std::string> OptionNames(const std::string& help) {
    std::vector<std::string> names;
    for (const testsupport::HelpArgument& argument : testsupport::HelpArguments(help)) {
        std::istringstream in(argument.names);
        for (std::string name; std::getline(in, name, ',');)
            if (name.rfind("-", 0) == 0) names.push_back(name);
    }
    return names;
}

// The first words of a help's subcommand lines.
std::vector<std::string> SubcommandNames(const std::string& help) {
    std::vector<std::string> names;
    for (const std::string& line : testsupport::HelpSection(help, "Subcommands:")) {
        std::istringstream in(line);
        std::string name;
        if (in >> name) names.push_back(name);
    }
    return names;
}

class CompletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const KvtdiagResult script = RunKvtdiag("completion bash", m_folder.File("stderr.txt"));
        ASSERT_EQ(script.exitCode, 0) << script.err;
        std::ofstream(m_folder.File("kvtdiag.bash")) << script.out;
    }

    // What bash completes for each line ("log list -" completes the last word "-"), with
    // the script sourced and kvtdiag on the path, on the sample installation.
    std::map<std::string, std::set<std::string>> Complete(const std::vector<std::string>& lines) {
        std::string program = "source '" + m_folder.File("kvtdiag.bash") + "'\n";
        for (const std::string& line : lines)
            program += "COMP_WORDS=(kvtdiag " + line + "); [[ -z '" + line + "' || '" + line + "' == *' ' ]] && COMP_WORDS+=(''); "
                       "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _kvtdiag; "
                       "echo \"@" + line + "\"; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        std::ofstream(m_folder.File("complete.sh")) << program;
        const std::string bin = std::filesystem::path(KVTDIAG_PATH).parent_path().string();
        const KvtdiagResult run =
            RunKvtdiag("", m_folder.File("bash-stderr.txt"),
                       "PATH='" + bin + "':\"$PATH\" KVTLL_HOME='" + KVTLL_SAMPLE_DIR + "' bash '" +
                           m_folder.File("complete.sh") + "' #");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::map<std::string, std::set<std::string>> completed;
        std::istringstream in(run.out);
        std::string current;
        for (std::string word; std::getline(in, word);) {
            if (word.rfind("@", 0) == 0) current = word.substr(1);
            else if (!word.empty()) completed[current].insert(word);
        }
        return completed;
    }

    TempFolder m_folder;
};

// Every command and every option --help shows is completed: the commands after their
// parent's words, the options after the command's.
TEST_F(CompletionTest, BashCompletesEveryCommandAndOptionTheHelpShows) {
    const std::filesystem::path err = m_folder.File("stderr.txt");
    std::map<std::string, std::vector<std::string>> expected;   // line -> words it must offer
    const std::set<std::string> commands = testsupport::RegisteredCommands(err);
    ASSERT_GT(commands.size(), 20u);
    std::set<std::string> parents = {""};
    for (const std::string& command : commands) {
        expected[command + " -"] = OptionNames(testsupport::KvtdiagHelp(command, err));
        for (size_t space = command.find(' '); space != std::string::npos; space = command.find(' ', space + 1))
            parents.insert(command.substr(0, space));
    }
    for (const std::string& parent : parents)
        expected[parent.empty() ? std::string() : parent + " "] = SubcommandNames(testsupport::KvtdiagHelp(parent, err));
    std::vector<std::string> lines;
    for (const auto& [line, words] : expected) lines.push_back(line);

    const std::map<std::string, std::set<std::string>> completed = Complete(lines);
    for (const auto& [line, words] : expected) {
        ASSERT_FALSE(words.empty()) << "the help of '" << line << "' shows nothing to complete";
        const auto it = completed.find(line);
        ASSERT_NE(it, completed.end()) << "nothing completed for 'kvtdiag " << line << "'";
        for (const std::string& word : words) EXPECT_EQ(it->second.count(word), 1u) << "kvtdiag " << line << ": " << word;
    }
}

// Products, function tests and model keys come from the installation when completing;
// a word typed in part narrows them.
TEST_F(CompletionTest, BashCompletesTheInstallationsProductsTestsAndKeys) {
    const auto completed = Complete({"paths --product ", "test list L", "test run ", "log plot x.csv --keys SL_E"});
    // Every name of the product list, one product listed under two.
    EXPECT_EQ(completed.at("paths --product "),
              (std::set<std::string>{"CN600", "CN650", "LF400", "PZ400", "QR310", "SL200"}));
    EXPECT_EQ(completed.at("test list L"), (std::set<std::string>{"LF400"}));
    EXPECT_EQ(completed.at("test run ").count("FT_STARTER"), 1u);
    EXPECT_EQ(completed.at("log plot x.csv --keys SL_E"), (std::set<std::string>{"SL_ECT"}));
}

// bash takes the script and registers the completion; zsh's is a completion function for
// the same words (no zsh here to load it).
TEST_F(CompletionTest, TheScriptsLoadInTheirShell) {
    const KvtdiagResult bash = RunKvtdiag("", m_folder.File("bash-stderr.txt"),
                                          "bash -c \"source '" + m_folder.File("kvtdiag.bash") + "' && complete -p kvtdiag\" #");
    EXPECT_EQ(bash.exitCode, 0) << bash.err;
    EXPECT_EQ(bash.out, "complete -o default -F _kvtdiag kvtdiag\n");
    const KvtdiagResult zsh = RunKvtdiag("completion zsh", m_folder.File("stderr.txt"));
    ASSERT_EQ(zsh.exitCode, 0) << zsh.err;
    EXPECT_EQ(zsh.out.rfind("#compdef kvtdiag\n", 0), 0u);
    EXPECT_NE(zsh.out.find("(\"/log/plot --keys\") kind=keys ;;"), std::string::npos);
}

// The manual page has every command the help shows, formats without a warning, and keeps
// the help's closing text.
TEST_F(CompletionTest, TheManualPageDescribesEveryCommand) {
    const std::filesystem::path err = m_folder.File("stderr.txt");
    const KvtdiagResult man = RunKvtdiag("man", err);
    ASSERT_EQ(man.exitCode, 0) << man.err;
    std::ofstream(m_folder.File("kvtdiag.1")) << man.out;
    for (const std::string& command : testsupport::RegisteredCommands(err))
        EXPECT_NE(man.out.find(".SS \"kvtdiag " + command + "\"\n"), std::string::npos) << command;
    const KvtdiagResult formatted = RunKvtdiag("", m_folder.File("groff-stderr.txt"),
                                               "groff -k -man -Tutf8 -ww '" + m_folder.File("kvtdiag.1") + "' #");
    EXPECT_EQ(formatted.exitCode, 0);
    EXPECT_EQ(formatted.err, "") << "groff warns";
    EXPECT_NE(formatted.out.find("Exit codes: 0 done"), std::string::npos);
}

}  // namespace
