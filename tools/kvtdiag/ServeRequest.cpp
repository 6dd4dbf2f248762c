/*
 * Turns the bodies and parameters of the server's API into kvtdiag command words, or into a
 * problem text that gives the reason for refusing. ParseRunRequest and ParseWatchArgs both parse
 * the JSON through Parsed and check the array through Words, then add their own rules. ListsLog
 * compares a requested path with a log list after normalizing both.
 */
#include "ServeRequest.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace {

// Bounds far beyond any command line of kvtdiag, so that a request cannot make the host
// hold much.
constexpr size_t kMostWords = 64;
constexpr size_t kLongestWord = 4096;

// Words stay empty, so a caller that sees a problem never gets a partial command.
ServeRequest Problem(std::string problem) { return {{}, std::move(problem)}; }

// The words of a JSON array of strings; a problem names what is wrong with it.
ServeRequest Words(const nlohmann::json& args) {
    if (!args.is_array()) return Problem("\"args\" must be an array of strings");
    // Counted before any word is copied, so an oversized array is refused without building
    // anything.
    if (args.size() > kMostWords) return Problem("\"args\" has more than " + std::to_string(kMostWords) + " words");
    ServeRequest request;
    for (const nlohmann::json& word : args) {
        // One element that is not a string refuses the whole array, and the words gathered so far
        // go with it.
        if (!word.is_string()) return Problem("\"args\" must be an array of strings, not " + word.dump());
        const std::string& text = word.get_ref<const std::string&>();
        if (text.size() > kLongestWord)
            return Problem("a word of \"args\" is longer than " + std::to_string(kLongestWord) + " bytes");
        if (text.find('\0') != std::string::npos) return Problem("a word of \"args\" holds a NUL character");
        request.words.push_back(text);
    }
    return request;
}

std::optional<nlohmann::json> Parsed(std::string_view text, std::string& problem) {
    try {
        // parse throws instead of returning on failure, so the failure is turned into the problem
        // text here.
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {   // a syntax error, or a number out of range
        problem = std::string("not JSON: ") + error.what();
        return std::nullopt;
    }
}

// The option before "--" (after it, words are the command's values).
bool HasOption(const std::vector<std::string>& words, const std::string& option) {
    // For dtc, --, --watch the search stops at "--", so --watch counts as a value and not as the
    // option.
    const auto end = std::find(words.begin(), words.end(), "--");
    return std::find(words.begin(), end, option) != end;
}

}  // namespace

ServeRequest ParseRunRequest(std::string_view body) {
    std::string problem;
    const std::optional<nlohmann::json> document = Parsed(body, problem);
    if (!document) return Problem("the body is " + problem);
    // A bare array or a number is valid JSON, but it is refused here.
    if (!document->is_object() || !document->contains("args"))
        return Problem("the body must be a JSON object with \"args\": {\"args\": [\"dtc\"]}");
    // Any member other than "args" refuses the body, so a misspelt name is not silently ignored.
    for (const auto& [name, value] : document->items())
        if (name != "args") return Problem("the body has an unknown member \"" + name + "\"");
    ServeRequest request = Words(document->at("args"));
    if (!request.problem.empty()) return request;
    if (request.words.empty()) return Problem("\"args\" names no command");
    const std::string& command = request.words.front();
    if (command == "serve" || command == "batch")
        return Problem("'" + command + "' cannot run inside the server: each request is one command");
    // "log list" passes; any other log command, and "log" alone, is refused.
    if (command == "log" && (request.words.size() < 2 || request.words[1] != "list"))
        return Problem("a log is opened with GET /api/log?file=PATH, PATH one that 'log list' lists; "
                       "the server writes no file a request names");
    if (HasOption(request.words, "--watch"))
        return Problem("a watch streams its refreshes: GET /api/watch?args=[...] with the datalist options");
    return request;
}

ServeRequest ParseWatchArgs(std::string_view args) {
    std::string problem;
    // An empty parameter stands for an empty array, so the words become just datalist --watch.
    const std::optional<nlohmann::json> document = args.empty() ? nlohmann::json::array() : Parsed(args, problem);
    if (!document) return Problem("the parameter args is " + problem);
    ServeRequest request = Words(*document);
    if (!request.problem.empty()) return request;
    // Prepended after the 64-word check, so a watch line may hold up to 66 words.
    request.words.insert(request.words.begin(), {"datalist", "--watch"});
    return request;
}

bool ListsLog(const nlohmann::json& list, std::string_view file) {
    // lexically_normal folds "." and ".." by text alone, so "a/../b.log" and "b.log" compare
    // equal, both taken from the current folder.
    const auto normal = [](std::string_view path) {
        std::error_code error;
        return std::filesystem::absolute(std::filesystem::path(path), error).lexically_normal();
    };
    // An empty path, a path holding a NUL, or a list without "logs" never matches.
    if (file.empty() || file.find('\0') != std::string_view::npos || !list.contains("logs")) return false;
    const std::filesystem::path wanted = normal(file);
    for (const nlohmann::json& log : list.at("logs"))
        if (log.contains("file") && log["file"].is_string() && normal(log["file"].get<std::string>()) == wanted)
            return true;
    return false;
}
