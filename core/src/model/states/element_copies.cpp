/*
 * Turns element states into the events that recreate, move or delete them. The copyOf overloads
 * read a state through its accessors and pair its values with an id and parent chosen by the
 * caller; moveEvent and deletionEvent need no state, just the element's id, and pick the event by
 * kind. Nothing is queued here: the caller gets one event back. Ids and parents come by value so
 * that they can be moved into it.
 */
#include "model/states/element_copies.h"

#include "utils/date_time.h"

#include <stdexcept>

namespace trelvane {

TrelvaneEvent copyOf(const InternetAccountState &a, QString id, QString parent) {
    return TrelvaneEvent::createInternetAccount({.elId = std::move(id),
                                                 .name = a.name(),
                                                 .urls = a.urls(),
                                                 .login = a.login(),
                                                 .pwd = a.password(),
                                                 .note = a.note(),
                                                 .totp = a.totp(),
                                                 .parentID = std::move(parent),
                                                 .date = DateTime::now()});
}

TrelvaneEvent copyOf(const SecureCodeState &c, QString id, QString parent) {
    return TrelvaneEvent::createSecureCode({.elId = std::move(id),
                                            .name = c.name(),
                                            .code = c.code(),
                                            .parentID = std::move(parent),
                                            .note = c.note()});
}

TrelvaneEvent copyOf(const ConnectorAccountState &c, QString id, QString parent) {
    return TrelvaneEvent::createConnectorAccount({.elId = std::move(id),
                                                  .name = c.name(),
                                                  .url = c.url(),
                                                  .login = c.login(),
                                                  .pwd = c.password(),
                                                  .note = c.note(),
                                                  .parentID = std::move(parent),
                                                  .date = DateTime::now(),
                                                  .accountData = c.accountData()});
}

// Copies the folder alone: a FolderState does not list what lies in it, so each element inside
// needs a copy event of its own, with the new id as parent. The shared-vault flag is not carried
// over.
TrelvaneEvent copyOf(const FolderState &f, QString id, QString parent) {
    return TrelvaneEvent::createFolder(
        {.elId = std::move(id), .name = f.name(), .parentID = std::move(parent)});
}

// The kind alone chooses the event; nothing here checks that elId names an element of that kind.
TrelvaneEvent moveEvent(EventKind kind, QString elId, QString parent) {
    const DateTime now = DateTime::now();
    switch (kind) {
    case EventKind::moveInternetAccount:
        return TrelvaneEvent::moveInternetAccount(
            {.elId = std::move(elId), .parentID = std::move(parent), .date = now});
    case EventKind::moveSecureCode:
        return TrelvaneEvent::moveSecureCode(
            {.elId = std::move(elId), .parentID = std::move(parent), .date = now});
    case EventKind::moveConnectorAccount:
        return TrelvaneEvent::moveConnectorAccount(
            {.elId = std::move(elId), .parentID = std::move(parent), .date = now});
    case EventKind::moveFolder:
        return TrelvaneEvent::moveFolder(
            {.elId = std::move(elId), .parentID = std::move(parent), .date = now});
    // A new move kind compiles without a case of its own and ends here at run time, so add one
    // above.
    default:
        throw std::logic_error("not a move");
    }
}

// Credit cards and IBANs have a deletion here, though no copy or move above.
TrelvaneEvent deletionEvent(EventKind kind, QString elId) {
    switch (kind) {
    case EventKind::deleteInternetAccount:
        return TrelvaneEvent::deleteInternetAccount({.elId = std::move(elId)});
    case EventKind::deleteSecureCode:
        return TrelvaneEvent::deleteSecureCode({.elId = std::move(elId)});
    case EventKind::deleteConnectorAccount:
        return TrelvaneEvent::deleteConnectorAccount({.elId = std::move(elId)});
    case EventKind::deleteFolder:
        return TrelvaneEvent::deleteFolder({.elId = std::move(elId)});
    case EventKind::deleteCreditCard:
        return TrelvaneEvent::deleteCreditCard({.elId = std::move(elId)});
    case EventKind::deleteIban:
        return TrelvaneEvent::deleteIban({.elId = std::move(elId)});
    default:
        throw std::logic_error("not a deletion");
    }
}

} // namespace trelvane
