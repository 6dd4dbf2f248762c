// kvtll-host <installation>: the smallest host of the installed library. It points the
// library at the installation, gives it a profile kept in memory, starts the manager,
// prints the product catalogue and one formula result, and shuts the manager down, using
// only the installed <kvtll/...> headers.
#include <cstdio>

// Names a host on this platform may well have of its own; the library's installed headers
// must leave them free.
typedef unsigned char BOOL;
static unsigned long long GetTickCount() { return 1; }
static void Sleep(unsigned long long) {}

#include <kvtll/catalogue/DeviceInfoList.h>
#include <kvtll/core/LogicalManager.h>
#include <kvtll/formula/FormulaTranslator.h>
#include <kvtll/platform/HostProfile.h>
#include <kvtll/platform/ModuleFolder.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvtll-host <installation>\n");
        return 2;
    }
    const BOOL started = GetTickCount() != 0;
    Sleep(0);

    SetModuleFolder(CString(argv[1]));
    CMemoryHostProfile profile;
    SetHostProfile(&profile);
    CLogicalManager* manager = CLogicalManager::GetInstance();
    if (!started || !manager->InitialUpdate()) {
        std::fprintf(stderr, "kvtll-host: the installation could not be read\n");
        return 1;
    }
    const CDeviceInfoList& products = *manager->GetDeviceInfoList();
    std::printf("products: %d\n", products.GetProductCount());
    for (int i = 0; i < products.GetProductCount(); ++i)
        std::printf("product: %s\n", products.GetProductAt(i)->GetName().ToUtf8().c_str());

    CFormulaTranslator formula;
    formula.SetExpression(u"DATA*0.5+1");
    formula.AddValue(u"DATA", 20);
    std::printf("DATA*0.5+1 at DATA=20: %g\n", formula.Evaluate());

    delete CLogicalManager::GetExistingInstance();
    SetHostProfile(nullptr);
    return 0;
}
