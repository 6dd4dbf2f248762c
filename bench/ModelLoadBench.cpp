// Loading a large model definition: reading and translating it with the library against
// parsing the same two files with pugixml alone, and the memory the loaded model holds
// against the size of its file. BM_ModelLoadVsParse reports both ratios in one run
// ("load_per_parse", goal <= 3; "memory_per_file_byte", goal <= 8), and beside them
// "texts_per_parse": parsing the files and then only copying every attribute value into
// a string of the library, the least that any loader working from the parsed documents
// costs.
#include <malloc.h>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "core/LogicalManager.h"
#include "model/ModelParameter.h"
#include "platform/FileSystem.h"

namespace {

// Of the 10,000 parameters, the multiples of 10 (1,000) take a data type and the other 9,000 a
// format list; 3,000 of those, the multiples of 3, get a second format.
constexpr int kParameters = 10000;
constexpr int kTables = 50;
constexpr int kItemsPerTable = 20;       // 1,000 data-list items
constexpr int kDTCGroups = 100;
constexpr int kDTCItemsPerGroup = 20;    // 2,000 DTC items
constexpr int kDataTypes = 20;

// A length-framed model of the size of the biggest real ones, and its US English texts.
struct LargeModel {
    // Both files are written into one folder, and the destructor removes the model file's parent
    // folder, so the language file must stay beside it to be removed too.
    std::string modelFile;
    std::string languageFile;

    LargeModel() {
        // The process number in the folder name keeps two benchmark processes running at once from
        // writing over each other's files.
        const auto folder = std::filesystem::temp_directory_path() / ("kvtll_model_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        modelFile = (folder / "Large.xml").string();
        languageFile = (folder / "Large.USE.xml").string();
        WriteModel();
        WriteLanguage();
    }
    // The error_code overload reports a failed removal in ec instead of throwing, so a leftover
    // folder cannot end the program while the static copy is destroyed at exit.
    ~LargeModel() {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(modelFile).parent_path(), ec);
    }

    // Data types come first because parameters refer to them by name; then come parameters, DTC
    // groups and the tables, whose items refer back to parameter keys. PPID cycles through 0..255
    // and StartByte through 0..15.
    void WriteModel() const {
        std::ofstream out(modelFile, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModelDefinition>\n"
            << "  <ProductInfo DeviceType=\"STD\" Name=\"LARGE\"/>\n  <Model Version=\"9.1\"/>\n"
            << "  <Format Version=\"2.1\"/>\n  <DataTypeList>\n";
        for (int t = 0; t < kDataTypes; ++t) {
            out << "    <DataType Name=\"Type" << t << "\">\n";
            for (int v = 0; v < 4; ++v)
                out << "      <DataValue DeviceValue=\"" << v << "\" DisplayValue=\"State " << v << "\" Lid=\"DT_" << t
                    << '_' << v << "\"/>\n";
            out << "    </DataType>\n";
        }
        out << "  </DataTypeList>\n  <General>\n    <ParameterList CC=\"21\">\n";
        for (int p = 0; p < kParameters; ++p) {
            out << "      <Parameter Key=\"K" << p << "\" Lid=\"P_" << p << "\" Name=\"Parameter " << p
                << "\" PPID=\"" << p % 256 << "\" Length=\"2\" StartByte=\"" << p % 16 << "\"";
            // Only multiples of 10 reach this branch, so p % 20 is 0 or 10: p=30 refers to Type10
            // and p=40 to Type0, and only those two types are ever referenced.
            if (p % 10 == 0) {
                out << " DataType=\"Type" << p % kDataTypes << "\">\n";
            } else {
                out << ">\n        <FormatList>\n"
                    << "          <Format Unit=\"rpm\" Lid=\"U_RPM\" Formula=\"DATA*0.25\" Min=\"0\" Max=\"6500\""
                    << " GraphMin=\"0\" GraphMax=\"7000\" DecimalPlaces=\"1\"/>\n";
                if (p % 3 == 0)
                    out << "          <Format Unit=\"rps\" Lid=\"U_RPS\" Formula=\"DATA*0.25/60\" DecimalPlaces=\"2\"/>\n";
                out << "        </FormatList>\n";
            }
            out << "        <SubParam PSN=\"00\"/>\n      </Parameter>\n";
        }
        out << "    </ParameterList>\n  </General>\n  <DTCList Type=\"Persistent\" CC=\"13\">\n";
        for (int g = 0; g < kDTCGroups; ++g) {
            out << "    <DTCGroup>\n";
            for (int i = 0; i < kDTCItemsPerGroup; ++i) {
                const int n = g * kDTCItemsPerGroup + i;
                out << "      <DTCItem Lid=\"DTC_" << n << "\" ErrorCode=\"" << g << '-' << i << "\" Name=\"Fault " << n
                    << "\" Description=\"Description of fault " << n << "\"/>\n";
            }
            out << "    </DTCGroup>\n";
        }
        out << "  </DTCList>\n  <DataList>\n";
        for (int t = 0; t < kTables; ++t) {
            out << "    <Table Lid=\"T_" << t << "\" Name=\"Table " << t << "\">\n";
            for (int i = 0; i < kItemsPerTable; ++i)
                out << "      <Item Key=\"K" << (t * kItemsPerTable + i) * 7 % kParameters << "\"/>\n";
            out << "    </Table>\n";
        }
        out << "  </DataList>\n</ModelDefinition>\n";
    }

    // Lids here match the model's P_, DTC_, DT_t_v, T_ and U_RPM names. U_RPS has no entry, so
    // only the first format's unit gets a translation.
    void WriteLanguage() const {
        std::ofstream out(languageFile, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Language>\n  <General_ParameterList>\n";
        for (int p = 0; p < kParameters; ++p)
            out << "    <Parameter Lid=\"P_" << p << "\" Name=\"Translated parameter " << p
                << "\"><Format Lid=\"U_RPM\" Unit=\"1/min\"/></Parameter>\n";
        out << "  </General_ParameterList>\n  <DTCList_Group>\n";
        for (int n = 0; n < kDTCGroups * kDTCItemsPerGroup; ++n)
            out << "    <Item Lid=\"DTC_" << n << "\" Name=\"Translated fault " << n << "\" Description=\"Translated "
                << n << "\"/>\n";
        out << "  </DTCList_Group>\n  <DataTypeList_DisplayValue>\n";
        for (int t = 0; t < kDataTypes; ++t)
            for (int v = 0; v < 4; ++v)
                out << "    <DisplayValue Lid=\"DT_" << t << '_' << v << "\" Value=\"Zustand " << v << "\"/>\n";
        out << "  </DataTypeList_DisplayValue>\n  <DataList>\n";
        for (int t = 0; t < kTables; ++t) out << "    <Table Lid=\"T_" << t << "\" Name=\"Translated table " << t << "\"/>\n";
        out << "  </DataList>\n</Language>\n";
    }
};

// The function-local static writes the files once, on the first call; every benchmark shares them,
// and they are deleted when the program ends. The manager and the user language are set on every
// call, before any timing starts.
const LargeModel& Files() {
    static const LargeModel files;
    // The manager exists before anything is measured: the feature list and the internal
    // mode go through it.
    CLogicalManager::GetInstance();
    SetUserLangID(0x409);
    return files;
}

// The caller owns the reference taken here and must drop it with Release(0).
CModelParameter* LoadModel(const LargeModel& files) {
    auto* pModel = new CModelParameter;
    pModel->AddRef();
    pModel->SetTargetProtocol(2);
    pModel->ReadParameter(CString(files.modelFile));
    return pModel;
}

// Both documents are freed when the function returns, so their teardown is part of the measured
// parse time.
void ParseWithPugixml(const LargeModel& files) {
    pugi::xml_document model;
    pugi::xml_document language;
    benchmark::DoNotOptimize(model.load_file(files.modelFile.c_str()));
    benchmark::DoNotOptimize(language.load_file(files.languageFile.c_str()));
}

// Every attribute value of the document, as the library's strings.
void CollectTexts(pugi::xml_node node, std::vector<CString>& texts) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute())
            texts.emplace_back().SetUtf8(attribute.value());
        CollectTexts(child, texts);
    }
}

// Texts from both files collect in one vector, and its destruction at return is counted with the
// rest.
void ParseAndCopyTexts(const LargeModel& files) {
    std::vector<CString> texts;
    for (const std::string& file : {files.modelFile, files.languageFile}) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(file.c_str()));
        CollectTexts(document, texts);
    }
    benchmark::DoNotOptimize(texts.data());
}

// Bytes held in ordinary chunks plus those in mmap'd blocks. The difference before and after a
// load is what the loaded model keeps on the heap.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_ModelLoadAndTranslate(benchmark::State& state) {
    const LargeModel& files = Files();
    for (auto _ : state) {
        CModelParameter* pModel = LoadModel(files);
        // Releasing the model is kept out of the timed region, so only the load is measured.
        state.PauseTiming();
        pModel->Release(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelLoadAndTranslate)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseSameFiles(benchmark::State& state) {
    const LargeModel& files = Files();
    for (auto _ : state) ParseWithPugixml(files);
}
BENCHMARK(BM_PugixmlParseSameFiles)->Unit(benchmark::kMillisecond);

// Processor time used by the calling thread alone, unaffected by waiting or by other threads.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both in one run, alternating, on this thread's processor time, so that the ratio depends
// neither on when each ran nor on the other load of the machine.
void BM_ModelLoadVsParse(benchmark::State& state) {
    const LargeModel& files = Files();
    double loadSeconds = 0;
    double parseSeconds = 0;
    double textsSeconds = 0;
    double memoryRatio = 0;
    // Only the model file's size is used as the denominator; the language file is read but not
    // counted.
    const double fileSize = static_cast<double>(std::filesystem::file_size(files.modelFile));
    for (auto _ : state) {
        const size_t before = HeapInUse();
        const double t0 = ThreadSeconds();
        CModelParameter* pModel = LoadModel(files);
        const double t1 = ThreadSeconds();
        // Memory is sampled while the model is still alive. Each iteration overwrites the ratio,
        // so the last one is reported.
        memoryRatio = static_cast<double>(HeapInUse() - before) / fileSize;
        pModel->Release(0);
        // t2 is taken after the release, so the release falls in no timed span.
        const double t2 = ThreadSeconds();
        ParseWithPugixml(files);
        const double t3 = ThreadSeconds();
        ParseAndCopyTexts(files);
        const double t4 = ThreadSeconds();
        loadSeconds += t1 - t0;
        parseSeconds += t3 - t2;
        textsSeconds += t4 - t3;
    }
    state.counters["load_per_parse"] = loadSeconds / parseSeconds;
    state.counters["texts_per_parse"] = textsSeconds / parseSeconds;
    state.counters["memory_per_file_byte"] = memoryRatio;
    state.counters["file_bytes"] = fileSize;
}
// A fixed count of ten alternations makes every ratio a sum over the same ten load/parse pairs.
BENCHMARK(BM_ModelLoadVsParse)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
