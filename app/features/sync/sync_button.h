#pragma once
// The synchronisation button of the vault screen's title bar: the global synchronisation state,
// a full synchronisation of the current vault on a press, one toast per failure, and the
// removal of a professional vault whose device was revoked.

#include "features/sync_notifier/sync_state.h"

#include <QObject>
#include <QPointer>
#include <QToolButton>

#include <cstdint>
#include <functional>

class QVariantAnimation;

namespace trelvane {
class CoreContext;
class TrelvaneConnectivity;
} // namespace trelvane

namespace trelvane::app {

class AppContext;
struct CurrentVault;

// Asks whoever shows a professional vault's devices to fetch them again.
class ProDeviceListRefresh : public QObject {
    Q_OBJECT
  public:
    static ProDeviceListRefresh &instance();
    void invalidate() { emit invalidated(); }

  signals:
    void invalidated();
};

// What the button asks of the engine. None of these waits for the work it starts.
struct SyncButtonEngine {
    // The full synchronisation of a vault (for a professional one, with its device list fetched
    // again).
    std::function<void(const CurrentVault &)> launchFullSynchro;
    // Removes a professional vault from this device without telling its server.
    std::function<void(std::int64_t)> deleteRedEvoraWithoutRevocation;
    // The indicator and the reachability; without an engine running, the network counts as
    // reachable.
    SynchronizationState *indicator = nullptr;
    TrelvaneConnectivity *connectivity = nullptr;

    // The running engine of `core`.
    static SyncButtonEngine of(CoreContext &core);
};

class SyncButton : public QToolButton {
    Q_OBJECT
  public:
    // What the button shows.
    enum class Look { offline, success, syncing, failure };

    explicit SyncButton(AppContext &app, QWidget *parent = nullptr);
    SyncButton(AppContext &app, SyncButtonEngine engine, QWidget *parent = nullptr);
    ~SyncButton() override;

    Look look() const { return m_look; }
    // Whether the arrows of the syncing badge are turning.
    bool isTurning() const;

    static constexpr int kSize = 40;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void refresh();
    void reactToFailure(const SyncState &failure);
    void onPressed();

    AppContext &m_app;
    SyncButtonEngine m_engine;
    QPointer<SynchronizationState> m_indicator;
    QPointer<TrelvaneConnectivity> m_connectivity;
    QVariantAnimation *m_rotation;
    qreal m_angle = 0;
    Look m_look = Look::syncing;
};

} // namespace trelvane::app
