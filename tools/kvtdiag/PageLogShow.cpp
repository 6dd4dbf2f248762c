/*
 * Works out which page wrote a log and reads the log back through that page's offline reader, with
 * the product's model loaded for names and units. Only tables holding at least one logged value
 * are shown, as text tables or in the JSON document. A CommandFailure from loading or reading
 * becomes a warning and a false return, so the caller shows the log as logged; a usage error is
 * passed on instead.
 */
#include "PageLogShow.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "DataListing.h"
#include "LogModel.h"
#include "Output.h"
#include "Session.h"
#include "core/LogicalManager.h"
#include "pages/InitialSettingsPageLogic.h"
#include "pages/SimpleDiagnosisPageLogic.h"

namespace {

// Samples of ReadDataListLog, deleted with the holder.
struct Samples {
    // The data-list reader fills this with one heap CArray<double, double> per table read; the
    // destructor deletes them even when a later step throws.
    CPtrArray list;
    ~Samples() {
        for (void* pSample : list) delete static_cast<CArray<double, double>*>(pSample);
    }
};

// The tables of which the log holds a value (a log may hold some tables only).
std::vector<CDataListPageLogic::STable*> Logged(const PageTables& tables) {
    std::vector<CDataListPageLogic::STable*> logged;
    for (CDataListPageLogic::STable* pTable : All(tables)) {
        for (void* pValue : pTable->m_arrValues) {
            // A table counts as logged once any of its values has at least one text; the break
            // stops at the first such value.
            if (static_cast<CDataListPageLogic::COfflineValue*>(pValue)->GetValueTexts().GetCount() > 0) {
                logged.push_back(pTable);
                break;
            }
        }
    }
    return logged;
}

CDataListPageLogic& PageFor(PageLogKind kind, CLogicalManager& manager) {
    if (kind == PageLogKind::SimpleDiagnosis) return *manager.GetSimpleDiagnosisPageLogic();
    if (kind == PageLogKind::InitialSettings) return *manager.GetInitialSettingsPageLogic();
    // Any other kind, DataList included, uses the data-list page.
    return *manager.GetDataListPageLogic();
}

}  // namespace

PageLogKind PageLogKindOf(const std::string& path, const std::vector<std::string>& firstRow) {
    const std::string name = std::filesystem::path(path).filename().string();
    // Only the file name is searched, not the directory: "X_LOG_DATA LIST_1.csv" gives DataList.
    const auto has = [&](const char* kind) { return name.find(std::string("_LOG_") + kind + "_") != std::string::npos; };
    if (has("SIMPLE DIAGNOSIS")) return PageLogKind::SimpleDiagnosis;
    if (has("INITIAL SETTING")) return PageLogKind::InitialSettings;
    if (has("DATA LIST")) return PageLogKind::DataList;
    // rfind at position 0 tests for the prefix, so a renamed data-list log is still known by a
    // first cell that starts with "TimeStamp : ".
    if (!firstRow.empty() && firstRow[0].rfind("TimeStamp : ", 0) == 0) return PageLogKind::DataList;
    return PageLogKind::None;
}

bool ShowPageLog(PageLogKind kind, const std::string& path, const std::string& product, const GlobalOptions& global,
                 nlohmann::json& document) {
    try {
        Session session(global);
        CString modelFile;
        CClassRef<CModelParameter> model = LoadLogModel(session, product, modelFile);
        CDataListPageLogic& page = PageFor(kind, session.Manager());
        const LogModelUse<CDataListPageLogic> use(page, model.Get());

        PageTables tables;
        CPtrArray read;
        CStringArray info;
        Samples samples;
        // Only the simple-diagnosis reader fills info; the other readers fill samples.list, which
        // is later counted as the number of table reads.
        const int nRead = kind == PageLogKind::SimpleDiagnosis
                              ? static_cast<CSimpleDiagnosisPageLogic&>(page).ReadSimpleDiagnosisLog(info, read, CString::FromUtf8(path))
                              : page.ReadDataListLog(read, samples.list, CString::FromUtf8(path));
        // Taken before the read count is checked, so what the reader put in read is handed over
        // even when the read failed.
        tables.Take(read);
        if (!nRead) throw CommandFailure("the page cannot read it");

        std::vector<std::string> infoTexts;
        for (const CString& text : info) infoTexts.push_back(ToUtf8(text));
        if (JsonOutput()) {
            document["model"] = ToUtf8(modelFile);
            document["tables"] = TablesJson(Logged(tables));
            if (kind == PageLogKind::SimpleDiagnosis) document["info"] = infoTexts;
            else document["reads"] = samples.list.GetSize();
            return true;
        }
        std::cout << "\n";
        if (kind == PageLogKind::SimpleDiagnosis) {
            std::cout << "Information:";
            for (const std::string& text : infoTexts)
                if (!text.empty()) std::cout << " " << text << ";";
            std::cout << "\n";
        } else {
            std::cout << samples.list.GetSize() << " table reads logged. ";
        }
        std::cout << "Last logged values, with the names and units of " << ToUtf8(modelFile) << ":\n";
        PrintTables(std::cout, Logged(tables));
        return true;
    } catch (const CommandFailure& failure) {
        if (failure.ExitCode() == kExitUsage) throw;   // a bad command line, not a missing model
        // Any other failure, for example no model for the product, leaves the log to be shown as
        // logged; false tells the caller so.
        Warn("the values of this log are shown as logged: no model to read them with (" + std::string(failure.what()) +
             ")");
        return false;
    }
}
