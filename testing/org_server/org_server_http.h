#pragma once
// Puts the organisation server stand-in behind the shared loopback HTTP listener, so the real
// client and transport talk to it over 127.0.0.1.
//
//   OrgServerHttp org;
//   ASSERT_TRUE(org.start());
//   org.standIn().addUser("ann@example.org");
//   QString address = org.baseUrl();          // the organisation's server address
//   org.listener().injectFault(OrgServerHttp::operationPath("get-vault-data"),
//                              HttpFault::delayed(200ms));   // delays and drops: the listener
//
// Answers, scripted answers (OrgServerStandIn::script) and the stand-in's own request log come
// from the stand-in; delays and dropped connections from the listener's faults.

#include "testing/http/loopback_http_server.h"
#include "testing/org_server/org_server_stand_in.h"

namespace trelvane::testing {

// Serves `standIn` for every request under `prefix` + "/api2" of `dispatcher`, which may serve
// other stand-ins under other prefixes.
void mountOrgServer(HttpDispatcher &dispatcher, OrgServerStandIn &standIn,
                    const QString &prefix = {});

// A stand-in with a listener of its own.
class OrgServerHttp {
  public:
    OrgServerHttp();
    OrgServerHttp(const OrgServerHttp &) = delete;
    OrgServerHttp &operator=(const OrgServerHttp &) = delete;

    // Listens on 127.0.0.1, on a port the system chooses.
    [[nodiscard]] bool start();
    OrgServerStandIn &standIn() { return m_standIn; }
    LoopbackHttpServer &listener() { return m_listener; }
    // The same organisation answers under this base path too (e.g. as the address it moved to).
    void addPrefix(const QString &prefix);
    // "http://127.0.0.1:<port>" followed by the prefix: an organisation server address.
    QString baseUrl(const QString &prefix = {}) const;
    // The request path of an operation, as the listener's faults and log name it.
    static QString operationPath(const QString &operation, const QString &prefix = {});

  private:
    OrgServerStandIn m_standIn; // outlives the listener, whose routes refer to it
    LoopbackHttpServer m_listener;
};

} // namespace trelvane::testing
