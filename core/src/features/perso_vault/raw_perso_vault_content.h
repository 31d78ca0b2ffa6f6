#pragma once
// The decrypted content of a personal vault: the events the personal-sync server accepted, keyed
// by their server index; the local events it has not accepted yet, in the order they were made;
// and this device's synchronisation metadata. Its JSON is the first line of the vault file once
// encrypted, and the payload of device-pairing codes.

#include "features/perso_vault/utils/perso_vault_metadata.h"
#include "model/event_list_serializer.h"

#include <QList>

#include <string>
#include <string_view>

namespace trelvane {

class RawPersoVaultContent {
  public:
    EventLog eventList;
    QList<TrelvaneEvent> eventQueue;
    PersoVaultMetadata metadata = PersoVaultMetadata::defaults();

    // No events, no queue, the default metadata.
    static RawPersoVaultContent virgin() { return RawPersoVaultContent(); }

    // {"eventList": {index: event, ...}, "eventQueue": [event, ...], "metadata": {...}}, compact,
    // written in one piece; unreadable events are written back as they were read.
    std::string toJsonString() const;
    // The same, held in memory that is zeroed as it goes.
    secret::Text toJsonText() const;
    // Each of the three members may be absent (or null): an empty log, an empty queue, the default
    // metadata. Present, "eventList" must be an object (entries that are not events are skipped
    // and handed to `report`), "eventQueue" an array of objects, "metadata" an object with its
    // required members. Anything else raises: nlohmann's parse_error for text that is not JSON,
    // JsonReadError for a wrong shape.
    [[nodiscard]] static RawPersoVaultContent fromJsonString(std::string_view text,
                                                             const ReadProblemSink &report);

    bool operator==(const RawPersoVaultContent &) const = default;
};

} // namespace trelvane
