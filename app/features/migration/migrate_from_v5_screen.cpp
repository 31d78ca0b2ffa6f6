/*
 * Leads the user from a check of the previous version's keys to a page for each kind of vault that
 * version left behind. The view builds its state pages once, and checkKeychain picks the one to
 * show through setState. Independently of that, rebuildTabs fills the tabs at construction and
 * again when the legacy lists change. Work that has to wait runs in detached coroutines, which
 * test whether the view or the application context still exists before they go on. The screen
 * class puts the view under an app bar.
 */
#include "app/features/migration/migrate_from_v5_screen.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/migration/legacy_vault_lists.h"
#include "app/features/migration/perso_vault_migration_view.h"
#include "app/features/migration/red_evora_migration_view.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/tile_card.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "trelvane_core.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

// The first line of the support mail names the platform as the maker's servers know it.
const QString kMailPlatform = QStringLiteral("windows");

const QColor kAdviceOrange{0xF6, 0xA4, 0x00};

// What each tab holds; the tab's data, so that a rebuild keeps the kind the user chose.
enum class TabKind { perso = 0, pro = 1 };

// The text is set as plain text, so markup inside an error message or a translation is not
// rendered. The accessible name is taken from the first text only: code that changes the text
// later has to set the name too, as checkKeychain does.
QLabel *wrappedLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

QLabel *redText(const QString &text, QWidget *parent) {
    QLabel *label = wrappedLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(colors::error.name()));
    return label;
}

// Being a coroutine, it keeps an exception from openUrl in its task, and onHelpCardPressed gets it
// as a failed outcome. The address is taken by value, so the coroutine frame owns it.
QCoro::Task<void> openMail(QString address) {
    openUrl(address);
    co_return;
}

} // namespace

// Each translated fragment closes the bracket of the line before and opens the next one, so the
// body starts "[OS: windows]", then a line break, then "[OS version: " and the version. A
// translation that drops a bracket or a line break therefore changes the layout of the mail.
QString migrationHelpMailAddress(const DeviceInfo &info, const QString &deviceUuid) {
    const QString subject = MigrateFromV5View::tr("About Trelvane");
    const QString body =
        MigrateFromV5View::tr("[OS: ") + kMailPlatform + MigrateFromV5View::tr("]\n[OS version: ") +
        info.osNameAndVersion + MigrateFromV5View::tr("]\n[Trelvane version: ") + info.appVersion +
        MigrateFromV5View::tr("]\n[Device identifier: ") + deviceUuid + QStringLiteral("]");
    // Subject and body are encoded one by one, after they are complete. The "?", "&" and "=" that
    // divide the address must stay bare, while the same signs inside a value, such as a version
    // text, must not end a field early.
    return QStringLiteral("mailto:") + supportEmailAddress() + QStringLiteral("?subject=") +
           encodeUriComponent(subject) + QStringLiteral("&body=") + encodeUriComponent(body);
}

// Creates the four state pages, the tab bar and the help card first and fills them last.
// m_persoPage and m_proPage start null and are made in rebuildTabs, since only the lists tell
// which kinds of vault exist.
MigrateFromV5View::MigrateFromV5View(AppContext &app, VaultListV5 &legacy,
                                     bool hiddenSettingsUnlocked, QWidget *parent)
    : QWidget(parent), m_app(app), m_legacy(legacy),
      m_hiddenSettingsUnlocked(hiddenSettingsUnlocked),
      m_lists(new LegacyVaultLists(legacy, this)) {
    setObjectName(QStringLiteral("migrateFromV5View"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_title = wrappedLabel(tr("Migration from Trelvane version 5 or 6"), this);
    m_title->setObjectName(QStringLiteral("migrationTitle"));
    m_title->setProperty("role", QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 20px; color: %1;")
                               .arg(colors::primary.name()));
    // Two lines at most.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 32);
    m_title->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(m_title);

    m_states = new QStackedWidget(this);
    m_states->setObjectName(QStringLiteral("migrationStates"));
    layout->addWidget(m_states, 1);

    // Left without content. The title and the help card lie outside the stack, so setState hides
    // them separately while this page is current.
    m_checkingPage = new QWidget(m_states);
    m_states->addWidget(m_checkingPage);

    // The instructions page.
    m_instructionsPage = new QWidget(m_states);
    m_instructionsPage->setObjectName(QStringLiteral("migrationInstructionsPage"));
    auto *instructions = new QVBoxLayout(m_instructionsPage);
    instructions->setContentsMargins(24, 16, 24, 16);
    instructions->setSpacing(16);
    instructions->addWidget(redText(tr("Your vaults cannot be migrated because the version 6.0.4 "
                                       "of the app was never installed on this device."),
                                    m_instructionsPage));
    instructions->addWidget(
        redText(tr("That's not a problem, you need to follow the following instructions:"),
                m_instructionsPage));
    m_viewInstructions = new QPushButton(tr("View instructions"), m_instructionsPage);
    m_viewInstructions->setObjectName(QStringLiteral("viewInstructions"));
    m_viewInstructions->setAccessibleName(m_viewInstructions->text());
    m_viewInstructions->setCursor(Qt::PointingHandCursor);
    m_viewInstructions->setAutoDefault(false);
    connect(m_viewInstructions, &QPushButton::clicked, this, [this] { openInstructions(); });
    instructions->addWidget(m_viewInstructions, 0, Qt::AlignHCenter);
    instructions->addStretch(1);
    m_states->addWidget(m_instructionsPage);

    // The check could not be made.
    m_checkFailedPage = new QWidget(m_states);
    m_checkFailedPage->setObjectName(QStringLiteral("migrationCheckFailedPage"));
    auto *failed = new QVBoxLayout(m_checkFailedPage);
    failed->setContentsMargins(24, 16, 24, 16);
    // Blank until checkKeychain writes the reason, which it does before it switches to this page.
    m_checkFailed = wrappedLabel(QString(), m_checkFailedPage);
    m_checkFailed->setObjectName(QStringLiteral("migrationCheckFailed"));
    m_checkFailed->setAlignment(Qt::AlignCenter);
    failed->addWidget(m_checkFailed);
    failed->addStretch(1);
    m_states->addWidget(m_checkFailedPage);

    // The tabs and their pages.
    m_vaultsPage = new QWidget(m_states);
    m_vaultsPage->setObjectName(QStringLiteral("migrationVaultsPage"));
    auto *vaults = new QVBoxLayout(m_vaultsPage);
    vaults->setContentsMargins(0, 0, 0, 0);
    vaults->setSpacing(0);
    m_tabBar = new QTabBar(m_vaultsPage);
    m_tabBar->setObjectName(QStringLiteral("migrationTabs"));
    m_tabBar->setAccessibleName(tr("Legacy vault kinds"));
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setFocusPolicy(Qt::StrongFocus);
    m_tabBar->setStyleSheet(
        QStringLiteral("QTabBar::tab { background: transparent; border: none; padding: 12px 16px; "
                       "font-weight: bold; color: %1; border-bottom: 3px solid transparent; }"
                       "QTabBar::tab:selected { color: %2; border-bottom: 3px solid %2; }"
                       "QTabBar::tab:focus { background: #E8E8E8; }")
            .arg(colors::primary.name(), colors::secondary.name()));
    vaults->addWidget(m_tabBar);
    m_tabPages = new QStackedWidget(m_vaultsPage);
    m_tabPages->setObjectName(QStringLiteral("migrationTabPages"));
    vaults->addWidget(m_tabPages, 1);
    m_empty = wrappedLabel(tr("No more vaults to migrate"), m_vaultsPage);
    m_empty->setObjectName(QStringLiteral("noMoreVaultsToMigrate"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(
        QStringLiteral("font-size: 16px; color: %1;").arg(colors::primary.name()));
    // m_empty and m_tabPages both ask for the remaining height. rebuildTabs shows one of them at a
    // time, and a hidden widget takes no room in the layout.
    vaults->addWidget(m_empty, 1);
    m_states->addWidget(m_vaultsPage);
    // Serves tab changes made by the user. During rebuildTabs the signals of the bar are blocked,
    // and that method calls showSelectedPage itself.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this] { showSelectedPage(); });

    // The help card.
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("migrationHelpCard"));
    card->setStyleSheet(QStringLiteral("#migrationHelpCard { background: %1; border-radius: 4px; }")
                            .arg(kAdviceOrange.name()));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 12, 16, 12);
    cardLayout->setSpacing(4);
    const QString helpText = tr("If you need any help, contact us, we will answer quickly!");
    QLabel *help = wrappedLabel(helpText, card);
    help->setAlignment(Qt::AlignCenter);
    help->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    cardLayout->addWidget(help);
    QLabel *address = wrappedLabel(supportEmailAddress(), card);
    address->setObjectName(QStringLiteral("migrationSupportAddress"));
    address->setAlignment(Qt::AlignCenter);
    address->setStyleSheet(QStringLiteral("color: white; text-decoration: underline;"));
    cardLayout->addWidget(address);
    m_helpCard = new ClickableArea([this] { runDetached(m_app.core(), onHelpCardPressed()); }, card,
                                   QString(), this);
    m_helpCard->setObjectName(QStringLiteral("migrationHelpCardArea"));
    m_helpCard->setOpensLink(true);
    m_helpCard->setAccessibleName(helpText);
    m_helpCard->setAccessibleDescription(supportEmailAddress());
    auto *foot = new QVBoxLayout();
    foot->setContentsMargins(16, 8, 16, 16);
    foot->addWidget(m_helpCard);
    layout->addLayout(foot);

    // The widgets must exist by now: rebuildTabs uses the tab bar, its pages and the empty label,
    // and setState uses the title, the help card and the stack.
    connect(m_lists, &LegacyVaultLists::changed, this, [this] { rebuildTabs(); });
    rebuildTabs();
    setState(State::checking);
    // Has to follow setState(State::checking). A QCoro task starts running as soon as it is
    // called, so without a legacy list checkKeychain sets its final state before it returns, and a
    // later State::checking would hide that answer.
    runDetached(m_app.core(), checkKeychain());
}

// Gathers the answer in local variables, because the view can be destroyed while the key check is
// awaited. Members are touched again only after the test of self.
QCoro::Task<void> MigrateFromV5View::checkKeychain() {
    QPointer<MigrateFromV5View> self(this);
    VaultListV5 &legacy = m_legacy;
    State answer = State::vaults;
    QString failure;
    if (!legacy.vaultListFileData()) {
        // No legacy list was ever read: the previous version left nothing on this device.
        answer = State::checkFailed;
        failure = tr("No vault of the previous version was found on this device.");
    } else {
        try {
            // An exception from the check surfaces at this co_await, inside the try, and so ends
            // as the checkFailed page with its reason instead of leaving the detached task.
            const bool missing = co_await legacy.hasAnyMissingKeychainItemOnWindows();
            answer = missing ? State::missingKeychainItem : State::vaults;
        } catch (...) {
            answer = State::checkFailed;
            failure = tr("The keys of the previous version's vaults could not be read on this "
                         "device:") +
                      u'\n' + TrelvaneCoreExceptionTranslations::t(std::current_exception());
        }
    }
    if (!self) {
        co_return;
    }
    // For the other two answers failure is still empty, which leaves the label on the unseen page
    // blank.
    m_checkFailed->setText(failure);
    m_checkFailed->setAccessibleName(failure);
    setState(answer);
}

void MigrateFromV5View::setState(State state) {
    m_state = state;
    const bool checking = state == State::checking;
    m_title->setVisible(!checking);
    m_helpCard->setVisible(!checking);
    switch (state) {
    case State::checking:
        m_states->setCurrentWidget(m_checkingPage);
        break;
    case State::missingKeychainItem:
        m_states->setCurrentWidget(m_instructionsPage);
        break;
    case State::checkFailed:
        m_states->setCurrentWidget(m_checkFailedPage);
        break;
    case State::vaults:
        m_states->setCurrentWidget(m_vaultsPage);
        break;
    }
}

// Replaces the tabs and their pages as a whole; no page is updated in place. The order matters:
// the selected kind is read first, then the old pages are set aside, the bar is emptied and
// filled, and the selection is restored before the page is shown.
void MigrateFromV5View::rebuildTabs() {
    const LegacyVaultsToList listed =
        legacyVaultsToList(m_lists->v5VaultListProvider(), m_hiddenSettingsUnlocked);
    // Indexes shift when a kind disappears, so the kind is remembered instead. With both tabs
    // present and pro selected at index 1, the last personal vault leaving puts pro at index 0,
    // where its data, still 1, finds it again.
    const int selected = m_tabBar->currentIndex();
    const QVariant selectedKind = selected >= 0 ? m_tabBar->tabData(selected) : QVariant();

    // A page being replaced may still run a flow the user started (a migration ends with the
    // list changing): it is hidden, never deleted under that flow, and goes with the view.
    for (QWidget *old : {static_cast<QWidget *>(m_persoPage), static_cast<QWidget *>(m_proPage)}) {
        if (old) {
            m_tabPages->removeWidget(old);
            old->hide();
        }
    }
    // Cleared so that persoPage(), proPage() and currentPage() do not hand out a page that was set
    // aside when its kind is no longer listed.
    m_persoPage = nullptr;
    m_proPage = nullptr;

    // Removing and adding tabs would emit currentChanged while the pages are half replaced. The
    // block lasts until the method returns, so the closing call of showSelectedPage is what brings
    // the page in line with the bar.
    const QSignalBlocker blockTabs(m_tabBar);
    while (m_tabBar->count() > 0) {
        m_tabBar->removeTab(0);
    }
    if (!listed.perso.isEmpty()) {
        m_persoPage = new PersoVaultMigrationView(m_app, listed.perso, m_hiddenSettingsUnlocked,
                                                  m_vaultsPage);
        m_tabPages->addWidget(m_persoPage);
        const int tab = m_tabBar->addTab(tr("PERSONAL VAULTS"));
        m_tabBar->setTabData(tab, static_cast<int>(TabKind::perso));
    }
    if (!listed.pro.isEmpty()) {
        m_proPage = new RedEvoraMigrationView(m_app, listed.pro, m_vaultsPage);
        m_tabPages->addWidget(m_proPage);
        const int tab = m_tabBar->addTab(tr("PRO VAULTS"));
        m_tabBar->setTabData(tab, static_cast<int>(TabKind::pro));
    }
    // On the first build selectedKind is invalid and matches no tab, and a kind that has gone
    // matches none either. QTabBar then keeps the first tab added as the current one: personal
    // vaults if there are any, else pro.
    for (int tab = 0; tab < m_tabBar->count(); ++tab) {
        if (m_tabBar->tabData(tab) == selectedKind) {
            m_tabBar->setCurrentIndex(tab);
        }
    }
    const bool empty = listed.isEmpty();
    m_tabBar->setVisible(!empty);
    m_tabPages->setVisible(!empty);
    m_empty->setVisible(empty);
    showSelectedPage();
}

void MigrateFromV5View::showSelectedPage() {
    if (QWidget *page = currentPage()) {
        m_tabPages->setCurrentWidget(page);
    }
}

PersoVaultMigrationView *MigrateFromV5View::persoPage() const {
    return m_persoPage;
}

RedEvoraMigrationView *MigrateFromV5View::proPage() const {
    return m_proPage;
}

QStringList MigrateFromV5View::tabTitles() const {
    QStringList titles;
    for (int tab = 0; tab < m_tabBar->count(); ++tab) {
        titles << m_tabBar->tabText(tab);
    }
    return titles;
}

// The data of the tab decides, not its index: with pro vaults alone, the pro tab sits at index 0.
// A bar without tabs has the current index -1, which gives null.
QWidget *MigrateFromV5View::currentPage() const {
    const int tab = m_tabBar->currentIndex();
    if (tab < 0) {
        return nullptr;
    }
    if (m_tabBar->tabData(tab).toInt() == static_cast<int>(TabKind::perso)) {
        return m_persoPage;
    }
    return m_proPage;
}

// Runs directly in the slot of a button, and Qt does not support exceptions that leave a slot, so
// both getting the address and opening it are inside the try.
void MigrateFromV5View::openInstructions() {
    try {
        openUrl(getMigrationInstructionsUrl());
    } catch (...) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(std::current_exception()));
    }
}

// The view may be destroyed during either wait. After the first one the code therefore works with
// the local app reference, its own values and the static tr, and reads no member.
QCoro::Task<void> MigrateFromV5View::onHelpCardPressed() {
    AppContext &app = m_app;
    TrelvaneCore &engine = TrelvaneCore::instance(app.core());
    auto info = co_await runWithLoading(engine.getDeviceInfo());
    // The window (and its context) may have gone while the engine answered.
    if (tryGlobalAppRef() != &app) {
        co_return;
    }
    if (info.isFailure()) {
        TrelvaneNotifications::error(
            tr("Unable to retrieve device info:") + u'\n' +
            TrelvaneCoreExceptionTranslations::t(info.failure().pointer()));
        co_return;
    }
    const QString address = migrationHelpMailAddress(info.value(), app.deviceUuid());
    auto opened = co_await runWithLoading(openMail(address));
    // Opening the mail is a second wait, so the context is tested again; if it has gone, the
    // failure is dropped without a message.
    if (opened.isFailure() && tryGlobalAppRef() == &app) {
        TrelvaneNotifications::error(
            tr("Unable to open mailto link:") + u'\n' +
            TrelvaneCoreExceptionTranslations::t(opened.failure().pointer()));
    }
}

MigrateFromV5Screen::MigrateFromV5Screen(AppContext &app, bool hiddenSettingsUnlocked,
                                         QWidget *parent, VaultListV5 *legacy)
    : AppBarScreen(app, QString(), parent), m_hiddenSettingsUnlocked(hiddenSettingsUnlocked) {
    setObjectName(QStringLiteral("migrateFromV5Screen"));
    // A list passed in by the caller is kept by reference in the view, so it has to outlive the
    // view.
    VaultListV5 &list = legacy ? *legacy : TrelvaneCore::instance(app.core()).vaultListV5();
    m_view = new MigrateFromV5View(app, list, hiddenSettingsUnlocked, this);
    body()->addWidget(m_view, 1);
}

} // namespace trelvane::app
