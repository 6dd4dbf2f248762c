#include "core/IdentificationReader.h"

CIdentificationReader* CreateIdentificationReader(int nProtocol) {
    // The readers of the serial line (1), length-framed (2) and CAN (3) protocols come
    // with their protocol handlers; a protocol without one cannot be identified.
    switch (nProtocol) {
    default:
        return nullptr;
    }
}
