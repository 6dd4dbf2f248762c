/*
 * Fills a CDeviceInfo from a catalogue or product-definition XML element, compares two records by
 * their five identification codes, and hands out the connected ECU's record. ReadAttributes reads
 * every code through ReadCode, and OnReadXmlFinish keeps only the "Value" of each "Serial" child.
 * GetConnected returns null until some owner has called InstallConnected.
 */
#include "catalogue/DeviceInfo.h"

#include <atomic>

#include "env/Utility.h"
#include "utillib/XmlReader.h"

namespace {

// A hexadecimal code attribute; "**" stands for every value.
DWORD ReadCode(const CXmlReader* pReader, const char16_t* pszName) {
    CString text = pReader->GetAttribute(pszName);
    // Formatting -1 as hex gives "ffffffff", the text of ANY_CODE, so "**" parses the same as that
    // written code.
    if (text == CString(u"**")) text.Format(u"%0x", -1);
    return static_cast<DWORD>(CUtility::_httoi(text));
}

// Each side may be the wildcard, so a catalogue entry with "**" matches any connected ECU's code
// and the reverse.
bool CodesMatch(DWORD a, DWORD b) { return a == b || a == CDeviceInfo::ANY_CODE || b == CDeviceInfo::ANY_CODE; }

// Stored with release and loaded with acquire, so a thread calling GetConnected sees a function
// installed on another thread.
std::atomic<CDeviceInfo* (*)()> g_pfnConnected{nullptr};

}  // namespace

CDeviceInfo* CDeviceInfo::GetConnected() {
    CDeviceInfo* (*pfn)() = g_pfnConnected.load(std::memory_order_acquire);
    return pfn ? pfn() : nullptr;
}

void CDeviceInfo::InstallConnected(CDeviceInfo* (*pfnGet)()) { g_pfnConnected.store(pfnGet, std::memory_order_release); }

CDeviceInfo::~CDeviceInfo() = default;

CDeviceInfo& CDeviceInfo::operator=(const CDeviceInfo& other) {
    if (this == &other) return *this;
    m_dwCategoryCode = other.m_dwCategoryCode;
    m_dwModelCodeUpper = other.m_dwModelCodeUpper;
    m_dwModelCodeLower = other.m_dwModelCodeLower;
    m_dwTypeCodeUpper = other.m_dwTypeCodeUpper;
    m_dwTypeCodeLower = other.m_dwTypeCodeLower;
    m_dwDataVersionCode = other.m_dwDataVersionCode;
    m_dwRewrite = other.m_dwRewrite;
    m_strDataVersionText = other.m_strDataVersionText;
    m_strName = other.m_strName;
    m_strModelFileName = other.m_strModelFileName;
    return *this;
}

// Every child element becomes a plain data node; OnReadXmlFinish then discards it.
CKVTXmlNode* CDeviceInfo::CreateNode(const char16_t*) const { return new CKVTDataNode(); }

void CDeviceInfo::ReadAttributes(CXmlReader* pReader) {
    m_dwCategoryCode = ReadCode(pReader, u"CategoryCode");
    m_dwModelCodeUpper = ReadCode(pReader, u"ModelCodeUpper");
    m_dwModelCodeLower = ReadCode(pReader, u"ModelCodeLower");
    m_dwTypeCodeUpper = ReadCode(pReader, u"TypeCodeUpper");
    m_dwTypeCodeLower = ReadCode(pReader, u"TypeCodeLower");
    m_dwDataVersionCode = ReadCode(pReader, u"DataVersionCode");
    m_dwRewrite = ReadCode(pReader, u"Rewrite");
    m_strName = pReader->GetAttribute(u"Name");
    m_strModelFileName = pReader->GetAttribute(u"ModelXmlName");
    m_nProtocol = CUtility::StrToIntW(pReader->GetAttribute(u"Protocol"));
}

int CDeviceInfo::OnReadXmlFinish(const char16_t* pszName, CKVTXmlNode*, CXmlReader* pReader) {
    // The name compares without case, so "serial" counts too; other children are only discarded.
    if (CString(pszName).CompareNoCase(u"Serial") == 0) m_arrSerials.Add(pReader->GetAttribute(u"Value"));
    return CHILD_DISCARD;
}

CStringArray CDeviceInfo::GetNameList() const {
    CStringArray names;
    // The bound includes the length so a trailing comma still yields an empty last entry: "A,B"
    // gives "A" and "B", "A," gives "A" and "", and an empty name gives one empty entry.
    for (int start = 0; start <= m_strName.GetLength();) {
        int end = m_strName.Find(u',', start);
        if (end < 0) end = m_strName.GetLength();
        names.Add(m_strName.Mid(start, end - start));
        start = end + 1;
    }
    return names;
}

bool CDeviceInfo::IsSameDevice(const CDeviceInfo& other) const {
    return CodesMatch(m_dwCategoryCode, other.m_dwCategoryCode) &&
           CodesMatch(m_dwModelCodeUpper, other.m_dwModelCodeUpper) &&
           CodesMatch(m_dwModelCodeLower, other.m_dwModelCodeLower) &&
           CodesMatch(m_dwTypeCodeUpper, other.m_dwTypeCodeUpper) &&
           CodesMatch(m_dwTypeCodeLower, other.m_dwTypeCodeLower);
}
