// Arbitrary bytes as a model definition and as its language file: loading, translating
// and releasing the model must never crash, hang or leak, on any protocol and read type.
#include <cstddef>
#include <cstdint>

#include "model/ModelParameter.h"
#include "utillib/ClassRef.h"
#include "utillib/XmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Byte 0: protocol (0 to 4) and whether the read type is cut down; byte 1: where the
    // language file starts in the rest.
    const int protocol = data[0] % 5;
    const int readType = data[0] & 0x80 ? (data[0] * 7) & CModelParameter::READ_ALL_SECTIONS
                                        : CModelParameter::READ_ALL_SECTIONS;
    const uint8_t* body = data + 2;
    const size_t bodySize = size - 2;
    const size_t split = bodySize * data[1] / 255;

    CModelParameter::m_bFeatureList = 0;   // let every input reach the feature list
    CClassRef<CModelParameter> pModel(new CModelParameter);
    pModel->SetTargetProtocol(protocol);
    pModel->SetReadType(readType);
    for (int pass = 0; pass < 2; ++pass) {   // a second reading replaces the first
        CXmlReader model;
        if (model.OpenMemory(body, split)) pModel->ReadParameter(model);
    }
    CXmlReader language;
    if (language.OpenMemory(body + split, bodySize - split)) pModel->TranslateText(language);
    return 0;
}
