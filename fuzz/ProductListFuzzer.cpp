// Arbitrary bytes as a product list: reading the catalogue and looking products up must
// never crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "catalogue/DeviceInfoList.h"
#include "utillib/XmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDeviceInfoList catalogue;
    {
        CXmlReader reader;
        if (!reader.OpenMemory(data, size)) return 0;
        catalogue.ReadDevices(reader);
    }
    CDeviceInfo ecu;
    ecu.SetCategoryCode(3);
    ecu.SetModelCodeUpper(0x60);
    catalogue.UpdateDeviceInfo(ecu);
    catalogue.GetDeviceProtocol(u"QR310");
    for (int i = 0; i < catalogue.GetProductCount(); ++i) {
        const CDeviceInfo* product = catalogue.GetProductAt(i);
        catalogue.GetDeviceInfo(product->GetName());
        catalogue.GetDeviceProtocol(product->GetName());
    }

    // A product's own definition file: the attributes of the root's first child.
    CXmlReader reader;
    if (reader.OpenMemory(data, size) && reader.SetFirstChild() && reader.SetFirstChild()) ecu.ReadAttributes(&reader);
    return 0;
}
