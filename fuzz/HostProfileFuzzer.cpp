// The host profile INI file may have been edited by hand. Whatever it holds, writing an
// entry must not crash, must read back as written, must leave other entries alone, and
// writing the same value again must not change the file.
//
// Input: the first line is the value to write; the rest is the file's content.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/HostProfile.h"
#include "platform/TextFile.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "host profile: %s\n", what);
    std::abort();
}

// A private folder for the profile file, removed when the fuzzer exits.
struct ProfileFolder {
    ProfileFolder() {
        // In memory where possible: every write flushes the file to disk.
        folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm/kvtll_fuzz_profile_XXXXXX" : "/tmp/kvtll_fuzz_profile_XXXXXX";
        if (!mkdtemp(folder.data())) Fail("no temporary folder");
        file = folder + "/host.ini";
    }
    ~ProfileFolder() {
        unlink(file.c_str());
        rmdir(folder.c_str());
    }
    std::string folder, file;
};

const std::string& ProfilePath() {
    static const ProfileFolder place;
    return place.file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const CString value = CString::FromUtf8(input.substr(0, split));
    const std::string content = split == std::string::npos ? std::string() : input.substr(split + 1);
    const std::string& path = ProfilePath();
    if (ReplaceFileContents(path, content, 0600, 0700) != 0) Fail("cannot write the file");

    CIniHostProfile profile{CString::FromUtf8(path)};
    const CString other = profile.GetProfileString(u"InputInfo", u"Model Name", u"<missing>");
    if (!profile.WriteProfileString(u"DeviceInfo", u"ProtocolCode", value)) return 0;  // refused: line breaks
    if (!(profile.GetProfileString(u"DeviceInfo", u"ProtocolCode", u"<missing>") == value)) Fail("value not read back");
    if (!(profile.GetProfileString(u"InputInfo", u"Model Name", u"<missing>") == other)) Fail("other entry changed");
    std::string once, twice;
    ReadWholeFile(path, once);
    profile.WriteProfileString(u"DeviceInfo", u"ProtocolCode", value);
    ReadWholeFile(path, twice);
    if (once != twice) Fail("second write changed the file");
    return 0;
}
