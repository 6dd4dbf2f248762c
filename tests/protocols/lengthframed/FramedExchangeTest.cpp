// One exchange of the length-framed device end to end: the request as it goes on the
// line, the answer as the caller gets it, and the attempts when the answer is bad.
#include <algorithm>

#include "support/FramedTestSupport.h"
#include "support/WaitUntil.h"
#include "platform/Time.h"

namespace framedtest {
namespace {

using ecusim::FaultKind;

const Bytes kIdentification{0x70, 0x05, 0x71, 0x00, 0x1A};
// LF400: category 02, model 40 02, type 01 02, data version 03.
const Bytes kIdentificationAnswer{0x00, 0x0B, 0x71, 0x00, 0x02, 0x40, 0x02, 0x01, 0x02, 0x03, 0x3A};
const std::string kInvalidLength = std::string("Text:     ") + commtest::kColumnsNone + "Invalide message length received";

class FramedExchange : public FramedLinkTest {};

TEST_F(FramedExchange, IdentificationByteForByte) {
    Bytes answer;
    EXPECT_EQ(Exchange(kIdentification, answer), 11);
    EXPECT_EQ(answer, kIdentificationAnswer);
    EXPECT_EQ(Requests(), std::vector<Bytes>{kIdentification});
}

TEST_F(FramedExchange, ARefusalEndsTheExchangeAtOnce) {
    // The ECU answers 00 00: the refusal comes back as it is, and the request is not sent
    // again.
    m_sim->AddFault(FaultOn(FaultKind::Refuse, "70 05 71"));
    Bytes answer;
    EXPECT_EQ(Exchange(kIdentification, answer), 2);
    EXPECT_EQ(answer, (Bytes{0x00, 0x00}));
    EXPECT_EQ(Requests(), std::vector<Bytes>{kIdentification});
    const auto entries = LogEntries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), kInvalidLength), 0);
}

TEST_F(FramedExchange, LengthsThatCannotHoldAChecksumAreRejected) {
    for (BYTE length : {0x01, 0x03}) {
        SCOPED_TRACE(static_cast<int>(length));
        m_sim->AddFault([&] {
            ecusim::Fault f = FaultOn(FaultKind::Garbage, "70 05 71");
            f.garbage = {0x00, length};
            return f;
        }());
        m_sim->ClearRequests();
        Bytes answer;
        EXPECT_EQ(Exchange(kIdentification, answer), 11);
        EXPECT_EQ(answer, kIdentificationAnswer);
        EXPECT_EQ(Requests().size(), 2u);
    }
}

TEST_F(FramedExchange, SmallBufferGetsWhatFitsAndItsOwnSize) {
    // A 20-byte answer: 15 data bytes behind the parameter echo.
    Ecu().SetBlock(0x21, 0x50, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    const Bytes request{0x70, 0x05, 0x21, 0x50, 0x1A};
    Bytes whole;
    ASSERT_EQ(Exchange(request, whole), 20);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 5), (Bytes{0x00, 0x14, 0x21, 0x50, 0x01}));
    Bytes cut;
    EXPECT_EQ(Exchange(request, cut, 12), 12);
    EXPECT_EQ(cut, Bytes(whole.begin(), whole.begin() + 12));
}

TEST_F(FramedExchange, BytesBeforeTheAnswerDoNotShiftTheNextExchange) {
    m_sim->AddFault(FaultOn(FaultKind::Garbage, "70 05 71"));   // 04 FF, then the answer
    Bytes answer;
    EXPECT_EQ(Exchange(kIdentification, answer), 11);
    EXPECT_EQ(answer, kIdentificationAnswer);
    // The answer of the rejected attempt was dropped, so this one is the ECU's to 0C.
    EXPECT_EQ(Exchange({0x70, 0x05, 0x21, 0x0C, 0x5E}, answer), 7);
    EXPECT_EQ(answer, (Bytes{0x00, 0x07, 0x21, 0x0C, 0x0C, 0x80, 0x40}));
}

TEST_F(FramedExchange, AnAnswerLeftOnTheLineIsNotTakenForTheNextOne) {
    // The ECU answers the identification twice.
    ecusim::Fault twice = FaultOn(FaultKind::Garbage, "70 05 71");
    twice.garbage = kIdentificationAnswer;
    m_sim->AddFault(twice);
    Bytes answer;
    EXPECT_EQ(Exchange(kIdentification, answer), 11);
    EXPECT_EQ(answer, kIdentificationAnswer);
    EXPECT_EQ(Exchange({0x70, 0x05, 0x21, 0x0C, 0x5E}, answer), 7);
    EXPECT_EQ(answer, (Bytes{0x00, 0x07, 0x21, 0x0C, 0x0C, 0x80, 0x40}));
}

TEST_F(FramedExchange, AnAnswerToAnotherRequestIsDroppedAndLoggedAndTheAnswerReadBehindIt) {
    // A live-data answer that came too late for its own exchange lies on the line in front
    // of the identification's answer.
    const Bytes late{0x00, 0x07, 0x21, 0x0C, 0x0C, 0x80, 0x40};
    ecusim::Fault stray = FaultOn(FaultKind::Garbage, "70 05 71");
    stray.garbage = late;
    m_sim->AddFault(stray);
    Bytes answer;
    EXPECT_EQ(Exchange(kIdentification, answer), 11);
    EXPECT_EQ(answer, kIdentificationAnswer);
    EXPECT_EQ(Requests(), std::vector<Bytes>{kIdentification});
    const auto entries = LogEntries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(),
                         std::string("Text:     ") + commtest::kColumnsNone +
                             "Answer to another request dropped( 0x0 0x7 0x21 0xC 0xC 0x80 0x40 )"),
              1);
}

// A byte changed on its way, which only the checksum tells: the model code's lower byte
// 02 read as 03 would name another ECU. The answer is dropped and the request sent again,
// within the exchange's attempts; an answer that never adds up fails the exchange.
TEST_F(FramedExchange, AnAnswerThatDoesNotAddUpIsAskedForAgain) {
    ecusim::Fault changed = FaultOn(FaultKind::Corrupt, "70 05 71");
    changed.corruptAt = 6;
    changed.mask = 0x01;
    m_sim->AddFault(changed);
    Bytes answer;
    EXPECT_EQ(Exchange(kIdentification, answer), 11);
    EXPECT_EQ(answer, kIdentificationAnswer);
    EXPECT_EQ(Requests(), std::vector<Bytes>(2, kIdentification));
    const auto entries = LogEntries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(),
                         std::string("Text:     ") + commtest::kColumnsNone +
                             "Answer with a wrong checksum dropped( 0x0 0xB 0x71 0x0 0x2 0x40 0x3 0x1 0x2 0x3 0x3A )"),
              1);

    changed.count = 0;
    m_sim->AddFault(changed);
    m_sim->ClearRequests();
    EXPECT_EQ(Exchange(kIdentification, answer), -1);
    EXPECT_EQ(Requests(), std::vector<Bytes>(5, kIdentification));
}

TEST_F(FramedExchange, ALineThatKeepsTalkingEndsTheExchange) {
    // Instead of the answer the line carries noise for far longer than any answer takes.
    KeepLibraryWindows();
    ecusim::Fault chatter = FaultOn(FaultKind::Chatter, "70 05 71");
    chatter.delayMs = 60000;
    m_sim->AddFault(chatter);
    Bytes answer;
    EXPECT_EQ(Exchange(kIdentification, answer), -1);
    // No second attempt into the noise.
    EXPECT_EQ(Requests(), std::vector<Bytes>{kIdentification});
    const auto entries = LogEntries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(),
                         std::string("Text:     ") + commtest::kColumnsNone + "Line keeps talking: exchange given up"),
              1);
}

TEST_F(FramedExchange, FiveAttemptsThenOneReestablishment) {
    m_sim->AddFault(FaultOn(FaultKind::NoAnswer, "70 05 71", 0));
    KeepLibraryWindows();
    static int s_calls;
    s_calls = 0;
    Bytes answer;
    // Without a way to re-establish the connection: five attempts.
    EXPECT_EQ(Exchange(kIdentification, answer), -1);
    EXPECT_TRUE(m_sim->WaitForRequests(5, testsupport::kEventBound.count()));
    EXPECT_EQ(Requests(), std::vector<Bytes>(5, kIdentification));

    // A connection that comes back gets five more; one that does not, none.
    m_manager->SetReestablishConnectionCB([] { return ++s_calls, 1; });
    m_sim->ClearRequests();
    EXPECT_EQ(Exchange(kIdentification, answer), -1);
    EXPECT_EQ(s_calls, 1);
    EXPECT_TRUE(m_sim->WaitForRequests(10, testsupport::kEventBound.count()));
    EXPECT_EQ(Requests().size(), 10u);

    m_manager->SetReestablishConnectionCB([] { return ++s_calls, 0; });
    m_sim->ClearRequests();
    EXPECT_EQ(Exchange(kIdentification, answer), -1);
    EXPECT_EQ(s_calls, 2);
    EXPECT_TRUE(m_sim->WaitForRequests(5, testsupport::kEventBound.count()));
    EXPECT_EQ(Requests().size(), 5u);
}

TEST_F(FramedExchange, RequestsAreAtLeast30MsApart) {
    Bytes answer;
    ASSERT_EQ(Exchange(kIdentification, answer), 11);
    const DWORD start = GetTickCount();
    ASSERT_EQ(Exchange(kIdentification, answer), 11);
    ASSERT_EQ(Exchange(kIdentification, answer), 11);
    // The third request waited for the gap behind the second, sent after start.
    EXPECT_GE(GetTickCount() - start, 30u);
}

}  // namespace
}  // namespace framedtest
