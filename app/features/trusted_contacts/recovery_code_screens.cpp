/*
 * Builds the pages that show a recovery code, entirely in their constructors: nothing on them
 * changes afterwards. Each of the two screen classes at the end picks a title and a link format
 * and hands them, with the code, to RecoveryCodePage. That constructor stacks the sentence, the
 * code block and the Finish button inside a scroll area. The code travels in two forms, bare for
 * the label and the copy button, wrapped in a link for the QR code. The free functions use no page
 * state, so they also work outside these pages.
 */
#include "app/features/trusted_contacts/recovery_code_screens.h"

#include "app/dialogs/shared_dialog.h"
#include "app/features/items/item_operations.h"
#include "app/l10n/translations.h"
#include "app/shell/app_context.h"
#include "app/widgets/clipboard_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace trelvane::app {

// Kept free under the content, as on every scrolling page of codes.
constexpr int recoveryKBottomSpace = 128;

// An expiry of 14:05 UTC gives "14:05" even on a machine set two hours ahead, so the text matches
// the value and not the wall clock.
ExpiryTexts expiryTexts(const QDateTime &expiry) {
    // date() and time() read the value in its own zone: no conversion to the local time.
    return {formatShortDate(expiry.date()), expiry.time().toString(QStringLiteral("HH:mm"))};
}

// The widgets belong to `parent`, and the returned pointers stay valid only as long as it does.
// `parent` should be the widget that `column` lays out.
TransferCodeBlock addTransferCodeBlock(QVBoxLayout *column, const QString &qrContent,
                                       const QString &code, QWidget *parent) {
    TransferCodeBlock block{};
    block.qr = new QrCodeView(qrContent, parent);
    // A free function has no tr() of its own, so the texts borrow the translation context of
    // RecoveryCodePage.
    block.qr->setAccessibleName(RecoveryCodePage::tr("QR code"));
    column->addWidget(block.qr, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // This stretch and the one after the copy button share the spare width, which keeps the pair
    // centred under the QR code.
    row->addStretch();
    block.code = new QLabel(code, parent);
    block.code->setObjectName(QStringLiteral("transferCode"));
    block.code->setTextFormat(Qt::PlainText);
    // A one-time secret leaves the screen only through the copy button's protected copy: a
    // selection would reach the clipboard (and the primary selection) unmarked and for good.
    block.code->setTextInteractionFlags(Qt::NoTextInteraction);
    block.code->setAccessibleName(code);
    QFont large = block.code->font();
    large.setPixelSize(18);
    block.code->setFont(large);
    row->addWidget(block.code);
    block.copy =
        new ClipboardButton(code, RecoveryCodePage::tr("Code"), true, std::nullopt, parent);
    block.copy->setObjectName(QStringLiteral("copyTransferCode"));
    row->addWidget(block.copy);
    row->addStretch();
    column->addLayout(row);
    return block;
}

// A code of `K7P2` gives a link ending in `?code=K7P2`. The code is appended as it stands, and
// only the part before the question mark tells this link from the master password one.
QString dataRecoveryQrContent(const QString &code) {
    return QStringLiteral("trelvane://backup-protocol?code=") + code;
}

QString masterPasswordRecoveryQrContent(const QString &code) {
    return QStringLiteral("trelvane://password-backup-protocol?code=") + code;
}

RecoveryCodePage::RecoveryCodePage(AppContext &app, const QString &title,
                                   const QString &contactName, const QDateTime &expiry,
                                   const QString &code, QString qrContent, QWidget *parent)
    : AppBarScreen(app, title, parent), m_qrContent(std::move(qrContent)) {
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, recoveryKBottomSpace);
    column->setSpacing(16);

    const ExpiryTexts when = expiryTexts(expiry);
    // The three-argument arg() replaces all markers in one pass. With chained calls, a contact
    // named "A%2" would have the date put into its name.
    m_explanation = new QLabel(tr("Send or show this code to %1 for scanning or copying. This code "
                                  "will expire on %2 at %3.")
                                   .arg(contactName, when.date, when.time),
                               content);
    m_explanation->setObjectName(QStringLiteral("recoveryCodeExplanation"));
    // The contact's name is free text; without this, QLabel could take markup in it for rich text.
    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setWordWrap(true);
    column->addWidget(m_explanation);

    // Reads the member because the `qrContent` parameter was moved from in the initialiser list.
    m_block = addTransferCodeBlock(column, m_qrContent, code, content);

    auto *finish = new QPushButton(tr("Finish"), content);
    finish->setObjectName(QStringLiteral("recoveryCodeFinish"));
    finish->setAccessibleName(tr("Finish"));
    finish->setMinimumHeight(44);
    finish->setCursor(Qt::PointingHandCursor);
    // Inside the constructor a plain `app` names the parameter, which the lambda does not capture;
    // `this->app()` reaches the accessor instead.
    connect(finish, &QPushButton::clicked, this, [this] { returnToVaultScreen(this->app()); });
    column->addWidget(finish);
    column->addStretch(1);
    // The layout has to be in place before setWidget(), which also makes the scroll area the owner
    // of `content`.
    scroll->setWidget(content);
    body()->addWidget(scroll);
}

ContactBackupToRestoreScreen::ContactBackupToRestoreScreen(AppContext &app, QString contactName,
                                                           QDateTime expiry, QString code,
                                                           QWidget *parent)
    : RecoveryCodePage(app, tr("Send backup to restore"), contactName, expiry, code,
                       dataRecoveryQrContent(code), parent) {
    setObjectName(QStringLiteral("contactBackupToRestoreScreen"));
}

ContactMasterPasswordToRestoreScreen::ContactMasterPasswordToRestoreScreen(
    AppContext &app, QString contactName, QDateTime expiry, QString code, QWidget *parent)
    : RecoveryCodePage(app, tr("Send master password backup to restore"), contactName, expiry, code,
                       masterPasswordRecoveryQrContent(code), parent) {
    setObjectName(QStringLiteral("contactMasterPasswordToRestoreScreen"));
}

} // namespace trelvane::app
