// Which protocol the interface on a port names, asked as a start-up asks it but without
// starting a diagnosis: for finding the port an interface is on. The port is opened as a
// start-up opens it, exclusively, so a port another program holds is left alone (nothing
// is written to it); the protocol inquiry is sent (its own attempts and pauses bound the
// time); the port is closed again. It works on the device manager's port: not while a
// diagnosis is under way.
#pragma once

#include "core/ProtocolDetector.h"
#include "platform/String.h"
#include "platform/Types.h"

struct SPortProbe {
    DWORD dwOpenError = 0;   // the serial port's error when it could not be opened (not asked then)
    int nProtocol = CProtocolDetector::NO_ANSWER;   // as CProtocolDetector::DetectProtocol
    unsigned char answerCode = 0;                   // as CProtocolDetector::GetAnswerCode
};

SPortProbe ProbePort(const CString& port);
