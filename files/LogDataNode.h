// CLogDataNode: the header block that opens every diagnostic log, eight rows saying which
// product, ECU, customer and dealer the log belongs to. Readers skip these eight lines
// and find the page's column titles next.
#pragma once

#include <vector>

#include "platform/Export.h"
#include "platform/RegistryKey.h"
#include "platform/String.h"
#include "platform/Types.h"

class CCSVWriter;

class KVTLL_EXPORT CLogDataNode {
public:
    CLogDataNode() = default;
    CLogDataNode(const CLogDataNode&) = default;
    CLogDataNode& operator=(const CLogDataNode&) = default;
    virtual ~CLogDataNode() = default;

    // Fills the fields from the manager (model name, connected ECU, model version), the
    // host profile (section "InputInfo") and the machine part of the settings store.
    void ReadInfo();
    // Empty fields that follow the model name in a log's header row.
    static constexpr int EMPTY_FIELDS_AFTER_MODEL_NAME = 10;

    // Reads the fields and writes the eight header rows; nothing for a null writer.
    void WriteLogHeader(CCSVWriter* writer);
    // A value of subKey under root as text, found by name ignoring case; empty when the key
    // or the value is missing. Values of any length are returned whole; the last argument
    // is not used.
    CString GetRegValue(HKEY root, CString subKey, CString valueName, DWORD size);
    // The fields of a log's first row (with its opening quote). Its last field, "::" and the
    // host's texts and model version each in quotes, is written with those inner quotes as
    // they are, so it is taken whole, from after its opening quote to the row's last quote.
    static std::vector<CString> SplitFirstRow(const CString& row);

    const CString& GetModelName() const { return m_strModelName; }
    const CString& GetFrameNumber1() const { return m_strFrameNumber1; }
    const CString& GetFrameNumber2() const { return m_strFrameNumber2; }
    const CString& GetTypeCodeUpper() const { return m_strTypeCodeUpper; }
    const CString& GetTypeCodeLower() const { return m_strTypeCodeLower; }
    const CString& GetCustomerCode() const { return m_strCustomerCode; }
    const CString& GetCustomerAddress() const { return m_strCustomerAddress; }
    const CString& GetDealerName() const { return m_strDealerName; }
    const CString& GetDealerNumber() const { return m_strDealerNumber; }
    const CString& GetCategoryCode() const { return m_strCategoryCode; }
    const CString& GetIdentification() const { return m_strIdentification; }

private:
    CString m_strModelName;
    CString m_strFrameNumber1;
    CString m_strFrameNumber2;
    CString m_strTypeCodeUpper;
    CString m_strTypeCodeLower;
    CString m_strCustomerCode;
    CString m_strCustomerAddress;
    CString m_strDealerName;
    CString m_strDealerNumber;
    CString m_strCategoryCode;
    CString m_strIdentification;
};
