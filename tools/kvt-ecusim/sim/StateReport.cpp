/*
 * Turns the ECU's state into JSON for the state file, and each request record into one line of
 * JSON for the request log. WriteStateFile writes a side file and renames it over path, so the
 * path holds either the old state or the new one whole.
 */
#include "sim/StateReport.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace ecusim {

namespace {

// Bytes of a text the scenario put in a value are not always UTF-8.
std::string Dump(const nlohmann::json& json, int indent) {
    // Bytes that are not valid UTF-8 are replaced rather than making dump throw.
    return json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

StateChanges ChangesBetween(const EcuState& before, const EcuState& after) {
    StateChanges changes;
    // A name missing from after counts as empty: before {a:"1"}, after {} records a as "1" to "".
    for (const auto& [name, value] : before) {
        const auto it = after.find(name);
        const std::string now = it == after.end() ? std::string() : it->second;
        if (now != value) changes[name] = {value, now};
    }
    for (const auto& [name, value] : after)
        if (!before.count(name)) changes[name] = {std::string(), value};
    return changes;
}

std::string StateJson(const EcuState& state) { return Dump(nlohmann::json(state), 2); }

std::string RequestJson(const RequestRecord& record) {
    nlohmann::json changes = nlohmann::json::object();
    for (const auto& [name, change] : record.changes) changes[name] = {{"before", change.before}, {"after", change.after}};
    const nlohmann::json line = {
        {"ms", record.time.count()},   {"request", ToHex(record.request)}, {"inquiry", record.inquiry},
        {"fault", record.fault},       {"reachedEcu", record.reachedEcu},  {"answer", ToHex(record.answer)},
        {"changes", changes},
    };
    // An indent of -1 gives compact output, so each record stays on one line.
    return Dump(line, -1);
}

void WriteStateFile(const std::string& path, const EcuState& state) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << StateJson(state) << '\n';
        // On failure the old state file is kept, and the .part file stays behind.
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace ecusim
