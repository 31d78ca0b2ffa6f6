/*
 * Turns the platform's network reports into one available-or-not value and a callback on
 * reconnection. The platform source listens to Qt's network information and emits a
 * ConnectivityResult for each change it hears of. TrelvaneConnectivity owns its source, reduces
 * each report to a bool, signals only when that bool changes, and runs the handler only when a
 * network follows a report of none.
 */
#include "utils/trelvane_connectivity.h"

#include <QNetworkInformation>

#include <exception>

namespace trelvane {

namespace {

class PlatformConnectivitySource final : public ConnectivitySource {
  public:
    void start() override {
        if (!QNetworkInformation::instance()) {
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        }
        QNetworkInformation *info = QNetworkInformation::instance();
        // Without a usable backend this single report is the only one, so the network stays
        // available for good.
        if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) {
            emit connectivityChanged(ConnectivityResult::other);
            return;
        }
        // Passing `this` as context ends the connection with this source, while the
        // QNetworkInformation instance lives on.
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this] { emit connectivityChanged(current()); });
        // Moving from WiFi to Ethernet can leave the reachability as it was, so the medium is
        // watched separately.
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                [this] { emit connectivityChanged(current()); });
        emit connectivityChanged(current());
    }

  private:
    // Reads the instance without a null check, so it may run only after `start` has found a
    // backend.
    static ConnectivityResult current() {
        QNetworkInformation *info = QNetworkInformation::instance();
        // An unknown reachability is not proof of being offline.
        if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
            return ConnectivityResult::none;
        }
        switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return ConnectivityResult::ethernet;
        case QNetworkInformation::TransportMedium::WiFi:
            return ConnectivityResult::wifi;
        case QNetworkInformation::TransportMedium::Cellular:
            return ConnectivityResult::mobile;
        case QNetworkInformation::TransportMedium::Bluetooth:
            return ConnectivityResult::bluetooth;
        default:
            return ConnectivityResult::other;
        }
    }
};

} // namespace

std::unique_ptr<ConnectivitySource> ConnectivitySource::platform() {
    return std::make_unique<PlatformConnectivitySource>();
}

TrelvaneConnectivity::TrelvaneConnectivity(std::function<void()> onReconnect, QObject *parent)
    : TrelvaneConnectivity(std::move(onReconnect), ConnectivitySource::platform(), parent) {}

TrelvaneConnectivity::TrelvaneConnectivity(std::function<void()> onReconnect,
                                           std::unique_ptr<ConnectivitySource> source,
                                           QObject *parent)
    : QObject(parent), m_onReconnect(std::move(onReconnect)), m_source(std::move(source)) {
    // Connected before `start`, which may emit the first report at once; connecting afterwards
    // would lose it. Nobody can be connected to valueChanged at that point, so owners read value()
    // for the initial state.
    connect(m_source.get(), &ConnectivitySource::connectivityChanged, this,
            &TrelvaneConnectivity::onConnectivityChanged);
    m_source->start();
}

TrelvaneConnectivity::~TrelvaneConnectivity() = default;

void TrelvaneConnectivity::onConnectivityChanged(ConnectivityResult result) {
    const bool available = result != ConnectivityResult::none;
    if (available != m_value) {
        // Stored before the signal, so a slot that calls value() sees the new state.
        m_value = available;
        emit valueChanged(available);
    }
    // An empty `m_previous` does not equal false, so a first report of wifi is no reconnection;
    // none followed by wifi is.
    const bool cameBack = m_previous == false && available;
    m_previous = available;
    if (cameBack && m_onReconnect) {
        try {
            m_onReconnect();
        } catch (...) {
            // The handler starts work that reports its own failures; nothing may reach the loop.
            qWarning("the reconnect handler failed");
        }
    }
}

} // namespace trelvane
