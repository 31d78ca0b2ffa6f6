#pragma once
// Whether a network is available, and a callback when it comes back.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace trelvane {

// One connectivity report of the platform: no network, or the kind of network.
enum class ConnectivityResult { none, wifi, ethernet, mobile, bluetooth, other };

// Reports connectivity changes. `start` delivers the current state as the first report.
class ConnectivitySource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual void start() = 0;

    // Qt's network information. Without a backend (common in containers) the network counts as
    // available, so that nothing is refused as offline.
    static std::unique_ptr<ConnectivitySource> platform();

  signals:
    void connectivityChanged(trelvane::ConnectivityResult result);
};

class TrelvaneConnectivity : public QObject {
    Q_OBJECT
  public:
    // Watches the platform's connectivity from now on.
    explicit TrelvaneConnectivity(std::function<void()> onReconnect, QObject *parent = nullptr);
    // Watches `source`.
    TrelvaneConnectivity(std::function<void()> onReconnect,
                         std::unique_ptr<ConnectivitySource> source, QObject *parent = nullptr);
    ~TrelvaneConnectivity() override;

    // True when a network is available; false until the first report.
    bool value() const { return m_value; }

  signals:
    void valueChanged(bool networkAvailable);

  private:
    void onConnectivityChanged(ConnectivityResult result);

    std::function<void()> m_onReconnect;
    std::unique_ptr<ConnectivitySource> m_source;
    bool m_value = false;
    std::optional<bool> m_previous;
};

} // namespace trelvane
