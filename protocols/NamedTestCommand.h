// Named test commands: one command of a command list (CKVTCommandList) sent to the ECU,
// and the text a user reads for its result.
//
// Result codes, with the manager's error code each leaves:
//   -1  the command could not be sent (no list, no command of that name, or one that
//       formats no request)                                        error code -1
//    0  the ECU's answer does not confirm the command              error code 8
//    1  confirmed: a whole 10-byte answer repeating the data       error code 0
//    2  the ECU refused the command (an answer of exactly 3 bytes) error code 7
//    3  no answer                                                  error code -1
#pragma once

#include "platform/Export.h"
#include "platform/String.h"

class CKVTCommandList;

enum ETestCommandResult {
    TEST_COMMAND_NOT_SENT = -1,
    TEST_COMMAND_NOT_CONFIRMED = 0,
    TEST_COMMAND_CONFIRMED = 1,
    TEST_COMMAND_REFUSED = 2,
    TEST_COMMAND_NO_ANSWER = 3,
};

// The named commands that start and end the function-test mode of a serial-line ECU.
inline constexpr const char16_t* FUNCTION_TEST_MODE_STARTING = u"Function Test Mode Starting";
inline constexpr const char16_t* FUNCTION_TEST_MODE_ENDING = u"Function Test Mode Ending";

// Sends the command of list named name; one of the result codes above.
KVTLL_EXPORT int KVTSendDataTestValue(CKVTCommandList* list, const wchar_t* name);
KVTLL_EXPORT int KVTSendDataTestValue(CKVTCommandList* list, const CString& strName);
// The user's text for a result code; a code outside the table leaves text unchanged.
KVTLL_EXPORT void KVTSendDataTestResultString(int result, CString& text);
