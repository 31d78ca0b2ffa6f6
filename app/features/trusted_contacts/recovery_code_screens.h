#pragma once
// The recovery codes this vault hands back to a trusted contact who lost every device or forgot
// the master password: the code as text and QR code, and when it expires.

#include "app/widgets/app_bar_screen.h"

#include <QDateTime>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace trelvane::app {

class ClipboardButton;
class QrCodeView;

// An expiry as the server gave it, in the interface language: the short numeric date and the
// hours and minutes, read in the value's own time zone (a UTC expiry shows its UTC time).
struct ExpiryTexts {
    QString date;
    QString time;
};
[[nodiscard]] ExpiryTexts expiryTexts(const QDateTime &expiry);

// The QR code of `qrContent` (size 200) and, under it, `code` in large text beside its sensitive
// copy button labelled "Code". The code label's accessible name is the code itself.
struct TransferCodeBlock {
    QrCodeView *qr;
    QLabel *code;
    ClipboardButton *copy;
};
TransferCodeBlock addTransferCodeBlock(QVBoxLayout *column, const QString &qrContent,
                                       const QString &code, QWidget *parent);

// The links of the two recovery codes: what their QR codes hold.
[[nodiscard]] QString dataRecoveryQrContent(const QString &code);
[[nodiscard]] QString masterPasswordRecoveryQrContent(const QString &code);

// What both recovery-code screens show under their title: the sentence with the expiry, the code
// and the way back to the vault screen. The code already exists on the server: nothing here
// makes a request.
class RecoveryCodePage : public AppBarScreen {
    Q_OBJECT
  public:
    QLabel *explanation() const { return m_explanation; }
    QLabel *codeLabel() const { return m_block.code; }
    QrCodeView *qrCode() const { return m_block.qr; }
    const QString &qrContent() const { return m_qrContent; }

  protected:
    RecoveryCodePage(AppContext &app, const QString &title, const QString &contactName,
                     const QDateTime &expiry, const QString &code, QString qrContent,
                     QWidget *parent);

  private:
    QString m_qrContent;
    QLabel *m_explanation = nullptr;
    TransferCodeBlock m_block{};
};

class ContactBackupToRestoreScreen : public RecoveryCodePage {
    Q_OBJECT
  public:
    ContactBackupToRestoreScreen(AppContext &app, QString contactName, QDateTime expiry,
                                 QString code, QWidget *parent = nullptr);
};

class ContactMasterPasswordToRestoreScreen : public RecoveryCodePage {
    Q_OBJECT
  public:
    ContactMasterPasswordToRestoreScreen(AppContext &app, QString contactName, QDateTime expiry,
                                         QString code, QWidget *parent = nullptr);
};

} // namespace trelvane::app
