/*
 * Lays out the tab, refills it whenever the tab state changes, and runs the dialogs that create
 * folders. User actions such as a folder tap, the bulk button, a search or a clear go to the
 * state; its changed signal then runs refresh(), which reads the filtered tree and rows back and
 * sets the widgets from them. The strength bar, bulk button and footer float outside the layout,
 * so they are placed by hand on each refresh and resize. The creation coroutines wait on dialogs,
 * check that the view still exists, then pass plain values to free functions that look up the
 * vault's controller.
 */
#include "app/features/credentials/credentials_view.h"
#include "app/features/import/import_credentials_screen.h"

#include "api/local_persistors/local_storage.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/credential_filters.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/folder_picker.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/features/credentials/shield_statistics.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/features/secure_code/secure_code_screens.h"
#include "app/features/trusted_contacts/contact.h"
#include "app/features/vault/vault_tab.h"
#include "app/features/vault_controls/footer.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace trelvane::app {
namespace {

// QColor built from a QRgb ignores the alpha byte and is opaque, so a translucent value written
// here would have no effect.
constexpr QRgb kFilterBadge = 0xFF00ABA9;
constexpr QRgb kAddFirstTeal = 0xFF00ABA9;
// Kept free under the list for the footer.
constexpr int kFooterSpace = 64;

// The parent owns the button; the caller still has to lay it out and connect it.
QPushButton *makeTextButton(const QString &objectName, const QString &label, const QIcon &icon,
                            QWidget *parent) {
    auto *button = new QPushButton(icon, label, parent);
    button->setObjectName(objectName);
    button->setProperty("variant", buttonVariant::text);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    return button;
}

// Creates the folder in whichever controller holds the vault now.
QCoro::Task<void> createFolderIn(CoreContext &core, CurrentVault vault, QString name,
                                 QString parentId) {
    // The vault and the strings are parameters by value, so the coroutine frame keeps its own
    // copies while it is suspended. core is a reference and has to outlive the task.
    TrelvaneCore &facade = TrelvaneCore::instance(core);
    if (vault.isPro) {
        // What redEvora() returns is a temporary that lives to the end of the whole expression,
        // the wait included, so it needs no named variable.
        co_await facade.redEvora(vault.index)->createFolder(std::move(name), std::move(parentId));
    } else {
        co_await facade.personalVault(vault.index)
            ->createFolder(std::move(name), std::move(parentId));
    }
}

QCoro::Task<void> createProSharedFolder(CoreContext &core, std::int64_t index, QString name) {
    // A local of the coroutine frame: the handle is held until the creation has ended.
    auto controller = TrelvaneCore::instance(core).redEvora(index);
    co_await controller->createSharedFolder(std::move(name));
}

QCoro::Task<void> createPersoSharedVault(CoreContext &core, std::int64_t index, QString name,
                                         QString myName) {
    auto controller = TrelvaneCore::instance(core).personalVault(index);
    co_await controller->createSharedVault(std::move(name), std::move(myName));
}

// The end of both shared-folder creations.
void tellSharedFolderCreated(const Outcome<void> &outcome) {
    // A failure is translated from its exception, so the user learns the cause; createFolder()
    // shows one fixed text instead.
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(CredentialsView::tr("Shared vault created"));
    } else {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
    }
}

} // namespace

// The order of construction matters. The state comes first, as the footer options read its search
// query; the widgets follow; refresh() comes last because it uses nearly all of them without a
// null test. app and items are kept as references and must outlive the view.
CredentialsView::CredentialsView(AppContext &app, ItemLists &items, SelectedCredentials &selection,
                                 QWidget *parent)
    : QWidget(parent), m_app(app), m_items(items), m_selection(&selection),
      m_state(std::make_unique<CredentialsTabState>(items, tr("Root folder"), app.core(),
                                                    LocalStorage::of(app.core()).settings)) {
    setObjectName(QStringLiteral("credentialsView"));
    // One flag shared by the footer's menu, the button of the empty page and the creation actions,
    // so any of them can open or close the menu without knowing the footer.
    m_speedDial = new SpeedDialOpenFlag(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(0);
    // Holds three pages, the introduction, the list and the "no match" text, of which refresh()
    // shows one at a time.
    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    // The footer is not in this layout, so without the spacing the last rows would lie under it.
    column->addSpacing(kFooterSpace);

    m_empty = buildEmpty();
    m_body->addWidget(m_empty);

    // A plain container: the list lays its expanded tiles beside it, where assistive
    // technologies reach them.
    m_listPage = new QWidget(m_body);
    m_listPage->setObjectName(QStringLiteral("credentialListPage"));
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new CredentialListFolded(app, selection, m_listPage);
    m_list->setAccessibleName(vaultTabTitle(VaultTab::credentials));
    listLayout->addWidget(m_list);
    // Read once, as for the footer and the empty page: these keep the rights the vault had when
    // the view was built.
    m_list->setReadOnly(readOnly());
    const CurrentVault vault = items.currentVault();
    CoreContext &core = app.core();
    // The vault is captured by value, so ownership is answered for the vault shown at
    // construction. core is captured by reference.
    m_list->setOwnership([&core, vault](const QString &id) { return amIOwner(core, vault, id); });
    // The list is not changed here: its rows are set in refresh() alone, so the folding state
    // stays the one source of what is folded.
    connect(m_list, &CredentialListFolded::folderTapped, this,
            [this](const QString &id) { m_state->foldingState().switchFolderState(id); });
    m_body->addWidget(m_listPage);

    m_noMatch = new QLabel(tr("No element matches your search"), m_body);
    m_noMatch->setObjectName(QStringLiteral("noMatchText"));
    m_noMatch->setTextFormat(Qt::PlainText);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setWordWrap(true);
    m_body->addWidget(m_noMatch);

    // A child of the view but outside its layout, like the bulk button and the footer;
    // placeOverlays() gives it its geometry.
    m_statistics = new ShieldStatistics(items, this);

    m_bulkFolding = new QToolButton(this);
    m_bulkFolding->setObjectName(QStringLiteral("bulkFoldingButton"));
    m_bulkFolding->setAutoRaise(true);
    m_bulkFolding->setCursor(Qt::PointingHandCursor);
    m_bulkFolding->setIconSize(QSize(24, 24));
    connect(m_bulkFolding, &QToolButton::clicked, this, [this] {
        // Everything folds, the open item too: no tile stays open under "Expand all".
        if (m_state->bulkFoldingExpands() == false) {
            // Comparing the optional with false holds only when it has a value and that value is
            // false. An empty optional does not come here, whereas a plain "!" would let the empty
            // one in and leave the false one out.
            m_list->collapseItem();
        }
        m_state->applyBulkFolding();
    });

    m_filterButton = new QToolButton(this);
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setToolTip(tr("Filter credential list"));
    m_filterButton->setAccessibleName(tr("Filter credential list"));
    m_filterButton->setCursor(Qt::PointingHandCursor);
    m_filterButton->setFixedSize(40, 40);
    m_filterButton->setIconSize(QSize(24, 24));
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without its handle.
    connect(m_filterButton, &QToolButton::clicked, this, [this] { openFilters(); });

    FooterOptions options;
    options.readOnly = readOnly();
    options.initialSearch = m_state->searchQuery();
    options.onSearch = [this](const QString &text) { m_state->setSearchQuery(text); };
    // Clears the search and the filter together, since refresh() marks the footer active for
    // either of them.
    options.onClear = [this] {
        m_state->setSearchQuery(QString());
        m_state->resetFilter();
    };
    options.menuOpen = m_speedDial;
    options.extraControls = {m_filterButton};
    options.filtersActive = false;
    const QColor white(Qt::white);
    options.speedDialChildren = {
        TrelvaneSpeedDialChild(
            tr("Add an account"), Assets::icons::website.icon(white),
            [this] { m_app.navigator().push(new InternetAccountCreationScreen(m_app)); }),
        TrelvaneSpeedDialChild(
            tr("Add a secure code"), Assets::icons::digicode.icon(white),
            [this] { m_app.navigator().push(new SecureCodeCreationScreen(m_app)); }),
        TrelvaneSpeedDialChild(tr("Add a folder"), controlIcons::folder(white),
                               [this] { createFolder(); }),
        TrelvaneSpeedDialChild(tr("Create a shared folder"), controlIcons::sharedFolder(white),
                               [this] { createSharedFolder(); }),
        TrelvaneSpeedDialChild(tr("Import a list of credentials (.csv, .xml)"),
                               controlIcons::save(white), [this] { pushImport(); }),
    };
    m_footer = new Footer(app, std::move(options), this);

    // Connected before the first fill, and both after the footer is made: refresh() ends in
    // placeOverlays(), which asks the footer for its size.
    connect(m_state.get(), &CredentialsTabState::changed, this, &CredentialsView::refresh);
    refresh();
}

// Members are destroyed before the QWidget base deletes its children, so m_state would otherwise
// go while widgets whose callbacks use it still exist. Deleting m_body takes the three pages with
// it, and a deleted child leaves its parent's list, so nothing is deleted twice.
CredentialsView::~CredentialsView() {
    // The list and the footer call into the state: they go before it.
    delete m_footer;
    delete m_body;
}

// Needs m_body, the parent of the page, to exist already. The caller adds the page to the stack.
QWidget *CredentialsView::buildEmpty() {
    auto *page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("credentialListEmpty"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto *intro = new QLabel(
        tr("Save your credentials for each website: internet address of the website as well as "
           "the corresponding identifier and password ; easily access them as many times as you "
           "need without ever getting it wrong again."),
        page);
    intro->setObjectName(QStringLiteral("emptyVaultIntro"));
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    QFont font = intro->font();
    font.setPixelSize(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    intro->setFont(font);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    layout->addWidget(intro);
    layout->addSpacing(16);
    // A read-only vault gets the text without the two buttons, as nothing can be added to it.
    if (!readOnly()) {
        auto *addFirst =
            makeTextButton(QStringLiteral("addFirstElementButton"), tr("Add your first element"),
                           controlIcons::addCircle(QColor(kAddFirstTeal)), page);
        // Opens the footer's creation menu rather than a screen, so the user still chooses what
        // kind of element to add.
        connect(addFirst, &QPushButton::clicked, this, [this] { m_speedDial->setValue(true); });
        layout->addWidget(addFirst, 0, Qt::AlignLeft);
        layout->addSpacing(8);
        auto *import = makeTextButton(QStringLiteral("emptyImportButton"),
                                      tr("Import a list of credentials (.csv, .xml)"),
                                      controlIcons::save(colors::primary), page);
        connect(import, &QPushButton::clicked, this, [this] { pushImport(); });
        layout->addWidget(import, 0, Qt::AlignLeft);
    }
    layout->addStretch();
    return page;
}

bool CredentialsView::readOnly() const {
    return isVaultReadOnly(m_app.core(), m_items.currentVault());
}

// Runs in answer to the state's changed signal and so only reads the state: a setter called here
// that emitted changed would enter this method again.
void CredentialsView::refresh() {
    const FolderTree &tree = m_state->filteredCredentials();
    const bool searching = !m_state->searchQuery().isEmpty();
    const bool filtered = m_state->filter().hasFilters();
    const bool withPasswords = tree.hasAtLeastOnePassword();

    if (tree.listItemCount() > 0) {
        m_list->setRows(m_state->rows());
        m_body->setCurrentWidget(m_listPage);
    } else {
        // The rows are emptied although the page is hidden, so the list keeps none from the
        // previous result.
        m_list->setRows({});
        // The introduction is for a vault with nothing to show on its own account. With a search
        // for "bank" that finds nothing, or an active filter, the "no match" text appears instead,
        // even if the vault is empty.
        m_body->setCurrentWidget(!searching && !filtered ? m_empty : m_noMatch);
    }
    // The 12 pixels at the top make room for the strength bar, which floats from y = 6.
    layout()->setContentsMargins(8, withPasswords ? 12 : 0, 8, 0);
    m_statistics->setVisible(withPasswords);

    // Without any folder shown there is nothing to fold: the button would only hide the text
    // under it.
    const std::optional<bool> expands = m_state->bulkFoldingExpands();
    // Testing the root's direct subfolders is enough: a deeper folder is in the tree only below
    // one of them.
    m_bulkFolding->setVisible(expands.has_value() && !tree.subFolders.isEmpty());
    if (expands) {
        // The icon and text name what the next press will do, not how the folders stand now.
        const QString tip = *expands ? tr("Expand all") : tr("Collapse all");
        m_bulkFolding->setIcon(*expands ? controlIcons::doubleArrowDown(colors::primary)
                                        : controlIcons::doubleArrowRight(colors::primary));
        m_bulkFolding->setToolTip(tip);
        m_bulkFolding->setAccessibleName(tip);
    }

    m_footer->setFiltersActive(searching || filtered);
    const QColor badge = filtered ? QColor(kFilterBadge) : QColor(Qt::transparent);
    m_filterButton->setIcon(controlIcons::filter(filtered ? QColor(Qt::white) : colors::primary));
    // HexArgb keeps the alpha: a transparent badge is written #00000000, where the default format
    // would give #000000, an opaque black. The radius of 20 is half the button's fixed 40, which
    // makes the badge a circle.
    m_filterButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }")
            .arg(badge.name(QColor::HexArgb)));
    placeOverlays();
}

void CredentialsView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void CredentialsView::placeOverlays() {
    // The bar leaves 64 pixels on each side: in a view 400 wide it is 272 wide and ends at 336.
    // Below 128 the difference is negative, hence the floor of 0.
    m_statistics->setGeometry(64, 6, std::max(0, width() - 128), ShieldStatistics::kBarHeight);
    m_statistics->raise();
    // No layout sizes this button, so it has to take its own size hint.
    m_bulkFolding->adjustSize();
    m_bulkFolding->move(8, 0);
    m_bulkFolding->raise();
    const int footerHeight = m_footer->sizeHint().height();
    // Anchored to the bottom edge and raised last, so the footer lies above the other overlays
    // where they meet.
    m_footer->setGeometry(0, height() - footerHeight, width(), footerHeight);
    m_footer->raise();
}

void CredentialsView::pushImport() {
    m_speedDial->setValue(false);
    m_app.navigator().push(makeImportCredentialsScreen(m_app));
}

QCoro::Task<void> CredentialsView::openFilters() {
    // The filter sheet works on the state by reference, so nothing is read from the result and no
    // member is used after the wait.
    co_await showCredentialFilters(m_app, this, *m_state, m_items);
}

QCoro::Task<void> CredentialsView::createFolder() {
    m_speedDial->setValue(false);
    // Leaving the tab during the dialog deletes the view. This pointer then becomes null, and
    // members may be used after a wait only once it has been tested.
    QPointer<CredentialsView> self(this);
    AppContext &app = m_app;
    // The root folder has a row of its own in the flat list, so a vault with one folder gives 2
    // rows and a vault with none gives 1.
    const bool hasFolders = m_state->flatFolderList().size() > 1;
    const std::optional<FolderCreation> answer =
        co_await showFolderCreationDialog(app, this, hasFolders);
    if (!answer || !self) {
        co_return;
    }
    // The vault shown now, read again: the controller is never kept across a wait.
    const CurrentVault vault = m_items.currentVault();
    // The task starts running here, up to its first suspension, before the loading display takes
    // it over.
    auto creation = createFolderIn(app.core(), vault, answer->name, answer->parentID);
    const auto outcome = co_await runWithLoading(std::move(creation));
    // From here on no member is used and tr() is static, so the result is still announced if the
    // view went away during the loading.
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("Folder created"));
    } else {
        TrelvaneNotifications::error(tr("Cannot create folder"));
    }
}

QCoro::Task<void> CredentialsView::createSharedFolder() {
    m_speedDial->setValue(false);
    QPointer<CredentialsView> self(this);
    AppContext &app = m_app;
    const CurrentVault vault = m_items.currentVault();
    // The kind of vault decides the questions: a pro vault needs a name only, a personal one also
    // needs an accepted contact and the name the user will show.
    if (vault.isPro) {
        const std::optional<QString> name =
            co_await showTextEditionDialog(this, tr("Shared folder name"));
        if (!name || !self) {
            co_return;
        }
        auto creation = createProSharedFolder(app.core(), vault.index, *name);
        const auto outcome = co_await runWithLoading(std::move(creation));
        tellSharedFolderCreated(outcome);
        co_return;
    }
    const QList<Contact> contacts = contactList(app);
    // Asked before any dialog, so the user does not type a name in vain. An empty contact list
    // gives false too, just as a list of pending invitations does.
    const bool anyAccepted = std::any_of(contacts.begin(), contacts.end(),
                                         [](const Contact &c) { return !c.invitationPending; });
    if (!anyAccepted) {
        TrelvaneNotifications::info(tr("You must add a trusted contact first"));
        co_return;
    }
    const std::optional<QString> name =
        co_await showTextEditionDialog(this, tr("Shared folder name"));
    if (!name || !self) {
        co_return;
    }
    // Offered as the starting text of the second dialog. It is read after the test of self, since
    // the first dialog was a wait.
    const QString vaultName = currentVaultName(app);
    const std::optional<QString> myName = co_await showTextEditionDialog(
        this, tr("Your name to display in the shared folder"), vaultName);
    // Tested again: the view may have gone during this second dialog even though it outlived the
    // first.
    if (!myName || !self) {
        co_return;
    }
    auto creation = createPersoSharedVault(app.core(), vault.index, *name, *myName);
    const auto outcome = co_await runWithLoading(std::move(creation));
    tellSharedFolderCreated(outcome);
}

} // namespace trelvane::app
