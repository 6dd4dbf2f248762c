// Files, folders, the user's language and desktop; the installation folder is in
// platform/ModuleFolder.h.
//
// Paths are UTF-8 on the file system and use '/' between parts. None of these calls
// changes the current directory.
#pragma once

#include "platform/ModuleFolder.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

bool FolderExists(const CString& path);
bool FileExists(const CString& path);   // something that is not a folder
bool CreateFolder(const CString& path); // with its parents; true when the folder exists afterwards

struct DirEntry {
    CString name;
    bool isFolder;
};
// The entries of a folder except "." and "..", in the order the file system returns
// them; empty when the folder cannot be read.
std::vector<DirEntry> ListDirectory(const CString& folder);

// The user's language as a Windows-style language identifier, from the first set of
// LC_ALL, LC_MESSAGES and LANG ("de_DE.UTF-8" -> 0x407). A language whose country is not
// in the table gets the language's main identifier ("fr_XX" -> 0x40C); the C/POSIX
// locale and an unset environment give US English (0x409), the system's own language;
// a language not in the table gives 0x400 (no particular language).
WORD GetUserDefaultLangID();
void SetUserLangID(WORD langId);        // for tests; 0 reads the environment again
// The identifier of one locale name, as above.
WORD LangIDFromLocaleName(const CString& locale);

// The user's desktop folder (XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop);
// empty when there is none.
CString GetDesktopFolder();

// folder + '/' + name, without doubling a '/' that is already there; an empty folder
// gives the name alone.
CString JoinPath(const CString& folder, const CString& name);

// Makes a name that came from a file, the host or an ECU safe to use as one file-name
// component, however it is used in a path: '/', '\' and control characters become '_',
// and a name that is exactly "." or ".." becomes "_" or "__". Other characters are kept
// (dots inside a name too, as in "Model..xml"), so the name stays as it was meant; an
// empty name stays empty.
CString SafeFileNameComponent(const CString& name);
