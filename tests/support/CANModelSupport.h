// The sample CAN model (CN600) read for protocol 3, live or offline, and models written
// by a test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "model/ModelParameter.h"
#include "support/TempFolder.h"

namespace cantest {

inline const std::string kSampleCANModel = std::string(KVTLL_SAMPLE_DIR) + "/CONF/CN600/Operation/CN600.xml";

// A model read for protocol 3; released with the object.
class SampleModel {
public:
    explicit SampleModel(bool bOffline = false, const std::string& path = kSampleCANModel) {
        m_pModel = new CModelParameter;
        m_pModel->AddRef();
        m_pModel->SetTargetProtocol(3);
        m_pModel->SetIsOffline(bOffline ? 1 : 0);
        m_pModel->SetReadType(CModelParameter::READ_ALL_SECTIONS);
        EXPECT_EQ(m_pModel->ReadParameter(CString::FromUtf8(path)), 1) << path;
    }
    ~SampleModel() { m_pModel->Release(0); }
    SampleModel(const SampleModel&) = delete;
    SampleModel& operator=(const SampleModel&) = delete;

    CModelParameter* get() const { return m_pModel; }
    CModelParameter* operator->() const { return m_pModel; }

private:
    CModelParameter* m_pModel;
};

// A model file of the test's own, removed with the object.
class TempModelFile {
public:
    explicit TempModelFile(const std::string& body) : m_path(m_folder.File("model.xml")) {
        TempFolder::Write(m_path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModelDefinition>" + body +
                                      "</ModelDefinition>");
    }
    std::string Path() const { return m_path; }

private:
    TempFolder m_folder;
    std::string m_path;
};

}  // namespace cantest
