#pragma once
// The new device's side of a pairing: takes the code made on the source device, fetches and
// opens the transferred vault, names it and opens it here.

#include "app/shell/navigator.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

namespace trelvane {
struct DevicePairingDataToTransfer;
}

namespace trelvane::app {

class AppContext;
class CreateVaultScaffold;
class QRButton;

class VaultPairingScreen : public Screen {
    Q_OBJECT
  public:
    // `code`: the code of a "device-protocol" link, checked at once.
    explicit VaultPairingScreen(AppContext &app, std::optional<QString> code = std::nullopt,
                                QWidget *parent = nullptr);
    ~VaultPairingScreen() override;

    // The code the screen was opened with, if any.
    const std::optional<QString> &initialCode() const { return m_code; }

    QLineEdit *codeField() const { return m_field; }
    // The field's message ("This field is required", "Wrong format"), hidden when the code is
    // well formed.
    QLabel *codeError() const { return m_error; }
    CreateVaultScaffold *scaffold() const { return m_scaffold; }
    // Whether a check of a code is under way.
    bool isChecking() const { return m_checking; }

    // A transfer is fetched once: after an attempt that fetched it and stopped short of a vault,
    // the code is used up and the pairing must start again on the other device.
    static QString consumedTransferText();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    // Validates the field; when the code is well formed, checks it.
    void onContinue();
    // The whole pairing with `code`: fetch, open (with the vault's password when it has one),
    // name, create, open.
    QCoro::Task<void> check(QString code);
    QCoro::Task<void> nameAndCreate(DevicePairingDataToTransfer data,
                                    std::optional<QString> password);
    bool isMounted() const;

    AppContext &m_app;
    std::optional<QString> m_code;
    CreateVaultScaffold *m_scaffold = nullptr;
    QRButton *m_scan = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
    bool m_checking = false;
    bool m_linkChecked = false;
};

} // namespace trelvane::app
