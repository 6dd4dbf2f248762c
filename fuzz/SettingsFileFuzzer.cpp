// Settings store files are edited by hand and by installers, so reading them must cope
// with anything: no crash, and what is written back reads back to the same keys and
// values and is written identically a second time (writing never drifts or loses lines).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/SettingsFile.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "settings file: %s\n", what);
    std::abort();
}

void ExpectSameValues(const SSettingsDocument& a, const SSettingsDocument& b) {
    if (a.keys.size() != b.keys.size()) Fail("key count changed");
    for (size_t k = 0; k < a.keys.size(); ++k) {
        const auto& la = a.keys[k].lines;
        const auto& lb = b.keys[k].lines;
        if (!(a.keys[k].path == b.keys[k].path) || la.size() != lb.size()) Fail("key changed");
        for (size_t i = 0; i < la.size(); ++i) {
            if (la[i].isValue != lb[i].isValue) Fail("line kind changed");
            if (la[i].isValue && (!(la[i].value.name == lb[i].value.name) || la[i].value.type != lb[i].value.type ||
                                  la[i].value.data != lb[i].value.data))
                Fail("value changed");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const SSettingsDocument first = ParseSettingsText(text);
    const std::string written = FormatSettingsText(first);
    const SSettingsDocument second = ParseSettingsText(written);
    ExpectSameValues(first, second);
    if (FormatSettingsText(second) != written) Fail("second write differs");
    return 0;
}
