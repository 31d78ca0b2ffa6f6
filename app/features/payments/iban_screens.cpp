/*
 * Runs the saving side of two forms: one adds a bank account, the other changes an existing one. A
 * submission from the form starts a detached coroutine, which disables the form, calls PaymentOps
 * through runWithLoading and reads back an Outcome. After that await the coroutine asks the
 * navigator whether the screen is still shown before it touches any member. A failure then leaves
 * the screen open with an error, while a success notifies and goes back to the vault. The edition
 * screen also follows PaymentLists and swaps its form for a text when the account disappears.
 */
#include "app/features/payments/iban_screens.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/items/item_operations.h"
#include "app/features/payments/credit_card_screens.h"
#include "app/features/payments/payment_element.h"
#include "app/features/payments/payment_operations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

namespace trelvane::app {

// ---- creation

IbanCreationScreen::IbanCreationScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("New IBAN"), parent) {
    setObjectName(QStringLiteral("ibanCreationScreen"));
    // The callback cannot await, so the save runs detached. The coroutine takes the values by
    // copy, as the reference is only good during the callback.
    m_form = new IbanForm(
        nullptr,
        [this](const IbanSubmission &values) { runDetached(this->app().core(), create(values)); },
        this);
    body()->addWidget(m_form);
}

void IbanCreationScreen::setSaving(bool saving) {
    m_saving = saving;
    m_form->setFormEnabled(!saving);
}

QCoro::Task<void> IbanCreationScreen::create(IbanSubmission values) {
    // The screen can be destroyed during the await, which sets this pointer to null. The context
    // is fetched now because app() is a call on the screen itself.
    QPointer<IbanCreationScreen> self = this;
    AppContext &context = app();
    setSaving(true);
    const PaymentOps ops = PaymentOps::current(context);
    auto creating =
        ops.createIban(values.bic, values.holderName, values.ibanNumber, values.ibanTitle);
    const Outcome<void> outcome = co_await runWithLoading(std::move(creating));
    // A page popped by a lock but not yet deleted has left too.
    if (!context.navigator().shows(self)) {
        co_return;
    }
    // Enabled again before the outcome is read, so that after a failure the person can correct the
    // values and submit again.
    setSaving(false);
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    TrelvaneNotifications::success(tr("IBAN created"));
    returnToVaultScreen(context);
}

// ---- edition

IbanEditionScreen::IbanEditionScreen(AppContext &app, QString elementId, QWidget *parent)
    : AppBarScreen(app, tr("IBAN edition"), parent), m_elementId(std::move(elementId)),
      m_lists(std::make_unique<PaymentLists>(app.core(), app.currentVault())) {
    setObjectName(QStringLiteral("ibanEditionScreen"));
    m_missing =
        missingItemText(tr("This IBAN no longer exists."), QStringLiteral("ibanMissing"), this);
    body()->addWidget(m_missing, 0, Qt::AlignTop);
    // The lists were filled while m_lists was being built, before anything was connected to it, so
    // the first look-up is made by hand. It throws when no account has the id, and the missing
    // text then stays visible.
    try {
        m_opened = m_lists->iban(m_elementId);
    } catch (const std::runtime_error &) {
        m_opened = nullptr;
    }
    if (m_opened) {
        m_missing->hide();
        m_form = new IbanForm(
            m_opened,
            [this](const IbanSubmission &values) { runDetached(this->app().core(), edit(values)); },
            this);
        body()->addWidget(m_form, 1);
    }
    connect(m_lists.get(), &PaymentLists::changed, this, &IbanEditionScreen::checkStillThere);
}

// Defined here because the header only declares PaymentLists, and unique_ptr needs the full type
// to delete it.
IbanEditionScreen::~IbanEditionScreen() = default;

// Runs at every publication of the lists. A vault that gets locked publishes empty lists, so it
// ends here too. The change is one way: the form is not built again if the id comes back.
void IbanEditionScreen::checkStillThere() {
    if (!m_form) {
        return;
    }
    for (const auto &iban : m_lists->ibans()) {
        // Compared by id, since every publication makes new objects and m_opened would match none
        // of them.
        if (iban->id() == m_elementId) {
            return;
        }
    }
    m_form->hide();
    // Deleted later, as code of the form may still be on the call stack when the lists change.
    m_form->deleteLater();
    m_form = nullptr;
    m_missing->show();
}

void IbanEditionScreen::setSaving(bool saving) {
    m_saving = saving;
    // The form can go while a save is awaited, because checkStillThere clears the pointer.
    if (m_form) {
        m_form->setFormEnabled(!saving);
    }
}

QCoro::Task<void> IbanEditionScreen::edit(IbanSubmission values) {
    QPointer<IbanEditionScreen> self = this;
    AppContext &context = app();
    if (!m_opened) {
        co_return;
    }
    // Compared with the account as it was at opening; m_opened is not refreshed by later
    // publications.
    const IbanEdits edits = ibanEdits(*m_opened, values);
    if (edits.isEmpty()) {
        returnToVaultScreen(context);
        co_return;
    }
    setSaving(true);
    const PaymentOps ops = PaymentOps::current(context);
    const QString id = m_elementId;
    // QCoro tasks start as soon as they are called, so the edits begin in this order. With a new
    // BIC and a new title, two tasks are held here.
    std::vector<QCoro::Task<void>> started;
    if (edits.bic) {
        started.push_back(ops.editIbanBic(id, *edits.bic));
    }
    if (edits.holderName) {
        started.push_back(ops.editIbanHolderName(id, *edits.holderName));
    }
    if (edits.ibanNumber) {
        started.push_back(ops.editIbanNumber(id, *edits.ibanNumber));
    }
    if (edits.ibanTitle) {
        started.push_back(ops.editIbanTitle(id, *edits.ibanTitle));
    }
    auto editing = thenSaveEdits(VaultItemOps::current(context), awaitAllEdits(std::move(started)));
    const Outcome<void> outcome = co_await runWithLoading(std::move(editing));
    if (outcome.isSuccess()) {
        // The edits are queued whatever became of the screen: they must reach the vault file.
        ops.startSynchroAfterEdition();
    }
    // A page popped by a lock but not yet deleted has left too.
    if (!context.navigator().shows(self)) {
        co_return;
    }
    setSaving(false);
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    TrelvaneNotifications::success(tr("IBAN edited"));
    returnToVaultScreen(context);
}

} // namespace trelvane::app
