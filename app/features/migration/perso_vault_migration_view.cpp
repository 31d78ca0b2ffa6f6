#include "app/features/migration/perso_vault_migration_view.h"

#include "app/desktop/desktop_behavior_wrapper.h"
#include "app/dialogs/shared_dialog.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/file_chooser.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/control_icons.h"

#include "migrations/from_v5_to_v6/legacy_perso_vault.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "trelvane_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace trelvane::app {

namespace perso_migration {

const QColor kNoticeOrange(0xF6, 0xA4, 0x00);

void showFailure(const CoreFailure &failure) {
    TrelvaneNotifications::error(
        TrelvaneCoreExceptionTranslations::t(failure.exception()).value_or(QString()));
}

// Hides the overlay however the flow ends, also when it is dropped while it waits.
class OverlayHiddenOnExit {
  public:
    explicit OverlayHiddenOnExit(LoadingNotifier &loading) : m_loading(loading) {}
    ~OverlayHiddenOnExit() { m_loading.hide(); }
    OverlayHiddenOnExit(const OverlayHiddenOnExit &) = delete;
    OverlayHiddenOnExit &operator=(const OverlayHiddenOnExit &) = delete;

  private:
    LoadingNotifier &m_loading;
};

QCoro::Task<PasswordCheckResult> checkLegacyPassword(std::shared_ptr<PersoVaultV5> legacy,
                                                     QString password) {
    co_await legacy->authenticateWithPasswordV5(std::move(password));
    co_return {};
}

} // namespace perso_migration

QCoro::Task<bool> showDocumentsMigrationDialog(QWidget *owner) {
    auto *dialog = new SharedDialog(PersoVaultMigrationView::tr("Documents migration"));
    dialog->setObjectName(QStringLiteral("documentsMigrationDialog"));
    dialog->addParagraph(PersoVaultMigrationView::tr(
        "You have documents in this vault. This feature has been removed. You can download your "
        "documents now before they are lost."));
    dialog->addButton(PersoVaultMigrationView::tr("Do not download"), false,
                      QStringLiteral("documentsDoNotDownload"), buttonVariant::danger);
    dialog->addButton(PersoVaultMigrationView::tr("Download my docs"), true,
                      QStringLiteral("documentsDownload"), buttonVariant::text);
    const QVariant answer = co_await globalAppRef().layers().open(dialog, owner);
    co_return answer.isValid() && answer.toBool();
}

PersoVaultMigrationView::PersoVaultMigrationView(AppContext &app,
                                                 QList<PersoVaultPublicDescriptionV5> vaults,
                                                 bool hiddenSettingsUnlocked, QWidget *parent)
    : QWidget(parent), m_app(app), m_vaults(std::move(vaults)),
      m_hiddenSettingsUnlocked(hiddenSettingsUnlocked) {
    setObjectName(QStringLiteral("persoVaultMigrationView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("persoVaultMigrationScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("persoVaultMigrationContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto *notice = new AdviceTile(
        perso_migration::kNoticeOrange, controlIcons::warningRounded(Qt::white),
        tr("Important notice:\n\nThe structural changes brought with this version on the personal "
           "vaults unfortunately do not allow us to migrate the state of your sharings. You will "
           "not lose any data, but you will have to remake your sharings manually."),
        Qt::white, 16, content);
    notice->setObjectName(QStringLiteral("persoVaultMigrationNotice"));
    column->addWidget(notice);

    auto *heading =
        new QLabel(m_hiddenSettingsUnlocked ? tr("The following vaults can be migrated again:")
                                            : tr("The following vaults need to be (re)migrated:"),
                   content);
    heading->setObjectName(QStringLiteral("persoVaultMigrationHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #2C5384;"));
    column->addWidget(heading);

    // A handful of legacy vaults at most: a row of real buttons each, which keyboard and
    // accessibility reach as they are.
    for (const PersoVaultPublicDescriptionV5 &vault : m_vaults) {
        column->addWidget(makeRow(vault));
    }
    column->addStretch(1);
    scroll->setWidget(content);
}

QWidget *PersoVaultMigrationView::makeRow(const PersoVaultPublicDescriptionV5 &description) {
    auto *row = new QFrame(this);
    row->setObjectName(QStringLiteral("persoVaultRow"));
    row->setAccessibleName(description.name());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);

    auto *name = new QLabel(description.name(), row);
    name->setObjectName(QStringLiteral("persoVaultName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-size: 15px; color: #2C5384;"));
    layout->addWidget(name, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    const QString migrateLabel = tr("(Re)Migrate").toUpper();
    auto *migrate = new QPushButton(migrateLabel, row);
    migrate->setObjectName(QStringLiteral("persoVaultMigrate"));
    migrate->setAccessibleName(migrateLabel);
    migrate->setAccessibleDescription(description.name());
    migrate->setAutoDefault(false);
    buttons->addWidget(migrate);

    const QString deleteLabel = tr("Delete");
    auto *remove = new QPushButton(deleteLabel, row);
    remove->setObjectName(QStringLiteral("persoVaultDelete"));
    remove->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
    remove->setAccessibleName(deleteLabel);
    remove->setAccessibleDescription(description.name());
    remove->setAutoDefault(false);
    buttons->addWidget(remove);
    layout->addLayout(buttons);

    connect(migrate, &QPushButton::clicked, this,
            [this, description] { runDetached(m_app.core(), migratePersoVault(description)); });
    const std::int64_t legacyId = description.id();
    connect(remove, &QPushButton::clicked, this,
            [this, legacyId] { runDetached(m_app.core(), onDeletePersoVaultPressed(legacyId)); });
    return row;
}

QCoro::Task<void> PersoVaultMigrationView::onDeletePersoVaultPressed(std::int64_t legacyId) {
    QPointer<PersoVaultMigrationView> self = this;
    AppContext &app = m_app;
    QString question = tr("Are you sure you want to delete this vault? This action is final.");
    auto asking = showDeletionConfirmationDialog(this, std::move(question));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) {
        co_return;
    }
    auto deleting = TrelvaneCore::instance(app.core()).vaultListV5().deleteVaultV5(legacyId);
    const Outcome<void> deleted = co_await runWithLoading(std::move(deleting));
    // The list changed: this view may be gone already, the outcome is told all the same.
    if (deleted.isSuccess()) {
        TrelvaneNotifications::success(tr("Vault and associated data deleted"));
    } else {
        TrelvaneNotifications::error(tr("The vault deletion failed"));
    }
}

QCoro::Task<void>
PersoVaultMigrationView::migratePersoVault(PersoVaultPublicDescriptionV5 description) {
    QPointer<PersoVaultMigrationView> self = this;
    AppContext &app = m_app;
    LoadingNotifier &loading = app.loading();
    const QString legacyName = description.name();
    const QString migratingMessage =
        tr("Migrating %1\nThis should not last more than a minute (except if you really have a "
           "lot of shared items or recipients)")
            .arg(legacyName);
    perso_migration::OverlayHiddenOnExit hiddenAtTheEnd(loading);
    loading.show(migratingMessage);
    // Holds the master password once opened: dropped, and wiped, whenever the flow ends.
    auto legacy = std::make_shared<PersoVaultV5>(app.core(), description);

    auto withoutPassword = legacy->authenticateWithoutPasswordV5();
    const Outcome<void> opened = co_await toEither(std::move(withoutPassword));
    if (opened.isFailure()) {
        if (opened.failure().as<WrongMasterPasswordException>() == nullptr) {
            loading.hide();
            perso_migration::showFailure(opened.failure());
            co_return;
        }
        auto biometry = legacy->authenticateWithBiometryV5(tr("Unlock vault"), tr("Cancel"));
        const Outcome<void> byBiometry = co_await toEither(std::move(biometry));
        hackFixWindowsTextInputWritabilityAfterWindowsHello();
        if (byBiometry.isFailure()) {
            loading.hide();
            auto checkingBackup = legacy->hasPasswordBackup();
            const Outcome<bool> backup = co_await toEither(std::move(checkingBackup));
            if (!self) {
                co_return;
            }
            const bool hasBackup = backup.isSuccess() && backup.value();
            PasswordDialogOptions options;
            options.onCheckPassword = [legacy](QString password) {
                return perso_migration::checkLegacyPassword(legacy, std::move(password));
            };
            options.onForgotPasswordPressed = [hasBackup] {
                TrelvaneNotifications::info(
                    hasBackup ? tr("Password recovery have not been implemented for this "
                                   "migration. Contact us to get manual help.")
                              : tr("You do not have a password backup."));
            };
            auto asking = showPasswordDialog(this, tr("Type your master password to continue"),
                                             std::move(options));
            std::optional<QString> typed = co_await std::move(asking);
            if (!typed) {
                co_return;
            }
            // The opened vault keeps its own copy.
            legacy_secrets::wipe(typed);
        }
    }

    loading.hide();
    if (!self) {
        co_return;
    }

    if (legacy->hasDocuments()) {
        auto asking = showDocumentsMigrationDialog(this);
        const bool download = co_await std::move(asking);
        // Gone while it asked: the dialog closed without the user's choice.
        if (!self) {
            co_return;
        }
        if (download) {
            loading.show(tr("Your documents are being migrated. Please do not quit the app while "
                            "this is running."));
            FileRequest request;
            request.title = tr("Where do you want to export your documents?");
            auto choosing = app.files().chooseFolder(std::move(request));
            const std::optional<QString> folder = co_await std::move(choosing);
            if (!folder) {
                co_return;
            }
            auto exporting = legacy->getDocuments(*folder);
            const Outcome<void> exported = co_await toEither(std::move(exporting));
            if (exported.isFailure()) {
                loading.hide();
                perso_migration::showFailure(exported.failure());
                co_return;
            }
        }
    }

    loading.show(migratingMessage);
    QString newName = legacyName;
    if (TrelvaneCore::instance(app.core()).vaultList().isVaultNameTaken(legacyName)) {
        newName = tr("%1 (recovered)").arg(legacyName);
    }
    auto converting = legacy->migrateData(std::move(newName));
    const Outcome<void> converted = co_await toEither(std::move(converting));
    // The legacy list changed: this view may be gone, the outcome is told all the same.
    if (converted.isSuccess()) {
        TrelvaneNotifications::success(tr("Vault %1 successfully migrated").arg(legacyName));
    } else {
        perso_migration::showFailure(converted.failure());
    }
}

} // namespace trelvane::app
