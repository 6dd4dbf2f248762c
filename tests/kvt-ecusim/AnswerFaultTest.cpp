// Faults that change one answer in the middle: an answer cut short whose rest never comes,
// and one byte changed anywhere in it, its checksum and last byte included.
#include <gtest/gtest.h>

#include <string>

#include "SimClient.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "support/WaitUntil.h"

namespace {

using ecusim::Bytes;
using ecusim::FaultKind;

// The expected reply bytes match kAnswer one for one: 0x01, 'C','A','0','7','1','2', then '3','4',
// then 0x04, ten bytes in all.
const char* const kScenario = R"(<EcuScenario name="answers">
  <Interface protocol="S"/>
  <Answers><Answer request="01 'CA' ?? ??" reply="01 'CA0712' '34' 04"/></Answers>
</EcuScenario>)";
const Bytes kRequest{0x01, 'C', 'A', '0', '0', '0', '0', '4', '3', 0x04};
const Bytes kAnswer{0x01, 'C', 'A', '0', '7', '1', '2', '3', '4', 0x04};

struct Case {
    const char* name;
    const char* fault;   // the scenario's <Fault> element
    Bytes seen;          // what the client gets
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Offsets count from 0, and a negative offset counts from the end. "-3" on ten bytes is index 7,
// so '3' xor 01 gives '2'. The default corrupts the last byte with mask FF, so 0x04 becomes 0xFB.
// A truncate "at" is the number of bytes kept, and offset 10 lies past the end and changes
// nothing.
const Case kCases[] = {
    {"CutAfterFourBytes", R"(<Fault kind="truncate" at="4"/>)", {0x01, 'C', 'A', '0'}},
    {"CutBeforeTheEnd", R"(<Fault kind="truncate" at="9"/>)", {0x01, 'C', 'A', '0', '7', '1', '2', '3', '4'}},
    {"FirstByte", R"(<Fault kind="corrupt" at="0" xor="01"/>)", {0x00, 'C', 'A', '0', '7', '1', '2', '3', '4', 0x04}},
    {"ChecksumCharacter", R"(<Fault kind="corrupt" at="-3" xor="01"/>)",
     {0x01, 'C', 'A', '0', '7', '1', '2', '2', '4', 0x04}},
    {"LastByteByDefault", R"(<Fault kind="corrupt"/>)", {0x01, 'C', 'A', '0', '7', '1', '2', '3', '4', 0xFB}},
    {"PastTheEndChangesNothing", R"(<Fault kind="corrupt" at="10"/>)", kAnswer},
};

class AnswerFaultTest : public ::testing::TestWithParam<Case> {};

// The fault takes one answer; the next one is the first thing on the line after it.
TEST_P(AnswerFaultTest, ClientGetsTheChangedAnswerThenTheNextWhole) {
    const Case& c = GetParam();
    std::string xml = kScenario;
    // The fault goes into a <Faults> block placed just before the closing tag, so each case
    // differs from the base scenario only by that fault.
    xml.insert(xml.find("</EcuScenario>"), std::string("<Faults>") + c.fault + "</Faults>");
    ecusim::Simulator sim(ecusim::ParseScenario(xml));
    sim.Start();
    simtest::SimClient client(sim);

    // The client waits for exactly the number of bytes expected, because after a cut the rest of
    // the answer never arrives.
    EXPECT_EQ(client.Exchange(kRequest, c.seen.size()), c.seen);
    EXPECT_EQ(client.Exchange(kRequest, kAnswer.size()), kAnswer);
    // Waits until the simulator has logged both requests before reading the log, within the shared
    // event bound.
    ASSERT_TRUE(sim.WaitForRequests(2, testsupport::kEventBound.count()));
    const auto log = sim.RequestLog();
    // The logged fault name must appear as a quoted attribute value in the fault XML. The log also
    // keeps the unchanged answer, and the second request shows no fault, so the fault applies to
    // one answer only.
    EXPECT_NE(std::string(c.fault).find("\"" + log[0].fault + "\""), std::string::npos) << log[0].fault;
    EXPECT_EQ(log[0].answer, kAnswer);   // what the ECU said, before the fault
    EXPECT_EQ(log[1].fault, "");
}

INSTANTIATE_TEST_SUITE_P(SerialLineAnswer, AnswerFaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// An omitted "at" on corrupt means -1 (the last byte), and an omitted "xor" means FF. A mask of 00
// or of two bytes, a malformed or negative offset where it is not allowed, and a "lost" attribute
// on either kind each make parsing throw.
TEST(AnswerFaultScenarioTest, ReadsWhereAndHowTheAnswerIsChanged) {
    const ecusim::Scenario s = ecusim::ParseScenario(R"(<EcuScenario><Faults>
        <Fault kind="truncate" at="3"/>
        <Fault kind="corrupt" at="-2" xor="80"/>
        <Fault kind="corrupt"/>
      </Faults></EcuScenario>)");
    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_EQ(s.faults[0].kind, FaultKind::Truncate);
    EXPECT_EQ(s.faults[0].cutAt, 3u);
    EXPECT_EQ(s.faults[1].corruptAt, -2);
    EXPECT_EQ(s.faults[1].mask, 0x80);
    EXPECT_EQ(s.faults[2].corruptAt, -1);
    EXPECT_EQ(s.faults[2].mask, 0xFF);
    for (const char* fault : {R"(<Fault kind="corrupt" xor="00"/>)", R"(<Fault kind="corrupt" xor="01 02"/>)",
                              R"(<Fault kind="corrupt" at="-"/>)", R"(<Fault kind="corrupt" at="--1"/>)",
                              R"(<Fault kind="truncate" at="-1"/>)", R"(<Fault kind="truncate" lost="request"/>)",
                              R"(<Fault kind="corrupt" lost="request"/>)"})
        EXPECT_THROW(ecusim::ParseScenario(std::string("<EcuScenario><Faults>") + fault + "</Faults></EcuScenario>"),
                     std::runtime_error)
            << fault;
}

}  // namespace
