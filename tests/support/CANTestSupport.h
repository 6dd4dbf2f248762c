// Shared pieces of the CAN transport tests: the frames as the wire carries them, a sink
// that records what the read thread hands over, and a fixture that puts a CAN device on
// a pseudo-terminal served by the in-process simulator, the way the start-up does
// (default device on the port, then protocol 3 taking the open port over).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm/CANCommDevice.h"
#include "comm/CANFrameSink.h"
#include "comm/DeviceManager.h"
#include "comm/Logger.h"
#include "core/LogicalManager.h"
#include "sim/CanEcu.h"
#include "sim/Simulator.h"
#include "support/AnswerWindows.h"
#include "support/SimulatedCANDevice.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace cantest {

using Frame = std::vector<BYTE>;

// The device-code request (identifier 0x7C0, command 1) and its answer on 0x7B0 for the
// scenario's codes 21 03 4A 00 07.
inline const Frame kDeviceCodeRequest{0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04};
inline const Frame kModelCodeAnswer{0x01, 0x07, 0xB0, 0x21, 0x03, 0x4A, 0x00, 0x07, 0x00, 0x00, 0x00, 0xD8, 0x04};
// A model-code frame nobody asked for.
inline const Frame kStaleModelCode{0x01, 0x07, 0xB0, 0xEE, 0xEE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB7, 0x04};
// Broadcasts: a DTC status frame of group 0x1A3 (payload byte 0 = 0x81) and a data-list
// frame of 0x2C1; the sink keeps both identifiers.
inline const Frame kStatus1A3{0x01, 0x01, 0xA3, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x04};
inline const Frame kDataList2C1{0x01, 0x02, 0xC1, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xC3, 0x04};
// A status frame whose payload holds an end and a start marker.
inline const Frame kStatusMarkers{0x01, 0x01, 0xA3, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA7, 0x04};
// Error-number page requests of record identifier 0x1B5 (command 2, selector 1, pages 0
// and 1) and their answers on 0x1B5 (byte 3 = page).
inline const Frame kPage0Request{0x01, 0x07, 0xC0, 0x02, 0x00, 0x00, 0x00, 0xB5, 0x11, 0x00, 0x00, 0x61, 0x04};
inline const Frame kPage1Request{0x01, 0x07, 0xC0, 0x02, 0x00, 0x01, 0x00, 0xB5, 0x11, 0x00, 0x00, 0x60, 0x04};
inline const Frame kPage0Answer{0x01, 0x01, 0xB5, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xB4, 0x04};
inline const Frame kPage1Answer{0x01, 0x01, 0xB5, 0x01, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x4A, 0x04};
// A frame of an identifier nobody knows.
inline const Frame kUnknown310{0x01, 0x03, 0x10, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x13, 0x04};

inline Frame Concat(std::initializer_list<Frame> parts) {
    Frame all;
    for (const Frame& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Frame Tail(const Frame& frame, size_t count) { return Frame(frame.end() - static_cast<long>(count), frame.end()); }

inline CByteArray ToByteArray(const Frame& frame) {
    CByteArray bytes;
    for (BYTE b : frame) bytes.Add(b);
    return bytes;
}

inline Frame ToFrame(const CByteArray& bytes) { return Frame(bytes.begin(), bytes.end()); }

// Records every frame the read thread offers and every link report.
class RecordingSink : public ICANFrameSink {
public:
    // Identifiers kept as auto responses, and identifiers of batch answers.
    RecordingSink(std::set<WORD> kept, std::set<WORD> batch) : m_kept(std::move(kept)), m_batch(std::move(batch)) {}

    int StoreAutoResponse(CByteArray& frame) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_offered.push_back(ToFrame(frame));
        const bool kept = m_kept.count(CCANCommDevice::FrameId(frame.GetData())) > 0;
        if (kept) m_stored.push_back(ToFrame(frame));
        m_changed.notify_all();
        return kept ? 1 : 0;
    }
    int IsMessageQueueId(CByteArray& frame) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batch.count(CCANCommDevice::FrameId(frame.GetData())) > 0 ? 1 : 0;
    }
    void SetConnected(int bConnected) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_links.push_back(bConnected);
            m_changed.notify_all();
        }
        if (onLink) onLink(bConnected);
    }
    void EnableTimer(int bEnable) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timers.push_back(bEnable);
    }

    std::vector<Frame> Stored() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stored;
    }
    std::vector<Frame> Offered() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_offered;
    }
    std::vector<int> Links() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_links;
    }
    std::vector<int> Timers() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timers;
    }
    bool WaitStored(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_stored.size() >= count; });
    }
    // Waits for a link report of the state; true when one came.
    bool WaitLink(int bConnected, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            for (int link : m_links)
                if (link == bConnected) return true;
            return false;
        });
    }

    // Called on every link report, as the host's connection callback would be; set it
    // before the read thread starts.
    std::function<void(int)> onLink;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::set<WORD> m_kept;
    std::set<WORD> m_batch;
    std::vector<Frame> m_offered;
    std::vector<Frame> m_stored;
    std::vector<int> m_links;
    std::vector<int> m_timers;
};

// Timing of the tests (ms). What waits for an answer the simulator gives is wide, so a busy
// machine's late answer is not taken for a missing one: ReadData would send its request
// again, a batch pass its requests. Tests of a silent ECU wait these out: they take
// SilentTiming(). The read time-out stays short: once the link is up it is also what one
// silent read of the read thread lasts, and stopping the thread waits for that read.
struct Timing {
    int readTimeout = 100;
    int identificationTimeout = testsupport::kWideAnswerWindowMs;
    int requestTimeout = testsupport::kWideAnswerWindowMs;
    int responseTimeout = testsupport::kWideAnswerWindowMs;
    int retryCount = 3;
};

inline Timing SilentTiming() { return Timing{100, 100, 200, 300, 3}; }

// A log file of its own for a test.
class TempLog {
public:
    TempLog() : m_path(m_folder.File("can.log")) { EXPECT_TRUE(m_logger.Open(m_path.c_str())) << m_path; }
    CLogger* Logger() { return &m_logger; }
    std::string Text() const { return TempFolder::Read(m_path); }

private:
    TempFolder m_folder;
    std::string m_path;
    CLogger m_logger;
};

class CANDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Start(Timing{}); }

    // Gives the next device a log file of its own (before Start).
    void UseLog() { m_log = std::make_unique<TempLog>(); }
    // The log so far; stops the read thread first, so nothing is written meanwhile.
    std::string LogText() {
        m_device->EnableReadThread(0);
        return m_log->Text();
    }

    // Waits until the read thread has routed count frames in all.
    bool WaitRouted(unsigned long count) const {
        return testsupport::WaitUntil([&] { return m_device->GetFramesRouted() >= count; });
    }

    void Start(const Timing& timing, const std::vector<ecusim::ScriptedAnswer>& answers = {}) {
        CLogicalManager* manager = CLogicalManager::GetInstance();
        manager->SetReadTimeout(timing.readTimeout);
        manager->SetDeviceIdentificationTimeout(timing.identificationTimeout);
        manager->SetRequestTimeout(timing.requestTimeout);
        manager->SetResponseTimeout(timing.responseTimeout);
        manager->SetRetryCount(timing.retryCount);

        ecusim::Scenario scenario;
        scenario.protocolCode = 'C';
        scenario.identification = {{"category", "21"},  {"modelUpper", "03"}, {"modelLower", "4A"},
                                   {"typeUpper", "00"}, {"typeLower", "07"}};
        scenario.answers = answers;
        m_sim = std::make_unique<ecusim::Simulator>(scenario);
        ASSERT_NO_FATAL_FAILURE(OpenSimulatedCANDevice(*m_sim, m_device));
        if (m_log) m_device->SetLogger(m_log->Logger());
        m_device->SetFrameSink(&m_sink);
        m_device->InitializeDataBuffer();
        m_device->EnableReadThread(1);
    }

    // A fresh device and simulator with other timing (the log stays).
    void Restart(const Timing& timing) {
        CDeviceManager::GetInstance()->DeInitializeDevice();
        m_sim.reset();
        Start(timing);
    }

    void TearDown() override {
        CDeviceManager::GetInstance()->DeInitializeDevice();
        m_sim.reset();
        m_log.reset();
    }

    ecusim::CanEcu& Ecu() { return dynamic_cast<ecusim::CanEcu&>(m_sim->GetEcu()); }

    // One exchange through the device; the answer as it was copied.
    int Exchange(const Frame& request, Frame& answer, int nAsked = CCANCommDevice::FRAME_SIZE) {
        answer.assign(static_cast<size_t>(nAsked), 0);
        unsigned char* buffer = answer.data();
        Frame command = request;
        int size = nAsked;
        const int result = m_device->ReadData(size, buffer, static_cast<int>(command.size()), command.data());
        answer.resize(result > 0 ? static_cast<size_t>(result) : 0);
        return result;
    }

    std::unique_ptr<TempLog> m_log;
    RecordingSink m_sink{{0x1A3, 0x2C1}, {0x1B5}};
    std::unique_ptr<ecusim::Simulator> m_sim;
    CCANCommDevice* m_device = nullptr;
};

}  // namespace cantest
