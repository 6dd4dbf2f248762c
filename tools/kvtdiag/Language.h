// The language of the model texts a command shows. The library takes a model's texts from
// the language file beside its definition (CONF/<product>/Operation/<model>.<CODE>.xml)
// whose code matches the user's locale, so a language chosen by code is applied as the
// locale it stands for.
#pragma once

#include <string>
#include <vector>

// The codes of the languages the library knows, in its order: USE, ENG, FRA, DEU, ITA,
// JPN, ESP.
std::vector<std::string> LanguageCodes();

// The codes of which the installation at baseFolder holds at least one language file, in
// the order above.
std::vector<std::string> InstalledLanguages(const std::string& baseFolder);

// The code as the files spell it when the installation has that language (any letter
// case); throws CommandFailure (exit 2) naming the languages installed otherwise. from
// says where the code came from ("--lang").
std::string CheckedLanguage(const std::string& code, const std::string& from, const std::string& baseFolder);

// Makes the library read the language files of this code (one of LanguageCodes()).
void UseLanguage(const std::string& code);
