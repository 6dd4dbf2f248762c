/*
 * Renders kvtdiag's manual in roff. It writes a title line and fixed sections, then the global
 * options, then each command recursively as a subsection with its positionals and options. Every
 * text passes through Escaped, so backslashes, hyphens and leading dots or apostrophes print as
 * written.
 */
#include "ManPage.h"

#include <algorithm>
#include <sstream>

#include "CliDescription.h"

namespace {

// Text for roff: backslashes and hyphens escaped, no line that starts as a request.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // \e prints a backslash and \- a hyphen.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    std::string lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines += (!line.empty() && (line[0] == '.' || line[0] == '\'') ? "\\&" : "") + line + "\n";
    return lines;
}

// A text that stays on one line, escaped.
std::string OneLine(const std::string& text) {
    std::string escaped = Escaped(text);
    // The newline Escaped adds at the end turns into a trailing space, which the next line trims.
    std::replace(escaped.begin(), escaped.end(), '\n', ' ');
    while (!escaped.empty() && escaped.back() == ' ') escaped.pop_back();
    return escaped;
}

std::string Arguments(const std::vector<CliArgument>& arguments) {
    std::string text;
    for (const CliArgument& argument : arguments) {
        std::string names;
        for (const std::string& name : argument.names) names += (names.empty() ? "" : ", ") + name;
        // Each argument becomes a tagged paragraph: its names in bold, its type in italics when it
        // has one, then its description.
        text += ".TP\n.B " + OneLine(names) + (argument.type.empty() ? "" : " \\fI" + OneLine(argument.type) + "\\fR") +
                "\n" + Escaped(argument.description);
    }
    return text;
}

void Commands(const CliCommand& command, std::string& text) {
    for (const CliCommand& sub : command.commands) {
        text += ".SS \"kvtdiag " + sub.path + "\"\n" + Escaped(sub.description);
        text += Arguments(sub.positionals) + Arguments(sub.options);
        // The recursion puts nested commands right after their parent, depth first, in declaration
        // order.
        Commands(sub, text);
    }
}

}  // namespace

std::string ManPage(const CliCommand& program, const std::string& version, const std::string& closing) {
    std::string text = ".TH KVTDIAG 1 \"\" \"kvtdiag " + OneLine(version) + "\" \"User Commands\"\n";
    text += ".SH NAME\n" + Escaped(program.description);
    text += ".SH SYNOPSIS\n.B kvtdiag\n[\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n";
    text += ".SH GLOBAL OPTIONS\nThey stand before or after the command.\n" + Arguments(program.options);
    text += ".SH COMMANDS\n";
    Commands(program, text);
    // .nf and .fi keep the closing text's own line breaks.
    text += ".SH NOTES\n.nf\n" + Escaped(closing) + ".fi\n";
    return text;
}
