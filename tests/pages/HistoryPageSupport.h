// The all-history and on-board snapshot pages as the host drives them: the start-up of the
// DTC page tests, then the reports the host's callback receives from a history page.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pages/AllHistoryPageLogic.h"
#include "pages/DTCPageSupport.h"
#include "pages/DriveRecorderPageLogic.h"

namespace historypagetest {

using dtcpagetest::Text;
using HistoryRecord = CFreezePageLogic::SHistoryItemValues;
using SnapshotRecord = CDriveRecorderPageLogic::SDriveRecorderItemValues;

// What a host's callback received from a page whose record code is nRecordCode: every
// other code with its count (or the integer a flag points at), and the records it took over.
template <int nRecordCode, int nFlagCode>
struct Reports {
    std::vector<std::pair<int, int>> codes;
    std::vector<std::unique_ptr<HistoryRecord>> records;

    static void Callback(int nCode, void* pData, void* pContext) {
        auto* self = static_cast<Reports*>(pContext);
        if (nCode == nRecordCode) self->records.emplace_back(static_cast<HistoryRecord*>(pData));
        else if (nCode == nFlagCode) self->codes.push_back({nCode, *static_cast<int*>(pData)});
        else self->codes.push_back({nCode, CPageProgress::CountOf(pData)});
    }
    // The page's own codes: the handler's steps (4, and 6 sent by a CAN handler besides
    // the page's per-record 6) are left out on the history page.
    std::vector<std::pair<int, int>> PageCodes() const {
        std::vector<std::pair<int, int>> page;
        for (const auto& code : codes)
            if (nRecordCode != CAllHistoryPageLogic::PROGRESS_RECORD || (code.first != 4 && code.first != 6))
                page.push_back(code);
        return page;
    }
    std::vector<CString> Codes() const {
        std::vector<CString> out;
        for (const auto& record : records) out.push_back(record->m_strErrorCode);
        return out;
    }
    std::vector<std::vector<std::string>> Texts() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& record : records) {
            std::vector<std::string> texts;
            for (void* pValue : record->m_arrValues) texts.push_back(Text(pValue));
            out.push_back(texts);
        }
        return out;
    }
    std::vector<int> TimeStamps() const {
        std::vector<int> out;
        for (const auto& record : records) out.push_back(static_cast<SnapshotRecord*>(record.get())->m_nTimeStamp);
        return out;
    }
};

using HistoryReports = Reports<CAllHistoryPageLogic::PROGRESS_RECORD, CAllHistoryPageLogic::PROGRESS_LOG_MISMATCH>;
using SnapshotReports = Reports<CDriveRecorderPageLogic::PROGRESS_RECORD, 0>;

using Codes = std::vector<std::pair<int, int>>;

class HistoryPageTest : public dtcpagetest::DTCPageTest {
protected:
    ecusim::Scenario SampleScenario(const std::string& file) const {
        return ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/" + file);
    }
    // The host's start-up; the pages afterwards.
    CAllHistoryPageLogic* StartUpHistory() {
        StartUp();
        return Manager()->GetAllHistoryPageLogic();
    }
    CDriveRecorderPageLogic* StartUpSnapshot() {
        StartUp();
        return Manager()->GetDriveRecorderPageLogic();
    }
    std::filesystem::path HistoryLogFolder() const {
        return m_install->Base() / "CONF" / m_product / "Log" / "All DTC History";
    }
    std::filesystem::path SnapshotLogFolder() const {
        return m_install->Base() / "CONF" / m_product / "Log" / "Onboard Snapshot";
    }
};

}  // namespace historypagetest
