#pragma once
// The controller of one professional vault. The registry makes one per vault for the whole run,
// bound to its engine's context; while the vault is unlocked it holds the decrypted content, the
// queued events, the organisation's shared vaults the user can open and the server session, and
// it publishes the vault's state.

#include "api/trelvane_pro_api.h"
#include "features/pro_vault/red_evora_state.h"
#include "model/vault_description.h"
#include "utils/autolocked_vault.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <memory>

namespace trelvane {

class CoreContext;

class RedEvoraOrchestrator : public QObject, public AutolockedVault {
    Q_OBJECT
  public:
    // Locked, nothing loaded; the server client is made for the description. `timers` drive the
    // auto-lock (the event loop's by default).
    RedEvoraOrchestrator(CoreContext &context, RedEvoraPublicDescription description,
                         std::shared_ptr<TimerSource> timers = nullptr, QObject *parent = nullptr);
    ~RedEvoraOrchestrator() override;

    CoreContext &context() const { return m_context; }
    const RedEvoraPublicDescription &description() const { return m_description; }
    std::int64_t vaultIndex() const { return m_description.index(); }
    TrelvaneProApi &proApi() { return *m_proApi; }

    // The published value; every publication emits valueChanged.
    const RedEvoraState &value() const { return m_value; }

    // Ends the server session, drops the queue and the password counts, publishes the locked
    // state and tells the browser extensions. Unsent queued events are lost.
    QCoro::Task<void> lock();

  signals:
    void valueChanged(const trelvane::RedEvoraState &value);

  protected:
    void lockOnAutolock() override;

  private:
    void publish(RedEvoraState value);

    CoreContext &m_context;
    RedEvoraPublicDescription m_description;
    RedEvoraState m_value;
    std::unique_ptr<TrelvaneProApi> m_proApi;
};

} // namespace trelvane
