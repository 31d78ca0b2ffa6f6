/*
 * Runs the pages that create and edit a secure code, from the form's submission to the vault
 * operation and the toast that reports its result. A submission starts a detached coroutine that
 * disables the form, awaits the operation under the loading overlay and then checks that the page
 * is still shown before touching it. The edition page keeps a snapshot of the code as opened and
 * sends only the fields that differ from it. It also follows the vault's changes and replaces the
 * form with a message once the code can no longer be found.
 */
#include "app/features/secure_code/secure_code_screens.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/items/item_operations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <vector>

namespace trelvane::app {

namespace secure_code_screen_parts {

// Waits for every task, all already started; the first failure is raised once all have ended,
// so that none is left running unobserved.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks) {
    // The vector is taken by value, so the coroutine's frame owns the tasks until the end.
    // Awaiting them in turn delays none, as they already run. If the second and third of three
    // fail, all three are still awaited and the second's exception is raised; the third's is
    // dropped. An empty vector completes at once.
    std::exception_ptr failure;
    for (QCoro::Task<void> &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Works for both kinds of vault, since it needs only secureCodes(). It returns a copy, which stays
// valid when the vault's state changes, and a null state gives the same answer as an unknown id.
template <typename State>
std::optional<SecureCodeState> findIn(const State *unlocked, const QString &id) {
    if (unlocked) {
        for (const SecureCodeState &code : unlocked->secureCodes()) {
            if (code.id() == id) {
                return code;
            }
        }
    }
    return std::nullopt;
}

} // namespace secure_code_screen_parts

// ---- creation

SecureCodeCreationScreen::SecureCodeCreationScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("New Code"), parent) {
    setObjectName(QStringLiteral("secureCodeCreationScreen"));
    // Read once: folders created while the screen is open are not offered.
    const bool showFolderPicker = currentFlatFolderList(app).size() > 1;
    // The picker needs at least two folders, as a single one leaves nothing to choose; the form
    // then reports the root folder. A QCoro task runs at once up to its first suspension, so
    // create() has already disabled the form when submit() returns.
    m_form = new SecureCodeForm(
        app, std::nullopt, showFolderPicker,
        [this](const SecureCodeSubmission &values) {
            runDetached(this->app().core(), create(values));
        },
        this);
    body()->addWidget(m_form);
}

void SecureCodeCreationScreen::setSaving(bool saving) {
    m_saving = saving;
    m_form->setFormEnabled(!saving);
}

// The values are taken by value because the coroutine outlives the form's callback, whose argument
// is a temporary.
QCoro::Task<void> SecureCodeCreationScreen::create(SecureCodeSubmission values) {
    // The page may be deleted during the wait. The guarded pointer and the context reference, both
    // taken beforehand, let the code after the co_await test this without reading a member.
    QPointer<SecureCodeCreationScreen> self = this;
    AppContext &context = app();
    setSaving(true);
    const VaultItemOps ops = VaultItemOps::current(context);
    // A note left empty is stored as an empty text.
    auto creating =
        ops.createSecureCode(values.code, values.name, OptionalText(values.note), values.parentID);
    const Outcome<void> outcome = co_await runWithLoading(std::move(creating));
    // A page popped by a lock but not yet deleted has left too.
    if (!context.navigator().shows(self)) {
        co_return;
    }
    // Enabled again before the outcome is examined, so that after a failure the typed values are
    // still there and Save works for another try.
    setSaving(false);
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    TrelvaneNotifications::success(tr("Code created"));
    returnToVaultScreen(context);
}

// ---- edition

SecureCodeEditionScreen::SecureCodeEditionScreen(AppContext &app, QString elementId,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Code edition"), parent), m_elementId(std::move(elementId)) {
    setObjectName(QStringLiteral("secureCodeEditionScreen"));
    // Created visible and hidden only if the code is found, so a page opened on a code that is
    // already gone shows this message and has no form.
    m_missing = new QLabel(tr("This code no longer exists."), this);
    m_missing->setObjectName(QStringLiteral("secureCodeMissing"));
    m_missing->setTextFormat(Qt::PlainText);
    m_missing->setWordWrap(true);
    m_missing->setAlignment(Qt::AlignCenter);
    m_missing->setContentsMargins(16, 32, 16, 32);
    m_missing->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    body()->addWidget(m_missing, 0, Qt::AlignTop);

    // This snapshot both fills the form and serves as the base of comparison in edit(). It is not
    // refreshed when the vault changes.
    m_opened = storedCode();
    if (m_opened) {
        m_missing->hide();
        m_form = new SecureCodeForm(
            app, m_opened, false,
            [this](const SecureCodeSubmission &values) {
                runDetached(this->app().core(), edit(values));
            },
            this);
        body()->addWidget(m_form, 1);
    }

    // Only whether the code still exists is followed: the form keeps what was opened and typed.
    const CurrentVault vault = app.currentVault();
    // The connection is made even when no code was found; checkStillThere() then returns at once
    // because m_form is null.
    try {
        TrelvaneCore &engine = TrelvaneCore::instance(app.core());
        if (vault.isPro) {
            m_vaultChanges =
                connect(engine.redEvora(vault.index).get(), &RedEvoraOrchestrator::valueChanged,
                        this, [this] { checkStillThere(); });
        } else {
            m_vaultChanges =
                connect(engine.personalVault(vault.index).get(),
                        &PersoVaultOrchestrator::valueChanged, this, [this] { checkStillThere(); });
        }
    } catch (const std::out_of_range &) {
        // The vault is gone: the screen already says the code is.
    }
}

// QObject would drop the connection only in its own destructor, after this class's members are
// destroyed. Disconnecting here keeps a late valueChanged from running checkStillThere() on them.
SecureCodeEditionScreen::~SecureCodeEditionScreen() {
    disconnect(m_vaultChanges);
}

// Looks the code up afresh in the current vault on each call. A vault that is gone, one without an
// unlocked state and a missing id all give nullopt, so callers cannot tell them apart.
std::optional<SecureCodeState> SecureCodeEditionScreen::storedCode() const {
    const CurrentVault vault = app().currentVault();
    try {
        TrelvaneCore &engine = TrelvaneCore::instance(app().core());
        if (vault.isPro) {
            return secure_code_screen_parts::findIn(
                engine.redEvora(vault.index)->value().unlocked(), m_elementId);
        }
        return secure_code_screen_parts::findIn(
            engine.personalVault(vault.index)->value().unlocked(), m_elementId);
    } catch (const std::out_of_range &) {
        return std::nullopt;
    }
}

// Does nothing while the code is found, whatever its new values. The switch to the message is
// final: m_form is not created again, even if the code comes back.
void SecureCodeEditionScreen::checkStillThere() {
    if (!m_form || storedCode()) {
        return;
    }
    m_form->hide();
    // Deletion waits for the event loop, because this can be reached while a callback owned by the
    // form is still running. Hiding it first removes it from view at once, and the null pointer
    // makes setSaving() and later calls skip it.
    m_form->deleteLater();
    m_form = nullptr;
    m_missing->show();
}

// The form can vanish during a save if the code is deleted meanwhile, hence the null test.
void SecureCodeEditionScreen::setSaving(bool saving) {
    m_saving = saving;
    if (m_form) {
        m_form->setFormEnabled(!saving);
    }
}

QCoro::Task<void> SecureCodeEditionScreen::edit(SecureCodeSubmission values) {
    QPointer<SecureCodeEditionScreen> self = this;
    AppContext &context = app();
    if (!m_opened) {
        co_return;
    }
    const SecureCodeEdits edits = secureCodeEdits(*m_opened, values);
    // Saving without a change leaves the page with no operation, no toast and no synchronisation.
    if (edits.isEmpty()) {
        returnToVaultScreen(context);
        co_return;
    }
    setSaving(true);
    const VaultItemOps ops = VaultItemOps::current(context);
    // Each call only queues its edition; all are started before any is waited for.
    std::vector<QCoro::Task<void>> started;
    // One task per changed field: if only the code was changed, the vector holds a single edition
    // and the stored title and note are not rewritten.
    if (edits.name) {
        started.push_back(ops.editSecureCodeName(m_elementId, *edits.name));
    }
    if (edits.code) {
        started.push_back(ops.editSecureCodeCode(m_elementId, *edits.code));
    }
    if (edits.note) {
        started.push_back(ops.editSecureCodeNote(m_elementId, OptionalText(*edits.note)));
    }
    auto editing = thenSaveEdits(ops, secure_code_screen_parts::awaitAll(std::move(started)));
    const Outcome<void> outcome = co_await runWithLoading(std::move(editing));
    // This comes before the check on the page, so leaving the screen does not skip it. It uses
    // only local variables, as the page may no longer exist here.
    if (outcome.isSuccess()) {
        // The edits are queued whatever became of the screen: they must reach the vault file.
        ops.startFullSynchro();
    }
    // A page popped by a lock but not yet deleted has left too.
    if (!context.navigator().shows(self)) {
        co_return;
    }
    // From here on the page is known to be shown, so its members may be used again.
    setSaving(false);
    // On failure the page stays open with the typed values. m_opened is unchanged, so another save
    // compares with the same snapshot and sends every changed field again.
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    TrelvaneNotifications::success(tr("Code edited"));
    returnToVaultScreen(context);
}

} // namespace trelvane::app
