// A throw-away installation for core tests: its own base folder (the "module folder"),
// its own machine and user registry files, and no manager or path singleton left over
// from an earlier test. Everything is removed again at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "comm/DeviceManager.h"
#include "core/LogicalManager.h"
#include "core/PathInfo.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/String.h"
#include "support/TempFolder.h"

class TempInstallation {
public:
    TempInstallation() : m_base(m_root.path() / "install") {
        std::filesystem::create_directories(m_base);
        SetModuleFolder(CString(m_base.string()));
        SetRegistryFiles(CString(m_root.File("machine.reg")), CString(m_root.File("user.reg")));
        DropSingletons();
    }
    ~TempInstallation() { DropSingletons(); }
    TempInstallation(const TempInstallation&) = delete;
    TempInstallation& operator=(const TempInstallation&) = delete;

    const std::filesystem::path& Base() const { return m_base; }
    std::string BaseText() const { return m_base.string(); }

    // Creates a folder (with its parents) below the base folder.
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(m_base / relative); }
    // Writes a file below the base folder, creating its folder.
    void WriteFile(const std::string& relative, const std::string& content) const {
        const auto path = m_base / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // Stores a text value under a registry key of one root.
    static void SetRegText(HKEY root, const CString& subKey, const CString& name, const CString& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(root, subKey, &key), ERROR_SUCCESS);
        const std::vector<BYTE> data = RegStringData(value);
        EXPECT_EQ(RegSetValueExW(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void SetRegDWORD(HKEY root, const CString& subKey, const CString& name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(root, subKey, &key), ERROR_SUCCESS);
        const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                              static_cast<BYTE>(value >> 24)};
        EXPECT_EQ(RegSetValueExW(key, name, REG_DWORD, data, sizeof(data)), ERROR_SUCCESS);
        RegCloseKey(key);
    }

private:
    static void DropSingletons() {
        delete CLogicalManager::GetExistingInstance();
        delete CDeviceManager::GetExistingInstance();
        CPathInfo::DestroyInstance();
    }

    TempFolder m_root;
    std::filesystem::path m_base;
};
