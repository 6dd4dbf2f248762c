// CeQVSerialDataManager: the communication device of the eQV engines' tool flow. It
// switches the engine's ECU to diagnostic mode, reads its engine code (engine type,
// engine number, user ID), compares it with an engine data file (CeQVBinaryFileParser)
// and writes single one-byte "ECU character" settings.
//
// Frames are those of the serial line: SOH, command, sub-command, two address
// characters, two data characters, the XOR of bytes 1-6 as two upper-case hexadecimal
// digits, EOT (10 bytes). An answer runs from SOH to EOT; 01 15 04 is a refusal.
//   diagnostic mode   'E' 'B' "00" "01"   the answer repeats the request
//   engine code       'C' 'B' "DA" "00"   40 bytes: hexadecimal characters from byte 5
//                                         on, two per address from DA: type (DA-DB, bytes
//                                         5-8), number low half (DC-DD, 9-12) and high
//                                         half (DE-DF, 13-16), date (E0-E1, 17-20), user
//                                         ID (E2-E3, 21-24)
//   ECU character     'D' 'B' address data  the answer repeats the request
// Every exchange is one attempt: nothing is retried here. Answers carry the checksum of
// their bytes from 1 on, as the requests do; one that does not fit fails its exchange.
//
// It has no port of its own: it uses the port of the device manager's current device,
// looked up again for every exchange. An exchange holds the device manager's exchange
// lock (so no other request of the library goes out in between) and pauses that
// device's read thread, if it runs one, until the answer is in. The line keeps that
// device's settings: the host opens it as for the serial line (InitialDevice,
// UpdateProtocol(1): 9600 baud), the rate these engines are served at.
//
// Threads: one object belongs to one thread at a time; exchanges of other threads wait
// for the exchange lock.
#pragma once

#include <atomic>
#include <string>

#include "comm/CommunicationDevice.h"
#include "platform/Collections.h"
#include "platform/Export.h"
#include "platform/Types.h"

class CDeviceManager;

// CompareEngTypeAndNumber's result.
enum ENG_CODE_ERROR {
    ENG_CODE_NOT_READ = -1,      // no engine code has been read: nothing to compare
    ENG_CODE_MATCH = 0,
    ENG_CODE_TYPE_DIFFERS = 1,
    ENG_CODE_NUMBER_DIFFERS = 2,
    ENG_CODE_BOTH_DIFFER = 3,
};

class KVTLL_EXPORT CeQVSerialDataManager : public CCommunicationDevice {
public:
    static constexpr int FRAME_SIZE = 10;
    static constexpr int ENGINE_CODE_ANSWER_SIZE = 40;
    // 115 two-character addresses.
    static constexpr int ADDRESS_TABLE_SIZE = 230;
    static constexpr DWORD TRANSMISSION_GAP_MS = 100;
    // Addresses of the settings whose data this object forms itself.
    static constexpr const char* GOVERNOR_MODE_ADDRESS = "32";
    static constexpr const char* OIL_ALERT_MODE_ADDRESS = "33";
    static constexpr const char* DATE_HIGH_ADDRESS = "E0";
    static constexpr const char* DATE_LOW_ADDRESS = "E1";
    static constexpr const char* USER_ID_HIGH_ADDRESS = "E2";
    static constexpr const char* USER_ID_LOW_ADDRESS = "E3";
    // The first address of the engine code answer's characters.
    static constexpr int ENGINE_CODE_FIRST_ADDRESS = 0xDA;
    static constexpr int ENGINE_CODE_ADDRESSES = 16;

    // Uses pDeviceManager's port; the manager must outlive this object.
    explicit CeQVSerialDataManager(CDeviceManager* pDeviceManager);

    bool ChangeToDiagnosticMode();
    // Reads and keeps the engine type, number and user ID. A failed read forgets what an
    // earlier one kept.
    bool ReadEngineCode();
    // Writes the setting at index of the address table (2 x the address's place: an even
    // number 0-228). data: its first two characters, upper-case hexadecimal digits, for the
    // addresses whose data is not formed here. The user ID addresses need a successful ReadEngineCode first.
    // False, without sending, when anything is invalid; false when the ECU did not repeat
    // the request.
    bool WriteECUCharacter(int index, const char* data);
    // The two data characters WriteECUCharacter(index, data) would send now, into
    // characters (with a terminating zero); false when it would refuse.
    bool GetECUCharacterData(int index, const char* data, char characters[3]);

    // Compares with what ReadEngineCode kept; ENG_CODE_NOT_READ before a successful read.
    ENG_CODE_ERROR CompareEngTypeAndNumber(unsigned long type, unsigned long number) const;
    // Today (UTC) as a day count: 1 January 2000 is day 1.
    void GetGovernerModeRewriteDay(int& day);

    // One exchange, a single attempt: what the line held before is dropped, then the
    // request goes out. The answer's length, 0 when nothing went out or fewer than 2 bytes
    // came, -1 when the answer could not be realigned, its checksum characters are wrong
    // (logged) or there is no device.
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override;

    bool HasEngineCode() const { return m_bEngineCodeRead; }
    unsigned long GetEngineType() const { return m_nEngineType; }
    unsigned long GetEngineNumber() const { return m_nEngineNumber; }
    unsigned long GetUserID() const { return m_nUserID; }
    // The byte at an address of the last engine code answer (DA-E9); false when there is
    // no such answer or the address lies outside it.
    bool GetEngineCodeByte(int address, BYTE& value) const;
    const CByteArray& GetAddressTable() const { return m_arrAddressTable; }
    // The table index of a two-character address ("E0"), or -1 when it is not in the table.
    int GetAddressIndex(const char* address) const;

protected:
    void FormatCommand(CByteArray& frame, unsigned char command, unsigned char subCommand,
                       const unsigned char* address, const unsigned char* data);
    void FindCheckSum(CByteArray& frame);
    // Sends under the shared device's port lock: the count, or -1.
    int SendCommand(int nLength, unsigned char* pData);
    int WriteToFile(unsigned char* pData, unsigned long nLength);
    // 1 when the answer begins with SOH and ends with EOT.
    int IsDataFrameCorrect(unsigned char* pData, int nLength);
    // 1 when the answer's two characters before EOT are the exclusive-or of its bytes from
    // 1 up to them ("%02X"), or when it is a refusal.
    int IsCheckSumCorrect(unsigned char* pData, int nLength);
    // Realigns on the first EOT followed by SOH and reads the bytes dropped in front of
    // it: the length, or -1.
    int PerformFrameCorrection(unsigned char* pData, int nLength);

private:
    // The device manager's current device with an open port, or null.
    CCommunicationDevice* SharedDevice() const;
    // Sends frame and reads an answer of up to nAnswerSize bytes into answer: the result
    // of ReadData, with answer cut to what came.
    int Exchange(CByteArray& frame, int nAnswerSize, CByteArray& answer);
    // Exchanges a frame whose answer must repeat it: false on no answer, a refusal or
    // any difference (logged as pszMismatch when given).
    bool ExchangeEcho(CByteArray& frame, const char* pszMismatch);
    void KeepTransmissionGap() const;
    // The data characters of a write (see GetECUCharacterData) and its log line; null
    // when the write is refused.
    const char* FormECUCharacterData(int index, const char* data, char characters[3]);

    CDeviceManager* m_pDeviceManager;
    CByteArray m_arrAddressTable;
    unsigned long m_nEngineType = 0;
    unsigned long m_nEngineNumber = 0;
    unsigned long m_nUserID = 0;
    std::atomic<DWORD> m_dwLastTransmission{0};
    bool m_bEngineCodeRead = false;
    CByteArray m_arrEngineCodeAnswer;
};
