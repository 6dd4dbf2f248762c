#include "Command.h"

#include <iostream>

std::vector<CommandEntry>& CommandRegistry() {
    static std::vector<CommandEntry> registry;
    return registry;
}

CommandRegistration::CommandRegistration(std::string name, std::string description, CommandSetup setup) {
    CommandRegistry().push_back({std::move(name), std::move(description), std::move(setup)});
}

int Fail(const std::string& message) {
    std::cerr << "kvtdiag: " << message << '\n';
    return kExitFailure;
}
