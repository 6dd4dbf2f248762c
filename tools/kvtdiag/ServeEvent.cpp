/*
 * Frames one event: name line, compact JSON data line, blank line.
 */
#include "ServeEvent.h"

std::string ServerSentEvent(std::string_view name, const nlohmann::json& data) {
    std::string event = "event: ";
    event += name;
    event += "\ndata: ";
    event += data.dump();
    event += "\n\n";
    return event;
}
