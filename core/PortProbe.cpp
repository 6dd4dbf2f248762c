#include "core/PortProbe.h"

#include "comm/DeviceManager.h"
#include "platform/SerialPort.h"

SPortProbe ProbePort(const CString& port) {
    CDeviceManager* pManager = CDeviceManager::GetInstance();
    CString previous;
    pManager->GetPortNo(previous);
    pManager->SetPortNo(port);
    pManager->InitialDevice();

    SPortProbe probe;
    CCommunicationDevice* pDevice = pManager->GetCommunicationDevice();
    if (!pDevice->IsOpen()) {
        probe.dwOpenError = CSerialPort::GetLastError();
    } else {
        CProtocolDetector detector(pDevice);
        probe.nProtocol = detector.DetectProtocol();
        probe.answerCode = detector.GetAnswerCode();
    }
    pManager->DeInitializeDevice();
    pManager->SetPortNo(previous);
    return probe;
}
