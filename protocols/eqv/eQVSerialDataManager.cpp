/*
 * Drives eQV serial exchanges over the device manager's current device. FormatCommand builds a
 * ten-byte frame with its XOR checksum. ReadData sends it, then reads, realigns and checks the
 * answer while it holds the manager's exchange lock and pauses that device's read thread. Exchange
 * and ExchangeEcho wrap ReadData for the public operations: ReadEngineCode keeps the answer it
 * gets, while diagnostic mode and ECU character writes expect the request repeated back. The
 * constructor builds the address table, which maps even indexes to two-character addresses;
 * FormECUCharacterData chooses a write's data characters, forming some of them from the clock or
 * the kept user ID.
 */
#include "protocols/eqv/eQVSerialDataManager.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "comm/ControlBytes.h"
#include "comm/DeviceManager.h"
#include "platform/DateTime.h"
#include "platform/Time.h"
#include "session/SessionState.h"

namespace {

// Second byte of the three-byte refusal answer, checked by IsRefusal and IsCheckSumCorrect.
constexpr unsigned char NAK = 0x15;
// The day count is the day number less this, so that 1 January 2000 is day 1.
constexpr int kDayCountBase = 36525;

// Address ranges of the table, in ascending order.
constexpr struct {
    // Both bounds are inclusive: 2 + 5 + 86 + 22 = 115 addresses, which is ADDRESS_TABLE_SIZE / 2.
    int first;
    int last;
} kAddressRanges[] = {{0x32, 0x33}, {0x86, 0x8A}, {0x8E, 0xE3}, {0xEA, 0xFF}};

// Value 0-15 of a hexadecimal digit of either case; -1 for any other byte, which makes HexField
// reject the whole field.
int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only digits and upper-case A-F pass, so caller data such as "3f" is refused.
bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The count characters at offset read as a hexadecimal number; -1 when one is no digit.
long HexField(const CByteArray& answer, int offset, int count) {
    long value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = HexDigit(answer[offset + i]);
        if (digit < 0) return -1;
        // Each digit shifts in four bits: "01A2" goes 0, 0x1, 0x1A, 0x1A2 = 418.
        value = value << 4 | digit;
    }
    return value;
}

// The checksum characters of bytes 1 to nEnd - 1: their exclusive-or as "%02X".
void CheckSumText(const unsigned char* pData, int nEnd, char text[3]) {
    unsigned char check = 0;
    for (int i = 1; i < nEnd; ++i) check ^= pData[i];
    // A byte never needs more than two hexadecimal digits, so the size 3 holds both characters and
    // the terminating zero.
    std::snprintf(text, 3, "%02X", check);
}

// Only the length and the second byte are checked here, not SOH or EOT.
bool IsRefusal(const CByteArray& answer) { return answer.GetSize() == 3 && answer[1] == NAK; }

// The two data characters of a two-byte value's high or low byte ("%02X"); false when the
// value does not fit two bytes.
bool ByteCharacters(unsigned long value, bool bHigh, char out[3]) {
    // Day 9000 = 0x2328 gives "23" for the high byte and "28" for the low.
    if (value > 0xFFFF) return false;
    std::snprintf(out, 3, "%02X", static_cast<unsigned>(bHigh ? value >> 8 : value & 0xFF));
    return true;
}

}  // namespace

// Each address becomes its two upper-case hexadecimal characters, appended in range order. So 0x32
// sits at index 0, 0x33 at 2 and 0x86 at 4; an address's index is twice its place.
CeQVSerialDataManager::CeQVSerialDataManager(CDeviceManager* pDeviceManager) : m_pDeviceManager(pDeviceManager) {
    for (const auto& range : kAddressRanges) {
        for (int address = range.first; address <= range.last; ++address) {
            char text[3];
            std::snprintf(text, sizeof text, "%02X", address);
            m_arrAddressTable.Add(static_cast<BYTE>(text[0]));
            m_arrAddressTable.Add(static_cast<BYTE>(text[1]));
        }
    }
}

// Looked up again on every call. Null when there is no manager, no device, the device is this
// object itself, or its port is closed.
CCommunicationDevice* CeQVSerialDataManager::SharedDevice() const {
    if (!m_pDeviceManager) return nullptr;
    CCommunicationDevice* pDevice = m_pDeviceManager->GetCommunicationDevice();
    return pDevice && pDevice != this && pDevice->IsOpen() ? pDevice : nullptr;
}

void CeQVSerialDataManager::FindCheckSum(CByteArray& frame) {
    char text[3];
    // The checksum of bytes 1-6 goes into bytes 7 and 8. For 'E' 'B' "00" "01" the XOR is
    // 0x45^0x42^0x30^0x30^0x30^0x31 = 0x06, written as "06".
    CheckSumText(frame.GetData(), 7, text);
    frame[7] = static_cast<BYTE>(text[0]);
    frame[8] = static_cast<BYTE>(text[1]);
}

void CeQVSerialDataManager::FormatCommand(CByteArray& frame, unsigned char command, unsigned char subCommand,
                                          const unsigned char* address, const unsigned char* data) {
    // Sizing comes first so the indexed stores stay in range. The checksum comes last because it
    // reads bytes 1-6.
    frame.SetSize(FRAME_SIZE);
    frame[0] = SOH;
    frame[1] = command;
    frame[2] = subCommand;
    frame[3] = address[0];
    frame[4] = address[1];
    frame[5] = data[0];
    frame[6] = data[1];
    frame[9] = EOT;
    FindCheckSum(frame);
}

int CeQVSerialDataManager::WriteToFile(unsigned char* pData, unsigned long nLength) {
    // The device manager may have replaced its device since the last call.
    CCommunicationDevice* pDevice = SharedDevice();
    // No open shared device reports -1, the same as a failed send.
    if (!pDevice) return -1;
    return pDevice->SendData(static_cast<int>(nLength), pData);
}

int CeQVSerialDataManager::SendCommand(int nLength, unsigned char* pData) {
    // An empty or null buffer is refused before the device is looked up.
    if (nLength <= 0 || !pData) return -1;
    return WriteToFile(pData, static_cast<unsigned long>(nLength));
}

int CeQVSerialDataManager::IsDataFrameCorrect(unsigned char* pData, int nLength) {
    // Only the two ends are checked, so a three-byte refusal 01 15 04 passes. At least 2 bytes are
    // needed to read a distinct last byte.
    return nLength >= 2 && pData[0] == SOH && pData[nLength - 1] == EOT ? 1 : 0;
}

int CeQVSerialDataManager::IsCheckSumCorrect(unsigned char* pData, int nLength) {
    // A refusal (01 15 04) carries no checksum.
    if (nLength == 3 && pData[1] == NAK) return 1;
    // The exclusive-or of the bytes from 1 up to the checksum characters, as the requests'.
    if (nLength < 4) return 0;
    // For a ten-byte echo, nLength - 3 = 7, so bytes 1-6 are XORed and compared with bytes 7 and
    // 8, where FindCheckSum wrote them.
    char text[3];
    CheckSumText(pData, nLength - 3, text);
    return pData[nLength - 3] == static_cast<unsigned char>(text[0]) &&
                   pData[nLength - 2] == static_cast<unsigned char>(text[1])
               ? 1
               : 0;
}

int CeQVSerialDataManager::PerformFrameCorrection(unsigned char* pData, int nLength) {
    CCommunicationDevice* pDevice = SharedDevice();
    if (!pDevice) return -1;
    const DWORD window = static_cast<DWORD>(CSessionState::Get().GetSerialAnswerWindow());
    // An EOT followed directly by SOH is taken as the end of a stale answer and the start of the
    // wanted one. For example, i = 3 drops 4 bytes, shifts the rest to the front and reads 4 more
    // bytes into the freed tail.
    for (int i = 0; i + 1 < nLength; ++i) {
        if (pData[i] != EOT || pData[i + 1] != SOH) continue;
        const int dropped = i + 1;
        std::memmove(pData, pData + dropped, static_cast<size_t>(nLength - dropped));
        int nMissing = dropped;
        // Succeeds only if exactly the dropped count arrives within the answer window; the result
        // keeps the original length nLength.
        return pDevice->ReadPort(pData + nLength - dropped, &nMissing, window) == dropped ? nLength : -1;
    }
    // Without an EOT-SOH pair there is nothing to realign on.
    return -1;
}

void CeQVSerialDataManager::KeepTransmissionGap() const {
    const DWORD last = m_dwLastTransmission;
    // Zero means this object has sent nothing yet, so the first exchange goes out at once.
    if (last == 0) return;
    // Unsigned subtraction stays right across a tick-counter wrap. If 30 ms have passed since the
    // last send, it sleeps 70 ms.
    const DWORD elapsed = GetTickCount() - last;
    if (elapsed < TRANSMISSION_GAP_MS) Sleep(TRANSMISSION_GAP_MS - elapsed);
}

int CeQVSerialDataManager::ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize,
                                    unsigned char* pCommand) {
    // These failures return before the exchange lock is taken or the device is touched.
    if (GetWriteAttemptLimit() <= 0 || !pResponse || nResponseSize < 2) return -1;
    if (!m_pDeviceManager) return -1;
    // Held until return, so no other request through the manager can come between this send and
    // its read.
    CDeviceManager::CExchangeLock exchange(m_pDeviceManager);
    CCommunicationDevice* pDevice = SharedDevice();
    if (!pDevice) return -1;
    // A read thread of that device would take the answer away: it waits until this
    // exchange is over.
    const bool bResumeReading = pDevice->IsReadThreadRunning() != 0;
    if (bResumeReading) pDevice->EnableReadThread(0);
    // The destructor re-enables the read thread on every return path below, early failures
    // included.
    struct ResumeReading {
        CCommunicationDevice* pDevice;
        bool bResume;
        ~ResumeReading() {
            if (bResume) pDevice->EnableReadThread(1);
        }
    } resume{pDevice, bResumeReading};

    // Waits until at least TRANSMISSION_GAP_MS have passed since the previous send before the
    // input is cleared.
    KeepTransmissionGap();
    // An answer that came after its read window must not pass for this request's.
    pDevice->DropUnreadInput();
    const int sent = SendCommand(nCommandSize, pCommand);
    // Stamped even when the send failed, so the next exchange still keeps the gap.
    m_dwLastTransmission = GetTickCount();
    // A failed send is reported as 0, not -1.
    if (sent < 1) return 0;
    const DWORD window = static_cast<DWORD>(CSessionState::Get().GetSerialAnswerWindow());
    int nLength = nResponseSize;
    // nLength passes the buffer's capacity in; got is the count that came within the window.
    const int got = pDevice->ReadPort(pResponse, &nLength, window);
    if (got < 2) return 0;
    // A badly framed answer is realigned in place; on success it keeps the length got.
    const int framed = IsDataFrameCorrect(pResponse, got) ? got : PerformFrameCorrection(pResponse, got);
    // Only a positive length is checksum-checked; a -1 from realignment is returned as it is.
    if (framed > 0 && !IsCheckSumCorrect(pResponse, framed)) {
        LogText("Checksum error in the received data");
        return -1;
    }
    return framed;
}

int CeQVSerialDataManager::Exchange(CByteArray& frame, int nAnswerSize, CByteArray& answer) {
    // Sized first so ReadData has room for nAnswerSize bytes, then cut to the count read, or
    // emptied on 0 or -1.
    answer.SetSize(nAnswerSize);
    unsigned char* pAnswer = answer.GetData();
    int nSize = nAnswerSize;
    const int result = ReadData(nSize, pAnswer, frame.GetSize(), frame.GetData());
    answer.SetSize(result > 0 ? result : 0);
    return result;
}

bool CeQVSerialDataManager::ExchangeEcho(CByteArray& frame, const char* pszMismatch) {
    CByteArray answer;
    const int result = Exchange(frame, FRAME_SIZE, answer);
    if (result <= 0 || IsRefusal(answer)) return false;
    // Only a whole answer can repeat the request.
    for (int i = 0; i < FRAME_SIZE; ++i) {
        // All ten bytes, checksum and EOT included, must match; a shorter answer fails at its
        // first missing byte.
        if (i >= answer.GetSize() || answer[i] != frame[i]) {
            if (pszMismatch) LogText(pszMismatch);
            return false;
        }
    }
    return true;
}

bool CeQVSerialDataManager::ChangeToDiagnosticMode() {
    LogText("Changing the eQV device to Diagnostic Mode");
    CByteArray frame;
    FormatCommand(frame, 'E', 'B', reinterpret_cast<const unsigned char*>("00"),
                  reinterpret_cast<const unsigned char*>("01"));
    return ExchangeEcho(frame, nullptr);
}

bool CeQVSerialDataManager::ReadEngineCode() {
    LogText("Reading the engine code");
    // Cleared before sending, so a failed read leaves no earlier engine code behind.
    m_bEngineCodeRead = false;
    m_arrEngineCodeAnswer.RemoveAll();
    CByteArray frame;
    FormatCommand(frame, 'C', 'B', reinterpret_cast<const unsigned char*>("DA"),
                  reinterpret_cast<const unsigned char*>("00"));
    CByteArray answer;
    const int result = Exchange(frame, ENGINE_CODE_ANSWER_SIZE, answer);
    // Only a whole, aligned answer holds the fields.
    if (result != ENGINE_CODE_ANSWER_SIZE || IsRefusal(answer) || !IsDataFrameCorrect(answer.GetData(), result))
        return false;
    const long type = HexField(answer, 5, 4);
    const long numberHigh = HexField(answer, 13, 4);
    const long numberLow = HexField(answer, 9, 4);
    const long userID = HexField(answer, 21, 4);
    // One non-hexadecimal character in any field rejects the answer before any member is set.
    if (type < 0 || numberHigh < 0 || numberLow < 0 || userID < 0) return false;
    m_nEngineType = static_cast<unsigned long>(type);
    // The high half goes above the low half: high "0001" and low "86A0" give 0x186A0 = 100000.
    m_nEngineNumber = static_cast<unsigned long>(numberHigh) << 16 | static_cast<unsigned long>(numberLow);
    m_nUserID = static_cast<unsigned long>(userID);
    // The whole answer is kept so that GetEngineCodeByte can read any of its 16 address bytes
    // later.
    m_arrEngineCodeAnswer.Copy(answer);
    m_bEngineCodeRead = true;
    return true;
}

bool CeQVSerialDataManager::GetEngineCodeByte(int address, BYTE& value) const {
    const int place = address - ENGINE_CODE_FIRST_ADDRESS;
    if (!m_bEngineCodeRead || place < 0 || place >= ENGINE_CODE_ADDRESSES) return false;
    // DA is place 0 at characters 5-6, and E9 is place 15 at 35-36. E0, place 6, reads characters
    // 17-18.
    const long byte = HexField(m_arrEngineCodeAnswer, 5 + 2 * place, 2);
    if (byte < 0) return false;
    value = static_cast<BYTE>(byte);
    return true;
}

int CeQVSerialDataManager::GetAddressIndex(const char* address) const {
    // Matching is exact and case-sensitive against the upper-case table, so "e0" is not found.
    if (!address || std::strlen(address) != 2) return -1;
    // Steps in pairs so a match starts only on an address boundary; "E0" is place 89 and returns
    // 178.
    for (int index = 0; index + 1 < m_arrAddressTable.GetSize(); index += 2)
        if (m_arrAddressTable[index] == static_cast<BYTE>(address[0]) &&
            m_arrAddressTable[index + 1] == static_cast<BYTE>(address[1]))
            return index;
    return -1;
}

ENG_CODE_ERROR CeQVSerialDataManager::CompareEngTypeAndNumber(unsigned long type, unsigned long number) const {
    if (!m_bEngineCodeRead) return ENG_CODE_NOT_READ;
    const bool bTypeDiffers = type != m_nEngineType;
    const bool bNumberDiffers = number != m_nEngineNumber;
    // When both differ, that is reported ahead of either one alone.
    if (bTypeDiffers && bNumberDiffers) return ENG_CODE_BOTH_DIFFER;
    if (bTypeDiffers) return ENG_CODE_TYPE_DIFFERS;
    if (bNumberDiffers) return ENG_CODE_NUMBER_DIFFERS;
    return ENG_CODE_MATCH;
}

void CeQVSerialDataManager::GetGovernerModeRewriteDay(int& day) {
    // A clock set before the base date gives a negative count, which FormECUCharacterData refuses.
    day = static_cast<int>(CDateTime::GetCurrentUtcTime().GetDayNumber()) - kDayCountBase;
}

const char* CeQVSerialDataManager::FormECUCharacterData(int index, const char* data, char characters[3]) {
    // The index must be even and within the table so that it points at the first character of an
    // address.
    if (index < 0 || index % 2 != 0 || index + 1 >= m_arrAddressTable.GetSize()) return nullptr;
    const std::string_view address(reinterpret_cast<const char*>(m_arrAddressTable.GetData() + index), 2);
    characters[2] = '\0';
    // For these six addresses the caller's data is ignored: the mode addresses get fixed
    // characters, the date addresses today's day count and the user ID addresses the kept user ID.
    if (address == GOVERNOR_MODE_ADDRESS) {
        std::memcpy(characters, "04", 2);
        return "Governer Mode";
    }
    if (address == OIL_ALERT_MODE_ADDRESS) {
        std::memcpy(characters, "00", 2);
        return "Oil Alert Mode";
    }
    if (address == DATE_HIGH_ADDRESS || address == DATE_LOW_ADDRESS) {
        int day = 0;
        GetGovernerModeRewriteDay(day);
        // A negative day or one above 0xFFFF refuses the write. The high address takes bits 8-15
        // and the low address bits 0-7.
        if (day < 0 || !ByteCharacters(static_cast<unsigned long>(day), address == DATE_HIGH_ADDRESS, characters))
            return nullptr;
        return "Writing Current Date";
    }
    if (address == USER_ID_HIGH_ADDRESS || address == USER_ID_LOW_ADDRESS) {
        // Needs a successful ReadEngineCode; until then the user ID addresses are refused.
        if (!m_bEngineCodeRead || !ByteCharacters(m_nUserID, address == USER_ID_HIGH_ADDRESS, characters))
            return nullptr;
        return "Writing User ID";
    }
    // Any other address takes the first two characters of data, which must be upper-case
    // hexadecimal digits.
    if (!data || !IsUpperHexDigit(data[0]) || !IsUpperHexDigit(data[1])) return nullptr;
    std::memcpy(characters, data, 2);
    return "Writing ECU character data";
}

bool CeQVSerialDataManager::GetECUCharacterData(int index, const char* data, char characters[3]) {
    // Applies the same rules as WriteECUCharacter, but sends and logs nothing.
    return FormECUCharacterData(index, data, characters) != nullptr;
}

bool CeQVSerialDataManager::WriteECUCharacter(int index, const char* data) {
    char characters[3];
    const char* pszLogLine = FormECUCharacterData(index, data, characters);
    // A refused write sends nothing.
    if (!pszLogLine) return false;
    LogText(pszLogLine);
    CByteArray frame;
    // The address characters come straight from the table at index, already checked to hold both
    // bytes.
    FormatCommand(frame, 'D', 'B', m_arrAddressTable.GetData() + index, reinterpret_cast<const unsigned char*>(characters));
    return ExchangeEcho(frame, "Improper response data.");
}
