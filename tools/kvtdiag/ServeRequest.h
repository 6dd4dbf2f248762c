// The requests of kvtdiag serve's API, as a browser sends them, turned into the words of a
// kvtdiag command line. Whatever arrives is checked here; a request that does not parse
// gets the reason back (400), never a command run on half of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct ServeRequest {
    std::vector<std::string> words;   // the command line after "kvtdiag"
    std::string problem;              // empty when the request parsed; words are empty otherwise
};

// POST /api/run: {"args": ["dtc", "--count"]}, a command as kvtdiag's own command line
// names it. A watch (--watch) streams, so it is refused here (ParseWatchArgs takes it),
// and so are commands that would run a host of their own (serve, batch) and the log
// commands that name a file (a log is opened through GET /api/log, which checks it).
ServeRequest ParseRunRequest(std::string_view body);

// GET /api/watch?args=[...]: the options of datalist's watch as a JSON array of strings
// (empty text: every table); words are the whole "datalist --watch ..." command line.
ServeRequest ParseWatchArgs(std::string_view args);

// GET /api/log?file=PATH: whether PATH is one of the logs of list, the document of
// `kvtdiag --json log list` ({"logs": [{"file": ...}, ...]}), once both are made absolute
// and free of "." and "..".
bool ListsLog(const nlohmann::json& list, std::string_view file);
