/*
 * Maps the library's language locales to the codes of its language files and back. Codes are not
 * hard-coded: CodeOf sets each locale, asks the library for the model-file extension, then clears
 * the locale. InstalledLanguages scans an installation for language files, CheckedLanguage checks
 * a user's code against them, and UseLanguage sets the locale of a code.
 */
#include "Language.h"

#include <filesystem>

#include "Command.h"
#include "Output.h"
#include "Suggest.h"
#include "Text.h"
#include "model/ModelParameter.h"
#include "platform/FileSystem.h"

namespace {

// The locales whose language files the library knows, in its order.
constexpr WORD kLanguageIds[] = {0x409, 0x809, 0x40C, 0x407, 0x410, 0x411, 0x40A};

// Leaves the user language ID at 0, so every call of LanguageCodes resets a language set by
// UseLanguage; UseLanguage must therefore come after LanguageCodes, InstalledLanguages and
// CheckedLanguage.
std::string CodeOf(WORD langId) {
    SetUserLangID(langId);
    CString code;
    CModelParameter::GetLangModelExt(code);
    SetUserLangID(0);
    return code.ToUtf8();
}

}  // namespace

std::vector<std::string> LanguageCodes() {
    std::vector<std::string> codes;
    for (WORD id : kLanguageIds) codes.push_back(CodeOf(id));
    return codes;
}

std::vector<std::string> InstalledLanguages(const std::string& baseFolder) {
    // <install>/CONF/<product>/Operation/<model>.<CODE>.xml
    std::vector<bool> found(std::size(kLanguageIds), false);
    const std::vector<std::string> codes = LanguageCodes();
    std::error_code error;
    // With error_code, a missing CONF or Operation folder yields no entries instead of throwing.
    for (const auto& product : std::filesystem::directory_iterator(std::filesystem::path(baseFolder) / "CONF", error))
        for (const auto& file : std::filesystem::directory_iterator(product.path() / "Operation", error)) {
            const std::filesystem::path name = file.path().filename();
            if (name.extension() != ".xml") continue;
            // "Model.DEU.xml" has the stem "Model.DEU", whose extension is ".DEU"; "Model.xml"
            // gives an empty code that matches nothing.
            const std::string code = name.stem().extension().string();   // ".DEU"
            for (size_t i = 0; i < codes.size(); ++i)
                if (code == "." + codes[i]) found[i] = true;
        }
    std::vector<std::string> installed;
    for (size_t i = 0; i < codes.size(); ++i)
        if (found[i]) installed.push_back(codes[i]);
    return installed;
}

std::string CheckedLanguage(const std::string& code, const std::string& from, const std::string& baseFolder) {
    const std::vector<std::string> installed = InstalledLanguages(baseFolder);
    for (const std::string& candidate : installed)
        if (SameName(candidate, code)) return candidate;
    const std::string has = installed.empty() ? "no language files"
                                              : "language files of " + Joined(installed) + " only";
    // Exits with the usage code; the message lists the installed codes and adds DidYouMean's
    // suggestion.
    throw CommandFailure("the language '" + code + "' (" + from + ") is not installed: the installation " + baseFolder +
                             " has " + has + DidYouMean(code, installed),
                         std::nullopt, kExitUsage);
}

void UseLanguage(const std::string& code) {
    // Only an exact code sets a locale; an unknown code leaves the language as it is.
    const std::vector<std::string> codes = LanguageCodes();
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == code) SetUserLangID(kLanguageIds[i]);
}
