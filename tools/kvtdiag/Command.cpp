/*
 * Registrations go into a function-local static vector, so static CommandRegistration objects in
 * any file can add to it before main, whatever order the files are initialized in.
 */
#include "Command.h"

std::vector<CommandEntry>& CommandRegistry() {
    static std::vector<CommandEntry> registry;
    return registry;
}

CommandRegistration::CommandRegistration(std::string name, std::string description,
                                         std::vector<CommandExample> examples, CommandSetup setup) {
    CommandRegistry().push_back({std::move(name), std::move(description), std::move(examples), std::move(setup)});
}
