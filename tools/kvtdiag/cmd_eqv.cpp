// kvtdiag eqv: the eQV engines' tool flow.
//   eqv file FILE                    the engine type and number of an engine data file
//   eqv read [--file FILE]           switches the engine to diagnostic mode, reads its
//                                    engine code and compares it with the file
//   eqv write SETTING [DATA] [--file FILE] [--yes]
//                                    writes one setting after the engine was identified
//                                    (and matched the file, when one is given), with the
//                                    technician's confirmation, then reads it back
// The engine is reached on the port at the serial line's rate (9600 baud).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Command.h"
#include "Confirm.h"
#include "Output.h"
#include "Session.h"
#include "Startup.h"
#include "comm/DeviceManager.h"
#include "protocols/eqv/eQVBinaryFileParser.h"
#include "protocols/eqv/eQVSerialDataManager.h"

namespace {

// Filled only after the parser read the file. The type and number are what CompareEngTypeAndNumber
// takes when the engine is matched against the file.
struct EngineFile {
    std::string path;
    unsigned long type = 0;
    unsigned long number = 0;
    std::string text;   // the engine code and number ("RMNEV-70196")
};

// Reads an engine data file; throws CommandFailure naming the file and the reason.
EngineFile ReadEngineFile(const std::string& given) {
    // Absolute, so that the path shown can be used from any folder.
    const std::string path = std::filesystem::absolute(given).lexically_normal().string();
    CeQVBinaryFileParser parser;
    CString file = CString::FromUtf8(path);
    if (!parser.ReadBinaryData(file)) {
        // FILE_ERROR_NOT_OPENED gets the extra hint about a missing or unreadable file. Other
        // parser errors are reported with the parser's own text alone.
        const bool bNotOpened = parser.GetFileError() == CeQVBinaryFileParser::FILE_ERROR_NOT_OPENED;
        throw CommandFailure(path + ": " + ToUtf8(parser.GetFileErrorText()) +
                             (bNotOpened ? " (missing, unreadable or not a regular file)" : ""));
    }
    EngineFile engineFile;
    engineFile.path = path;
    // The type, number and code are read only after ReadBinaryData succeeded. On failure the
    // function has already thrown.
    parser.ReadEngineTypeAndNumber(engineFile.type, engineFile.number);
    CString text;
    parser.GetEngineCodeAndNumber(text);
    engineFile.text = ToUtf8(text);
    return engineFile;
}

// Joins the code for the type with the decimal number. For example, number 70196 gives
// "<code>-70196". The same form is used for the engine and for the comparison before and after a
// write.
std::string EngineText(unsigned long type, unsigned long number) {
    return ToUtf8(CeQVBinaryFileParser::GetEngineCode(type)) + "-" + std::to_string(number);
}

nlohmann::json FileJson(const EngineFile& file) {
    return {{"path", file.path}, {"type", file.type}, {"number", file.number}, {"engine", file.text}};
}

// The values come from the manager's last engine code read, so they reflect the read made when
// connecting, or the read-back after a write.
nlohmann::json EngineJson(const CeQVSerialDataManager& engine) {
    return {{"type", engine.GetEngineType()},
            {"number", engine.GetEngineNumber()},
            {"userId", engine.GetUserID()},
            {"engine", EngineText(engine.GetEngineType(), engine.GetEngineNumber())}};
}

// ENG_CODE_NOT_READ, and any value not listed, falls through to "engine code not read".
const char* ComparisonText(ENG_CODE_ERROR result) {
    switch (result) {
    case ENG_CODE_MATCH: return "match";
    case ENG_CODE_TYPE_DIFFERS: return "engine type differs";
    case ENG_CODE_NUMBER_DIFFERS: return "engine number differs";
    case ENG_CODE_BOTH_DIFFER: return "engine type and number differ";
    case ENG_CODE_NOT_READ: break;
    }
    return "engine code not read";
}

// Needs no session or port: only the file is parsed.
int File(const std::string& path) {
    const EngineFile file = ReadEngineFile(path);
    if (JsonOutput())
        SetResult({{"file", FileJson(file)}});
    else
        std::cout << "Engine data file " << path << "\n  engine type    " << file.type << "\n  engine number  "
                  << file.number << "\n  engine code    " << file.text << "\n";
    return kExitOk;
}

// A step with the engine failed: the interface gone explains it, else the engine's text;
// then what the run did before (after).
[[noreturn]] void ThrowEngineFailure(const PortChoice& port, const std::string& step, const std::string& text,
                                     const std::string& after = std::string()) {
    // InterfaceGone returns an empty string while the interface is still there; the engine's own
    // text is used then. The after text is added in both cases.
    const std::string gone = InterfaceGone(port, step);
    throw CommandFailure((gone.empty() ? text : gone) + after);
}

// The engine on the session's port, in diagnostic mode and identified.
class ConnectedEngine {
public:
    // The steps are ordered as follows. The line stops counting as a diagnosis, the device manager
    // is initialised, and the port is checked as open. The protocol is then set to serial before
    // the engine manager is made, and diagnostic mode comes before the engine code request. The
    // port is remembered only after both engine steps succeeded.
    ConnectedEngine(Session& session, const PortChoice& port) {
        session.SetDiagnosisStarted(false);   // the line now serves the engine's protocol
        CDeviceManager* devices = CDeviceManager::GetInstance();
        devices->SetActivScreen(u"eQV Engine");
        devices->InitialDevice();
        if (!devices->GetCommunicationDevice() || !devices->GetCommunicationDevice()->IsOpen())
            throw CommandFailure("the port " + port.device + " cannot be opened");
        devices->UpdateProtocol(CDeviceManager::KVT_PROTOCOL_SERIAL);
        m_engine = std::make_unique<CeQVSerialDataManager>(devices);
        m_engine->SetLogger(devices->GetLogger());
        session.SetActivity("switching the engine to diagnostic mode");
        if (!m_engine->ChangeToDiagnosticMode())
            ThrowEngineFailure(port, "the switch to diagnostic mode",
                               "the engine on " + port.device +
                                   " did not switch to diagnostic mode (no answer, a refusal or an answer that does not "
                                   "repeat the request; is an eQV engine connected and switched on?)");
        session.SetActivity("reading the engine code");
        if (!m_engine->ReadEngineCode())
            ThrowEngineFailure(port, "the engine code request",
                               "the engine on " + port.device +
                                   " did not give its engine code (no answer, a refusal or a malformed answer)");
        session.RememberPort();
    }
    // Deinitialises the shared device manager when the engine goes out of scope. Copying is
    // deleted so that this happens once per connection.
    ~ConnectedEngine() { CDeviceManager::GetInstance()->DeInitializeDevice(); }
    ConnectedEngine(const ConnectedEngine&) = delete;
    ConnectedEngine& operator=(const ConnectedEngine&) = delete;

    CeQVSerialDataManager& Engine() { return *m_engine; }

private:
    std::unique_ptr<CeQVSerialDataManager> m_engine;
};

// The file is read before the Session is made, so a bad file fails without touching the port.
int Read(const std::string& filePath, const GlobalOptions& global) {
    std::optional<EngineFile> file;
    if (!filePath.empty()) file = ReadEngineFile(filePath);
    Session session(global);
    const PortChoice& port = session.UsePort();
    ConnectedEngine connected(session, port);
    CeQVSerialDataManager& engine = connected.Engine();

    nlohmann::json members = {{"port", PortJson(port)}, {"ecu", EngineJson(engine)}};
    std::optional<ENG_CODE_ERROR> comparison;
    if (file) {
        // Compares the engine with the file's type and number. The result is kept both as a code
        // and as text for the output.
        comparison = engine.CompareEngTypeAndNumber(file->type, file->number);
        members["file"] = FileJson(*file);
        members["comparison"] = {{"code", *comparison}, {"text", ComparisonText(*comparison)}};
    }
    if (!JsonOutput()) {
        std::cout << "Engine on " << port.device << " (diagnostic mode)\n  engine type    " << engine.GetEngineType()
                  << "\n  engine number  " << engine.GetEngineNumber() << "\n  user ID        " << engine.GetUserID()
                  << "\n  engine code    " << EngineText(engine.GetEngineType(), engine.GetEngineNumber()) << "\n";
        if (file) std::cout << "  file           " << file->path << ": " << file->text << "\n";
    }
    // A mismatch still exits with kExitFailure and carries the members, so JSON holds the engine,
    // the file and the comparison.
    if (comparison && *comparison != ENG_CODE_MATCH)
        return Fail("the engine does not match " + file->path + ": " + ComparisonText(*comparison), std::nullopt,
                    kExitFailure, members);
    if (JsonOutput())
        SetResult(members);
    else if (file)
        std::cout << "The engine matches the engine data file.\n";
    return kExitOk;
}

// A setting the technician names, and the addresses it writes.
struct Setting {
    // The name the technician gives on the command line.
    const char* name;
    // These addresses are written in this order. The date and user ID use two addresses each, high
    // before low.
    std::vector<const char*> addresses;
};

// A function-local static, built once on first use. SettingAddresses and its checks read the same
// list.
const std::vector<Setting>& NamedSettings() {
    static const std::vector<Setting> settings = {
        {"governor-mode", {CeQVSerialDataManager::GOVERNOR_MODE_ADDRESS}},
        {"oil-alert-mode", {CeQVSerialDataManager::OIL_ALERT_MODE_ADDRESS}},
        {"date", {CeQVSerialDataManager::DATE_HIGH_ADDRESS, CeQVSerialDataManager::DATE_LOW_ADDRESS}},
        {"user-id", {CeQVSerialDataManager::USER_ID_HIGH_ADDRESS, CeQVSerialDataManager::USER_ID_LOW_ADDRESS}},
    };
    return settings;
}

// Only a to f are raised, which is enough for hexadecimal text. For example, "8e" becomes "8E".
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The index stays -1 until the engine resolves the address. The data holds the two characters to
// send.
struct PlannedWrite {
    std::string address;
    int index = -1;
    std::string data;
};

// What the write will send, validated in full before anything goes out. The user data
// is checked here already (before the port is touched); the formed data once the engine
// is identified.
std::vector<std::string> SettingAddresses(const std::string& setting, const std::string& data) {
    // A named setting takes no DATA, because the manager forms its value.
    for (const Setting& named : NamedSettings()) {
        if (setting != named.name) continue;
        if (!data.empty())
            throw CommandFailure("the setting " + setting + " takes no data: its value is formed from the engine or the date",
                                 std::nullopt, kExitUsage);
        return {named.addresses.begin(), named.addresses.end()};
    }
    // Any other setting is taken as an address. An address that belongs to a named setting is
    // refused, so its formed data cannot be replaced by typed data.
    const std::string address = Upper(setting);
    for (const Setting& named : NamedSettings())
        for (const char* formed : named.addresses)
            if (address == formed)
                throw CommandFailure("address " + address + " takes the data the setting " + named.name +
                                         " forms: write that setting",
                                     std::nullopt, kExitUsage);
    // A manager with no device, used only to look up addresses and check data before any port is
    // opened.
    CeQVSerialDataManager table(nullptr);
    if (table.GetAddressIndex(address.c_str()) < 0)
        throw CommandFailure("unknown setting '" + setting +
                                 "': give governor-mode, oil-alert-mode, date, user-id or an address of the ECU "
                                 "character table (32, 33, 86-8A, 8E-E3, EA-FF) with its DATA",
                             std::nullopt, kExitUsage);
    // Room for two characters and a terminating null.
    char characters[3];
    const std::string upperData = Upper(data);
    // DATA must be exactly two characters that GetECUCharacterData accepts for this address. For
    // example, "1" or "100" fails on length alone.
    if (upperData.size() != 2 || !table.GetECUCharacterData(table.GetAddressIndex(address.c_str()), upperData.c_str(), characters))
        throw CommandFailure("address " + address + " needs DATA of two hexadecimal digits (00-FF)", std::nullopt,
                             kExitUsage);
    return {address};
}

// The order keeps every refusal ahead of the first write. First come the confirmation means, the
// setting and its data, and the file. Then the connection, the file match and the forming of data
// for each address, and finally the technician's yes.
int Write(const std::string& setting, const std::string& data, const std::string& filePath, bool bYes,
          const GlobalOptions& global) {
    RequireConfirmationMeans(bYes, "eqv write");
    const std::vector<std::string> addresses = SettingAddresses(setting, data);
    std::optional<EngineFile> file;
    if (!filePath.empty()) file = ReadEngineFile(filePath);
    Session session(global);
    const PortChoice& port = session.UsePort();
    ConnectedEngine connected(session, port);
    CeQVSerialDataManager& engine = connected.Engine();
    // Captured before writing, so the read-back can show that the engine code stayed the same.
    const std::string engineText = EngineText(engine.GetEngineType(), engine.GetEngineNumber());
    if (file) {
        const ENG_CODE_ERROR comparison = engine.CompareEngTypeAndNumber(file->type, file->number);
        if (comparison != ENG_CODE_MATCH)
            throw CommandFailure("the engine " + engineText + " does not match " + file->path + " (" + file->text +
                                 "): " + ComparisonText(comparison) + "; nothing was written");
    }

    // For a named setting the data text is empty, and GetECUCharacterData forms the value itself.
    // All values are formed before the question is asked, so a failure leaves nothing written.
    std::vector<PlannedWrite> writes;
    for (const std::string& address : addresses) {
        PlannedWrite write;
        write.address = address;
        write.index = engine.GetAddressIndex(address.c_str());
        char characters[3];
        const std::string upperData = Upper(data);
        if (!engine.GetECUCharacterData(write.index, upperData.c_str(), characters))
            throw CommandFailure("the data for address " + address + " cannot be formed; nothing was written");
        // Assigning the char array reads it as a null-terminated string.
        write.data = characters;
        writes.push_back(write);
    }
    std::string plan;
    // Lists each write, for example "DA=01, DB=02", for the confirmation question.
    for (const PlannedWrite& write : writes) plan += (plan.empty() ? "" : ", ") + write.address + "=" + write.data;
    if (!Confirm(bYes, "Write " + setting + " (" + plan + ") to the engine " + engineText + " on " + port.device + "?"))
        throw CommandFailure("eQV write not confirmed: nothing was sent");

    session.SetActivity("writing " + setting);
    nlohmann::json written = nlohmann::json::array();
    std::string done;   // for the technician when a later write fails
    // Writes stop at the first one the engine does not confirm. The error then names the addresses
    // already written.
    for (const PlannedWrite& write : writes) {
        if (!engine.WriteECUCharacter(write.index, write.data.c_str()))
            ThrowEngineFailure(port, "the write to address " + write.address,
                               "the engine did not confirm the write of " + write.data + " to address " + write.address +
                                   " (no answer, a refusal or an answer that does not repeat the request)",
                               done.empty() ? std::string() : "; written before it: " + done);
        written.push_back({{"address", write.address}, {"data", write.data}});
        done += (done.empty() ? "" : ", ") + write.address + "=" + write.data;
    }

    // Read back: the engine code answer holds the settings DA to E9.
    session.SetActivity("reading back");
    // The read-back is a fresh engine code read, which also refreshes the type and number checked
    // next.
    if (!engine.ReadEngineCode())
        ThrowEngineFailure(port, "the read-back", "the written setting could not be read back: no engine code");
    if (EngineText(engine.GetEngineType(), engine.GetEngineNumber()) != engineText)
        throw CommandFailure("the engine code changed while writing: " + engineText + " is now " +
                             EngineText(engine.GetEngineType(), engine.GetEngineNumber()));
    for (size_t i = 0; i < writes.size(); ++i) {
        // The address text is read as hexadecimal. For example, "8E" gives 142.
        const int address = std::stoi(writes[i].address, nullptr, 16);
        BYTE value = 0;
        // An address the engine code answer does not hold is recorded as null, and the printout
        // reports that the write was confirmed only.
        if (!engine.GetEngineCodeByte(address, value)) {
            written[i]["readBack"] = nullptr;
            continue;
        }
        char text[3];
        // Formats the byte as two uppercase hex digits so it can be compared with the written
        // text. For example, byte 1 gives "01".
        std::snprintf(text, sizeof text, "%02X", value);
        written[i]["readBack"] = text;
        // Compares the characters against the std::string, not pointers.
        if (text != writes[i].data)
            throw CommandFailure("address " + writes[i].address + " reads back " + text + " after writing " + writes[i].data);
    }
    if (JsonOutput()) {
        SetResult({{"port", PortJson(port)}, {"ecu", EngineJson(engine)}, {"setting", setting}, {"written", written}});
        return kExitOk;
    }
    std::cout << "Wrote " << setting << " to the engine " << engineText << ":\n";
    // Each entry holds the address and data, plus readBack as text or null.
    for (const auto& entry : written) {
        std::cout << "  address " << entry["address"].get<std::string>() << "  data " << entry["data"].get<std::string>();
        if (entry["readBack"].is_null())
            std::cout << "  (confirmed by the engine; not readable back)\n";
        else
            std::cout << "  read back " << entry["readBack"].get<std::string>() << "\n";
    }
    return kExitOk;
}

CommandRegistration eqvCommand(
    "eqv", "eQV engines: engine data file, engine code, settings",
    {"kvtdiag eqv file eQV/RMNEV-70196.bin",
     {"kvtdiag eqv read --port /dev/ttyUSB0 --file eQV/RMNEV-70196.bin", "eQV engine"},
     {"kvtdiag eqv write date --port /dev/ttyUSB0", "eQV engine"},
     {"kvtdiag --json eqv write 8E 01 --yes --port /dev/ttyUSB0", "eQV engine"}},
    [](CLI::App& cmd, GlobalOptions& global) -> CommandRun {
        // State is shared by the subcommands and the runner. The path is bound to both FILE and
        // --file, and which records the subcommand that was parsed.
        auto which = std::make_shared<std::string>();
        auto path = std::make_shared<std::string>();
        auto setting = std::make_shared<std::string>();
        auto data = std::make_shared<std::string>();
        auto yes = std::make_shared<bool>(false);
        cmd.require_subcommand(1);
        CLI::App* file = cmd.add_subcommand("file", "Show an engine data file's engine type, number and code");
        file->fallthrough();
        file->add_option("FILE", *path, "An engine data file (128 bytes)")->required();
        // The callback runs once this subcommand is parsed, and records which one it was.
        file->callback([which] { *which = "file"; });
        CLI::App* read = cmd.add_subcommand("read", "Identify the engine and compare it with an engine data file");
        read->fallthrough();
        read->add_option("--file", *path, "The engine data file to compare with");
        read->callback([which] { *which = "read"; });
        CLI::App* write = cmd.add_subcommand("write", "Write one setting (asks for confirmation) and read it back");
        write->fallthrough();
        write->add_option("SETTING", *setting,
                          "governor-mode, oil-alert-mode, date, user-id, or an address of the ECU character table")
            ->required();
        write->add_option("DATA", *data, "Two hexadecimal digits, for an address");
        write->add_option("--file", *path, "Write only when the engine matches this engine data file");
        write->add_flag("--yes", *yes, "Do not ask for confirmation (needed when not run on a terminal)");
        write->callback([which] { *which = "write"; });
        // One subcommand is required, so when it was neither file nor read, it was write.
        return [=, &global] {
            if (*which == "file") return File(*path);
            if (*which == "read") return Read(*path, global);
            return Write(*setting, *data, *path, *yes, global);
        };
    });

}  // namespace
