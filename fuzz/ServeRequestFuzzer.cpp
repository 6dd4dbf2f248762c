// The requests a browser sends kvtdiag serve: any body or watch parameter is parsed without a
// crash, gives either words or a reason, and the words of a request that parsed come back the
// same when sent again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "ServeRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const ServeRequest run = ParseRunRequest(text);
    if (run.problem.empty() == run.words.empty()) std::abort();   // words, or the reason there are none
    if (!run.words.empty()) {
        const ServeRequest again = ParseRunRequest(nlohmann::json{{"args", run.words}}.dump());
        if (!again.problem.empty() || again.words != run.words) std::abort();
    }

    const ServeRequest watch = ParseWatchArgs(text);
    if (watch.problem.empty() == watch.words.empty()) std::abort();
    if (!watch.words.empty() && (watch.words[0] != "datalist" || watch.words[1] != "--watch")) std::abort();
    return 0;
}
