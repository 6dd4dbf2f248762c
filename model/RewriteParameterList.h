// CRewriteParameterList: the "ParameterList" of the "RewriteMode" section (ECU settings a
// dealer may rewrite); CMaintenanceScheduleParameterList is the one of the
// "MaintananceScheduleList" section, of the same layout.
// Its children are the entries (CRewriteParameter), in model order.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"
#include "platform/Types.h"

class CRewriteParameter;
class CTRewriteParameterList;

class KVTLL_EXPORT CRewriteParameterList : public CKVTDataNode {
public:
    static const char16_t* const PARAMETER_NODE_NAME;   // "Parameter"

    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;
    void ReadAttributes(CXmlReader* pReader) override;
    // Each entry takes its texts from the language file's section.
    void TranslateText(const CTRewriteParameterList& table);

    int GetParameterCount() const { return GetChildCount(); }
    CRewriteParameter* GetParameter(int nIndex) const;

    // Key of the parameter item whose value is non-zero while the ECU stores a write.
    const CString& GetE2PActiveParamKey() const { return m_strE2PActiveParamKey; }
    // Command byte of writes.
    BYTE GetSFT() const { return m_bySFT; }

protected:
    ~CRewriteParameterList() override = default;

private:
    CString m_strE2PActiveParamKey;
    BYTE m_bySFT = 0;
};

class KVTLL_EXPORT CMaintenanceScheduleParameterList : public CRewriteParameterList {
protected:
    ~CMaintenanceScheduleParameterList() override = default;
};
