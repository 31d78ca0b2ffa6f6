#include "model/states/element_copies.h"

#include "utils/date_time.h"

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

TrelvaneEvent copyOf(const FolderState &f, QString id, QString parent) {
    return TrelvaneEvent::createFolder(
        {.elId = std::move(id), .name = f.name(), .parentID = std::move(parent)});
}

} // namespace trelvane
