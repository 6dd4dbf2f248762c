/*
 * Walks a CLI11 App tree recursively. Each option becomes a CliArgument, sorted into options or
 * positionals, and each visible subcommand becomes a nested CliCommand whose path is its parent's
 * path plus its own name, for example "log" then "log list". CompletionWords maps an argument's
 * type name onto the kind of completion words it needs.
 */
#include "CliDescription.h"

namespace {

CliArgument Argument(const CLI::Option& option) {
    CliArgument argument;
    if (option.get_positional()) {
        argument.names.push_back(option.get_name());
    } else {
        for (const std::string& name : option.get_snames()) argument.names.push_back("-" + name);
        for (const std::string& name : option.get_lnames()) argument.names.push_back("--" + name);
    }
    // A flag has a type size of 0 and so keeps an empty type; a positional always takes its type
    // name.
    if (option.get_type_size() != 0 || option.get_positional()) argument.type = option.get_type_name();
    argument.description = option.get_description();
    return argument;
}

}  // namespace

CliCommand DescribeCli(const CLI::App& app, const std::string& path) {
    CliCommand command;
    command.path = path;
    command.description = app.get_description();
    for (const CLI::Option* option : app.get_options()) {
        CliArgument argument = Argument(*option);
        (option->get_positional() ? command.positionals : command.options).push_back(std::move(argument));
    }
    // With a filter that accepts everything, get_subcommands returns every defined subcommand, not
    // only the parsed ones; that call is not const in CLI11, hence the cast.
    for (const CLI::App* sub : const_cast<CLI::App&>(app).get_subcommands([](CLI::App*) { return true; })) {
        if (sub->get_group().empty()) continue;   // hidden
        command.commands.push_back(DescribeCli(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name()));
    }
    return command;
}

std::string CompletionWords(const CliArgument& argument) {
    const std::string& type = argument.type;
    // PRODUCT matches anywhere in the type name; the other types must match exactly.
    if (type.find("PRODUCT") != std::string::npos) return "products";
    if (type == "TEST") return "tests";
    if (type == "KEY") return "keys";
    if (type == "DIR") return "folders";
    return std::string();
}
