/*
 * Shows who has access to one shared vault of a personal vault, and runs the actions on its
 * members. Each change of the vault's state leads to refresh, which rebuilds the member list or,
 * when the shared vault can no longer be read, empties the view and schedules a return to the
 * vault screen. The actions are detached coroutines that may outlive the screen: they copy what
 * they need first, check the screen after waiting for the person, and report by toast. They do not
 * touch the list themselves, as the state change does that.
 */
#include "app/features/sharing/perso_shared_vault_infos_screen.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/items/item_operations.h"
#include "app/features/trusted_contacts/invitable_contacts.h"
#include "app/features/trusted_contacts/trusted_contact_picker.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_state.h"
#include "model/element_id.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace trelvane::app {
namespace {

// The vault's controller, looked up again at every call; std::out_of_range when it is gone.
std::shared_ptr<PersoVaultOrchestrator> persoSharingVault(AppContext &app, std::int64_t index) {
    auto vault = TrelvaneCore::instance(app.core()).personalVault(index);
    if (!vault) {
        throw std::out_of_range("the personal vault is gone");
    }
    // Callers hold this pointer in their coroutine frame, which keeps the controller alive until
    // the awaited operation has ended.
    return vault;
}

// The members as the state and the controller tell them; none when the shared vault is not in
// the unlocked state (or its controller no longer holds it).
std::optional<SharedVaultMembers> persoMembersOf(const PersoVaultOrchestrator &vault,
                                                 const QString &elementId) {
    const PersoVaultStateUnlocked *unlocked = vault.value().unlocked();
    if (!unlocked) {
        return std::nullopt;
    }
    const SharedVaultDTO *sharedVault =
        unlocked->sharedVaults().find(ElementIDX::parentSharedVaultID(elementId));
    if (!sharedVault) {
        return std::nullopt;
    }
    SharedVaultMembers members;
    try {
        const std::int64_t own = vault.sharedVaultMyRecipientIndex(elementId);
        bool otherOwner = false;
        for (const PersoSharedVaultRecipient &recipient : sharedVault->recipients()) {
            SharedVaultMember row;
            row.label = recipient.name();
            // The recipient's index is the row's key; runAction hands it back to the controller to
            // say whom the action concerns.
            row.key = recipient.index();
            row.isOwn = recipient.index() == own;
            row.isOwner = vault.isRecipientOwner(elementId, recipient.index());
            // Both flags gather over the whole list, so whether the user is the only owner can be
            // told only after the loop. If the user and one other member are both owners,
            // userIsOwner and otherOwner are true and userIsOnlyOwner becomes false. Once the
            // other loses ownership, it becomes true.
            members.userIsOwner = members.userIsOwner || (row.isOwn && row.isOwner);
            otherOwner = otherOwner || (!row.isOwn && row.isOwner);
            members.rows.append(row);
        }
        members.userIsOnlyOwner = members.userIsOwner && !otherOwner;
    } catch (const std::exception &) {
        // The state still lists the shared vault its controller dropped: the moment of a leave or
        // an exclusion.
        return std::nullopt;
    }
    return members;
}

// The element id is taken by value because a reference could dangle while the coroutine is
// suspended. The user leaves by removing their own recipient, with the same controller call that
// excludes someone else.
QCoro::Task<void> persoLeave(AppContext &app, std::int64_t vaultIndex, QString elementId) {
    auto vault = persoSharingVault(app, vaultIndex);
    // Read inside the operation: a shared vault gone meanwhile is this leave's failure.
    const std::int64_t own = vault->sharedVaultMyRecipientIndex(elementId);
    co_await vault->removeRecipientFromSharedVault(elementId, own);
}

QCoro::Task<void> persoRemove(AppContext &app, std::int64_t vaultIndex, QString elementId,
                              std::int64_t recipient) {
    auto vault = persoSharingVault(app, vaultIndex);
    co_await vault->removeRecipientFromSharedVault(elementId, recipient);
}

QCoro::Task<void> persoOwnership(AppContext &app, std::int64_t vaultIndex, QString elementId,
                                 std::int64_t recipient, bool owner) {
    auto vault = persoSharingVault(app, vaultIndex);
    if (owner) {
        co_await vault->addRecipientOwnershipOnSharedVault(elementId, recipient);
    } else {
        co_await vault->removeRecipientOwnershipOnSharedVault(elementId, recipient);
    }
}

QCoro::Task<void> persoInvite(AppContext &app, std::int64_t vaultIndex, QString elementId,
                              QString contact) {
    auto vault = persoSharingVault(app, vaultIndex);
    co_await vault->inviteConfirmedTrustedContactToShareVault(elementId, contact);
}

} // namespace

// The vault index is read once, when the screen opens, so later actions stay on that vault even if
// another becomes the current one.
PersoSharedVaultInfosScreen::PersoSharedVaultInfosScreen(AppContext &app, QString elementId,
                                                         std::optional<QString> name,
                                                         QWidget *parent)
    : AppBarScreen(app, QString(), parent), m_elementId(std::move(elementId)),
      m_name(std::move(name)), m_vaultIndex(app.currentVault().index) {
    setObjectName(QStringLiteral("persoSharedVaultInfosScreen"));
    m_view = new SharedVaultAccessView(QStringLiteral("PersoContactAction"), tr(" Add a recipient"),
                                       this);
    body()->addWidget(m_view);
    try {
        m_vault = TrelvaneCore::instance(app.core()).personalVault(m_vaultIndex);
    } catch (const std::out_of_range &) {
        // A missing vault is not an error here: refresh treats a null pointer like a shared vault
        // that is gone.
        m_vault = nullptr;
    }
    if (m_vault) {
        connect(m_vault.get(), &PersoVaultOrchestrator::valueChanged, this,
                &PersoSharedVaultInfosScreen::refresh);
    }
    QPointer<PersoSharedVaultInfosScreen> self(this);
    connect(m_view, &SharedVaultAccessView::actionRequested, this,
            [self](const SharedVaultMember &member, SharedVaultMemberAction action) {
                if (self) {
                    runDetached(self->app().core(), self->runAction(member, action));
                }
            });
    connect(m_view, &SharedVaultAccessView::addRequested, this, [self] {
        if (self) {
            runDetached(self->app().core(), self->addRecipient());
        }
    });
    // The signal tells later changes only, so the first content is read here. If the vault is
    // already missing, this call schedules the return.
    refresh();
}

// Reads everything afresh from the vault and keeps no earlier rows. The members are absent when
// there is no vault, when it is not unlocked, when its state does not list the shared vault, or
// when its controller has dropped it; these cases all take the same way out.
void PersoSharedVaultInfosScreen::refresh() {
    std::optional<SharedVaultMembers> members;
    QString sharedVaultName;
    if (m_vault) {
        members = persoMembersOf(*m_vault, m_elementId);
        if (const PersoVaultStateUnlocked *unlocked = m_vault->value().unlocked()) {
            if (const SharedVaultDTO *sharedVault =
                    unlocked->sharedVaults().find(ElementIDX::parentSharedVaultID(m_elementId))) {
                sharedVaultName = sharedVault->name();
            }
        }
    }
    if (!members) {
        titleLabel()->setText(m_name ? sharedVaultAccessesTitle(*m_name) : QString());
        m_view->showEmpty();
        leaveWhenGone();
        return;
    }
    // A name given at opening wins over the one in the state, which serves when none was given.
    titleLabel()->setText(sharedVaultAccessesTitle(m_name.value_or(sharedVaultName)));
    m_view->showMembers(*members);
}

// The flag lets one return be scheduled however many times refresh finds the vault gone.
void PersoSharedVaultInfosScreen::leaveWhenGone() {
    if (m_gone) {
        return;
    }
    m_gone = true;
    // After the signal that told it: the state's listeners must not see the stack change under
    // them.
    QPointer<PersoSharedVaultInfosScreen> self(this);
    // By the time the timer fires the screen may have been closed or taken off the stack.
    // Returning then would disturb whatever page the person has moved to.
    QTimer::singleShot(0, this, [self] {
        if (self && self->app().navigator().pages().contains(self.data())) {
            returnToVaultScreen(self->app());
        }
    });
}

QCoro::Task<void> PersoSharedVaultInfosScreen::addRecipient() {
    QPointer<PersoSharedVaultInfosScreen> self(this);
    AppContext &app = this->app();
    // Copied before the first wait, because the members cannot be read once the screen is
    // destroyed.
    const std::int64_t vaultIndex = m_vaultIndex;
    const QString elementId = m_elementId;
    const QList<Contact> contacts = invitableContactList(app, elementId);
    if (contacts.isEmpty()) {
        TrelvaneNotifications::error(tr("No trusted contact to invite"));
        co_return;
    }
    const std::optional<QString> chosen = co_await showTrustedContactPicker(this, contacts);
    // The screen may have been closed while the picker was open; in that case the choice is
    // dropped and nobody is invited.
    if (!chosen || !self) {
        co_return;
    }
    // From here on the code uses locals and the static tr, so the result is still told if the
    // screen closes during the invitation.
    auto outcome = co_await runWithLoading(persoInvite(app, vaultIndex, elementId, *chosen));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(tr("Cannot invite contact"));
        co_return;
    }
    TrelvaneNotifications::success(tr("Successfully invited contact"));
}

QCoro::Task<void> PersoSharedVaultInfosScreen::runAction(SharedVaultMember member,
                                                         PersoContactAction action) {
    QPointer<PersoSharedVaultInfosScreen> self(this);
    AppContext &app = this->app();
    const std::int64_t vaultIndex = m_vaultIndex;
    const QString elementId = m_elementId;
    const QString name = member.label;
    const bool confirmed = co_await confirmMemberAction(this, action, name, m_name, false);
    // The shared vault may vanish while the question is open, which takes this screen off the
    // stack. A late "yes" must then do nothing, even if the screen object still exists.
    if (!confirmed || !self || !app.navigator().pages().contains(self.data())) {
        co_return;
    }
    switch (action) {
    case PersoContactAction::exclude: {
        auto outcome = co_await runWithLoading(persoRemove(app, vaultIndex, elementId, member.key));
        if (outcome.isFailure()) {
            TrelvaneNotifications::error(memberExclusionFailure(name));
            co_return;
        }
        TrelvaneNotifications::success(tr("Contact exluded"));
        co_return;
    }
    case PersoContactAction::leave: {
        // The member's key is not used: persoLeave looks up the user's own index when it runs.
        auto outcome = co_await runWithLoading(persoLeave(app, vaultIndex, elementId));
        if (outcome.isFailure()) {
            TrelvaneNotifications::error(tr("Cannot leave shared vault"));
            co_return;
        }
        TrelvaneNotifications::success(tr("Shared vault left"));
        // Uses the context and not the screen, which the state change may already have closed
        // through leaveWhenGone.
        returnToVaultScreen(app);
        co_return;
    }
    // The two actions differ in one flag, which selects the controller call and the failure text.
    case PersoContactAction::makeOwner:
    case PersoContactAction::makeNotOwner: {
        const bool owner = action == PersoContactAction::makeOwner;
        auto outcome =
            co_await runWithLoading(persoOwnership(app, vaultIndex, elementId, member.key, owner));
        if (outcome.isFailure()) {
            // Unlike the other actions, a failed change of ownership also shows the translated
            // reason.
            const QString reason =
                TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer());
            TrelvaneNotifications::error(
                owner ? tr("Cannot promote %1 to owner: %2").arg(name, reason)
                      : tr("Cannot revoke %1 %2").arg(name, reason));
            co_return;
        }
        TrelvaneNotifications::success(tr("Done"));
        co_return;
    }
    }
}

} // namespace trelvane::app
