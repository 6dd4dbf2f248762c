// An installation folder and a user folder for the XML stores of one test: the library's
// installation (SetModuleFolder) and XDG_CONFIG_HOME point into the test's own folder.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ModuleFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

class StoreFolders {
public:
    StoreFolders() : m_config("XDG_CONFIG_HOME", (m_root.path() / "config").c_str()) {
        std::filesystem::create_directory(Installation());
        SetModuleFolder(CString(Installation().string()));
    }
    ~StoreFolders() { SetModuleFolder(CString()); }
    StoreFolders(const StoreFolders&) = delete;
    StoreFolders& operator=(const StoreFolders&) = delete;

    std::filesystem::path Installation() const { return m_root.path() / "install"; }
    std::filesystem::path UserFolder() const { return m_root.path() / "config" / "kvtll"; }
    std::string InInstallation(const std::string& name) const { return (Installation() / name).string(); }
    static void Write(const std::string& file, const std::string& text) { TempFolder::Write(file, text); }
    static std::string Read(const std::string& file) { return TempFolder::Read(file); }

private:
    TempFolder m_root;
    ScopedEnv m_config;
};
