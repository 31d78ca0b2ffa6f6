/*
 * Builds the update dialog in two forms from one flag and shows it through the layer host. The
 * flag picks the title and the reason, decides whether the dialog can be dismissed and whether a
 * button to postpone exists. The update button is detached from the dialog's own click handling,
 * so pressing it opens the browser and leaves the dialog open.
 */
#include "app/features/app_update/update_dialog.h"

#include "app/theme/trelvane_theme.h"
#include "app/utils/web_addresses.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace trelvane::app {

ForceAppUpdateDialog::ForceAppUpdateDialog(const QString &currentVersion,
                                           const QString &expectedVersion, bool isBlocking,
                                           QWidget *parent)
    : DialogLayer(isBlocking ? tr("Please update Trelvane")
                             : tr("A new version of Trelvane is available"),
                  parent),
      m_blocking(isBlocking) {
    setObjectName(QStringLiteral("appUpdateDialog"));
    // Goes together with the missing LATER button below: a blocking dialog must offer neither way
    // out.
    setDismissible(!isBlocking);
    auto *reason = addMessage(
        isBlocking ? tr("This is mandatory for security and app quality reasons.")
                   : tr("Updating is recommended for all users for security and app quality "
                        "reasons."));
    reason->setObjectName(QStringLiteral("appUpdateReason"));
    // The column: the reason, a gap of 12, then the two version lines close together.
    auto *versions = new QVBoxLayout;
    versions->setSpacing(0);
    auto *current = new QLabel(tr("Current version: ") + currentVersion, this);
    current->setObjectName(QStringLiteral("appUpdateCurrentVersion"));
    auto *expected = new QLabel(tr("Expected minimum version: ") + expectedVersion, this);
    expected->setObjectName(QStringLiteral("appUpdateExpectedVersion"));
    for (auto *label : {current, expected}) {
        // The expected version comes from the server's information, so it is shown literally and
        // never interpreted as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        versions->addWidget(label);
    }
    // The labels already belong to the dialog; the nested layout only places them under the
    // reason.
    content()->addLayout(versions);

    if (!isBlocking) {
        addButton(tr("LATER"), QVariant(), QStringLiteral("appUpdateLater"));
    }
    auto *update = addButton(tr("UPDATE"), QVariant(), QStringLiteral("appUpdateUpdate"),
                             buttonVariant::persoVault);
    // No store installation on this platform: the download page, and the dialog stays.
    disconnect(update, &QPushButton::clicked, this, nullptr);
    // Must come after the disconnect above, which removes every connection from this signal to the
    // dialog and would remove this one too.
    connect(update, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(getDownloadPageUrl())); });
}

QCoro::Task<void> showAppUpdateDialog(LayerHost &layers, QString currentVersion,
                                      QString expectedVersion, bool isBlocking, QWidget *owner) {
    // Created without a parent and handed to the layer host, which shows it.
    auto *dialog = new ForceAppUpdateDialog(currentVersion, expectedVersion, isBlocking);
    co_await layers.open(dialog, owner);
}

} // namespace trelvane::app
