/*
 * Loads the model of a log's product. It looks the product up by any of its names in the session's
 * product list, builds the path of that product's model file, and loads the definition into a new
 * model set to offline and to the product's protocol.
 */
#include "LogModel.h"

#include "Command.h"
#include "InstallationCheck.h"
#include "Output.h"
#include "Session.h"
#include "catalogue/DeviceInfoList.h"
#include "core/LogicalManager.h"
#include "env/PathInfo.h"

CClassRef<CModelParameter> LoadLogModel(Session& session, const std::string& product, CString& modelFile) {
    // The catalogue has to be loaded before the device list is searched.
    session.LoadCatalogue();
    const CDeviceInfo* info = session.Manager().GetDeviceInfoList()->FindByAnyName(CString::FromUtf8(product));
    // The error message is in the product's words; modelFile is left untouched when this throws.
    if (!info) throw CommandFailure("its product \"" + product + "\" is not in the product list");
    modelFile = CPathInfo::GetInstance()->GetOperationFilePath(CString::FromUtf8(product), info->GetModelFileName());
    CClassRef<CModelParameter> model(new CModelParameter);
    model.Get()->SetTargetProtocol(info->GetProtocol());
    model.Get()->SetIsOffline(1);
    LoadModelDefinition(*model.Get(), modelFile);
    return model;
}
