// The protocol families an ECU speaks, as the interface names them in its answer to the
// protocol inquiry (the target protocol). Every layer that tells the families apart uses
// these values; 0 means no protocol is known.
#pragma once

enum KVT_PROTOCOL : int {
    KVT_PROTOCOL_NONE = 0,
    KVT_PROTOCOL_SERIAL = 1,   // serial line protocol
    KVT_PROTOCOL_FRAMED = 2,   // length-framed serial protocol
    KVT_PROTOCOL_CAN = 3,
};

// Registry key of the product's machine-wide settings (internal mode, dealer name and number).
inline constexpr char16_t PRODUCT_REGISTRY_KEY[] = u"SOFTWARE\\Varro\\Mk.T";
