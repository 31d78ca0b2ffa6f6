/*
 * Runs the creation and edition of an internet account around a shared form. The form hands over a
 * submission, a detached coroutine turns it into calls on the current vault's item operations, and
 * the outcome comes back as a notification, followed on success by a return to the vault screen.
 * Creation sends all the values in one call, while edition compares them with the account as it
 * was when opened and sends only the resulting operations. Either screen can go away while its
 * coroutine is suspended, so both check that the navigator still shows them before touching
 * themselves again.
 */
#include "app/features/internet_account/internet_account_screens.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/internet_account/account_edition.h"
#include "app/features/internet_account/internet_account_form.h"
#include "app/features/items/item_operations.h"
#include "app/features/vault/vault_screen.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace trelvane::app {

namespace {

// Starts one field edit; it only queues its event (no synchronisation of its own).
QCoro::Task<void> startAccountEdit(const VaultItemOps &ops, const QString &id,
                                   const AccountEditOperation &operation) {
    using Field = AccountEditOperation::Field;
    // There is no default label, so a compiler with switch warnings on can point out a Field added
    // without its case.
    switch (operation.field) {
    case Field::name:
        return ops.editInternetAccountName(id, operation.text);
    case Field::login:
        return ops.editInternetAccountLogin(id, operation.text);
    case Field::password:
        return ops.editInternetAccountPassword(id, operation.text);
    case Field::urls:
        return ops.editInternetAccountUrls(id, operation.urls);
    case Field::note:
        return ops.editInternetAccountNote(id, operation.note);
    case Field::totp:
        return ops.editInternetAccountTotp(id, operation.totp);
    }
    // Reached only with a value outside the cases above, which is undefined behaviour, so a new
    // Field needs its own case first.
    Q_UNREACHABLE();
}

// The lists of a vault screen showing the current vault, if there is one.
ItemLists *vaultScreenItemLists(AppContext &app) {
    // A vault is matched on both isPro and index, since the same index with a different isPro is
    // another vault.
    const CurrentVault current = app.currentVault();
    for (Screen *page : app.navigator().pages()) {
        if (auto *vault = qobject_cast<VaultScreen *>(page)) {
            ItemLists &lists = vault->itemLists();
            if (lists.currentVault().isPro == current.isPro &&
                lists.currentVault().index == current.index) {
                return &lists;
            }
        }
    }
    // Null tells the caller to build lists of its own.
    return nullptr;
}

} // namespace

// --- creation ------------------------------------------------------------------------------------

InternetAccountCreationScreen::InternetAccountCreationScreen(
    AppContext &app, std::optional<TotpInitialData> totpInitialData, QWidget *parent)
    : AppBarScreen(app, tr("New account"), parent) {
    setObjectName(QStringLiteral("internetAccountCreationScreen"));
    // Stays empty without a setup link, and the form then opens with no values.
    std::optional<InternetAccountState> initial;
    if (totpInitialData) {
        // A TOTP setup link: its issuer and user name, its key, and no address yet.
        initial = InternetAccountState({.id = QString(),
                                        .parentID = QStringLiteral("0_0"),
                                        .name = totpInitialData->issuer,
                                        .urls = {},
                                        .login = totpInitialData->username,
                                        .password = QString(),
                                        .note = std::nullopt,
                                        .totp = totpInitialData->totp,
                                        .strength = std::nullopt,
                                        .isOneElementSharedVault = false});
    }
    // Read once: the root alone means the vault has no folder to choose.
    const bool showFolderPicker = currentFlatFolderList(app).size() > 1;
    m_form = new InternetAccountForm(app, std::move(initial), true, showFolderPicker);
    auto *page = new FormWithPinnedSave(m_form, this);
    m_form->attachSaveButton(page->saveButton());
    body()->addWidget(page);
    m_form->setSubmitAction([this](InternetAccountSubmission submission) {
        // The submission is moved into a by-value coroutine parameter, so it lives in the
        // coroutine's frame and outlasts this lambda call.
        runDetached(this->app().core(), create(std::move(submission)));
    });
}

void InternetAccountCreationScreen::setSaving(bool saving) {
    m_saving = saving;
    // A disabled form ignores further saves, which keeps a second press from creating the account
    // twice while the first call is pending.
    m_form->setFormEnabled(!saving);
}

QCoro::Task<void> InternetAccountCreationScreen::create(InternetAccountSubmission submission) {
    // Taken before the first suspension, as is the app reference: after the co_await this screen
    // may be destroyed, and the QPointer is then null where "this" would dangle.
    QPointer<InternetAccountCreationScreen> self = this;
    AppContext &app = this->app();
    setSaving(true);
    const VaultItemOps ops = VaultItemOps::current(app);
    auto creating = ops.createInternetAccount(submission.login, submission.name, submission.note,
                                              submission.parentID, submission.password,
                                              submission.totp, submission.urls);
    const Outcome<void> outcome = co_await runWithLoading(std::move(creating));
    // Done before the outcome is examined, so that after a failure the form is usable again with
    // the typed values still in it.
    if (app.navigator().shows(self)) {
        setSaving(false);
    }
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    TrelvaneNotifications::success(tr("Account created"));
    // The success message appears wherever the person is by now, but the navigation happens only
    // if this screen is still shown.
    if (app.navigator().shows(self)) {
        returnToVaultScreen(app);
    }
}

// --- edition -------------------------------------------------------------------------------------

InternetAccountEditionScreen::InternetAccountEditionScreen(AppContext &app, QString elementId,
                                                           QWidget *parent)
    : AppBarScreen(app, tr("Account edition"), parent), m_elementId(std::move(elementId)),
      m_items(vaultScreenItemLists(app)) {
    setObjectName(QStringLiteral("internetAccountEditionScreen"));
    // With no matching vault screen open, this screen owns its lists through m_ownItems; otherwise
    // m_items points at lists that belong to the vault screen.
    if (!m_items) {
        m_ownItems = std::make_unique<ItemLists>(app);
        m_items = m_ownItems.get();
    }
    for (const InternetAccountState &account : m_items->internetAccounts()) {
        if (account.id() == m_elementId) {
            // This copy is the baseline edit() compares against. Later list changes do not update
            // it.
            m_opened = account;
            break;
        }
    }
    if (!m_opened) {
        showMissingAccount();
        // Leaves before any form or connection exists, so the message stays for the life of the
        // screen.
        return;
    }
    // No web site suggestions and no folder picker: none of the edit operations handled above
    // changes the folder.
    m_form = new InternetAccountForm(app, m_opened, false, false);
    auto *page = new FormWithPinnedSave(m_form, this);
    m_formPage = page;
    m_form->attachSaveButton(page->saveButton());
    body()->addWidget(page);
    m_form->setSubmitAction([this](InternetAccountSubmission submission) {
        runDetached(this->app().core(), edit(std::move(submission)));
    });
    // Connected with this screen as context, so the connection ends with it.
    connect(m_items, &ItemLists::changed, this, [this] { followAccount(); });
}

InternetAccountEditionScreen::~InternetAccountEditionScreen() = default;

void InternetAccountEditionScreen::followAccount() {
    // Once the form has been dropped, further list changes have nothing to do.
    if (!m_form || !m_items) {
        return;
    }
    const QList<InternetAccountState> &accounts = m_items->internetAccounts();
    const bool exists = std::any_of(accounts.begin(), accounts.end(), [this](const auto &account) {
        return account.id() == m_elementId;
    });
    // The form keeps what the person typed; only the account's end matters here.
    if (!exists) {
        showMissingAccount();
    }
}

void InternetAccountEditionScreen::showMissingAccount() {
    if (m_formPage) {
        m_formPage->hide();
        // Deletion waits for the event loop, because this can run inside a signal handler while
        // the page's own code is still on the stack.
        m_formPage->deleteLater();
    }
    // Cleared at once, although the page lives a little longer, so followAccount() and setSaving()
    // stop using the form.
    m_form = nullptr;
    if (m_missing) {
        return;
    }
    m_missing = new QLabel(tr("This account no longer exists."), this);
    m_missing->setObjectName(QStringLiteral("accountMissingText"));
    m_missing->setTextFormat(Qt::PlainText);
    m_missing->setWordWrap(true);
    m_missing->setAlignment(Qt::AlignCenter);
    m_missing->setContentsMargins(24, 24, 24, 24);
    body()->addWidget(m_missing, 1);
}

void InternetAccountEditionScreen::setSaving(bool saving) {
    m_saving = saving;
    // The account can vanish while an edit is awaited, which leaves this screen shown without a
    // form.
    if (m_form) {
        m_form->setFormEnabled(!saving);
    }
}

QCoro::Task<void> InternetAccountEditionScreen::edit(InternetAccountSubmission submission) {
    if (!m_opened) {
        co_return;
    }
    QPointer<InternetAccountEditionScreen> self = this;
    AppContext &app = this->app();
    const QList<AccountEditOperation> operations = accountEditOperations(*m_opened, submission);
    // Nothing changed, so there is no save, synchronisation or notification. No suspension has
    // happened yet, hence no check that the screen is still shown.
    if (operations.isEmpty()) {
        returnToVaultScreen(app);
        co_return;
    }
    setSaving(true);
    const VaultItemOps ops = VaultItemOps::current(app);
    // Like ops and operations, the id is a local of the coroutine, so the started edits can rely
    // on it even if the screen is destroyed.
    const QString id = m_opened->id();
    // All started in order before any is awaited.
    std::vector<QCoro::Task<void>> started;
    started.reserve(static_cast<std::size_t>(operations.size()));
    for (const AccountEditOperation &operation : operations) {
        started.push_back(startAccountEdit(ops, id, operation));
    }
    auto editing = thenSaveEdits(ops, awaitAllEdits(std::move(started)));
    // All the edits share one outcome: three operations with one failure give a single error
    // message and no full synchronisation.
    const Outcome<void> outcome = co_await runWithLoading(std::move(editing));
    if (app.navigator().shows(self)) {
        setSaving(false);
    }
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    // Runs after a successful save even if the screen has gone, since it needs only the local ops.
    ops.startFullSynchro();
    TrelvaneNotifications::success(tr("Account edited"));
    if (app.navigator().shows(self)) {
        returnToVaultScreen(app);
    }
}

} // namespace trelvane::app
