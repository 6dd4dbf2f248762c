// The length-framed ECU of the simulator answers the sample LF400 scenario byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "sim/LengthFramedEcu.h"
#include "sim/Scenario.h"

namespace {

using ecusim::Bytes;

class LengthFramedEcuTest : public ::testing::Test {
protected:
    LengthFramedEcuTest() : m_ecu(ecusim::LoadScenario(std::string(KVTLL_SAMPLE_DIR) + "/sim/lf400.scenario")) {}
    ecusim::LengthFramedEcu m_ecu;
};

TEST_F(LengthFramedEcuTest, AnswersRequestsOfTheSample) {
    const struct {
        const char* what;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"identification", {0x70, 0x05, 0x71, 0x00, 0x1A},
         {0x00, 0x0B, 0x71, 0x00, 0x02, 0x40, 0x02, 0x01, 0x02, 0x03, 0x3A}},
        {"DTC page 1, more pages", {0x70, 0x05, 0x13, 0x01, 0x77},
         {0x00, 0x0C, 0x13, 0x01, 0x01, 12, 3, 41, 0, 15, 1, 0x97}},
        {"DTC page 2, the last", {0x70, 0x05, 0x13, 0x02, 0x76},
         {0x00, 0x0C, 0x13, 0x02, 0x00, 99, 9, 0, 0, 0, 0, 0x73}},
        {"live data block", {0x70, 0x05, 0x21, 0x30, 0x3A}, {0x00, 0x09, 0x21, 0x30, 0x00, 0x00, 0x01, 0x04, 0xA1}},
        {"history record: code, then data", {0x70, 0x05, 0x15, 0x01, 0x75},
         {0x00, 0x09, 0x15, 0x01, 0x0C, 0x03, 0x1C, 0xE8, 0xCE}},
        {"history DTC", {0x70, 0x05, 0x17, 0x00, 0x74}, {0x00, 0x07, 0x17, 0x00, 0x0C, 0x03, 0xD3}},
        {"unknown block: silent", {0x70, 0x05, 0x21, 0x99, 0xD1}, {}},
        {"checksum wrong: silent", {0x70, 0x05, 0x71, 0x00, 0x1B}, {}},
        {"length byte wrong: silent", {0x70, 0x06, 0x71, 0x00, 0x19}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(m_ecu.Answer(c.request), c.answer) << c.what;
}

TEST_F(LengthFramedEcuTest, ClearIsBusyTwiceThenEmptiesTheHistory) {
    const Bytes clear{0x70, 0x05, 0x18, 0x01, 0x72};
    const Bytes busy{0x00, 0x05, 0x18, 0x01, 0xE2};
    const Bytes done{0x00, 0x05, 0x18, 0x00, 0xE3};
    EXPECT_EQ(m_ecu.Answer(clear), busy);
    EXPECT_EQ(m_ecu.Answer(clear), busy);
    EXPECT_EQ(m_ecu.GetBlock(0x15, 0x01), (Bytes{0x0C, 0x03, 0x1C, 0xE8}));
    EXPECT_EQ(m_ecu.Answer(clear), done);
    EXPECT_EQ(m_ecu.ClearsDone(), 1);
    EXPECT_EQ(m_ecu.GetBlock(0x15, 0x01), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(m_ecu.GetBlock(0x17, 0x00), (Bytes{0, 0}));
    // The live data stays; the next clear is busy again.
    EXPECT_EQ(m_ecu.GetBlock(0x21, 0x0C), (Bytes{0x0C, 0x80}));
    EXPECT_EQ(m_ecu.Answer(clear), busy);
}

TEST_F(LengthFramedEcuTest, TestsRunThenReportAndWritesLandInTheirBlock) {
    const Bytes injector{0x70, 0x06, 0x30, 0x01, 0x01, 0x58};
    EXPECT_EQ(m_ecu.Answer(injector), (Bytes{0x00, 0x05, 0x30, 0x02, 0xC9}));   // running
    EXPECT_EQ(m_ecu.Answer(injector), (Bytes{0x00, 0x05, 0x30, 0x01, 0xCA}));   // done
    // Rewrite of the idle setting (address 43) to 0x82.
    EXPECT_EQ(m_ecu.Answer({0x70, 0x06, 0x3B, 0x43, 0x82, 0x8A}), (Bytes{0x00, 0x05, 0x3B, 0x01, 0xBF}));
    EXPECT_EQ(m_ecu.WritesAccepted(), 1);
}

// A write keeps the memory busy (live data 41 reads 01) for two readings; the value lands in
// its block when the busy flag reads 00 again.
TEST_F(LengthFramedEcuTest, WritesAreStoredAfterTheBusyWindow) {
    const Bytes readBusy{0x70, 0x05, 0x21, 0x41, 0x29};
    const Bytes busy{0x00, 0x06, 0x21, 0x41, 0x01, 0x97};
    const Bytes idle{0x00, 0x06, 0x21, 0x41, 0x00, 0x98};
    EXPECT_EQ(m_ecu.Answer(readBusy), idle);
    EXPECT_EQ(m_ecu.Answer({0x70, 0x06, 0x3B, 0x43, 0x82, 0x8A}), (Bytes{0x00, 0x05, 0x3B, 0x01, 0xBF}));
    EXPECT_EQ(m_ecu.Answer(readBusy), busy);
    EXPECT_EQ(m_ecu.Answer(readBusy), busy);
    EXPECT_EQ(m_ecu.GetBlock(0x21, 0x43), Bytes{0x78});
    EXPECT_EQ(m_ecu.Answer(readBusy), idle);
    EXPECT_EQ(m_ecu.GetBlock(0x21, 0x43), Bytes{0x82});
}

// Write faults: a refused write answers status 0 and stores nothing; a corrupted one
// answers 1 and stores the byte with its lowest bit flipped.
TEST_F(LengthFramedEcuTest, RefusedAndCorruptedWrites) {
    const Bytes readBusy{0x70, 0x05, 0x21, 0x41, 0x29};
    const Bytes write{0x70, 0x06, 0x3C, 0x10, 0x2C, 0x12};   // oil change interval, low byte
    m_ecu.SetWriteFault(0x3C, 0x10, ecusim::LengthFramedEcu::WriteFault::Refuse);
    EXPECT_EQ(m_ecu.Answer(write), (Bytes{0x00, 0x05, 0x3C, 0x00, 0xBF}));
    EXPECT_EQ(m_ecu.WritesAccepted(), 0);
    m_ecu.SetWriteFault(0x3C, 0x10, ecusim::LengthFramedEcu::WriteFault::Corrupt);
    EXPECT_EQ(m_ecu.Answer(write), (Bytes{0x00, 0x05, 0x3C, 0x01, 0xBE}));
    for (int i = 0; i < 3; ++i) m_ecu.Answer(readBusy);
    EXPECT_EQ(m_ecu.GetBlock(0x21, 0x42), (Bytes{0x00, 0x2D, 0xB4, 0x0F}));
}

}  // namespace
