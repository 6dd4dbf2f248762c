// A Server-Sent Event of kvtdiag serve's watch: its name, and a document on one line.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// "event: NAME\ndata: {...}\n\n"; the document's text holds no line break, so one data
// line carries it whole.
std::string ServerSentEvent(std::string_view name, const nlohmann::json& data);
