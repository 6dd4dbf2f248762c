// The files of kvtdiag serve's page (web/page, and the chart library from web/node_modules),
// built into the program by cmake/EmbedFiles.cmake.
#pragma once

#include <string_view>
#include <vector>

struct ServeFile {
    std::string_view path;          // "/app.js"
    std::string_view contentType;   // "text/javascript; charset=utf-8"
    std::string_view bytes;
};

const std::vector<ServeFile>& ServeFiles();
