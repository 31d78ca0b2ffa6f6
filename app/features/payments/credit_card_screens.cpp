/*
 * Runs the two screens that save a credit card, each wrapping a CreditCardForm whose valid
 * submissions start a detached coroutine. Creation sends the whole submission in one call; edition
 * compares it with the card as opened and starts one operation per changed field. Both coroutines
 * disable the form first, wait under the loading indicator, then ask the navigator whether the
 * page is still shown before they touch the screen again. A failure leaves the form open with its
 * values, and a success notifies and returns to the vault screen. Edition also listens to the
 * payment lists and swaps its form for a text when the card disappears.
 */
#include "app/features/payments/credit_card_screens.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/items/item_operations.h"
#include "app/features/payments/payment_element.h"
#include "app/features/payments/payment_operations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

namespace trelvane::app {

QLabel *missingItemText(const QString &text, const QString &objectName, QWidget *parent) {
    auto *missing = new QLabel(text, parent);
    missing->setObjectName(objectName);
    // QLabel guesses the format by default; plain text keeps characters that look like markup
    // literal.
    missing->setTextFormat(Qt::PlainText);
    missing->setWordWrap(true);
    missing->setAlignment(Qt::AlignCenter);
    missing->setContentsMargins(16, 32, 16, 32);
    missing->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    return missing;
}

// ---- creation

CreditCardCreationScreen::CreditCardCreationScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("New credit card"), parent) {
    setObjectName(QStringLiteral("creditCardCreationScreen"));
    // The form is a child of the screen, so the callback that captures this goes away with it.
    m_form = new CreditCardForm(
        nullptr,
        [this](const CreditCardSubmission &values) {
            // The constructor's parameter hides the app() method, hence this->. The coroutine
            // takes its values by copy, because the form's submission may be gone once it
            // suspends.
            runDetached(this->app().core(), create(values));
        },
        this);
    body()->addWidget(m_form);
}

// Keeps the flag and the form in step: a disabled form refuses to submit, so a second save cannot
// start while the first one waits.
void CreditCardCreationScreen::setSaving(bool saving) {
    m_saving = saving;
    m_form->setFormEnabled(!saving);
}

QCoro::Task<void> CreditCardCreationScreen::create(CreditCardSubmission values) {
    QPointer<CreditCardCreationScreen> self = this;
    // Taken before the wait: app() could not be called on a screen deleted in the meantime, while
    // the reference and the QPointer stay in the coroutine's frame.
    AppContext &context = app();
    setSaving(true);
    const PaymentOps ops = PaymentOps::current(context);
    auto creating = ops.createCreditCard(
        values.cardNumber, values.cardTitle, OptionalText(values.cvv),
        expiryDateTime(values.expiryDate), values.nameOnCard, values.postalCode);
    const Outcome<void> outcome = co_await runWithLoading(std::move(creating));
    // A page popped by a lock but not yet deleted has left too.
    if (!context.navigator().shows(self)) {
        co_return;
    }
    // Enabled again before the outcome is read, so that after a failure the person can correct the
    // values and save once more.
    setSaving(false);
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    TrelvaneNotifications::success(tr("Credit card saved"));
    returnToVaultScreen(context);
}

// ---- edition

CreditCardEditionScreen::CreditCardEditionScreen(AppContext &app, QString elementId,
                                                 QWidget *parent)
    : AppBarScreen(app, tr("Credit card edition"), parent), m_elementId(std::move(elementId)),
      m_lists(std::make_unique<PaymentLists>(app.core(), app.currentVault())) {
    setObjectName(QStringLiteral("creditCardEditionScreen"));
    m_missing = missingItemText(tr("This credit card no longer exists."),
                                QStringLiteral("creditCardMissing"), this);
    // Built even when the card is found, then hidden, so that checkStillThere() only has to show
    // it.
    body()->addWidget(m_missing, 0, Qt::AlignTop);
    // A card that cannot be read leaves m_opened null: no form is built and the missing text stays
    // visible.
    try {
        m_opened = m_lists->creditCard(m_elementId);
    } catch (const std::runtime_error &) {
        m_opened = nullptr;
    }
    if (m_opened) {
        m_missing->hide();
        // The form and m_opened share the same card, so what filled the fields is also what edit()
        // compares against.
        m_form = new CreditCardForm(
            m_opened,
            [this](const CreditCardSubmission &values) {
                runDetached(this->app().core(), edit(values));
            },
            this);
        body()->addWidget(m_form, 1);
    }
    // Only whether the card still exists is followed: the form keeps what was opened and typed.
    connect(m_lists.get(), &PaymentLists::changed, this, &CreditCardEditionScreen::checkStillThere);
}

// Defined here because the header only declares PaymentLists, and unique_ptr needs the complete
// type to delete it.
CreditCardEditionScreen::~CreditCardEditionScreen() = default;

void CreditCardEditionScreen::checkStillThere() {
    // Without a form the card was never found or the swap is already done, so later changes of the
    // lists do nothing.
    if (!m_form) {
        return;
    }
    for (const auto &card : m_lists->creditCards()) {
        if (card->id() == m_elementId) {
            return;
        }
    }
    m_form->hide();
    // Deletion waits for the event loop, in case one of the form's own handlers is still running.
    // Clearing the pointer makes setSaving() and later checks skip the form; m_opened is kept.
    m_form->deleteLater();
    m_form = nullptr;
    m_missing->show();
}

void CreditCardEditionScreen::setSaving(bool saving) {
    m_saving = saving;
    // The card can disappear during a save, which leaves no form to enable again.
    if (m_form) {
        m_form->setFormEnabled(!saving);
    }
}

QCoro::Task<void> CreditCardEditionScreen::edit(CreditCardSubmission values) {
    QPointer<CreditCardEditionScreen> self = this;
    AppContext &context = app();
    if (!m_opened) {
        co_return;
    }
    const CreditCardEdits edits = creditCardEdits(*m_opened, values);
    // Nothing changed: the screen closes without an operation, a loading indicator or a
    // notification.
    if (edits.isEmpty()) {
        returnToVaultScreen(context);
        co_return;
    }
    setSaving(true);
    const PaymentOps ops = PaymentOps::current(context);
    // A copy in the coroutine's frame, since m_elementId dies with the screen.
    const QString id = m_elementId;
    // Each call only queues its edition, in this order; all are started before any is waited for.
    std::vector<QCoro::Task<void>> started;
    if (edits.cardTitle) {
        started.push_back(ops.editCreditCardTitle(id, *edits.cardTitle));
    }
    if (edits.cardNumber) {
        started.push_back(ops.editCreditCardNumber(id, *edits.cardNumber));
    }
    if (edits.nameOnCard) {
        started.push_back(ops.editCreditCardNameOnCard(id, *edits.nameOnCard));
    }
    if (edits.expiryDate) {
        started.push_back(ops.editCreditCardExpiryDate(id, expiryDateTime(*edits.expiryDate)));
    }
    // An engaged but empty text means that the CVV was cleared, which is an edit to send; only an
    // unset optional skips the call.
    if (edits.cvv) {
        started.push_back(ops.editCreditCardCVV(id, OptionalText(*edits.cvv)));
    }
    if (edits.postalCode) {
        started.push_back(ops.editCreditCardPostalCode(id, *edits.postalCode));
    }
    // The vector is moved in, so the tasks now belong to the waiting coroutine. With a new title
    // and a new CVV it holds two tasks, the title's first.
    auto editing = thenSaveEdits(VaultItemOps::current(context), awaitAllEdits(std::move(started)));
    const Outcome<void> outcome = co_await runWithLoading(std::move(editing));
    // Uses only locals of the coroutine, so it can run before the check that the screen is still
    // shown.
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
    TrelvaneNotifications::success(tr("Credit card saved"));
    returnToVaultScreen(context);
}

} // namespace trelvane::app
