#pragma once
// The content of a personal shared vault, the plain text of its file before encryption:
// {"eventList": {index: event, ...}, "eventQueue": [event, ...], "lastElementIndex": n}.

#include "model/event_list_serializer.h"

#include <QList>

#include <cstdint>
#include <string>
#include <string_view>

namespace trelvane {

class RawPersoSharedVaultContent {
  public:
    EventLog eventList;
    QList<TrelvaneEvent> eventQueue;
    // The last counter used in this device's element ids of the shared vault.
    std::int64_t lastElementIndex = -1;

    static RawPersoSharedVaultContent virgin() { return RawPersoSharedVaultContent(); }

    std::string toJsonString() const;
    // Each member may be absent (or null); present, it must have its shape. Raises as
    // RawPersoVaultContent::fromJsonString does.
    [[nodiscard]] static RawPersoSharedVaultContent fromJsonString(std::string_view text,
                                                                   const ReadProblemSink &report);

    bool operator==(const RawPersoSharedVaultContent &) const = default;
};

} // namespace trelvane
