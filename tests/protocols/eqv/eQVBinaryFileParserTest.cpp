// The engine data file: exactly 128 bytes, engine type at 90-91 and the engine number's
// two big-endian halves at 92-95, low half first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocols/eqv/eQVBinaryFileParser.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A data file with the six bytes of type and number at 90-95; every other byte set, so a
// decoder that reads beside its fields shows it.
Bytes DataFile(std::initializer_list<unsigned char> fields, size_t size = CeQVBinaryFileParser::FILE_SIZE) {
    // The buffer is made at least 96 bytes so the six field bytes at 90 to 95 always fit, then it
    // is cut to size. For a size under 96 the fields are cut off too, and size 0 gives an empty
    // file.
    Bytes bytes(std::max<size_t>(size, 96), 0xEE);
    std::copy(fields.begin(), fields.end(), bytes.begin() + 90);
    bytes.resize(size);
    return bytes;
}

// Writes each file into the test's own temporary folder in binary mode and returns its path as a
// CString for the parser.
class EngineDataFileTest : public ::testing::Test {
protected:
    CString Write(const std::string& name, const Bytes& bytes) {
        const std::filesystem::path path = m_folder.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return CString::FromUtf8(path.string());
    }
    TempFolder m_folder;
};

// One decode: the six bytes placed at 90 to 95, the type and number ReadEngineTypeAndNumber must
// give, and the engine code text.
struct DecodeCase {
    const char* name;
    Bytes fields;   // bytes 90-95
    unsigned long type;
    unsigned long number;
    const char* text;
};

class EngineDataFileDecodeTest : public EngineDataFileTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(EngineDataFileDecodeTest, GivesTypeNumberAndEngineCode) {
    const DecodeCase& c = GetParam();
    Bytes bytes(CeQVBinaryFileParser::FILE_SIZE, 0xEE);
    std::copy(c.fields.begin(), c.fields.end(), bytes.begin() + 90);
    CString path = Write("engine.bin", bytes);
    CeQVBinaryFileParser parser;
    ASSERT_TRUE(parser.ReadBinaryData(path));
    EXPECT_EQ(parser.GetFileError(), CeQVBinaryFileParser::FILE_ERROR_NONE);
    // Both outputs start at 99, so a decoder that left either one untouched fails the comparison.
    unsigned long type = 99;
    unsigned long number = 99;
    parser.ReadEngineTypeAndNumber(type, number);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(number, c.number);
    CString text;
    parser.GetEngineCodeAndNumber(text);
    EXPECT_EQ(text.ToUtf8(), c.text);
}

// The number is the half at 94-95 times 65536 plus the half at 92-93: for 12 34 00 01 that is 1 *
// 65536 + 0x1234 = 70196. Types 0 to 3 each give their own code prefix. Bytes 01 02 give 258,
// which shows the high byte is read, and 258 gives None just as 4 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineDataFileDecodeTest,
    ::testing::Values(
        // Bytes 90-91 = 00 02, 92-95 = 12 34 00 01: type 2, number 0x11234.
        DecodeCase{"NumberHalvesLowFirst", {0x00, 0x02, 0x12, 0x34, 0x00, 0x01}, 2, 70196, "RMNEV-70196"},
        DecodeCase{"TypeZero", {0x00, 0x00, 0x00, 0x07, 0x00, 0x00}, 0, 7, "RMQPV-7"},
        DecodeCase{"TypeOne", {0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 1, 0, "RMQLV-0"},
        DecodeCase{"TypeThree", {0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}, 3, 4294967295UL, "RMQZV-4294967295"},
        DecodeCase{"TypeHighByteCounts", {0x01, 0x02, 0x00, 0x01, 0x00, 0x00}, 258, 1, "None-1"},
        DecodeCase{"OtherTypeIsNone", {0x00, 0x04, 0x00, 0x00, 0x12, 0x34}, 4, 0x12340000, "None-305397760"}),
    [](const ::testing::TestParamInfo<DecodeCase>& caseInfo) { return caseInfo.param.name; });

// A good file read first sets type 2 and number 70196. Each wrong-sized file after it, from empty
// to 4096 bytes, fails with FILE_ERROR_WRONG_SIZE and leaves those values as they were.
TEST_F(EngineDataFileTest, FileOfAnotherSizeIsRefusedAndKeepsTheEarlierFile) {
    CeQVBinaryFileParser parser;
    CString good = Write("good.bin", DataFile({0x00, 0x02, 0x12, 0x34, 0x00, 0x01}));
    ASSERT_TRUE(parser.ReadBinaryData(good));
    for (size_t size : {size_t{0}, size_t{1}, size_t{127}, size_t{129}, size_t{4096}}) {
        CString path = Write("size" + std::to_string(size) + ".bin", DataFile({0x00, 0x03, 0, 0, 0, 0}, size));
        EXPECT_FALSE(parser.ReadBinaryData(path)) << size;
        EXPECT_EQ(parser.GetFileError(), CeQVBinaryFileParser::FILE_ERROR_WRONG_SIZE) << size;
    }
    unsigned long type = 0;
    unsigned long number = 0;
    parser.ReadEngineTypeAndNumber(type, number);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(number, 70196u);
}

// A path that does not exist and a folder both fail as not opened, with the fixed text the caller
// shows.
TEST_F(EngineDataFileTest, FileThatCannotBeOpenedIsAnErrorForTheCaller) {
    CeQVBinaryFileParser parser;
    CString missing = CString::FromUtf8((m_folder.path() / "missing.bin").string());
    CString folder = CString::FromUtf8(m_folder.path().string());
    for (CString* path : {&missing, &folder}) {
        EXPECT_FALSE(parser.ReadBinaryData(*path)) << path->ToUtf8();
        EXPECT_EQ(parser.GetFileError(), CeQVBinaryFileParser::FILE_ERROR_NOT_OPENED);
        EXPECT_EQ(parser.GetFileErrorText().ToUtf8(), "File not opened");
    }
}

// Bytes 00 01 00 05 00 00 decode to type 1 and number 5. The copy constructor and copy assignment
// must both carry the decoded values and the engine code text.
TEST_F(EngineDataFileTest, CopyKeepsTheFileAndTheDecodedValues) {
    CeQVBinaryFileParser parser;
    CString path = Write("engine.bin", DataFile({0x00, 0x01, 0x00, 0x05, 0x00, 0x00}));
    ASSERT_TRUE(parser.ReadBinaryData(path));
    unsigned long type = 0;
    unsigned long number = 0;
    parser.ReadEngineTypeAndNumber(type, number);
    CeQVBinaryFileParser copy(parser);
    CeQVBinaryFileParser assigned;
    assigned = parser;
    for (CeQVBinaryFileParser* p : {&copy, &assigned}) {
        CString text;
        p->GetEngineCodeAndNumber(text);
        EXPECT_EQ(text.ToUtf8(), "RMQLV-5");
        unsigned long t = 9;
        unsigned long n = 9;
        p->ReadEngineTypeAndNumber(t, n);
        EXPECT_EQ(t, 1u);
        EXPECT_EQ(n, 5u);
    }
}

// The sample installation's data file is named after its own engine code, and decoding it must
// give that code back.
TEST(EngineDataFileSample, SampleInstallationHoldsTheEngineOfTheSampleScenario) {
    CString path = CString::FromUtf8(std::string(KVTLL_SAMPLE_DIR) + "/eQV/RMNEV-70196.bin");
    CeQVBinaryFileParser parser;
    ASSERT_TRUE(parser.ReadBinaryData(path));
    unsigned long type = 0;
    unsigned long number = 0;
    parser.ReadEngineTypeAndNumber(type, number);
    CString text;
    parser.GetEngineCodeAndNumber(text);
    EXPECT_EQ(text.ToUtf8(), "RMNEV-70196");
}

}  // namespace
