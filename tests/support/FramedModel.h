// The sample LF400 model, or a model file of a test, read for protocol 2.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "model/ModelParameter.h"

namespace framedtest {

inline const std::string kSampleModel = std::string(KVTLL_SAMPLE_DIR) + "/CONF/LF400/Operation/LF400.xml";

// A model read for protocol 2 (live); released with the object.
class FramedModel {
public:
    explicit FramedModel(const std::string& path = kSampleModel) {
        m_pModel = new CModelParameter;
        m_pModel->AddRef();
        m_pModel->SetTargetProtocol(2);
        m_pModel->SetIsOffline(0);
        m_pModel->SetReadType(CModelParameter::READ_ALL_SECTIONS);
        EXPECT_EQ(m_pModel->ReadParameter(CString::FromUtf8(path)), 1) << path;
    }
    ~FramedModel() { m_pModel->Release(0); }
    FramedModel(const FramedModel&) = delete;
    FramedModel& operator=(const FramedModel&) = delete;

    CModelParameter* get() const { return m_pModel; }
    CModelParameter* operator->() const { return m_pModel; }

private:
    CModelParameter* m_pModel;
};

}  // namespace framedtest
