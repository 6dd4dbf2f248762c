/*
 * Keeps the history as a three-level tree: models under the manager, serial numbers under a model,
 * and customers under a serial number. The node types do the finding and appending at their own
 * level. Each Add and Remove walks down through FindModel and FindSerialNumber and does nothing
 * when a level is missing, so a model must be added before its serial numbers, and a serial number
 * before its customers. ReadHistory and WriteToXML use the two paths fixed at construction.
 */
#include "files/UserHistoryManager.h"

#include "env/Utility.h"
#include "files/UserHistoryNodes.h"
#include "env/StoreFile.h"
#include "files/XmlStoreFile.h"

const char16_t* const CUserHistoryManager::FILE_NAME = u"UserHistory.xml";
// The list node name is the model node's own name, so CreateNode and the model's Write use one
// string.
const char16_t* const CUserHistoryManager::LIST_NODE_NAME = CUserHistoryModel::NODE_NAME;

namespace {

constexpr const char16_t* kHistoryRoot = u"Xml";

}  // namespace

// The name given here goes to LocateStoreFile, so the manager can work on a file other than
// FILE_NAME.
CUserHistoryManager::CUserHistoryManager(CString fileName) {
    const SStoreFile file = LocateStoreFile(fileName);
    m_strReadPath = file.strReadPath;
    m_strWritePath = file.strWritePath;
}

// A successful read replaces all models held, so entries added since the last write are lost.
int CUserHistoryManager::ReadHistory() { return ReadXmlStore(*this, m_strReadPath); }

int CUserHistoryManager::WriteToXML() {
    return WriteXmlStore(m_strWritePath, kHistoryRoot, [this](CXmlWriter& writer) {
        for (int i = 0; i < GetChildCount(); ++i) GetModelAt(i)->Write(writer);
    });
}

void CUserHistoryManager::AddType(const CString& model) {
    if (!FindModel(model)) AddNode(new CUserHistoryModel(model));
}

void CUserHistoryManager::AddSerialNumber(const CString& model, const CString& serial) {
    if (CUserHistoryModel* pModel = FindModel(model)) pModel->AddSerialNumber(serial);
}

void CUserHistoryManager::AddCustomerInfo(const CString& model, const CString& serial, const CString& serial2,
                                          const CString& name, const CString& info) {
    CUserHistoryModel* pModel = FindModel(model);
    CUserHistorySerialNumber* pSerial = pModel ? pModel->FindSerialNumber(serial) : nullptr;
    if (pSerial) pSerial->AddCustomerInfo(name, serial2, info);
}

// When a file holds several models of one name, only the first, as FindModel returns it, is
// removed.
int CUserHistoryManager::RemoveType(const CString& model) { return RemoveChild(FindModel(model)); }

int CUserHistoryManager::RemoveSerialNumber(const CString& model, const CString& serial) {
    CUserHistoryModel* pModel = FindModel(model);
    // As with models, only the first serial number of that value is removed.
    return pModel ? pModel->RemoveChild(pModel->FindSerialNumber(serial)) : 0;
}

int CUserHistoryManager::RemoveCustomerInfo(const CString& model, const CString& serial, const CString& serial2,
                                            const CString& name, const CString& info) {
    CUserHistoryModel* pModel = FindModel(model);
    CUserHistorySerialNumber* pSerial = pModel ? pModel->FindSerialNumber(serial) : nullptr;
    // The customer must match on all three values exactly, info included, so a text that differs
    // only in its line ends is not found.
    return pSerial ? pSerial->RemoveChild(pSerial->FindCustomerInfo(name, serial2, info)) : 0;
}

CUserHistoryModel* CUserHistoryManager::FindModel(const CString& model) const {
    for (int i = 0; i < GetChildCount(); ++i)
        if (GetModelAt(i)->GetName() == model) return GetModelAt(i);
    return nullptr;
}

CUserHistoryModel* CUserHistoryManager::GetModelAt(int nIndex) const {
    return static_cast<CUserHistoryModel*>(GetChildAt(nIndex));
}

void CUserHistoryManager::UnicodeToAnsi(const CString& text, char*& out) const { CUtility::UnicodeToAnsi(text, out); }

CKVTXmlNode* CUserHistoryManager::CreateNode(const char16_t* pszName) const {
    if (CString(pszName) == LIST_NODE_NAME) return new CUserHistoryModel;
    return CKVTDataNode::CreateNode(pszName);
}

// The test looks at the source text, not the result, so an existing pair is not doubled. For
// example, "a\nb\r\nc" becomes "a\r\nb\r\nc", and a leading "\n" becomes "\r\n".
CString CUserHistoryManager::WithCRLF(const CString& text) {
    CString result;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t ch = text[i];
        if (ch == u'\n' && (i == 0 || text[i - 1] != u'\r')) result += u'\r';
        result += ch;
    }
    return result;
}
