/*
 * Resolves a product name typed on the command line against the catalogue's product list.
 * FindListedProduct walks every product's names and returns the first one equal to the trimmed
 * input, ignoring case. Along the way it sorts the other names into installed and merely listed
 * ones. When nothing matches, Suggestion builds the hint for the usage failure.
 */
#include "ProductName.h"

#include <algorithm>
#include <vector>

#include "Command.h"
#include "Output.h"
#include "Session.h"
#include "Suggest.h"
#include "Text.h"
#include "catalogue/DeviceInfoList.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"

namespace {

bool IsInstalled(const CString& name, const CStringArray& folders) {
    return std::find(folders.begin(), folders.end(), name) != folders.end();
}

// "(did you mean 'LF400'?)" from the installed products first, then from every listed
// one; without a close name, the installed ones.
std::string Suggestion(const std::string& typed, const std::vector<std::string>& installed,
                       const std::vector<std::string>& listed) {
    // Installed names are tried first, so a close installed name is offered before any close name
    // from the whole list.
    for (const auto* names : {&installed, &listed})
        if (const std::string close = DidYouMean(typed, *names); !close.empty()) return close;
    return installed.empty() ? " (no product of it is installed)" : " (installed: " + Joined(installed) + ")";
}

}  // namespace

ListedProduct FindListedProduct(Session& session, const std::string& typed) {
    session.LoadCatalogue();
    CLogicalManager& manager = session.Manager();
    const CDeviceInfoList& catalogue = *manager.GetDeviceInfoList();
    // An input made only of blanks trims to empty, matches nothing and ends in the failure below.
    CString wanted = CString::FromUtf8(typed);
    wanted.Trim();
    CStringArray folders;
    manager.ReadInstalledProducts(folders);
    std::vector<std::string> installed, listed;
    for (int i = 0; i < catalogue.GetProductCount(); ++i) {
        const CDeviceInfo* pProduct = catalogue.GetProductAt(i);
        for (CString name : pProduct->GetNameList()) {
            name.Trim();
            // A product matches on any of its names, and the returned name is the list's own
            // spelling, trimmed.
            if (!wanted.IsEmpty() && name.EqualsNoCase(wanted)) return {ToUtf8(name), pProduct};
            (IsInstalled(name, folders) ? installed : listed).push_back(ToUtf8(name));
        }
    }
    // listed is made to hold every name, installed first, so the second DidYouMean pass searches
    // them all.
    listed.insert(listed.begin(), installed.begin(), installed.end());
    throw CommandFailure("no product \"" + typed + "\" in the product list " +
                             ToUtf8(CPathInfo::GetInstance()->GetProductListFile()) +
                             Suggestion(typed, installed, listed) + "; 'kvtdiag products' lists them",
                         std::nullopt, kExitUsage);
}

CLI::Option* TakesProduct(CLI::Option* option) { return option->type_name("PRODUCT"); }
