/*
 * Turns the recipient list held by ProSharedVaultRecipientLists into member rows and carries out
 * what the user picks on those rows. The constructor fixes the vault index and the shared vault
 * number, then refresh() draws the list's current state and runs again on each change signal for
 * that same pair. Excluding a member or changing a right does not touch the rows: it invalidates
 * the list, and the signal brings the new rows back. Actions are coroutines that may outlast the
 * page, so they work from local copies once they have been confirmed.
 */
#include "app/features/sharing/pro_shared_vault_infos_screen.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/items/item_operations.h"
#include "app/features/sharing/pro_shared_vault_recipient_addition_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "model/element_id.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QPointer>

#include <stdexcept>
#include <variant>

namespace trelvane::app {
namespace {

// The vault's controller, looked up again at every call; std::out_of_range when it is gone.
std::shared_ptr<RedEvoraOrchestrator> proSharingVault(AppContext &app, std::int64_t index) {
    auto vault = TrelvaneCore::instance(app.core()).redEvora(index);
    if (!vault) {
        throw std::out_of_range("the professional vault is gone");
    }
    return vault;
}

// An element outside a shared vault has no number. Throwing here, inside the calling coroutine,
// stores the error in its task, so it shows up where the task is awaited and not at the call.
std::int64_t proNumberOrThrow(const std::optional<std::int64_t> &sharedVault) {
    if (!sharedVault) {
        throw std::invalid_argument("not an element of a professional shared vault");
    }
    return *sharedVault;
}

QCoro::Task<void> proRemove(AppContext &app, std::int64_t vaultIndex,
                            std::optional<std::int64_t> sharedVault, std::int64_t recipient) {
    const std::int64_t number = proNumberOrThrow(sharedVault);
    auto vault = proSharingVault(app, vaultIndex);
    // The local shared pointer lives in the coroutine's frame and keeps the controller alive until
    // the call has ended.
    co_await vault->removeRecipientFromSharedVault(recipient, number);
}

QCoro::Task<void> proLeave(AppContext &app, std::int64_t vaultIndex,
                           std::optional<std::int64_t> sharedVault, std::int64_t ownRecipient) {
    const std::int64_t number = proNumberOrThrow(sharedVault);
    auto vault = proSharingVault(app, vaultIndex);
    // The shared vault comes first here, whereas the removal and rights calls take the recipient
    // first. Both are 64-bit integers, so the compiler accepts them swapped.
    co_await vault->leaveSharedVault(number, ownRecipient);
}

// `willBeManager` is the right the recipient ends up with, not a switch of the present one.
QCoro::Task<void> proRights(AppContext &app, std::int64_t vaultIndex,
                            std::optional<std::int64_t> sharedVault, std::int64_t recipient,
                            bool willBeManager) {
    const std::int64_t number = proNumberOrThrow(sharedVault);
    auto vault = proSharingVault(app, vaultIndex);
    co_await vault->updateRecipientRightsOnSharedVault(recipient, number, willBeManager);
}

// The enrolment address of the vault: its description in the vault list, or the controller's
// for a vault outside the list.
QString proOwnAddress(AppContext &app, std::int64_t vaultIndex) {
    TrelvaneCore &engine = TrelvaneCore::instance(app.core());
    if (const auto description = vaultDTOWithId(engine.vaultList(), vaultIndex)) {
        if (const auto *pro = std::get_if<RedEvoraPublicDescription>(&*description)) {
            return pro->email();
        }
    }
    // Reached when the list has no entry for the index or an entry of another kind. Only
    // std::out_of_range is absorbed; the result is then an empty address.
    try {
        if (auto vault = engine.redEvora(vaultIndex)) {
            return vault->description().email();
        }
    } catch (const std::out_of_range &) {
    }
    return {};
}

// The failure's own text; a failure that carries none is told by its translated message.
QString proOwnText(const CoreFailure &failure) {
    // A missing text and an empty one are treated alike: both fall back to the translation.
    const std::optional<QString> &own = failure.exception().error();
    return own && !own->isEmpty() ? *own : TrelvaneCoreExceptionTranslations::t(failure.pointer());
}

} // namespace

// The shared vault number is computed from the member `m_elementId`, not from the parameter, which
// has already been moved from. This relies on `m_elementId` being declared before `m_sharedVault`.
ProSharedVaultInfosScreen::ProSharedVaultInfosScreen(AppContext &app, QString elementId,
                                                     std::optional<QString> name, QWidget *parent)
    : AppBarScreen(app, QString(), parent), m_elementId(std::move(elementId)),
      m_name(std::move(name)), m_vaultIndex(app.currentVault().index),
      m_sharedVault(sharedVaultNumberOf(m_elementId)) {
    setObjectName(QStringLiteral("proSharedVaultInfosScreen"));
    // A single item's own name wins. Otherwise the controller is asked, and a failed lookup leaves
    // the name empty instead of stopping the page from opening.
    if (m_name) {
        m_displayName = *m_name;
    } else {
        try {
            m_displayName = proSharingVault(app, m_vaultIndex)->getSharedVaultName(m_elementId);
        } catch (const std::exception &) {
            m_displayName.clear();
        }
    }
    titleLabel()->setText(sharedVaultAccessesTitle(m_displayName));
    // Must be set before the first refresh(), which compares each recipient with it.
    m_ownAddress = proOwnAddress(app, m_vaultIndex);
    m_view =
        new SharedVaultAccessView(QStringLiteral("ProContactAction"), tr(" Add recipients"), this);
    body()->addWidget(m_view);

    QPointer<ProSharedVaultInfosScreen> self(this);
    connect(m_view, &SharedVaultAccessView::actionRequested, this,
            [self](const SharedVaultMember &member, SharedVaultMemberAction action) {
                if (self) {
                    // The task is handed over to run on its own, since a signal handler has nobody
                    // to await it.
                    runDetached(self->app().core(), self->runAction(member, action));
                }
            });
    connect(m_view, &SharedVaultAccessView::addRequested, this, [self] {
        if (self) {
            self->addRecipients();
        }
    });
    connect(m_view, &SharedVaultAccessView::retryRequested, this, [self] {
        if (self) {
            self->invalidate();
        }
    });
    const std::int64_t vaultIndex = m_vaultIndex;
    const std::optional<std::int64_t> sharedVault = m_sharedVault;
    // The signal is shared by all lists, so the handler keeps only the changes for this vault
    // index and this shared vault number.
    connect(&ProSharedVaultRecipientLists::of(app.core()), &ProSharedVaultRecipientLists::changed,
            this, [self, vaultIndex, sharedVault](std::int64_t index, std::int64_t number) {
                if (self && index == vaultIndex && sharedVault && number == *sharedVault) {
                    self->refresh();
                }
            });
    // The signal only tells of later changes; this call draws the state as it is now.
    refresh();
}

void ProSharedVaultInfosScreen::refresh() {
    // Without a number there is no list to ask for, so the page shows a failure. "Retry" changes
    // nothing then, as invalidate() needs the number too.
    if (!m_sharedVault) {
        const auto failure =
            std::make_exception_ptr(std::invalid_argument("not a professional shared vault"));
        m_view->showFailure(TrelvaneCoreExceptionTranslations::t(failure));
        return;
    }
    auto &lists = ProSharedVaultRecipientLists::of(app().core());
    const AsyncValue<ProRecipients> list = lists.value(m_vaultIndex, *m_sharedVault);
    if (list.isLoading()) {
        m_view->showLoading();
        return;
    }
    // A value without an error but also without data counts as a failure, so the loop below can
    // dereference it.
    if (list.hasError() || !list.data) {
        m_view->showFailure(
            TrelvaneCoreExceptionTranslations::t(lists.error(m_vaultIndex, *m_sharedVault)));
        return;
    }
    SharedVaultMembers members;
    bool otherManager = false;
    for (const ProSharedVaultRecipientWithEmail &recipient : *list.data) {
        SharedVaultMember row;
        row.label = recipient.email;
        // This id comes back as `member.key` in runAction(), where it names the recipient to the
        // server calls.
        row.key = recipient.id;
        // Exactly the enrolment address: the server gives the addresses as they were enrolled.
        row.isOwn = recipient.email == m_ownAddress;
        row.isOwner = recipient.isManager;
        members.userIsOwner = members.userIsOwner || (row.isOwn && row.isOwner);
        otherManager = otherManager || (!row.isOwn && row.isOwner);
        members.rows.append(row);
    }
    // With the user as manager and one plain recipient, `userIsOwner` is true and `otherManager`
    // false, so the user is the only owner. Once the other recipient becomes manager too,
    // `otherManager` is true and this turns false.
    members.userIsOnlyOwner = members.userIsOwner && !otherManager;
    m_view->showMembers(members);
}

void ProSharedVaultInfosScreen::invalidate() {
    if (m_sharedVault) {
        ProSharedVaultRecipientLists::of(app().core()).invalidate(m_vaultIndex, *m_sharedVault);
    }
}

void ProSharedVaultInfosScreen::addRecipients() {
    if (!m_sharedVault) {
        return;
    }
    const AsyncValue<ProRecipients> list =
        ProSharedVaultRecipientLists::of(app().core()).value(m_vaultIndex, *m_sharedVault);
    if (!list.hasData() || !list.data) {
        return;
    }
    // The addition screen uses these addresses to grey out people who already have access.
    QStringList addresses;
    for (const ProSharedVaultRecipientWithEmail &recipient : *list.data) {
        addresses.append(recipient.email);
    }
    app().navigator().push(new ProSharedVaultRecipientAdditionScreen(
        app(), m_displayName, *m_sharedVault, addresses, m_name.has_value()));
}

QCoro::Task<void> ProSharedVaultInfosScreen::runAction(SharedVaultMember member,
                                                       ProContactAction action) {
    // Everything needed after the dialog is copied or guarded here, because the page can be
    // destroyed while the coroutine is suspended.
    QPointer<ProSharedVaultInfosScreen> self(this);
    AppContext &app = this->app();
    const std::int64_t vaultIndex = m_vaultIndex;
    const std::optional<std::int64_t> sharedVault = m_sharedVault;
    const QString email = member.label;
    const bool confirmed = co_await confirmMemberAction(this, action, email, m_name, true);
    // The user may have left the page while the dialog was open. `self` is tested first, as the
    // page can be looked for among the navigator's pages only if it still exists.
    if (!confirmed || !self || !app.navigator().pages().contains(self.data())) {
        co_return;
    }
    auto &lists = ProSharedVaultRecipientLists::of(app.core());
    switch (action) {
    case ProContactAction::exclude: {
        auto outcome = co_await runWithLoading(proRemove(app, vaultIndex, sharedVault, member.key));
        if (outcome.isFailure()) {
            TrelvaneNotifications::error(memberExclusionFailure(email));
            co_return;
        }
        TrelvaneNotifications::success(tr("Contact exluded"));
        // Dereferencing is valid here: an empty number makes proRemove() throw, and that failure
        // has already returned above.
        lists.invalidate(vaultIndex, *sharedVault);
        co_return;
    }
    case ProContactAction::leave: {
        // Here `member.key` is the user's own recipient id. On success the list is not asked
        // again, since the user is taken back to the vault screen.
        auto outcome = co_await runWithLoading(proLeave(app, vaultIndex, sharedVault, member.key));
        if (outcome.isFailure()) {
            TrelvaneNotifications::error(tr("Cannot leave shared vault"));
            co_return;
        }
        TrelvaneNotifications::success(tr("Shared vault left"));
        returnToVaultScreen(app);
        co_return;
    }
    case ProContactAction::makeOwner:
    case ProContactAction::makeNotOwner: {
        // Both menu entries share one call: `makeOwner` sends true, `makeNotOwner` sends false.
        const bool manager = action == ProContactAction::makeOwner;
        auto outcome =
            co_await runWithLoading(proRights(app, vaultIndex, sharedVault, member.key, manager));
        if (outcome.isFailure()) {
            const QString reason = proOwnText(outcome.failure());
            TrelvaneNotifications::error(
                manager ? tr("Cannot promote %1 to owner: %2").arg(email, reason)
                        : tr("Cannot revoke %1 %2").arg(email, reason));
            co_return;
        }
        TrelvaneNotifications::success(tr("Done"));
        lists.invalidate(vaultIndex, *sharedVault);
        co_return;
    }
    }
}

} // namespace trelvane::app
