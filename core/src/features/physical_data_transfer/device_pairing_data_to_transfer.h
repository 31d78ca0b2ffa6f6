#pragma once
// What a new device takes from the vault handed over by a pairing code: the vault's server
// identity and key, and the events the server had accepted when the code was made (the source's
// unsent events reach the new device through the server later).

#include "model/event_list_serializer.h"

#include <QString>

namespace trelvane {

struct DevicePairingDataToTransfer {
    QString syncID;
    QString syncAuthCode; // secret
    QString syncKey;      // secret, Base64
    EventLog eventList;
};

} // namespace trelvane
