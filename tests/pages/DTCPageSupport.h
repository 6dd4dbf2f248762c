// The DTC page as the host drives it: a start-up against the simulator on a pseudo-terminal
// with the sample installation's catalogue and a sample product, then the page's reports
// collected as the host's callback receives them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/CSVReader.h"
#include "pages/DTCPageLogic.h"
#include "pages/PageProgress.h"
#include "sim/Scenario.h"
#include "support/StartupTestSupport.h"
#include "utillib/CSVData.h"
#include "values/ParameterItemValue.h"

namespace dtcpagetest {

using Record = CDTCPageLogic::SDTCItemUpdate;

// What a host's callback received: the codes with their data words (counts, or the
// integer a flag points at) and the records it took over.
struct Reports {
    std::vector<std::pair<int, int>> codes;   // every code but the records, in order
    std::vector<std::unique_ptr<Record>> records;

    static void Callback(int nCode, void* pData, void* pContext) {
        auto* self = static_cast<Reports*>(pContext);
        if (nCode == CDTCPageLogic::PROGRESS_DTC) {
            self->records.emplace_back(static_cast<Record*>(pData));
        } else if (nCode == CDTCPageLogic::PROGRESS_LOG_MISMATCH) {
            self->codes.push_back({nCode, *static_cast<int*>(pData)});
        } else {
            self->codes.push_back({nCode, CPageProgress::CountOf(pData)});
        }
    }
    // The codes the page itself sends (the handler's own steps, 4, left out); a handler's
    // per-record 6 follows the page's and is not kept either.
    std::vector<std::pair<int, int>> PageCodes() const {
        std::vector<std::pair<int, int>> page;
        bool bHistorySent = false;
        for (const auto& code : codes) {
            if (code.first == 4) continue;
            if (code.first == CDTCPageLogic::PROGRESS_HISTORY_COUNT) {
                if (bHistorySent) continue;
                bHistorySent = true;
            }
            page.push_back(code);
        }
        return page;
    }
    std::vector<CString> DTCCodes() const {
        std::vector<CString> out;
        for (const auto& record : records) out.push_back(record->GetDTCItem()->m_strErrorCode);
        return out;
    }
};

// The lines of a log after its eight header rows, split into fields.
inline std::vector<std::vector<std::string>> LogRows(const std::filesystem::path& path) {
    CCSVReader reader;
    std::vector<std::vector<std::string>> rows;
    if (!reader.Open(CString::FromUtf8(path.string()))) return rows;
    CString line;
    for (int i = 0; i < 8; ++i) reader.ReadLine(line, 1024);
    while (!reader.IsAtEnd()) {
        reader.ReadLine(line, 4096);
        std::vector<std::string> fields;
        CString field;
        for (int i = 0; CCSVData::GetCSVField(line, field, i); ++i) fields.push_back(field.ToUtf8());
        rows.push_back(fields);
    }
    return rows;
}

// A serial-line frame: 0x01, the characters, 0x04.
inline ecusim::Bytes SerialFrame(const std::string& text) {
    ecusim::Bytes bytes(text.size() + 2);
    bytes.front() = 0x01;
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    bytes.back() = 0x04;
    return bytes;
}

inline void PrintTo(const std::pair<int, int>& code, std::ostream* out) {
    *out << "(" << code.first << ", " << code.second << ")";
}

// The text a value shows in its current unit.
inline std::string Text(void* pValue) {
    CString text;
    static_cast<CParameterItemValue*>(pValue)->GetDisplayValue(text);
    return text.ToUtf8();
}

// The texts of a record's values in their current units.
inline std::vector<std::string> Texts(const Record& record) {
    std::vector<std::string> out;
    for (void* pValue : record.m_arrValues) out.push_back(Text(pValue));
    return out;
}

class DTCPageTest : public startuptest::StartupTest {
protected:
    // The sample's catalogue and a product's model definition (without its language
    // files, so the model's own texts show whatever the locale).
    void InstallSample(const std::string& product) {
        const std::filesystem::path sample(KVTLL_SAMPLE_DIR);
        m_install->WriteFile("ProductList.xml", commtest::ReadFile(sample / "ProductList.xml"));
        const std::string model = "CONF/" + product + "/Operation/" + product + ".xml";
        m_install->WriteFile(model, commtest::ReadFile(sample / model));
        m_product = product;
    }
    // Changes a text of the installed model definition (test data of its own).
    void EditModel(const std::string& from, const std::string& to) {
        const std::string relative = "CONF/" + m_product + "/Operation/" + m_product + ".xml";
        std::string text = commtest::ReadFile(m_install->Base() / relative);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        m_install->WriteFile(relative, text);
    }

    // The host's start-up; the DTC page afterwards.
    CDTCPageLogic* StartUp() {
        CLogicalManager* manager = Manager();
        EXPECT_EQ(manager->UpdateTargetProtocol(), CLogicalManager::STARTUP_OK) << manager->GetErrorCode();
        return manager->GetDTCPageLogic();
    }

    std::filesystem::path DTCLogFolder() const { return m_install->Base() / "CONF" / m_product / "Log" / "DTC"; }

    std::string m_product;
};

}  // namespace dtcpagetest
