#pragma once
// The source device's side of a pairing: a one-time code, as text and as a QR code, that a new
// device types to fetch the current personal vault.

#include "app/widgets/app_bar_screen.h"
#include "features/physical_data_transfer/physical_data_transfer.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <variant>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace trelvane::app {

class AppContext;
class ClipboardButton;
class QrCodeView;

// No code asked for yet.
struct PairingCodeReady {};
// The engine is making the code.
struct PairingCodeLoading {};
// A code exists on the server: "XXXXXXXX-XXXXXXXX-XXXXXXXX", a secret to show, never to log.
struct PairingCodeSuccess {
    QString code;
};
// Making the code failed.
struct PairingCodeError {
    std::exception_ptr error;
};
using PairingCodeState =
    std::variant<PairingCodeReady, PairingCodeLoading, PairingCodeSuccess, PairingCodeError>;

// The state of the code on the pairing screen; it lives as long as the screen, so the next visit
// starts again at PairingCodeReady.
class PairingCodeStateNotifier : public QObject {
    Q_OBJECT
  public:
    // Makes a device-pairing code for the personal vault at an index.
    using Generate = std::function<QCoro::Task<PhysicalDataTransferDTO>(std::int64_t)>;

    explicit PairingCodeStateNotifier(Generate generate, QObject *parent = nullptr);

    // Another maker of codes (the gallery's).
    void setGenerate(Generate generate) { m_generate = std::move(generate); }

    const PairingCodeState &state() const { return m_state; }
    // Loading, then the code or the error.
    QCoro::Task<void> generateCode(std::int64_t vaultIndex);

  signals:
    void changed();

  private:
    void set(PairingCodeState state);

    Generate m_generate;
    PairingCodeState m_state = PairingCodeReady{};
};

class ConnectNewDeviceScreen : public AppBarScreen {
    Q_OBJECT
  public:
    // What the QR code holds before the code.
    static constexpr const char *kLinkPrefix = "trelvane://device-protocol?code=";

    explicit ConnectNewDeviceScreen(AppContext &app, QWidget *parent = nullptr);
    ~ConnectNewDeviceScreen() override;

    PairingCodeStateNotifier &notifier() const { return *m_notifier; }
    // The content shown now: "ready" (also after an error), "loading" or "code".
    QString shownPage() const;
    QrCodeView *qrCode() const { return m_qr; }
    QLabel *codeLabel() const { return m_code; }

    // Leaving is decided by the transfer's state (see leave()).
    bool mayPop() override;
    // Leaves at once without a code; with one, asks the server where the transfer stands:
    // used or expired, leaves (a used code first starts the vault's full synchronisation); still
    // pending, asks whether to cancel it.
    QCoro::Task<void> leave();

  private:
    void render();
    void removeSelf();
    bool isMounted() const;

    PairingCodeStateNotifier *m_notifier;
    QStackedWidget *m_pages;
    QWidget *m_ready;
    QWidget *m_loading;
    QWidget *m_success;
    QPushButton *m_generate;
    QrCodeView *m_qr = nullptr;
    QLabel *m_code;
    ClipboardButton *m_copy;
    bool m_leaving = false;
};

} // namespace trelvane::app
