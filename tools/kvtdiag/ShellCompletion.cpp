/*
 * Generates a bash or zsh completion script from the tree of command descriptions. All commands
 * are collected depth-first and their space-separated paths are turned into slash paths. The
 * script first builds cmdpath from the words already typed, then uses case arms from the tree to
 * choose what to offer: a value kind after an option that takes one, a kind for the command's
 * first positional that has one, or else the command's subcommand words, its own options and the
 * global options. The kinds products, tests and keys are fetched when completing by running
 * kvtdiag completion words, passing on any --install given; folders complete as directories.
 */
#include "ShellCompletion.h"

#include <algorithm>
#include <vector>

#include "CliDescription.h"

namespace {

// "log list" as the script tracks it: "/log/list".
std::string ScriptPath(const std::string& path) {
    // The program itself has an empty path and gives "", matching the empty cmdpath the script
    // starts with. Example: "log list" becomes "/log/list".
    std::string text = path.empty() ? "" : "/" + path;
    std::replace(text.begin(), text.end(), ' ', '/');
    return text;
}

// Depth-first with the program first, so the program's own arms come first in each case.
void AllCommands(const CliCommand& command, std::vector<const CliCommand*>& out) {
    out.push_back(&command);
    for (const CliCommand& sub : command.commands) AllCommands(sub, out);
}

std::string Words(const CliCommand& command, const CliCommand& program) {
    std::vector<std::string> words;
    const auto add = [&](const std::string& word) {
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    };
    // A subcommand's word is the last word of its path. For a top-level path without a space,
    // rfind gives npos and npos + 1 wraps to 0, so the whole path is used.
    for (const CliCommand& sub : command.commands) add(sub.path.substr(sub.path.rfind(' ') + 1));
    for (const CliArgument& option : command.options)
        for (const std::string& name : option.names) add(name);
    // add skips names already listed, so a global option that a command repeats appears only once.
    for (const CliArgument& option : program.options)   // the global options go anywhere
        for (const std::string& name : option.names) add(name);
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// A case arm: the pattern in the shell's form, then the body.
std::string Arm(Shell shell, const std::string& pattern, const std::string& body) {
    // zsh arms put the pattern in parentheses; bash arms end it with ')' alone.
    return shell == Shell::Zsh ? "        (" + pattern + ") " + body + " ;;\n" : "        " + pattern + ") " + body + " ;;\n";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string CompletionScript(const CliCommand& program, Shell shell) {
    const bool zsh = shell == Shell::Zsh;
    std::vector<const CliCommand*> commands;
    AllCommands(program, commands);

    std::string paths, values, positionals, words;
    for (const CliCommand* pCommand : commands) {
        const std::string path = ScriptPath(pCommand->path);
        // All paths form one arm, so a typed word extends cmdpath only when "$cmdpath/$word" is a
        // known command. Option names and values leave cmdpath unchanged.
        if (!path.empty()) paths += (paths.empty() ? "" : "|") + Quoted(path);
        for (const CliArgument& option : pCommand->options) {
            if (option.type.empty()) continue;   // a flag
            for (const std::string& name : option.names) {
                // A global option takes its value after any command.
                const std::string pattern = pCommand == &program ? "*" + Quoted(" " + name) : Quoted(path + " " + name);
                const std::string kind = CompletionWords(option);
                // A value of the user's own: file names at most.
                const std::string own = zsh ? "_files; return" : "return";
                values += Arm(shell, pattern, kind.empty() ? own : "kind=" + kind);
            }
        }
        // Only the first positional that has a completion kind counts for each command.
        for (const CliArgument& positional : pCommand->positionals)
            if (const std::string kind = CompletionWords(positional); !kind.empty()) {
                positionals += Arm(shell, Quoted(path), "kind=" + kind);
                break;
            }
        words += Arm(shell, Quoted(path), "candidates=(" + Words(*pCommand, program) + ")");
    }

    std::string script;
    if (zsh) script += "#compdef kvtdiag\n";
    script += std::string("# ") + (zsh ? "zsh" : "bash") +
              " completion for kvtdiag, made by `kvtdiag completion " + (zsh ? "zsh" : "bash") +
              "` from its command definitions.\n"
              "# Products, function tests and model keys come from the installation when completing.\n";
    script += "_kvtdiag() {\n";
    // zsh's words array is 1-based with the program in words[1], so its scan starts at 2; bash's
    // COMP_WORDS starts at 0 with the program, so its scan starts at 1. Both stop before the word
    // under the cursor.
    if (zsh)
        script += "    local cur=${words[CURRENT]} prev=${words[CURRENT-1]} cmdpath=\"\" word kind=\"\" i\n"
                  "    local -a install candidates\n"
                  "    for ((i = 2; i < CURRENT; i++)); do\n"
                  "        word=${words[i]}\n"
                  "        [[ $word == --install ]] && install=(--install \"${words[i+1]}\")\n";
    else
        script += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cmdpath=\"\" word kind=\"\" i\n"
                  "    local -a install=() candidates=()\n"
                  "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                  "        word=${COMP_WORDS[i]}\n"
                  "        [[ $word == --install ]] && install=(--install \"${COMP_WORDS[i+1]}\")\n";
    script += "        case \"$cmdpath/$word\" in\n" + Arm(shell, paths, "cmdpath=\"$cmdpath/$word\"") +
              "        esac\n"
              "    done\n"
              "    case \"$cmdpath $prev\" in\n" +
              values +
              "    esac\n"
              "    if [[ -z $kind && $cur != -* ]]; then\n"
              "        case \"$cmdpath\" in\n" +
              positionals +
              "        esac\n"
              "    fi\n";
    // zsh also offers file names after the candidates unless the current word starts with '-'.
    if (zsh)
        script += "    case $kind in\n"
                  "        (folders) _files -/; return ;;\n"
                  "        (products|tests|keys)\n"
                  "            compadd -- ${(f)\"$(kvtdiag $install completion words $kind 2>/dev/null)\"}\n"
                  "            return ;;\n"
                  "    esac\n"
                  "    case \"$cmdpath\" in\n" +
                  words +
                  "    esac\n"
                  "    compadd -- $candidates\n"
                  "    [[ $cur == -* ]] || _files\n"
                  "}\n"
                  "_kvtdiag \"$@\"\n";
    else
        script += "    case $kind in\n"
                  "        folders) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
                  "        products|tests|keys)\n"
                  "            COMPREPLY=($(compgen -W \"$(kvtdiag \"${install[@]}\" completion words $kind 2>/dev/null)\" -- \"$cur\"))\n"
                  "            return ;;\n"
                  "    esac\n"
                  "    case \"$cmdpath\" in\n" +
                  words +
                  "    esac\n"
                  "    COMPREPLY=($(compgen -W \"${candidates[*]}\" -- \"$cur\"))\n"
                  "}\n"
                  "complete -o default -F _kvtdiag kvtdiag\n";
    return script;
}
