// The settings an ECU keeps in its memory, as kvtdiag rewrite and kvtdiag maintenance show
// and change them through their page:
//
//   show                  the current values with their units and choices
//   set KEY=VALUE ...     every value checked first (nothing is sent when one is wrong),
//                         old -> new shown, confirmation asked (--yes without a terminal),
//                         the changed values written and each read back; the result per
//                         value: confirmed, or why not. Ctrl-C during the write stops after
//                         the value under way (a value is never left half written; more
//                         Ctrl-Cs do not change that) and tells what was and was not
//                         written.
//
// A KEY is the entry's language id ("RW_IDLE"), its parameter key ("LF_IDLE") or its
// name, in any letter case; the dealer entries of the rewrite page are DEALER_NAME and
// DEALER_NO.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"

class CRewritePageBase;
class CRewriteTable;
class CLogicalManager;
struct SUpdateCB;

// One of the two pages, as the commands use it.
struct SettingsPage {
    std::string command;   // "rewrite", "maintenance"
    std::string title;     // "rewrite-mode settings", "maintenance schedule"
    std::function<CRewritePageBase&(CLogicalManager&)> page;
    // A new table of the page's entries, and an empty one of the same class.
    std::function<CRewriteTable*(CLogicalManager&)> newTable;
    std::function<CRewriteTable*()> newEmptyTable;
    std::function<int(CLogicalManager&, CRewriteTable*, SUpdateCB*)> read;
    std::function<int(CLogicalManager&, CRewriteTable*, SUpdateCB*)> write;
};

struct SettingsOptions {
    bool yes = false;
    std::vector<std::string> assignments;   // KEY=VALUE
    CLI::App* show = nullptr;
    CLI::App* set = nullptr;
};

// Adds the "show" and "set" subcommands to cmd and returns the run.
CommandRun AddSettingsCommands(CLI::App& cmd, GlobalOptions& global, SettingsPage page);
