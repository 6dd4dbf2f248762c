// CUserHistoryManager: the user history, which product models, serial numbers and
// customers the user has worked with, so that the host can offer them again. Held in
// "UserHistory.xml" (nodes in UserHistoryNodes.h), in the folder LocateStoreFile gives:
// the installation, or the user's own folder when the installation cannot be written.
//
// The manager is a counted node: create it with new and hold it with a CClassRef.
#pragma once

#include "model/KVTDataNode.h"
#include "platform/Export.h"
#include "platform/String.h"

class CUserHistoryModel;

class KVTLL_EXPORT CUserHistoryManager : public CKVTDataNode {
public:
    static const char16_t* const FILE_NAME;        // "UserHistory.xml"
    static const char16_t* const LIST_NODE_NAME;   // "Model"

    explicit CUserHistoryManager(CString fileName);

    // Reads the file in place of what is held: 1 when it was read; 0 when it does not
    // open (missing, or not a well-formed document), and everything held stays.
    int ReadHistory();
    // Writes the whole history; 1 when the file was replaced, 0 when it could not be
    // (the old file then stays as it was).
    int WriteToXML();

    // Appends a model unless one of that name is there already.
    void AddType(const CString& model);
    // Appends a serial number to the model unless it has it already; nothing when the
    // model is not there.
    void AddSerialNumber(const CString& model, const CString& serial);
    // Appends a customer to the model's serial number unless one with the same name,
    // second serial number and text is there; nothing when model or serial is not there.
    void AddCustomerInfo(const CString& model, const CString& serial, const CString& serial2, const CString& name,
                         const CString& info);

    // Remove the model with its serial numbers and customers, one serial number of a model
    // with its customers, or one customer (the three values as AddCustomerInfo takes them):
    // 1, or 0 when there is none such (nothing changes).
    int RemoveType(const CString& model);
    int RemoveSerialNumber(const CString& model, const CString& serial);
    int RemoveCustomerInfo(const CString& model, const CString& serial, const CString& serial2, const CString& name,
                           const CString& info);

    // The model of that name, or null.
    CUserHistoryModel* FindModel(const CString& model) const;
    CUserHistoryModel* GetModelAt(int nIndex) const;
    // The text in the narrow encoding in a new buffer the caller frees with delete[]
    // (see CUtility::UnicodeToAnsi).
    void UnicodeToAnsi(const CString& text, char*& out) const;
    // "Model" makes a model node; anything else is skipped.
    CKVTXmlNode* CreateNode(const char16_t* pszName) const override;

    // The file read and the file written (see LocateStoreFile).
    const CString& GetReadPath() const { return m_strReadPath; }
    const CString& GetWritePath() const { return m_strWritePath; }
    // The text with every line feed that has no carriage return before it given one, as
    // customer texts are held.
    static CString WithCRLF(const CString& text);

protected:
    ~CUserHistoryManager() override = default;

private:
    CString m_strReadPath;
    CString m_strWritePath;
};
