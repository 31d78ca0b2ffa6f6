// Its own header by folder: the text scanner (lupdate) then finds the class and its namespace,
// which the context of its texts carries.
#include "vault_list_screen.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/features/migration/migrate_from_v5_screen.h"
#include "app/features/settings/global_settings.h"
#include "app/features/vault_creation/create_vault_screen.h"
#include "app/features/vault_list/browser_extension_requests.h"
#include "app/features/vault_list/presentation/vault_list_view.h"
#include "app/features/vault_list/presentation/version_with_hidden_actions.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/links/app_links_listener.h"
#include "app/links/trelvane_links.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>
#include <variant>

namespace trelvane::app {
namespace {

// Shows the registry's vaults, or a welcome text while there are none, and starts the flows for
// opening, deleting, adding and migrating vaults and for the settings. What is visible is derived
// in refresh(), which runs again whenever the current or the v5 registry changes. The page also
// takes pending links and browser extension requests and passes them to their handlers. Steps that
// must not run inside the call that caused them are put off with a zero timer, and the coroutines
// check a guarded pointer after a dialog or a removal before they use the page again.
constexpr int kSettingsButton = 40;

// A cog: eight teeth around a ring.
QIcon settingsIcon(const QColor &color) {
    // Twice the 24 pixels at which the button shows it, so there is detail to spare on dense
    // screens. The origin moves to the middle, around which everything is drawn.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(24, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int tooth = 0; tooth < 8; ++tooth) {
        // The tooth reaches from 10 to 20 pixels above the centre and the ring's outer edge lies
        // at 14, so they overlap by 4 and leave no gap. Eight turns of 45 degrees make the full
        // circle.
        painter.drawRoundedRect(QRectF(-4, -20, 8, 10), 2, 2);
        painter.rotate(45);
    }
    // Both circles are in one path, and its default odd-even fill leaves the inner one open: a
    // hole of radius 6 in a disc of radius 14.
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), 14, 14);
    ring.addEllipse(QPointF(0, 0), 6, 6);
    painter.drawPath(ring);
    return QIcon(pixmap);
}

} // namespace

// Setting the same index again emits nothing, so it does not open the vault a second time. The
// value is stored before the signal, so a listener that reads it finds the new one.
void InitialRedEvoraIndexNotifier::set(std::int64_t index) {
    if (m_value == index) {
        return;
    }
    m_value = index;
    emit changed(index);
}

// Built from a registry alone: the v5 registry comes from the engine of the same context, and the
// application's context is fetched only when an action needs it. The widgets are made in the
// initialiser list, before the connections and the first refresh() that use them.
VaultListScreen::VaultListScreen(VaultListOrchestrator &registry, QWidget *parent)
    : Screen(parent), m_registry(registry),
      m_legacy(TrelvaneCore::instance(registry.context()).vaultListV5()),
      m_initialRedEvora(new InitialRedEvoraIndexNotifier(this)), m_icon(new QLabel(this)),
      m_vaults(new QStackedWidget(this)), m_list(new VaultListView(registry, this)),
      m_welcome(
          new QLabel(tr("Welcome to Trelvane, the password vault for teams and families."), this)),
      m_migrate(new QPushButton(tr("Vaults to (re)migrate"), this)),
      m_add(new QPushButton(controlIcons::add(Qt::white), tr("Add a vault"), this)),
      m_settings(new QToolButton(this)), m_version(new VersionWithHiddenActions(
                                             [this] {
                                                 // Shows the migration button even with nothing to
                                                 // migrate, and is passed on to the migration screen.
                                                 // Nothing on this page sets it back.
                                                 m_hiddenSettings = true;
                                                 refresh();
                                             },
                                             &registry, &m_legacy, this)) {
    setObjectName(QStringLiteral("vaultListScreen"));

    m_icon->setObjectName(QStringLiteral("vaultListIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    const QPixmap icon = Assets::appIcon128.image();
    // Without a picture the label stays empty, but its fixed height keeps the rest of the page in
    // place.
    if (!icon.isNull()) {
        m_icon->setPixmap(icon.scaledToHeight(70, Qt::SmoothTransformation));
    }
    m_icon->setFixedHeight(70);

    m_welcome->setObjectName(QStringLiteral("vaultListWelcome"));
    m_welcome->setTextFormat(Qt::PlainText);
    m_welcome->setWordWrap(true);
    m_welcome->setAlignment(Qt::AlignCenter);
    QFont large = m_welcome->font();
    large.setPixelSize(24);
    m_welcome->setFont(large);
    m_vaults->addWidget(m_list);
    m_vaults->addWidget(m_welcome);

    m_migrate->setObjectName(QStringLiteral("vaultsToMigrate"));
    m_migrate->setProperty("variant", QString::fromLatin1(buttonVariant::text));
    QFont underlined = m_migrate->font();
    underlined.setUnderline(true);
    m_migrate->setFont(underlined);
    m_migrate->setCursor(Qt::PointingHandCursor);
    connect(m_migrate, &QPushButton::clicked, this, [this] { pushMigration(); });

    m_add->setObjectName(QStringLiteral("addVault"));
    m_add->setProperty("variant", QString::fromLatin1(buttonVariant::persoVault));
    m_add->setCursor(Qt::PointingHandCursor);
    // The application's context is looked up at the click and not captured here, as it may not
    // exist yet when the page is built.
    connect(m_add, &QPushButton::clicked, this,
            [] { globalAppRef().navigator().push(new CreateVaultScreen(globalAppRef())); });

    m_settings->setObjectName(QStringLiteral("globalSettings"));
    m_settings->setToolTip(tr("Access global settings"));
    m_settings->setAccessibleName(tr("Access global settings"));
    m_settings->setIcon(settingsIcon(Qt::white));
    m_settings->setIconSize(QSize(24, 24));
    m_settings->setFixedSize(kSettingsButton, kSettingsButton);
    m_settings->setCursor(Qt::PointingHandCursor);
    // The radius is half the button's side, 40 / 2 = 20, which turns the square into a disc.
    m_settings->setStyleSheet(
        QStringLiteral(
            "QToolButton { background: #2C5384; border: none; border-radius: %1px; }"
            "QToolButton:hover { background: #3A6AA5; }"
            // The ring apart from the disc, as on the pills.
            "QToolButton:focus { border: 6px double #2C5384; background-clip: padding; }")
            .arg(kSettingsButton / 2));
    connect(m_settings, &QToolButton::clicked, this,
            [] { globalAppRef().navigator().push(new SettingsScreen(globalAppRef())); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(12);
    layout->addWidget(m_icon);
    layout->addWidget(m_vaults, 1);
    layout->addWidget(m_migrate, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    layout->addWidget(m_version);
    // The button is in no layout: resizeEvent places it, and raising it keeps it above the widgets
    // that the layout spreads beneath it.
    m_settings->raise();

    connect(m_list, &VaultListView::vaultTapped, this,
            [this](const VaultDescription &description) { onSelectVault(description); });
    connect(m_list, &VaultListView::deleteRequested, this,
            [this](const VaultDescription &description) {
                runDetached(m_registry.context(), onDeleteVaultPressed(description));
            });
    // Either registry can change what is visible: this one decides between list and welcome text,
    // the v5 one whether the migration button shows.
    connect(&m_registry, &VaultListOrchestrator::valueChanged, this, [this] { refresh(); });
    connect(&m_legacy, &VaultListV5::valueChanged, this, [this] { refresh(); });
    // After the frame: the enrolment that set it is still returning to this page.
    connect(m_initialRedEvora, &InitialRedEvoraIndexNotifier::changed, this,
            [this](std::int64_t index) {
                QTimer::singleShot(0, this, [this, index] { openInitialRedEvora(index); });
            });
    followLinksAndExtensionRequests();
    // The signals report only later changes, so the state that is already there is applied once by
    // hand.
    refresh();
}

// Without a link listener only the extension's requests are followed. The zero timers let the
// caller return before a link is handled, and with this page as their context they do not fire
// once it is deleted.
void VaultListScreen::followLinksAndExtensionRequests() {
    if (AppLinksListener *links = tryAppLinksListener()) {
        connect(links, &AppLinksListener::pendingLinkChanged, this,
                [this] { QTimer::singleShot(0, this, [this] { takePendingLink(); }); });
        // The link the application was started with may be pending already.
        QTimer::singleShot(0, this, [this] { takePendingLink(); });
    }
    connect(&ExtensionEventStream::of(m_registry.context()), &ExtensionEventStream::received, this,
            [this](const std::shared_ptr<BrowserExtensionEvent> &event) {
                AppContext *app = tryGlobalAppRef();
                if (!app) {
                    // The engine waits on the handle, so an unlock request is answered with an
                    // error instead of being left open. The test keeps a handle from being
                    // completed twice.
                    if (event->unlockCompleter && !event->unlockCompleter->isCompleted()) {
                        event->unlockCompleter->completeWithError(std::make_exception_ptr(
                            std::runtime_error("the interface has not started")));
                    }
                    return;
                }
                // A request waiting on the password dialog ends (failed) before the next runs.
                closePasswordDialogIfShown();
                // The event is passed by value into the coroutine, which can therefore outlast the
                // signal and its shared pointer.
                runDetached(m_registry.context(),
                            handleBrowserEvent(*app, QPointer<Screen>(this), *event));
            });
}

// Runs from a timer, so the listener, the application's context and the link are all looked up
// again here. A call that finds one of them missing does nothing.
void VaultListScreen::takePendingLink() {
    AppLinksListener *links = tryAppLinksListener();
    AppContext *app = tryGlobalAppRef();
    if (!links || !app || !links->pendingLink()) {
        return;
    }
    // A copy, as the listener's pending link may change while this one is being handled.
    const Uri link = *links->pendingLink();
    TrelvaneLinks::handleLink(QPointer<QWidget>(this), *app, link);
}

// Derives everything from the current state, so it can be called at any time and repeatedly. With
// no vault here but one left in the v5 registry, it shows the welcome text together with the
// migration button.
void VaultListScreen::refresh() {
    const bool empty = m_registry.value().isEmpty();
    // The cast gives both arms of the conditional a common type; the label and the list view are
    // otherwise unrelated pointers.
    m_vaults->setCurrentWidget(empty ? static_cast<QWidget *>(m_welcome) : m_list);
    m_migrate->setVisible(m_hiddenSettings || hasVaultToMigrate(m_legacy.value()));
}

void VaultListScreen::resizeEvent(QResizeEvent *event) {
    Screen::resizeEvent(event);
    // Keeps the button 16 pixels from the top and right edges: on a page 400 wide it starts at x
    // 400 - 40 - 16 = 344.
    m_settings->move(width() - kSettingsButton - 16, 16);
}

void VaultListScreen::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    if (m_migrationChecked) {
        return;
    }
    // The page gets a show event each time it comes back into view. The flag is set before
    // anything is offered, so the question comes at most once in the life of the page.
    m_migrationChecked = true;
    if (hasVaultToMigrate(m_legacy.value())) {
        // Put off until the show event has been handled, so the dialog does not open in the middle
        // of it.
        QTimer::singleShot(0, this,
                           [this] { runDetached(m_registry.context(), offerMigration()); });
    }
}

QCoro::Task<void> VaultListScreen::offerMigration() {
    QPointer<VaultListScreen> self = this;
    QString cancel = tr("Cancel");
    QString message = tr("You still have data from v5 or v6 version. You will need to migrate it "
                         "in order to use it in this version.");
    QString confirm = tr("MIGRATE NOW");
    QString title = tr("Migration from Trelvane version 5 or 6");
    const bool confirmed = co_await showConfirmationDialog(
        this, std::move(cancel), std::move(message), std::move(confirm), std::move(title));
    // The page may be deleted while the dialog is open, so the guarded pointer is tested before
    // pushMigration() reads a member.
    if (!self || !confirmed) {
        co_return;
    }
    pushMigration();
}

void VaultListScreen::pushMigration() {
    // The migration screen is given whether the hidden settings are unlocked when it comes.
    globalAppRef().navigator().push(new MigrateFromV5Screen(globalAppRef(), m_hiddenSettings));
}

// Taps in the list and openInitialRedEvora() both come through here and so take the same steps.
// The kind follows from the alternative that the description holds.
void VaultListScreen::onSelectVault(const VaultDescription &description) {
    const bool isPro = std::holds_alternative<RedEvoraPublicDescription>(description);
    runDetached(m_registry.context(), onVaultSelected(globalAppRef(), QPointer<Screen>(this),
                                                      indexOf(description), isPro));
}

// Runs after a timer, so the vault is looked for in the registry as it is now; if it has gone,
// nothing happens. The kind is compared as well as the index, so a personal vault with the same
// number is not opened instead.
void VaultListScreen::openInitialRedEvora(std::int64_t index) {
    for (const VaultDescription &description : m_registry.value()) {
        if (std::holds_alternative<RedEvoraPublicDescription>(description) &&
            indexOf(description) == index) {
            onSelectVault(description);
            return;
        }
    }
}

// The description is taken by value: the coroutine goes on after the signal that delivered it has
// returned, when a reference could dangle.
QCoro::Task<void> VaultListScreen::onDeleteVaultPressed(VaultDescription description) {
    QPointer<VaultListScreen> self = this;
    const bool isPro = std::holds_alternative<RedEvoraPublicDescription>(description);
    const std::int64_t index = indexOf(description);
    QString message =
        isPro ? tr("You will loose the ability to use the password forgotten procedure if this "
                   "is your last authorized device.")
              : tr("Your data will be erased from this device. If you have not synced your vault "
                   "on another device, your data will be lost forever.");
    QString title = isPro ? tr("Delete vault on this device") : tr("Remove this vault?");
    const bool confirmed =
        co_await showDeletionConfirmationDialog(this, std::move(message), std::move(title));
    // The guarded pointer is tested first, because the registry below is reached through a member
    // of the page. Declining the dialog leaves the vault untouched.
    if (!self || !confirmed) {
        co_return;
    }
    bool deleted = false;
    if (isPro) {
        // The two kinds are removed by different calls of the registry. Only whether it worked
        // leaves each branch, as the same two messages serve both.
        auto removal = m_registry.revokeAndDeleteRedEvora(index, true);
        const auto outcome = co_await runWithLoading(std::move(removal));
        deleted = outcome.isSuccess();
    } else {
        auto removal = m_registry.deletePersoVault(index);
        const auto outcome = co_await runWithLoading(std::move(removal));
        deleted = outcome.isSuccess();
    }
    // If the page has gone during the removal, no message is shown. The page is not updated by
    // hand here: refresh() follows the registry's own change signal.
    if (!self) {
        co_return;
    }
    // The engine's own message is not for the user.
    if (deleted) {
        TrelvaneNotifications::success(tr("Vault and associated data deleted"));
    } else {
        TrelvaneNotifications::error(tr("The vault deletion failed"));
    }
}

} // namespace trelvane::app
