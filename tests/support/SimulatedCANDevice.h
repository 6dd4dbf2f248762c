// Opens the simulator's pseudo-terminal the way the start-up does: the default device on
// the port, then protocol 3 taking the open port over.
#pragma once

#include <gtest/gtest.h>

#include "comm/CANCommDevice.h"
#include "comm/DeviceManager.h"
#include "sim/Simulator.h"

// Starts the simulator and sets device to the CAN device on its port. Call it through
// ASSERT_NO_FATAL_FAILURE: a port that does not open fails the test.
inline void OpenSimulatedCANDevice(ecusim::Simulator& sim, CCANCommDevice*& device) {
    sim.Start();
    CDeviceManager* devices = CDeviceManager::GetInstance();
    devices->SetPortNo(CString::FromUtf8(sim.DevicePath()));
    devices->InitialDevice();
    ASSERT_TRUE(devices->GetCommunicationDevice()->IsOpen()) << sim.DevicePath();
    devices->UpdateProtocol(CDeviceManager::KVT_PROTOCOL_CAN);
    device = dynamic_cast<CCANCommDevice*>(devices->GetCommunicationDevice());
    ASSERT_NE(device, nullptr);
}
