/*
 * Shows the current vault in tabs and ties its locking to the window's visibility and the page
 * stack. The constructor resolves the vault to a personal or a professional controller, builds the
 * bars and the tab stack, then connects signals whose handlers recompute titles, banners and dots
 * from the present state. The credentials view works on item lists and a selection owned here,
 * which must outlive it. Dialogs and professional locking run as coroutines, which check after a
 * wait that the screen still exists and is still in the stack before using it.
 */
#include "app/features/vault/vault_screen.h"
#include "app/features/sharing/shared_vault_recipients.h"

#include "app/features/biometry/biometry.h"
#include "app/features/credentials/credential_selection_app_bar.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/devices/device_records.h"
#include "app/features/devices/perso_device_list_view.h"
#include "app/features/devices/pro_device_list_view.h"
#include "app/features/master_password/create_password_screen.h"
#include "app/features/payments/payments_view.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/features/trusted_contacts/contact_list_view.h"
#include "app/features/vault_settings/vault_settings_screen.h"

#include "app/desktop/app_visibility.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/sync/sync_button.h"
#include "app/features/vault/auto_lock_delay.h"
#include "app/features/vault_controls/red_evora_label.h"
#include "app/shell/not_available_page.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "trelvane_core.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace trelvane::app {
namespace {

// The font scaled by `factor`, whether it was set in points or in pixels.
QFont scaled(QFont font, qreal factor) {
    // A QFont holds its size in one unit and the getter of the other returns -1, so the tests pick
    // the unit in use. A 10 pt font scaled by 0.85 becomes 8.5 pt; a 13 px one gives 11.05,
    // rounded to 11 because pixel sizes are whole numbers.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    return font;
}

QLabel *makeBanner(const QString &objectName, QWidget *parent) {
    auto *banner = new QLabel(parent);
    banner->setObjectName(objectName);
    banner->setTextFormat(Qt::PlainText);
    banner->setAlignment(Qt::AlignCenter);
    banner->setWordWrap(true);
    banner->setContentsMargins(12, 6, 12, 6);
    banner->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; }")
            .arg(colors::error.name()));
    return banner;
}

// The tip doubles as the accessible name, because the button shows only an icon or a glyph that a
// screen reader could not announce.
QToolButton *makeActionButton(const QString &objectName, const QString &tip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    return button;
}

// The body of a tab whose screen comes with a later version.
QWidget *placeholderBody(VaultTab tab, QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("vaultTabBody"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *title = new QLabel(vaultTabTitle(tab), page);
    title->setTextFormat(Qt::PlainText);
    title->setProperty("role", QStringLiteral("title"));
    auto *text = new QLabel(VaultScreen::tr("This screen is not available yet."), page);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch();
    return page;
}

// A failure of work nobody else waits for, in the user's words.
void showFailure(const std::exception_ptr &failure) {
    // A null pointer means that the work succeeded, so callers pass whatever they caught, or
    // nothing, without a test of their own.
    if (failure) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(handleException(failure)));
    }
}

// Locks a professional vault without anyone waiting; its failures are its own to report.
QCoro::Task<void> lockProfessional(std::shared_ptr<RedEvoraOrchestrator> controller) {
    // Swallowing the exception lets lockThenPop go on to close the page when the lock fails. The
    // pointer is taken by value, so the controller lives until the lock ends even if the screen is
    // deleted meanwhile.
    try {
        co_await controller->lock();
    } catch (...) {
    }
}

} // namespace

VaultScreen::VaultScreen(AppContext &app, Options options, QWidget *parent)
    : Screen(parent), m_app(app), m_options(options), m_vault(app.currentVault()),
      m_delay(autoLockDelayProvider(app)) {
    setObjectName(QStringLiteral("vaultScreen"));
    TrelvaneCore &core = TrelvaneCore::instance(app.core());
    try {
        // m_autolocked is the same controller seen through its common interface, so the timer code
        // needs no case for the vault's kind. At most one of m_perso and m_pro is set, and none
        // when the lookup throws, which is why the other methods test them.
        if (m_vault.isPro) {
            m_pro = core.redEvora(m_vault.index);
            m_autolocked = m_pro;
        } else {
            m_perso = core.personalVault(m_vault.index);
            m_autolocked = m_perso;
        }
    } catch (const std::out_of_range &) {
        // No such vault (removed meanwhile): the screen shows nothing of it and locks nothing.
    }

    if (m_autolocked) {
        // The item and folder menus ask whether every device reads shared vaults: the answer is
        // on its way before the first menu opens.
        prefetchDeviceLists(app);
        // Members of shared vaults may have changed since the vault was last shown.
        if (m_vault.isPro) {
            ProSharedVaultRecipientLists::of(app.core()).forgetVault(m_vault.index);
        }
    }
    // The lists and the selection exist before the first selectTab, which resets the selection and
    // hands both to the credentials view.
    m_items = std::make_unique<ItemLists>(app.core(), m_vault);
    m_selection = new SelectedCredentials(this);
    // A ticked item edited, moved or deleted meanwhile is no longer part of the selection.
    connect(m_items.get(), &ItemLists::changed, m_selection, [this] {
        // With nothing ticked there is nothing to prune, so the lists are not gathered.
        const auto &ticked = m_selection->value();
        if (!ticked || ticked->isEmpty()) {
            return;
        }
        // All three kinds of item go into one list, since a kind left out would look deleted: with
        // an account and a code ticked, gathering the accounts alone would untick the code.
        QList<CredentialElement> current;
        for (const auto &account : m_items->internetAccounts()) {
            current.append(account);
        }
        for (const auto &code : m_items->secureCodes()) {
            current.append(code);
        }
        for (const auto &connector : m_items->connectorAccounts()) {
            current.append(connector);
        }
        m_selection->retainExisting(current);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("vaultAppBar"));
    buildTitleBar(bar);
    layout->addWidget(bar);
    m_appBar = bar;
    // "Select all" reads the credentials tab's list as it is filtered and searched now.
    m_selectionBar = new CredentialSelectionAppBar(
        app, *m_selection,
        [this]() -> const FolderTree * {
            // Looked up at each call because selectTab deletes and remakes this view. While
            // another tab is shown the lookup gives null, and so does this function.
            auto *view = qobject_cast<CredentialsView *>(
                m_bodyPages.value(static_cast<int>(VaultTab::credentials)));
            return view ? &view->state().filteredCredentials() : nullptr;
        },
        this);
    m_selectionBar->hide();
    layout->addWidget(m_selectionBar);
    connect(m_selection, &SelectedCredentials::modeChanged, this,
            &VaultScreen::showBarForSelectionMode);

    m_readOnlyBanner = makeBanner(QStringLiteral("readOnlyBanner"), this);
    m_readOnlyBanner->setText(tr("!!! READ ONLY MODE !!!") + u'\n' +
                              tr("Migrate your data to unlock all features."));
    layout->addWidget(m_readOnlyBanner);
    m_offlineBanner = makeBanner(QStringLiteral("offlineBanner"), this);
    m_offlineBanner->setText(
        tr("!!! OFFLINE MODE !!!") + u'\n' +
        tr("Your changes will NOT be saved if you lock your vault or quit the app before "
           "syncing."));
    layout->addWidget(m_offlineBanner);

    m_tabBar = new QWidget(this);
    m_tabBar->setObjectName(QStringLiteral("vaultTabBar"));
    auto *tabs = new QHBoxLayout(m_tabBar);
    tabs->setContentsMargins(12, 8, 12, 8);
    tabs->setSpacing(4);
    // The order here is the order on screen. A professional vault gets no contacts entry in
    // m_segments, which updateDots allows for.
    QList<VaultTab> shown = {VaultTab::credentials, VaultTab::payment, VaultTab::devices};
    if (!m_vault.isPro) {
        shown.append(VaultTab::contacts);
    }
    for (VaultTab tab : shown) {
        auto *segment = new VaultTabSegment(tab, m_tabBar);
        m_segments.insert(static_cast<int>(tab), segment);
        tabs->addWidget(segment);
        // A segment only reports the request; selectTab then sets the selected look on all of
        // them.
        connect(segment, &VaultTabSegment::activated, this, &VaultScreen::selectTab);
    }
    layout->addWidget(m_tabBar);

    m_bodies = new QStackedWidget(this);
    m_bodies->setObjectName(QStringLiteral("vaultTabBodies"));
    layout->addWidget(m_bodies, 1);
    // Needs the selection, the segments and the stack made above. From here on the stack has a
    // current widget for tabBody to return.
    selectTab(VaultTab::credentials);

    // The slots write to the labels, banners and buttons, so they are connected once all of those
    // are built.
    connect(&synchronizationState(app.core()), &SynchronizationState::changed, this,
            &VaultScreen::updateUi);
    connect(&core.connectivity(), &TrelvaneConnectivity::valueChanged, this,
            &VaultScreen::updateUi);
    connect(&core.vaultList(), &VaultListOrchestrator::valueChanged, this,
            &VaultScreen::updateTitle);
    // Only the dots depend on a personal vault's content: isReadOnly needs a professional
    // controller, so the banners and buttons are not affected.
    if (m_perso) {
        connect(m_perso.get(), &PersoVaultOrchestrator::valueChanged, this,
                &VaultScreen::updateDots);
    }
    if (m_pro) {
        // The read-only mode is known again at each publication of the vault.
        connect(m_pro.get(), &RedEvoraOrchestrator::valueChanged, this, &VaultScreen::updateUi);
        connect(&DeviceLists::of(app.core()), &DeviceLists::proDeviceListChanged, this,
                [this](std::int64_t index) {
                    // A screen already gone asks for no list.
                    if (index == m_vault.index && m_mounted) {
                        updateDots();
                    }
                });
    }
    // Both signals lead to a full recomputation: a delay changed while the window is hidden
    // cancels the armed timer and arms it with the new value.
    connect(&app.visibility(), &AppVisibility::changed, this, &VaultScreen::runAutolock);
    connect(&m_delay, &AutoLockDelay::changed, this, &VaultScreen::runAutolock);
    // The screen goes away as soon as it leaves the route stack, not when it is deleted later.
    connect(&app.navigator(), &Navigator::popped, this, [this](Screen *page) {
        if (page == this) {
            // Cleared before the cleanup, so that a visibility or delay change arriving before the
            // deletion no longer arms a timer.
            m_mounted = false;
            runAutolockCleanup();
        }
    });

    // The signals above report only later changes, so the present state is read once here.
    // runAutolock tests m_mounted rather than isMounted, as the page is not yet in the navigator's
    // stack during construction.
    updateTitle();
    updateUi();
    runAutolock();
}

// Once the page was popped the cleanup is already empty and the call does nothing; otherwise it
// cancels the armed timer. Left to the base class, the tab bodies would be deleted after the
// members, m_items among them.
VaultScreen::~VaultScreen() {
    runAutolockCleanup();
    // The tabs read the item lists and the selection: they go first.
    delete m_bodies;
}

// Both titles are built whatever the vault's kind and one is hidden, so updateTitle can write to
// any label without a null test. The visible one takes the stretch, which keeps the buttons at the
// end of the row.
void VaultScreen::buildTitleBar(QWidget *bar) {
    bar->setAutoFillBackground(true);
    // The selector names the bar itself, so the labels and buttons inside do not take its
    // background.
    bar->setStyleSheet(
        QStringLiteral("#vaultAppBar { background: %1; }").arg(colors::surface.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 8, 8);

    m_name = new QLabel(bar);
    m_name->setObjectName(QStringLiteral("vaultName"));
    // The name is data, not markup: as plain text, a name containing tags shows as it was typed.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setProperty("role", QStringLiteral("title"));
    m_name->setStyleSheet(QStringLiteral("font-weight: bold;"));
    row->addWidget(m_name, 1);

    m_proTitle = new QWidget(bar);
    m_proTitle->setObjectName(QStringLiteral("proVaultTitle"));
    auto *proRow = new QHBoxLayout(m_proTitle);
    proRow->setContentsMargins(0, 0, 0, 0);
    proRow->addWidget(new RedEvoraLabel(m_app, m_proTitle), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout();
    lines->setSpacing(0);
    m_organisation = new QLabel(m_proTitle);
    m_organisation->setObjectName(QStringLiteral("vaultOrganisation"));
    m_organisation->setTextFormat(Qt::PlainText);
    m_organisation->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_email = new QLabel(m_proTitle);
    m_email->setObjectName(QStringLiteral("vaultEmail"));
    m_email->setTextFormat(Qt::PlainText);
    m_email->setFont(scaled(m_email->font(), 0.85));
    lines->addWidget(m_organisation);
    lines->addWidget(m_email);
    proRow->addLayout(lines, 1);
    row->addWidget(m_proTitle, 1);
    m_name->setVisible(!m_vault.isPro);
    m_proTitle->setVisible(m_vault.isPro);

    m_syncButton = new SyncButton(m_app, bar);
    row->addWidget(m_syncButton);

    m_settingsButton =
        makeActionButton(QStringLiteral("vaultSettingsButton"), tr("Access settings"), bar);
    // The gear is a text glyph, so its size follows the font and not the icon size: the factor 1.6
    // brings 10 pt to 16 pt.
    m_settingsButton->setText(QStringLiteral("\u2699"));
    m_settingsButton->setFont(scaled(m_settingsButton->font(), 1.6));
    m_settingsButton->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    connect(m_settingsButton, &QToolButton::clicked, this,
            [this] { m_app.navigator().push(new VaultSettingsScreen(m_app)); });
    row->addWidget(m_settingsButton);

    m_lockButton = makeActionButton(QStringLiteral("vaultLockButton"), tr("Lock vault"), bar);
    m_lockButton->setIcon(
        QIcon(Assets::icons::lock.svg(QSize(24, 24), colors::primary, devicePixelRatioF())));
    connect(m_lockButton, &QToolButton::clicked, this, &VaultScreen::lockAndReturn);
    row->addWidget(m_lockButton);
}

// A personal vault, or one that could not be resolved, has no m_pro and gives false.
bool VaultScreen::isReadOnly() const {
    return m_pro && m_pro->isReadOnly();
}

// The flag starts true before the page is pushed, so the stack is asked as well: a page that is
// not in it counts as unmounted whatever the flag says.
bool VaultScreen::isMounted() const {
    return m_mounted && m_app.navigator().pages().contains(this);
}

void VaultScreen::updateTitle() {
    // Kind and index must both match, because the list mixes both kinds and an index is looked up
    // per kind. If the vault has left the list, the labels keep their last text.
    for (const VaultDescription &description :
         TrelvaneCore::instance(m_app.core()).vaultList().value()) {
        if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
            if (!m_vault.isPro && perso->index() == m_vault.index) {
                m_name->setText(perso->name());
            }
        } else if (const auto *pro = std::get_if<RedEvoraPublicDescription>(&description)) {
            if (m_vault.isPro && pro->index() == m_vault.index) {
                m_organisation->setText(pro->config().bankName());
                m_email->setText(pro->email());
            }
        }
    }
    // A vault outside the list (a legacy vault opened read-only) keeps its own description.
    if (m_pro && m_organisation->text().isEmpty() && m_email->text().isEmpty()) {
        m_organisation->setText(m_pro->description().config().bankName());
        m_email->setText(m_pro->description().email());
    }
}

void VaultScreen::updateUi() {
    const bool readOnly = isReadOnly();
    const bool syncing =
        synchronizationState(m_app.core()).value().kind() == SyncState::Kind::syncing;
    const bool reachable = TrelvaneCore::instance(m_app.core()).connectivity().value();
    m_syncButton->setVisible(!readOnly);
    // A running synchronisation blocks the button, except in read-only mode, where it stays
    // enabled whatever the synchronisation state.
    m_lockButton->setEnabled(readOnly || !syncing);
    m_readOnlyBanner->setVisible(readOnly);
    m_offlineBanner->setVisible(m_vault.isPro && !reachable);
    m_tabBar->setVisible(!readOnly);
    // With the tab bar hidden, a user on the devices tab would have no way back, so the
    // credentials are shown. selectTab does not call updateUi, so this cannot loop.
    if (readOnly && m_selectedTab != VaultTab::credentials) {
        selectTab(VaultTab::credentials);
    }
    updateDots();
}

void VaultScreen::updateDots() {
    // A tab without a segment gives null here and its dot is skipped, as for the contacts of a
    // professional vault.
    if (auto *devices = m_segments.value(static_cast<int>(VaultTab::devices))) {
        bool dot = false;
        if (m_perso) {
            // The first argument tells the vault's kind, and the list belonging to the other kind
            // is passed empty.
            dot = needsMoreDevice(false, devicesOf(m_perso->value()), {});
        } else if (m_pro && !isReadOnly()) {
            // Reading the list asks for it when nobody has yet; off while it loads or failed.
            dot = needsMoreDevice(true, {},
                                  DeviceLists::of(m_app.core()).proDeviceList(m_vault.index));
        }
        devices->setDotShown(dot);
    }
    if (auto *contacts = m_segments.value(static_cast<int>(VaultTab::contacts))) {
        bool dot = false;
        if (m_perso) {
            // The contacts as the contacts tab shows them: the vault's state, changes not yet
            // synchronised included.
            const PersoVaultState &state = m_perso->value();
            const QList<Contact> known = contactsOf(state);
            const bool anyDataBackup = std::any_of(known.begin(), known.end(),
                                                   [](const auto &c) { return c.hasMyDataBackup; });
            const bool anyPasswordBackup =
                std::any_of(known.begin(), known.end(),
                            [](const auto &c) { return c.hasMyMasterPasswordBackup; });
            const bool hasPassword = state.unlocked() && m_perso->hasPassword();
            // The dot shows when there is no contact, when none holds a data backup, or when the
            // vault has a password that no contact backs up. With one contact holding the data but
            // not the password, it shows if the vault has a password and stays off otherwise.
            dot = known.isEmpty() || !anyDataBackup || (hasPassword && !anyPasswordBackup);
        }
        contacts->setDotShown(dot);
    }
}

void VaultScreen::showBarForSelectionMode(bool selecting) {
    // The bar that goes away may hold the focus: it moves to the bar shown.
    const bool hadFocus = (selecting ? m_appBar : static_cast<QWidget *>(m_selectionBar))
                              ->isAncestorOf(QApplication::focusWidget());
    // The focus was read before this point because hiding the bar that holds it makes Qt take it
    // away, and the test would then fail.
    m_selectionBar->setVisible(selecting);
    m_appBar->setVisible(!selecting);
    if (hadFocus) {
        if (selecting) {
            m_selectionBar->closeButton()->setFocus();
        } else {
            m_lockButton->setFocus();
        }
    }
}

// Marks the segment, drops the views that are not kept, finds or makes the body, then shows it.
// Device and contact bodies stay in m_bodyPages once made; choosing the current tab again keeps
// its body too.
void VaultScreen::selectTab(VaultTab tab) {
    m_selectedTab = tab;
    // Every change of tab ends the selection mode.
    m_selection->reset();
    for (VaultTabSegment *segment : std::as_const(m_segments)) {
        segment->setSelected(segment->tab() == tab);
    }
    // The credentials and payment tabs are made anew each time they are shown, so that leaving
    // one forgets its search (and filter, expanded tile) and stores its folded folders.
    for (const VaultTab remade : {VaultTab::credentials, VaultTab::payment}) {
        const int key = static_cast<int>(remade);
        if (QWidget *old = m_bodyPages.value(key); old && tab != remade) {
            // The entry goes before the widget is deleted, so a lookup made during the deletion
            // cannot return a dying pointer. Going from credentials to payment deletes the first
            // view here and makes a PaymentsView below.
            m_bodyPages.remove(key);
            // This takes the page out of the stack without deleting it, hence the explicit delete.
            m_bodies->removeWidget(old);
            delete old;
        }
    }
    const int credentialsKey = static_cast<int>(VaultTab::credentials);
    QWidget *body = m_bodyPages.value(static_cast<int>(tab));
    // The steps below are skipped once a body was found or made. A new body must enter both
    // containers: the hash finds it next time, and setCurrentWidget needs a page of the stack.
    if (!body && tab == VaultTab::credentials) {
        body = new CredentialsView(m_app, *m_items, *m_selection, m_bodies);
        m_bodyPages.insert(credentialsKey, body);
        m_bodies->addWidget(body);
    }
    if (!body && tab == VaultTab::payment) {
        body = new PaymentsView(m_app, m_bodies);
        m_bodyPages.insert(static_cast<int>(tab), body);
        m_bodies->addWidget(body);
    }
    if (!body && !m_vault.isPro && tab == VaultTab::devices) {
        body = new PersoDeviceListView(m_app, m_bodies);
        m_bodyPages.insert(static_cast<int>(tab), body);
        m_bodies->addWidget(body);
    }
    if (!body && m_vault.isPro && tab == VaultTab::devices) {
        body = new ProDeviceListView(m_app, m_bodies);
        m_bodyPages.insert(static_cast<int>(tab), body);
        m_bodies->addWidget(body);
    }
    if (!body && !m_vault.isPro && tab == VaultTab::contacts) {
        body = new ContactListView(m_app, m_bodies);
        m_bodyPages.insert(static_cast<int>(tab), body);
        m_bodies->addWidget(body);
    }
    // Serves a tab that none of the cases above covers, such as contacts on a professional vault.
    if (!body) {
        body = placeholderBody(tab, m_bodies);
        m_bodyPages.insert(static_cast<int>(tab), body);
        m_bodies->addWidget(body);
    }
    m_bodies->setCurrentWidget(body);
}

QWidget *VaultScreen::tabBody() const {
    return m_bodies->currentWidget();
}

void VaultScreen::lockAndReturn() {
    // Copied first because popToRoot can destroy this screen; after that call only the local
    // copies are used, no member.
    const auto perso = m_perso;
    const auto pro = m_pro;
    // Every page above the list goes first, so nothing that shows the vault's secrets stays.
    m_app.navigator().popToRoot();
    if (perso) {
        perso->lock();
    } else if (pro) {
        // Not awaited: the task holds its own reference to the controller and can go on after this
        // method has returned.
        lockProfessional(pro);
    }
}

bool VaultScreen::mayPop() {
    // This call closes the page itself, so the request is refused. A professional vault's page
    // stays up while the lock is awaited; with a personal vault nothing is awaited, and a mounted
    // page is already closed when false is returned.
    lockThenPop();
    return false;
}

QCoro::Task<void> VaultScreen::lockThenPop() {
    QPointer<VaultScreen> self = this;
    if (m_perso) {
        m_perso->lock();
    } else if (m_pro) {
        co_await lockProfessional(m_pro);
    }
    // The wait may have outlived the screen, so the pointer is tested before any member is read. A
    // page already off the stack must stop here too, since pop would close a different one.
    if (!self || !self->isMounted()) {
        co_return;
    }
    Navigator &navigator = m_app.navigator();
    // Another page may have come on top during the wait. Then pop would close that one, so this
    // page is picked out of the stack instead.
    if (navigator.current() == this) {
        navigator.pop();
    } else {
        navigator.removeIf([this](Screen *page) { return page == this; });
    }
}

void VaultScreen::runAutolockCleanup() {
    if (m_autolockCleanup) {
        // Moved out and cleared before the call, so that a nested call finds nothing and the
        // cleanup runs once. The explicit null is needed because a moved-from std::function has an
        // unspecified state.
        const std::function<void()> cleanup = std::move(m_autolockCleanup);
        m_autolockCleanup = nullptr;
        cleanup();
    }
}

void VaultScreen::runAutolock() {
    // Cancelling what the last run armed lets any caller start afresh, whichever signal brought it
    // here.
    runAutolockCleanup();
    if (!m_autolocked || !m_mounted) {
        return;
    }
    if (m_app.visibility().isVisible()) {
        // Called even when no cleanup was stored, as on a new screen, so that a countdown already
        // set on the controller stops too.
        m_autolocked->cancelAutolockTimer();
        return;
    }
    // The callback captures nothing of the screen and so depends on no lifetime here: it looks the
    // application up when it runs and does nothing if there is none.
    m_autolocked->setAutolockTimer(m_delay.value(), [] {
        // Whatever covers the vault screen goes too: after a lock no page shows its secrets.
        if (AppContext *app = tryGlobalAppRef()) {
            app->navigator().popToRoot();
        }
    });
    // Held weakly, so the stored cleanup is not one more owner of the vault's controller; if that
    // has gone, there is nothing to cancel.
    std::weak_ptr<AutolockedVault> controller = m_autolocked;
    m_autolockCleanup = [controller] {
        if (auto armed = controller.lock()) {
            armed->cancelAutolockTimer();
        }
    };
}

void VaultScreen::showEvent(QShowEvent *event) {
    Screen::showEvent(event);
    // Show events come again, for instance when the window is restored, but the opening work
    // belongs to the first one.
    if (m_openingEffectsDone) {
        return;
    }
    m_openingEffectsDone = true;
    // Put off until control is back in the event loop, so that dialogs do not open inside the show
    // event. With the screen as context, the call is dropped if the screen is deleted first.
    QTimer::singleShot(0, this, &VaultScreen::runOpeningEffects);
}

void VaultScreen::runOpeningEffects() {
    if (!isMounted()) {
        return;
    }
    if (m_options.shouldPromptPasswordSetup && !m_passwordPromptShown) {
        m_passwordPromptShown = true;
        // Started but not awaited, so the steps below go on while the question is still open.
        offerPasswordSetup();
    }
    if (m_options.isPairing && !m_biometryOfferShown) {
        offerBiometry();
    }
    // A read-only vault can get the two offers above, but neither the clean-up offers nor a
    // synchronisation.
    if (isReadOnly()) {
        return;
    }
    if (m_pro) {
        std::pair<QStringList, QStringList> duplicates;
        bool prefixed = false;
        // Without content the defaults stand, and neither offer is made.
        if (m_pro->hasContent()) {
            duplicates = m_pro->listDuplicateSharedItemsFollowingMigrationBadLogic();
            prefixed = m_pro->hasSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic();
        }
        // No synchronisation is launched for a professional vault here. Setting success also
        // replaces any earlier syncing value, the one that keeps the lock button disabled.
        synchronizationState(m_app.core()).setValue(SyncState::success());
        // One offer per opening: when both problems are found, the prefix offer waits for an
        // opening without duplicates.
        if (!duplicates.first.isEmpty() || !duplicates.second.isEmpty()) {
            offerDuplicatesDeletion(duplicates.first, duplicates.second);
        } else if (prefixed) {
            offerPrefixRemoval();
        }
    } else if (m_perso) {
        // Not awaited: progress and failures show in the synchronisation button.
        auto synchronise = [](std::shared_ptr<PersoVaultOrchestrator> vault) -> QCoro::Task<void> {
            co_await vault->launchFullSynchro();
        };
        // Passed as an argument, the pointer is kept in the coroutine's own frame; a capture would
        // live in the lambda object, which is gone at the end of this block.
        synchronise(m_perso);
    }
}

QCoro::Task<void> VaultScreen::offerDuplicatesDeletion(QStringList accounts,
                                                       QStringList secureCodes) {
    // The two lists are parameters by value for the same reason as this guard: the caller's
    // variables, and the screen itself, may be gone when the user answers.
    QPointer<VaultScreen> self = this;
    const bool confirmed = co_await showConfirmationDialog(
        this, tr("Cancel"),
        tr("Duplicate shared items (strictly identical) have been found in your vault. Do you "
           "want to delete them?"),
        tr("Delete them"), tr("Duplicates deletion"));
    // The order matters: m_pro is a member and can be read only once self is known to be alive.
    if (!confirmed || !self || !self->isMounted() || !m_pro) {
        co_return;
    }
    // This copy keeps the controller alive through the next wait, after which no member is used.
    const auto pro = m_pro;
    std::exception_ptr failure;
    try {
        co_await pro->cleanDuplicatesFollowingMigrationBadLogic(accounts, secureCodes);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing awaits this task, so an exception left to it would go unseen by the user.
    showFailure(failure);
}

QCoro::Task<void> VaultScreen::offerPrefixRemoval() {
    QPointer<VaultScreen> self = this;
    const bool confirmed = co_await showConfirmationDialog(
        this, tr("Cancel"),
        tr("Some shared items contain the prefix [Remigration]. Do you wish to remove it?"),
        tr("OK"), tr("[Remigration] prefix removal"));
    if (!confirmed || !self || !self->isMounted() || !m_pro) {
        co_return;
    }
    // As for the duplicates, a local copy carries the work on even if the screen closes during the
    // renaming.
    const auto pro = m_pro;
    std::exception_ptr failure;
    try {
        co_await pro->renameSharedCredentialsPrefixedWithRemigratedDueToMigrationBadLogic();
    } catch (...) {
        failure = std::current_exception();
    }
    showFailure(failure);
}

QCoro::Task<void> VaultScreen::offerBiometry() {
    QPointer<VaultScreen> self = this;
    // The answer may be true, false or unset. Only true passes the test below, because an empty
    // optional also differs from true.
    const std::optional<bool> available = co_await biometryAvailable(m_app);
    // Asked once per opening: an answer that is not "available" offers nothing.
    if (!self || !self->isMounted() || m_biometryOfferShown || available != true) {
        co_return;
    }
    // Set after the wait and tested just before it, so that of two calls waiting together only the
    // first to resume shows the offer.
    m_biometryOfferShown = true;
    co_await showOnBoardBiometry(m_app, QPointer<QWidget>(this));
}

QCoro::Task<void> VaultScreen::offerPasswordSetup() {
    QPointer<VaultScreen> self = this;
    const bool confirmed = co_await showConfirmationDialog(
        this, tr("Later"),
        tr("To strengthen the security of your vault, we recommend you restrict its access by "
           "setting a password."),
        tr("Define a master password"), tr("Password locking"));
    // Choosing Later changes nothing, and this screen does not ask again: m_passwordPromptShown
    // was set before the call.
    if (!confirmed || !self || !self->isMounted()) {
        co_return;
    }
    co_await onDefinePasswordPressed(m_app, QPointer<QWidget>(this));
}

} // namespace trelvane::app
