// A throw-away installation with the internal-mode setting, and a model file written into
// it and read into the manager's model (with its US English language file when one is
// written). Shared by the list and language file tests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/LogicalManager.h"
#include "support/TempInstallation.h"
#include "model/ModelParameter.h"
#include "platform/FileSystem.h"

class ModelFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetUserLangID(0x409);
        m_install.WriteFile("EnvironmentalSettings.ini",
                            "[InternalMode]\nScrambleKey=5A\nCodePositions=1,4\nLevel0Code=K7\nLevel2Code=Q3\n");
        UseInternalMode(1);
    }
    void TearDown() override { SetUserLangID(0); }

    // Stores the access code of the mode and starts a fresh manager that reads it.
    void UseInternalMode(int nMode) {
        const char16_t* const codes[] = {u"AK9X7", u"AAAAA", u"AQ9X3"};
        TempInstallation::SetRegText(HKEY_LOCAL_MACHINE, CLogicalManager::PRODUCT_REG_KEY, u"Internal Mode",
                                     CLogicalManager::DecryptText(codes[nMode], 0x5A));
        delete CLogicalManager::GetExistingInstance();
        ASSERT_EQ(CLogicalManager::GetInstance()->GetInternalMode(), nMode);
    }

    CModelParameter& Model() { return *CLogicalManager::GetInstance()->GetModelParameter(); }

    // Writes "Model.xml" with these sections and, when given, "Model.USE.xml" with these
    // language sections; reads it on the length-framed protocol.
    int Read(const std::string& sections, const std::string& language = std::string(), int protocol = 2) {
        m_install.WriteFile("Model.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModelDefinition>" + sections +
                                             "</ModelDefinition>");
        if (!language.empty()) m_install.WriteFile("Model.USE.xml", "<Language>" + language + "</Language>");
        Model().SetTargetProtocol(protocol);
        Model().SetReadType(CModelParameter::READ_ALL_SECTIONS);
        return Model().ReadParameter(CString((m_install.Base() / "Model.xml").string()));
    }

    TempInstallation m_install;
};
