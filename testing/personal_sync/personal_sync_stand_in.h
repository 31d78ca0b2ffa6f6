#pragma once
// The personal-sync server stand-in behind a loopback HTTP listener, for end-to-end tests of the
// client and of several devices.
//
//   PersonalSyncStandIn sync;
//   ASSERT_TRUE(sync.start());
//   client base address: sync.baseUrl()            (http://127.0.0.1:<port>)
//   state:               sync.model().snapshot()   (vault logs, devices, contacts, transfers…)
//   faults:              sync.injectFault("/api2/update-perso-vault-events",
//                                         HttpFault::dropAfterCommit());
//   requests:            sync.requestLog("/api2/get-perso-vault-events")
//   one vault's faults:  sync.injectFault(path, fault, 1, RequestMatch().vault(syncId));
//   at teardown:         EXPECT_EQ(sync.protocolViolations(), QStringList());
//
// Operations are POST "/api2/<name>" and "/api/<name>" (SyncServerModel::operationPaths());
// any other method or path answers 404 {"error":"not_found"}. To serve it from a listener shared
// with other stand-ins, call mount() with that listener's dispatcher.

#include "testing/http/loopback_http_server.h"
#include "testing/personal_sync/sync_server_model.h"

#include <QUrl>

namespace trelvane::testing {

class PersonalSyncStandIn {
  public:
    explicit PersonalSyncStandIn(quint64 seed = 1);

    // Listens on 127.0.0.1 on a port the system chooses.
    [[nodiscard]] bool start();
    [[nodiscard]] QUrl baseUrl() const { return m_server.baseUrl(); }
    // The address of one path, e.g. url("/api2/create-perso-vault").
    [[nodiscard]] QUrl url(const QString &path) const;

    SyncServerModel &model() { return m_model; }
    LoopbackHttpServer &server() { return m_server; }

    // `match` narrows the fault to requests of one vault, device or shared vault.
    void injectFault(const QString &path, HttpFault fault, int times = 1, RequestMatch match = {}) {
        m_server.injectFault(path, std::move(fault), times, std::move(match));
    }
    void clearFaults() { m_server.clearFaults(); }
    [[nodiscard]] QList<LoggedRequest> requestLog() const { return m_server.requestLog(); }
    [[nodiscard]] QList<LoggedRequest> requestLog(const QString &path) const {
        return m_server.requestLog(path);
    }
    // Requests that broke the protocol, refused or recorded (SyncServerModel::violations()).
    [[nodiscard]] QStringList protocolViolations() const { return m_model.protocolViolations(); }

    // Serves the model's operations under prefix + "/api" and prefix + "/api2". The model must
    // outlive the dispatcher's use of it.
    static void mount(HttpDispatcher &dispatcher, SyncServerModel &model,
                      const QString &prefix = {});

    // Answer faults specific to this server (apply them with injectFault).
    // "insertedEventIdsMap" loses its last entry: fewer indexes than queued events.
    static HttpFault insertedMapMissingLastEntry();
    // "insertedEventIdsMap" names a temporary id that was not sent (the last key plus 1000).
    static HttpFault insertedMapWithWrongKey();
    // The event of this index, in "events" or "allEvents", carries the given data instead.
    static HttpFault eventDataReplaced(qint64 eventIndex, const QString &encryptedData);

  private:
    SyncServerModel m_model;
    LoopbackHttpServer m_server;
};

} // namespace trelvane::testing
