// The library's own cost of one request/response exchange. All three benchmarks move the
// same 13-byte request and 13-byte answer over the same pseudo-terminal, answered by the
// in-process simulator, so the line and the simulator cost the same in each:
//   BM_BareExchange      write() and poll()/read() on the port's descriptor;
//   BM_PortExchange      the platform serial port (time-out model);
//   BM_ReadDataExchange  CDeviceManager::ReadData: exchange lock, device, port lock, the
//                        attempt rules and the debug log written to its file.
// ReadData minus Bare is what the library adds to an exchange.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "comm/DeviceManager.h"
#include "env/PathInfo.h"
#include "platform/FileSystem.h"
#include "platform/SerialPort.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

const std::vector<uint8_t> kRequest{0x01, 0x07, 0xC0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6, 0x04};
constexpr int kAnswerSize = 13;

const char* const kScenario = R"(<EcuScenario name="bench">
  <Interface protocol="C"/>
  <Answers>
    <Answer request="01 07 C0 01 00 00 00 00 00 00 00 C6 04" reply="01 07 B0 06 12 34 56 78 00 00 00 B9 04"/>
  </Answers>
</EcuScenario>)";

// A device that only sends and reads with the base's rules: no protocol pacing, so the
// measurement holds no wait the protocols prescribe.
class PlainDevice : public CCommunicationDevice {
public:
    int ReadData(int& nResponseSize, unsigned char*& pResponse, int nCommandSize, unsigned char* pCommand) override {
        if (SendData(nCommandSize, pCommand) <= 0) return -1;
        int nLength = nResponseSize;
        return ReadPort(pResponse, &nLength, 2000);   // first bytes: room for a busy machine
    }
};

CCommunicationDevice* MakePlainDevice() { return new PlainDevice(); }

// The simulator and a device manager on its line, with the debug log in a temporary
// installation folder. Each benchmark sets one up and takes it down again, so what runs
// after it (in the same process) finds the manager, the device factory and the
// installation folder as they were.
class ExchangeLine {
public:
    ExchangeLine() {
        char pattern[] = "/tmp/kvtll-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        SetModuleFolder(CString::FromUtf8(m_folder.string()));
        CPathInfo::DestroyInstance();
        m_sim = std::make_unique<ecusim::Simulator>(ecusim::ParseScenario(kScenario));
        m_sim->Start();
        m_manager = CDeviceManager::GetInstance();
        m_manager->SetPortNo(CString::FromUtf8(m_sim->DevicePath()));
        m_manager->InitialDevice();
        m_previousFactory = CDeviceManager::SetCANCommDeviceFactory(&MakePlainDevice);
        m_manager->UpdateProtocol(3);   // takes the open port over
        if (!Port()) throw std::runtime_error("the simulator's line did not open");
    }
    ~ExchangeLine() {
        delete m_manager;
        CDeviceManager::SetCANCommDeviceFactory(m_previousFactory);
        m_sim->Stop();
        SetModuleFolder(CString());
        CPathInfo::DestroyInstance();
        std::filesystem::remove_all(m_folder);
    }
    ExchangeLine(const ExchangeLine&) = delete;
    ExchangeLine& operator=(const ExchangeLine&) = delete;

    CDeviceManager* Manager() { return m_manager; }
    CSerialPort* Port() { return m_manager->GetCommunicationDevice()->GetHandle(); }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<ecusim::Simulator> m_sim;
    CDeviceManager* m_manager = nullptr;
    CDeviceManager::CommDeviceFactory m_previousFactory = nullptr;
};

void BM_BareExchange(benchmark::State& state) {
    ExchangeLine line;
    const int fd = line.Port()->GetFd();
    uint8_t answer[kAnswerSize];
    for (auto _ : state) {
        if (write(fd, kRequest.data(), kRequest.size()) != ssize_t(kRequest.size())) state.SkipWithError("write");
        int got = 0;
        while (got < kAnswerSize) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) {
                state.SkipWithError("no answer");
                break;
            }
            const ssize_t n = read(fd, answer + got, size_t(kAnswerSize - got));
            if (n > 0) got += int(n);
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_BareExchange)->UseRealTime();

void BM_PortExchange(benchmark::State& state) {
    ExchangeLine line;
    CSerialPort* port = line.Port();
    uint8_t answer[kAnswerSize];
    for (auto _ : state) {
        DWORD n = 0;
        port->Write(kRequest.data(), DWORD(kRequest.size()), &n);
        // A loaded machine may keep the simulator from answering within one read's
        // time-outs; read on until the answer is complete, as the bare exchange does.
        DWORD got = 0;
        for (int reads = 0; got < kAnswerSize && reads < 100; ++reads) {
            port->Read(answer + got, kAnswerSize - got, &n);
            got += n;
        }
        if (got != kAnswerSize) state.SkipWithError("short answer");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_PortExchange)->UseRealTime();

void BM_ReadDataExchange(benchmark::State& state) {
    ExchangeLine line;
    CDeviceManager* manager = line.Manager();
    CByteArray command;
    for (uint8_t b : kRequest) command.Add(b);
    unsigned char answer[kAnswerSize];
    for (auto _ : state) {
        if (manager->ReadData(command, answer, kAnswerSize) != kAnswerSize) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_ReadDataExchange)->UseRealTime();

}  // namespace
