// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "connect_new_device_screen.h"

#include "app/dialogs/shared_dialog.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/clipboard_button.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "trelvane_core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace trelvane::app {

namespace {

QCoro::Task<PhysicalDataTransferDTO> generatePairingCodeOf(CoreContext &core,
                                                           std::int64_t vaultIndex) {
    // The shared pointer lives in the coroutine's frame and keeps the controller alive while the
    // code is being made. A lookup that throws does so inside the coroutine, so the error travels
    // in the task and not out of the call.
    const std::shared_ptr<PersoVaultOrchestrator> vault =
        TrelvaneCore::instance(core).personalVault(vaultIndex);
    co_return co_await vault->generateDevicePairingCode();
}

// Runs to its end whatever happens to the screen that started it; failures go to the
// synchronisation indicator.
QCoro::Task<void> fullSynchroAfterPairing(std::shared_ptr<PersoVaultOrchestrator> vault) {
    // The pointer came in by value, so the frame owns a share of the controller until the
    // synchronisation ends, even with the screen gone.
    co_await vault->launchFullSynchro();
}

// The text of the raised error itself: what the engine attached, or what a failure says.
QString pairingErrorText(const std::exception_ptr &error) {
    return CoreFailure::of(error).exception().toString();
}

QLabel *pairingParagraph(const QString &text, const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // A label guesses its format by default; plain text shows characters such as < as they are
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

} // namespace

// --- the state -----------------------------------------------------------------------------------

PairingCodeStateNotifier::PairingCodeStateNotifier(Generate generate, QObject *parent)
    : QObject(parent), m_generate(std::move(generate)) {}

// Changes of state after construction go through here. The state is stored before the signal,
// because the slots read it back through state().
void PairingCodeStateNotifier::set(PairingCodeState state) {
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<void> PairingCodeStateNotifier::generateCode(std::int64_t vaultIndex) {
    // The notifier can be destroyed while the task is suspended. This pointer then turns null, and
    // it has to be tested after the await before any member is touched.
    QPointer<PairingCodeStateNotifier> self = this;
    set(PairingCodeLoading{});
    // Called after the loading state was announced, so the waiting page is already chosen when the
    // work starts. The maker is used here once, so a later setGenerate() counts for the next code
    // only.
    auto generating = m_generate(vaultIndex);
    auto outcome = co_await runWithLoading(std::move(generating));
    if (!self) {
        // Nobody is left to show the outcome, so it is dropped without a signal.
        co_return;
    }
    if (outcome.isFailure()) {
        // The error is kept as an exception pointer, and the screen makes its text when it handles
        // changed().
        self->set(PairingCodeError{outcome.failure().pointer()});
        co_return;
    }
    self->set(PairingCodeSuccess{outcome.value().physicalTransferCodes()});
}

// --- the screen ----------------------------------------------------------------------------------

ConnectNewDeviceScreen::ConnectNewDeviceScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("Connect a new device"), parent),
      m_notifier(new PairingCodeStateNotifier(
          [&app](std::int64_t vaultIndex) { return generatePairingCodeOf(app.core(), vaultIndex); },
          this)),
      m_pages(new QStackedWidget(this)), m_ready(new QWidget(m_pages)),
      m_loading(new QWidget(m_pages)), m_success(new QWidget(m_pages)),
      m_generate(new QPushButton(tr("Generate a device synchronization code"), m_ready)),
      m_code(new QLabel(m_success)),
      m_copy(new ClipboardButton(std::nullopt, tr("Code"), true, std::nullopt, m_success)) {
    setObjectName(QStringLiteral("connectNewDeviceScreen"));

    // Before any code, and after a failure: why and how.
    auto *ready = new QVBoxLayout(m_ready);
    ready->setContentsMargins(24, 24, 24, 24);
    ready->setSpacing(24);
    ready->addWidget(
        pairingParagraph(tr("To allow a new device to import your vault, you must generate "
                            "a synchronization code by clicking the button below."),
                         QStringLiteral("connectNewDeviceExplanation"), m_ready));
    m_generate->setObjectName(QStringLiteral("generatePairingCode"));
    m_generate->setAccessibleName(m_generate->text());
    m_generate->setCursor(Qt::PointingHandCursor);
    connect(m_generate, &QPushButton::clicked, this, [this] {
        // The vault index is read at the click and not when the page was built. Writing
        // this->app() is needed because the constructor's parameter app hides the method of that
        // name, and the lambda captures only this.
        runDetached(this->app().core(), m_notifier->generateCode(this->app().currentVault().index));
    });
    ready->addWidget(m_generate, 0, Qt::AlignHCenter);
    ready->addStretch();

    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch();
    auto *spinner = new Loading(colors::primary, m_loading);
    spinner->setObjectName(QStringLiteral("pairingCodeLoading"));
    loading->addWidget(spinner, 0, Qt::AlignCenter);
    loading->addStretch();

    auto *success = new QVBoxLayout(m_success);
    success->setContentsMargins(24, 24, 24, 24);
    success->setSpacing(16);
    success->addWidget(
        pairingParagraph(tr("Copy or scan this code on your new device from the \"Add a "
                            "vault > Personal > Synchronize\" page"),
                         QStringLiteral("pairingCodeInstruction"), m_success));
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    codeRow->addStretch();
    m_code->setObjectName(QStringLiteral("pairingCode"));
    m_code->setTextFormat(Qt::PlainText);
    // Not selectable: the code is a secret, copied only by the button, which marks it sensitive.
    m_code->setTextInteractionFlags(Qt::NoTextInteraction);
    m_code->setContextMenuPolicy(Qt::NoContextMenu);
    QFont big = m_code->font();
    big.setPixelSize(18);
    m_code->setFont(big);
    codeRow->addWidget(m_code, 0, Qt::AlignVCenter);
    m_copy->setObjectName(QStringLiteral("copyPairingCode"));
    codeRow->addWidget(m_copy, 0, Qt::AlignVCenter);
    codeRow->addStretch();
    // The QR code goes between the instruction and the code when there is one.
    success->addLayout(codeRow);
    success->addStretch();

    m_pages->addWidget(m_ready);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_success);
    auto *scroll = new QScrollArea(this);
    // Lets the pages take the width of the viewport, which the wrapped paragraphs and the
    // stretches rely on.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area becomes the owner of m_pages here, in place of the screen that was given as
    // its parent.
    scroll->setWidget(m_pages);
    body()->addWidget(scroll, 1);

    // The notification is raised here and not in render(), so it appears once per change to the
    // error state and drawing the page again does not repeat it.
    connect(m_notifier, &PairingCodeStateNotifier::changed, this, [this] {
        if (const auto *failed = std::get_if<PairingCodeError>(&m_notifier->state())) {
            TrelvaneNotifications::error(pairingErrorText(failed->error));
        }
        render();
    });
    // No change has been signalled yet, so the first page is drawn by hand.
    render();
}

ConnectNewDeviceScreen::~ConnectNewDeviceScreen() = default;

// Read from the stack itself and not from the notifier's state, so it tells what is really
// displayed.
QString ConnectNewDeviceScreen::shownPage() const {
    if (m_pages->currentWidget() == m_loading) {
        return QStringLiteral("loading");
    }
    return m_pages->currentWidget() == m_success ? QStringLiteral("code") : QStringLiteral("ready");
}

void ConnectNewDeviceScreen::render() {
    const PairingCodeState &state = m_notifier->state();
    if (std::holds_alternative<PairingCodeLoading>(state)) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    const auto *made = std::get_if<PairingCodeSuccess>(&state);
    // Both the ready state and the error state end here, so after a failure the button is there
    // for another try.
    if (!made) {
        m_pages->setCurrentWidget(m_ready);
        return;
    }
    // The QR code carries the prefix followed by the code, while the label and the copy button get
    // the bare code.
    const QString link = QString::fromLatin1(kLinkPrefix) + made->code;
    // Deleting null does nothing, so the first code needs no test. With a later code the old view
    // leaves the layout as it is deleted, which keeps position 1 right after the instruction.
    delete m_qr;
    m_qr = new QrCodeView(link, m_success);
    m_qr->setObjectName(QStringLiteral("pairingQrCode"));
    m_qr->setAccessibleName(tr("QR code"));
    // After the instruction.
    static_cast<QVBoxLayout *>(m_success->layout())->insertWidget(1, m_qr, 0, Qt::AlignHCenter);
    m_code->setText(made->code);
    // A screen reader (and a journey) reads the code as the label's name.
    m_code->setAccessibleName(made->code);
    m_copy->setValue(made->code);
    m_pages->setCurrentWidget(m_success);
}

bool ConnectNewDeviceScreen::isMounted() const {
    // The navigator's list holds pointers to non-const pages, hence the cast; the screen is only
    // compared, not changed.
    return app().navigator().pages().contains(const_cast<ConnectNewDeviceScreen *>(this));
}

void ConnectNewDeviceScreen::removeSelf() {
    // Makes a second call harmless, as when the page was already taken away during a wait.
    if (!isMounted()) {
        return;
    }
    Navigator &navigator = app().navigator();
    // Another page may have come on top while leave() was waiting. A pop would then close that
    // page, so this one is taken out from below it.
    if (navigator.current() == this) {
        navigator.pop();
    } else {
        navigator.removeIf([this](Screen *page) { return page == this; });
    }
}

// The answer is false in every case: the page does not go through this call but through
// removeSelf(), once leave() has decided. While a leave() is waiting, m_leaving keeps another
// request from starting a second one.
bool ConnectNewDeviceScreen::mayPop() {
    if (!m_leaving) {
        runDetached(app().core(), leave());
    }
    return false;
}

// Works in up to three waits: the transfer's status, the user's answer, then the cancellation.
// After each of them the screen may be gone, so self is tested before any member is used,
// m_leaving included.
QCoro::Task<void> ConnectNewDeviceScreen::leave() {
    QPointer<ConnectNewDeviceScreen> self = this;
    AppContext &context = app();
    const auto *made = std::get_if<PairingCodeSuccess>(&m_notifier->state());
    // A code still being made counts as no code, so the page does not wait for it.
    if (!made) {
        removeSelf();
        co_return;
    }
    // Copied because made points into the notifier's state, which a change during a wait would
    // replace. The same code is thus checked first and cancelled later.
    const QString code = made->code;
    // Raised before each wait and lowered after it. With a pending transfer it goes up for the
    // status, down, up for the dialog, down, and up again for the cancellation, so every way of
    // staying on the page leaves it false and leaving can be tried again.
    m_leaving = true;
    auto asking = PhysicalTransferMethods::getPhysicalDataTransferStatus(context.core(), code);
    const Outcome<PhysicalDataTransferStatus> status = co_await runWithLoading(std::move(asking));
    if (!self) {
        co_return;
    }
    m_leaving = false;
    if (status.isFailure()) {
        // Never a trap: the page goes even when the server cannot tell.
        TrelvaneNotifications::error(
            tr("Cannot check pairing status : %1")
                .arg(TrelvaneCoreExceptionTranslations::t(status.failure().pointer())));
        removeSelf();
        co_return;
    }
    switch (status.value()) {
    // An expired code leaves nothing to cancel, so no question is asked.
    case PhysicalDataTransferStatus::expired:
        removeSelf();
        co_return;
    case PhysicalDataTransferStatus::complete: {
        // The new device holds the vault and added itself: this one learns it now.
        const CurrentVault vault = context.currentVault();
        // The lookup runs while the arguments are evaluated, before the coroutine exists, so its
        // out_of_range is thrown right here and this catch receives it.
        try {
            runDetached(context.core(),
                        fullSynchroAfterPairing(
                            TrelvaneCore::instance(context.core()).personalVault(vault.index)));
        } catch (const std::out_of_range &) {
            // The vault went meanwhile: nothing to synchronise.
        }
        // The page need not wait for the synchronisation, which holds the controller and nothing
        // of the screen.
        removeSelf();
        co_return;
    }
    // The only status that goes on below the switch, to the question.
    case PhysicalDataTransferStatus::pending:
        break;
    }
    m_leaving = true;
    QString stay = tr("Stay");
    QString message = tr("If you quit now, the pairing procedure will be cancelled.");
    QString quit = tr("Cancel pairing and quit");
    std::optional<QString> title = tr("The procedure is not complete");
    const bool quitting = co_await showConfirmationDialog(this, std::move(stay), std::move(message),
                                                          std::move(quit), std::move(title));
    if (!self) {
        co_return;
    }
    m_leaving = false;
    // The page may have been taken out of the navigator while the dialog was open. In that case,
    // as when the user chooses to stay, no cancellation is sent.
    if (!quitting || !isMounted()) {
        co_return;
    }
    m_leaving = true;
    auto cancelling = PhysicalTransferMethods::cancelPhysicalDataTransfer(context.core(), code);
    const Outcome<void> cancelled = co_await runWithLoading(std::move(cancelling));
    if (!self) {
        co_return;
    }
    m_leaving = false;
    if (cancelled.isFailure()) {
        // The code stays shown, so that leaving can be tried again.
        TrelvaneNotifications::error(
            tr("Cannot cancel pairing procedure : %1")
                .arg(TrelvaneCoreExceptionTranslations::t(cancelled.failure().pointer())));
        co_return;
    }
    // Reached only once the cancellation has succeeded, so the message never announces one that
    // failed.
    TrelvaneNotifications::info(tr("Pairing procedure cancelled"));
    removeSelf();
}

} // namespace trelvane::app
