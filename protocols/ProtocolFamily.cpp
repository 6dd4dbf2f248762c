/*
 * Keeps one process-wide map from protocol number to SProtocolFamily, under a mutex, and builds
 * the handlers from it. Families register during static initialisation of other files, so the
 * table is a function-local static that exists at the first Register. Each Create function looks
 * up the family and calls its factory only when one is registered, otherwise it returns null. The
 * caller owns the new object.
 */
#include "protocols/ProtocolFamily.h"

#include <map>
#include <mutex>

#include "protocols/DTCDataHandler.h"
#include "protocols/DriveRecorderDataHandler.h"
#include "protocols/DataListDataHandler.h"
#include "protocols/IdentificationReader.h"
#include "protocols/RewriteModeDataHandler.h"

namespace {

struct SFamilyTable {
    std::mutex mutex;
    std::map<int, SProtocolFamily> families;   // nodes stay where they are: Find hands out pointers
};

// Built on first use: families register from the constructors of other files.
SFamilyTable& Families() {
    static SFamilyTable table;
    return table;
}

}  // namespace

bool CProtocolFamilyTable::Register(const SProtocolFamily& family) {
    SFamilyTable& table = Families();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A second registration assigns into the existing map node, so a pointer that Find returned
    // earlier now shows the new entry.
    table.families.insert_or_assign(family.nProtocol, family);
    return true;
}

const SProtocolFamily* CProtocolFamilyTable::Find(int nProtocol) {
    SFamilyTable& table = Families();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.families.find(nProtocol);
    // The pointer outlives the lock; it stays valid because std::map never moves its nodes when
    // other protocols are inserted.
    return it == table.families.end() ? nullptr : &it->second;
}

// Declared with CIdentificationReader but served from this same table, so an unregistered protocol
// or a missing factory gives null.
CIdentificationReader* CreateIdentificationReader(int nProtocol) {
    const SProtocolFamily* pFamily = CProtocolFamilyTable::Find(nProtocol);
    return pFamily && pFamily->pfnCreateIdentificationReader ? pFamily->pfnCreateIdentificationReader() : nullptr;
}

CDTCDataHandler* CProtocolFamilyTable::CreateDTCDataHandler(int nProtocol) {
    const SProtocolFamily* pFamily = Find(nProtocol);
    return pFamily && pFamily->pfnCreateDTCDataHandler ? pFamily->pfnCreateDTCDataHandler() : nullptr;
}

CDriveRecorderDataHandler* CProtocolFamilyTable::CreateDriveRecorderDataHandler(int nProtocol) {
    const SProtocolFamily* pFamily = Find(nProtocol);
    return pFamily && pFamily->pfnCreateDriveRecorderDataHandler ? pFamily->pfnCreateDriveRecorderDataHandler()
                                                                 : nullptr;
}

// nKind and pModel go to the factory unchanged; a null pModel is left for the family's factory to
// resolve.
CDataListDataHandler* CProtocolFamilyTable::CreateDataListDataHandler(int nProtocol, int nKind, CModelParameter* pModel) {
    const SProtocolFamily* pFamily = Find(nProtocol);
    return pFamily && pFamily->pfnCreateDataListDataHandler ? pFamily->pfnCreateDataListDataHandler(nKind, pModel)
                                                            : nullptr;
}

CFunctionalTestDataHandler* CProtocolFamilyTable::CreateFunctionalTestDataHandler(int nProtocol) {
    const SProtocolFamily* pFamily = Find(nProtocol);
    return pFamily && pFamily->pfnCreateFunctionalTestDataHandler ? pFamily->pfnCreateFunctionalTestDataHandler()
                                                                  : nullptr;
}

CRewriteModeDataHandler* CProtocolFamilyTable::CreateRewriteModeDataHandler(int nProtocol) {
    const SProtocolFamily* pFamily = Find(nProtocol);
    return pFamily && pFamily->pfnCreateRewriteModeDataHandler ? pFamily->pfnCreateRewriteModeDataHandler() : nullptr;
}
