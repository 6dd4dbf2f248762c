// Arbitrary bytes as a data-list or simple-diagnosis log, read back with the sample SL200
// model through both offline readers: they must never crash or read out of bounds, and
// the model's parameter items must keep all of their units (the offline values keep what
// the log has for themselves).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/KVTDataGroup.h"
#include "model/KVTDataItem.h"
#include "model/KVTDataList.h"
#include "model/ModelParameter.h"
#include "model/ParameterItem.h"
#include "pages/SimpleDiagnosisPageLogic.h"
#include "utillib/ClassRef.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/kvtll_fuzz_datalist_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

CModelParameter* Model() {
    static CClassRef<CModelParameter> model = [] {
        CClassRef<CModelParameter> loaded(new CModelParameter);
        loaded.Get()->SetTargetProtocol(1);
        loaded.Get()->SetIsOffline(1);
        loaded.Get()->ReadParameter(CString::FromUtf8(KVTLL_SAMPLE_DIR "/CONF/SL200/Operation/SL200.xml"));
        return loaded;
    }();
    return model.Get();
}

// The unit count of every parameter item of the model's data lists.
std::vector<int> UnitCounts(CModelParameter* pModel) {
    std::vector<int> counts;
    for (CKVTDataList* pList : {pModel->GetDataList(), pModel->GetSimpleDiagnosisDataList()}) {
        for (int g = 0; pList && g < pList->GetChildCount(); ++g) {
            const CKVTXmlNode* pGroup = pList->GetChildAt(g);
            for (int i = 0; i < pGroup->GetChildCount(); ++i)
                if (auto* pItem = dynamic_cast<CKVTDataItem*>(pGroup->GetChildAt(i)); pItem && pItem->GetParameterItem())
                    counts.push_back(pItem->GetParameterItem()->GetUnits().GetSize());
        }
    }
    return counts;
}

void DeleteTables(CPtrArray& tables) {
    for (void* pTable : tables) delete static_cast<CDataListPageLogic::STable*>(pTable);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    CModelParameter* pModel = Model();
    const std::vector<int> before = UnitCounts(pModel);
    if (before.empty()) std::abort();
    CSimpleDiagnosisPageLogic page;
    page.SetModelParameter(pModel);

    CPtrArray tables;
    CPtrArray samples;
    page.ReadDataListLog(tables, samples, CString::FromUtf8(path));
    for (void* pTable : tables) {
        for (void* pValue : static_cast<CDataListPageLogic::STable*>(pTable)->m_arrValues) {
            CString text;
            static_cast<CParameterItemValue*>(pValue)->GetDisplayValue(text);
        }
    }
    DeleteTables(tables);
    for (void* pSample : samples) delete static_cast<CArray<double, double>*>(pSample);

    CStringArray info;
    CPtrArray simple;
    const int nRead = page.ReadSimpleDiagnosisLog(info, simple, CString::FromUtf8(path));
    if (nRead == 1 && info.GetSize() != CSimpleDiagnosisPageLogic::INFO_ROWS) std::abort();
    DeleteTables(simple);

    if (UnitCounts(pModel) != before) std::abort();
    return 0;
}
