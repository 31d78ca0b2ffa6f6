/*
 * Builds the settings page of the current vault and the screen that frames it with a back bar and
 * the global settings. The view copies the vault's kind and index at construction and holds a
 * personal orchestrator, a pro one, or neither when the lookup fails. Edits go to a stored setting
 * or to the vault list, and change signals lead back to one refresh that rewrites what the rows
 * show. Rename, export and deletion run as detached coroutines: each holds a guarded pointer and
 * tests it after a wait before using the view again, since the view may be destroyed while a
 * dialog or a worker is busy.
 */
#include "app/features/vault_settings/vault_settings_screen.h"

#include "app/desktop/autolock_with_session_preference.h"
#include "app/desktop/clipboard_copy.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/settings/global_settings.h"
#include "app/features/vault/auto_lock_delay.h"
#include "app/features/vault_list/presentation/version_with_hidden_actions.h"
#include "app/features/vault_list/vault_names.h"
#include "app/features/vault_settings/vault_password_screen.h"
#include "app/shell/detached.h"
#include "app/shell/file_chooser.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_combo.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/toggle_switch.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"
#include "utils/trelvane_files_io.h"
#include "utils/worker.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace trelvane::app {
namespace {

// Plain text matters because the header shows a vault name: QLabel would otherwise detect markup
// such as "<b>" in it and render it.
QLabel *settingsLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QFrame *settingsDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: #DDDDDD; background: #DDDDDD;"));
    return line;
}

// The row comes with an empty horizontal layout that callers reach through row->layout(). They
// cast it back to QHBoxLayout where they need addLayout with a stretch, which QLayout itself does
// not offer.
QWidget *settingsRow(QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    return row;
}

// The export's text, written beside the chosen path and renamed over it, readable by the user
// only: the chosen file is either untouched or holds the whole export, never part of it.
QCoro::Task<void> writeExport(QString path, QByteArray content) {
    // The closure owns both path and content, so the worker does not depend on the caller's
    // strings while the coroutine is suspended.
    auto write = [path = std::move(path), content = std::move(content)] {
        writeFileAtomically(path, content);
    };
    co_await runOnWorker(std::move(write));
}

} // namespace

// ---------------------------------------------------------------------------------------------

ShrinkingLabel::ShrinkingLabel(QWidget *parent) : QLabel(parent), m_base(font()) {
    // The text stays on one line because fit() measures it as a single run; with wrapping on, its
    // width test would mean nothing.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Use this rather than setText: a new text does not necessarily resize the label, so resizeEvent
// alone could leave it at the font size of the previous text.
void ShrinkingLabel::setFittedText(const QString &text) {
    setText(text);
    fit();
}

// A minimum width of zero lets the layout make the label narrower than its text. QLabel's own hint
// would hold the whole line's width, and fit() would have nothing to shrink.
QSize ShrinkingLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ShrinkingLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    fit();
}

// Starts from m_base on each call, not from the current font, so the text grows back when the
// label widens. It drops by half a point until the line fits or the size is no longer above 5:
// from 10 it tries 9.5, 9 and so on down to 5, while from 10.3 it can end at 4.8. A text still too
// wide at that point stays too wide.
void ShrinkingLabel::fit() {
    QFont font = m_base;
    // A font sized in pixels reports a point size of -1. The search then counts from 10, so the
    // first step sets 9.5 points; if the text already fits, the pixel size is kept.
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    qreal size = base;
    while (size > 5.0 && QFontMetricsF(font).horizontalAdvance(text()) > contentsRect().width()) {
        size -= 0.5;
        font.setPointSizeF(size);
    }
    // Setting a font makes the layout reconsider the label and can bring another resize, which
    // calls fit() again. Skipping an equal font ends that loop.
    if (font != QLabel::font()) {
        setFont(font);
    }
}

// ---------------------------------------------------------------------------------------------

const QList<VaultSettingsView::AutoLockChoice> &VaultSettingsView::autoLockChoices() {
    // The seconds are what is stored and looked up, the label is only shown: "1h" stands for 3600.
    // Values must stay distinct, since refresh() finds the entry by its seconds and would stop at
    // the first match.
    static const QList<AutoLockChoice> choices = {
        {"0s", 0},       {"30s", 30},  {"1min", 60},  {"5min", 300}, {"15min", 900},
        {"30min", 1800}, {"1h", 3600}, {"3h", 10800}, {"6h", 21600}, {"12h", 43200},
    };
    return choices;
}

VaultSettingsView::VaultSettingsView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_vault(app.currentVault()),
      m_delay(autoLockDelayProvider(app)) {
    setObjectName(QStringLiteral("vaultSettingsView"));
    TrelvaneCore &core = TrelvaneCore::instance(app.core());
    // At most one of the two pointers gets set. When the index is unknown both stay null and later
    // code must allow for it: isReadOnly() then answers false, and an export ends in its "Cannot
    // generate export" message.
    try {
        if (m_vault.isPro) {
            m_pro = core.redEvora(m_vault.index);
        } else {
            m_perso = core.personalVault(m_vault.index);
        }
    } catch (const std::out_of_range &) {
        // The vault went meanwhile: its rows show and change nothing of it.
    }
    // Remembered so that a vault that was not in the list to begin with, such as a legacy one
    // opened read-only, is not taken for a deleted one at the next list change.
    m_wasListed = currentVaultDTO(app).has_value();

    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);

    // 1. Header.
    m_header = settingsLabel(QString(), this);
    m_header->setObjectName(QStringLiteral("vaultSettingsHeader"));
    m_header->setProperty("role", QStringLiteral("title"));
    m_header->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    m_header->setContentsMargins(16, 16, 16, 8);
    m_rows->addWidget(m_header);

    // 2. Password and biometry.
    m_password =
        addActionRow(QStringLiteral("vaultPasswordRow"), tr("Vault's password & biometry"));
    connect(m_password, &QPushButton::clicked, this,
            [this] { m_app.navigator().push(new VaultPassword(m_app)); });

    // 3. Auto-lock delay.
    {
        auto *row = settingsRow(this);
        row->setObjectName(QStringLiteral("autoLockRow"));
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        QLabel *title = settingsLabel(tr("Auto-lock delay"), row);
        texts->addWidget(title);
        auto *explanation =
            settingsLabel(tr("(Activated when the app window is minimized or closed. This delay is "
                             "reset with each action in the browser extensions.)"),
                          row);
        explanation->setStyleSheet(QStringLiteral("color: #666666; font-size: 12px;"));
        texts->addWidget(explanation);
        // The stretch of 1 gives the spare width to the texts, which wrap, and keeps the drop-down
        // list at its natural width on the right.
        qobject_cast<QHBoxLayout *>(row->layout())->addLayout(texts, 1);
        m_autoLock = new QComboBox(row);
        m_autoLock->setObjectName(QStringLiteral("autoLockDelay"));
        m_autoLock->setAccessibleName(tr("Auto-lock delay"));
        // Assistive technologies on this desktop read a drop-down list by its value: its name
        // comes through the label that stands for it.
        title->setBuddy(m_autoLock);
        for (const AutoLockChoice &choice : autoLockChoices()) {
            // The same labels in every language.
            m_autoLock->addItem(QString::fromLatin1(choice.label), choice.seconds);
        }
        chooseComboEntriesByAccessibleAction(m_autoLock);
        row->layout()->addWidget(m_autoLock);
        // QComboBox emits activated for a choice by the user, not for setCurrentIndex. With
        // currentIndexChanged instead, refresh() would write the delay back each time it shows it.
        connect(m_autoLock, &QComboBox::activated, this,
                [this](int index) { m_delay.setState(m_autoLock->itemData(index).toInt()); });
        connect(&m_delay, &AutoLockDelay::changed, this, [this] { refresh(); });
        addRow(row);
    }

    // 4. Lock with the desktop session.
    addRow(new AutolockWithSessionPreferenceWidget(app, this));

    // 5. Protected clipboard.
    {
        m_secureClipboard = new ShouldUseSecureClipboard(
            m_vault.index, SecureClipboardSetting::of(app.core()), this);
        auto *row = settingsRow(this);
        row->setObjectName(QStringLiteral("secureClipboardRow"));
        const QString text = tr("Automatically clear clipboard 45 seconds after a copy");
        row->layout()->addWidget(settingsLabel(text, row));
        m_clipboardSwitch = new ToggleSwitch(row);
        m_clipboardSwitch->setObjectName(QStringLiteral("secureClipboardSwitch"));
        m_clipboardSwitch->setAccessibleName(text);
        row->layout()->addWidget(m_clipboardSwitch);
        // The new value is the opposite of the stored one, not of what the switch displays;
        // refresh() then sets the switch from the stored value once the change is signalled.
        connect(m_clipboardSwitch, &ToggleSwitch::clicked, this,
                [this] { m_secureClipboard->setValue(!m_secureClipboard->value()); });
        connect(m_secureClipboard, &ShouldUseSecureClipboard::changed, this, [this] { refresh(); });
        addRow(row);
    }

    // 6. Rename (personal vaults).
    if (!m_vault.isPro) {
        // A pro vault gets no button here, so code that uses m_rename has to check the vault's
        // kind first.
        m_rename = addActionRow(QStringLiteral("renameVaultRow"), tr("Rename vault"));
        connect(m_rename, &QPushButton::clicked, this,
                [this] { runDetached(m_app.core(), onRenameVaultPressed()); });
    }

    // 7. Export.
    m_export = addActionRow(QStringLiteral("exportDataRow"), tr("Export data"));
    connect(m_export, &QPushButton::clicked, this,
            [this] { runDetached(m_app.core(), onExportDataPressed()); });

    // 8. Identifier.
    {
        // The row is built even when there is no identifier yet; refresh() hides it with its
        // divider and shows both when one arrives.
        m_identifierRow = settingsRow(this);
        m_identifierRow->setObjectName(QStringLiteral("vaultIdentifierRow"));
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(settingsLabel(tr("Vault identifier"), m_identifierRow));
        m_identifier = new ShrinkingLabel(m_identifierRow);
        m_identifier->setObjectName(QStringLiteral("vaultIdentifier"));
        m_identifier->setStyleSheet(QStringLiteral("color: #666666;"));
        texts->addWidget(m_identifier);
        qobject_cast<QHBoxLayout *>(m_identifierRow->layout())->addLayout(texts, 1);
        // Starts without a value. refresh() gives it the same identifier as the label, so what is
        // copied matches what is shown.
        m_identifierCopy = new ClipboardButton(std::nullopt, tr("Vault identifier"), false,
                                               std::nullopt, m_identifierRow);
        m_identifierRow->layout()->addWidget(m_identifierCopy);
        addRow(m_identifierRow);
    }

    // 9. Deletion, the last row, without divider below.
    m_delete = new QPushButton(tr("Delete vault on this device"), this);
    m_delete->setObjectName(QStringLiteral("deleteVaultRow"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 14px 16px; "
                                           "border: none; background: transparent; color: %1; }"
                                           "QPushButton:hover { background: #F5F5F5; }")
                                .arg(colors::error.name()));
    m_rows->addWidget(m_delete);
    connect(m_delete, &QPushButton::clicked, this,
            [this] { runDetached(m_app.core(), onDeleteVaultPressed()); });

    // The vault list belongs to the core, not to this view. With the view as receiver, Qt drops
    // the connection when the view is destroyed.
    connect(&core.vaultList(), &VaultListOrchestrator::valueChanged, this,
            &VaultSettingsView::onVaultListChanged);
    if (m_perso) {
        // The identifier comes with the vault's first synchronisation.
        connect(m_perso.get(), &PersoVaultOrchestrator::valueChanged, this,
                &VaultSettingsView::refresh);
    }
    if (m_pro) {
        connect(m_pro.get(), &RedEvoraOrchestrator::valueChanged, this,
                &VaultSettingsView::refresh);
    }
    // First fill of the rows. It must come after they are built, because refresh() uses the
    // widgets from the header down to the identifier without null checks.
    refresh();
}

// The divider sits directly after its row in the layout. refresh() relies on that to hide the
// identifier's divider at the row's index plus one, so nothing may be inserted between them.
QWidget *VaultSettingsView::addRow(QWidget *row) {
    m_rows->addWidget(row);
    m_rows->addWidget(settingsDivider(this));
    return row;
}

QPushButton *VaultSettingsView::addActionRow(const QString &objectName, const QString &text) {
    // "&" is shown as itself, never as a keyboard mnemonic.
    auto *button = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")), this);
    // The text as given, before the ampersands were doubled, so a screen reader gets "password &
    // biometry" with a single sign.
    button->setAccessibleName(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // The style fixes the text colour, which would hide the usual greying of a disabled button;
    // the last rule restores it for the rows that refresh() disables.
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 14px 16px; border: none; "
                       "background: transparent; color: %1; }"
                       "QPushButton:hover { background: #F5F5F5; }"
                       "QPushButton:disabled { color: #9E9E9E; }")
            .arg(colors::primary.name()));
    addRow(button);
    return button;
}

// A personal vault, or one whose lookup failed, counts as writable.
bool VaultSettingsView::isReadOnly() const {
    return m_pro && m_pro->isReadOnly();
}

// Only a pro vault can refuse an export. Without any orchestrator the answer is true, and
// onExportDataPressed() handles that case itself.
bool VaultSettingsView::isExportAllowed() const {
    return !m_pro || m_pro->allowedToExport();
}

// Climbs the parents to the nearest Screen and asks whether the navigator still holds it. A living
// view is not enough, since its page may have left the stack. A page covered by another one still
// counts as mounted; a view outside any Screen does not.
bool VaultSettingsView::isMounted() const {
    const Screen *page = nullptr;
    for (const QWidget *widget = this; widget && !page; widget = widget->parentWidget()) {
        page = qobject_cast<const Screen *>(widget);
    }
    // The navigator's list holds non-const pointers, so the cast serves the comparison alone; the
    // page is not modified.
    return page && m_app.navigator().pages().contains(const_cast<Screen *>(page));
}

// The list's name comes first, even for a pro vault. A personal vault missing from the list gives
// an empty string, and the header then ends after its fixed words.
QString VaultSettingsView::vaultName() const {
    const QString listed = currentVaultName(m_app);
    if (!listed.isEmpty() || !m_pro) {
        return listed;
    }
    // A legacy vault opened read-only is not in the list: its own description names it.
    return vaultDisplayName(VaultDescription(m_pro->description()));
}

// The lock state is tested before the content is read. A missing and an empty identifier both come
// back as nothing, so callers have a single case to treat.
std::optional<QString> VaultSettingsView::vaultIdentifier() const {
    if (!m_perso || !m_perso->value().unlocked() || !m_perso->rawContent()) {
        return std::nullopt;
    }
    const OptionalText &syncID = m_perso->rawContent()->metadata.syncID();
    if (!syncID || syncID->isEmpty()) {
        return std::nullopt;
    }
    return syncID;
}

// Reads the state afresh and keeps nothing between calls, so any change signal may call it, in any
// order and repeatedly. It writes no setting.
void VaultSettingsView::refresh() {
    const bool readOnly = isReadOnly();
    m_header->setText(tr("Settings for vault ") + vaultName());
    // Read-only blocks the password and the export here; the auto-lock delay, the clipboard switch
    // and the deletion stay usable.
    m_password->setEnabled(!readOnly);
    m_export->setEnabled(!readOnly);
    // A delay of 60 selects the third entry, index 2. One that matches no choice gives -1, which
    // leaves the list without a selection rather than showing a wrong delay.
    m_autoLock->setCurrentIndex(m_autoLock->findData(m_delay.value()));
    m_clipboardSwitch->setOn(m_secureClipboard->value());
    const std::optional<QString> identifier = vaultIdentifier();
    m_identifierRow->setVisible(identifier.has_value());
    // The row's divider goes with it.
    const int at = m_rows->indexOf(m_identifierRow);
    // itemAt gives null past the end, and widget() gives null for an item that is a layout or a
    // spacer, hence both tests.
    if (QLayoutItem *next = m_rows->itemAt(at + 1); next && next->widget()) {
        next->widget()->setVisible(identifier.has_value());
    }
    m_identifier->setFittedText(identifier.value_or(QString()));
    m_identifierCopy->setValue(identifier);
}

// Leaves the page only if the vault was listed, is listed no more and the page is still in the
// stack; otherwise popToRoot could close screens that have nothing to do with it. While m_deleting
// is set, onDeleteVaultPressed() does the leaving itself.
void VaultSettingsView::onVaultListChanged() {
    refresh();
    if (m_deleting || !m_wasListed || currentVaultDTO(m_app) || !isMounted()) {
        return;
    }
    // The vault left the list (deleted elsewhere): nothing of it stays on screen.
    m_app.navigator().popToRoot();
}

QCoro::Task<void> VaultSettingsView::onRenameVaultPressed() {
    // Becomes null when the view is destroyed. It has to be tested after a co_await and before any
    // member is touched, which is why it comes first in the conditions below.
    QPointer<VaultSettingsView> self = this;
    const QString current = vaultName();
    QString title = tr("New name of the vault");
    const std::optional<QString> name = co_await showTextEditionDialog(this, title, current);
    // A cancelled dialog, an unchanged name or a page left meanwhile ends the method silently,
    // without a call to the registry.
    if (!self || !isMounted() || !name || *name == current) {
        co_return;
    }
    VaultListOrchestrator &registry = TrelvaneCore::instance(m_app.core()).vaultList();
    auto edition = registry.editPersoVaultName(m_vault.index, *name);
    const auto outcome = co_await runWithLoading(std::move(edition));
    if (!self) {
        co_return;
    }
    // The header is not updated here: it follows through onVaultListChanged() when the list
    // signals a change.
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("Vault edited"));
    } else {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
    }
}

QCoro::Task<void> VaultSettingsView::onExportDataPressed() {
    QPointer<VaultSettingsView> self = this;
    // The export row stays enabled for a user without the right to export, unlike in a read-only
    // vault, so that the click can explain the refusal.
    if (!isExportAllowed()) {
        QString title = tr("You are not allowed to export data. Contact your administrator.");
        QString text = tr("You are not authorized to export the data. Contact your administrator.");
        co_await showInformationDialog(this, title, text);
        co_return;
    }
    FileRequest request;
    request.title = tr("Trelvane CSV export");
    request.suggestedName = QStringLiteral("Trelvane-export.csv");
    auto choosing = m_app.files().saveFile(std::move(request));
    const auto chosen = co_await runWithLoading(std::move(choosing));
    if (!self) {
        co_return;
    }
    if (chosen.isFailure()) {
        TrelvaneNotifications::error(tr("No file selected"));
        co_return;
    }
    // Nothing is written before the export's text exists: a cancelled, abandoned or failed
    // export leaves the chosen path exactly as it was.
    if (!chosen.value() || !isMounted()) {
        co_return;
    }
    const QString path = *chosen.value();
    // Both are null when the vault was already gone as the view was built.
    if (!m_perso && !m_pro) {
        TrelvaneNotifications::error(tr("Cannot generate export"));
        co_return;
    }
    auto generation = m_perso ? m_perso->generateExport() : m_pro->generateExport();
    const auto generated = co_await runWithLoading(std::move(generation));
    // Last point where leaving the page abandons the export: the text exists, but the file has not
    // been touched.
    if (!self || !isMounted()) {
        co_return;
    }
    if (generated.isFailure()) {
        TrelvaneNotifications::error(tr("Cannot generate export"));
        co_return;
    }
    auto writing = writeExport(path, generated.value().toUtf8());
    const auto written = co_await runWithLoading(std::move(writing));
    // Only the view's existence is tested now, not its page. The write has already run, so its
    // outcome is told even if the user has left the page.
    if (!self) {
        co_return;
    }
    if (written.isFailure()) {
        TrelvaneNotifications::error(tr("Cannot write the export file"));
        co_return;
    }
    TrelvaneNotifications::success(tr("Successfully exported data"));
}

QCoro::Task<void> VaultSettingsView::onDeleteVaultPressed() {
    QPointer<VaultSettingsView> self = this;
    // Kind and index are copied before the first wait, so choosing and starting the removal does
    // not depend on members.
    const bool isPro = m_vault.isPro;
    const std::int64_t index = m_vault.index;
    QString message =
        isPro ? tr("You will loose the ability to use the password forgotten procedure if this "
                   "is your last authorized device.")
              : tr("Your data will be erased from this device. If you have not synced your vault "
                   "on another device, your data will be lost forever.");
    QString title = tr("Remove this vault?");
    const bool confirmed =
        co_await showDeletionConfirmationDialog(this, std::move(message), std::move(title));
    if (!confirmed || !self || !isMounted()) {
        co_return;
    }
    // Set before the removal starts: the list may signal the loss during the wait, and
    // onVaultListChanged() would then leave the page before the outcome is known.
    m_deleting = true;
    VaultListOrchestrator &registry = TrelvaneCore::instance(m_app.core()).vaultList();
    bool deleted = false;
    if (isPro) {
        auto removal = registry.revokeAndDeleteRedEvora(index, false);
        deleted = (co_await runWithLoading(std::move(removal))).isSuccess();
    } else {
        auto removal = registry.deletePersoVault(index);
        deleted = (co_await runWithLoading(std::move(removal))).isSuccess();
    }
    if (!self) {
        co_return;
    }
    // Must be cleared before the call to onVaultListChanged() at the end, which would otherwise
    // return without leaving the page.
    m_deleting = false;
    if (deleted) {
        // Leaving the page may destroy the view, so nothing after this line uses its members.
        m_app.navigator().popToRoot();
        TrelvaneNotifications::success(tr("Vault and associated data deleted"));
        co_return;
    }
    TrelvaneNotifications::error(tr("The vault deletion failed"));
    // A failure that still took the vault out of the list leaves nothing to show.
    onVaultListChanged();
}

// ---------------------------------------------------------------------------------------------

VaultSettingsScreen::VaultSettingsScreen(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app) {
    setObjectName(QStringLiteral("vaultSettingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("vaultSettingsAppBar"));
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(
        QStringLiteral("#vaultSettingsAppBar { background: %1; }").arg(colors::surface.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("vaultSettingsBack"));
    back->setAutoRaise(true);
    back->setText(QStringLiteral("\u2190"));
    QFont arrow = back->font();
    // The arrow is 1.6 times the normal size, so 10 points become 16. A font sized in pixels has
    // no positive point size to scale and gets 16 directly.
    arrow.setPointSizeF(arrow.pointSizeF() > 0 ? arrow.pointSizeF() * 1.6 : 16);
    back->setFont(arrow);
    back->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    back->setToolTip(tr("Back"));
    back->setAccessibleName(tr("Back"));
    back->setCursor(Qt::PointingHandCursor);
    // Acts only while this screen is on top, so a late click cannot close a page opened over it.
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_app.navigator().current() == this) {
            m_app.navigator().maybePop();
        }
    });
    barRow->addWidget(back);
    auto *title = settingsLabel(tr("Settings"), bar);
    title->setObjectName(QStringLiteral("vaultSettingsTitle"));
    title->setProperty("role", QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    barRow->addWidget(title, 1);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("vaultSettingsScroll"));
    // The page follows the width of the viewport. With the horizontal bar switched off, a wider
    // page would have parts out of reach; labels wrap or shrink instead.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("vaultSettingsPage"));
    auto *content = new QVBoxLayout(page);
    content->setContentsMargins(0, 0, 0, 16);
    content->setSpacing(0);

    // The view has to sit below this Screen in the widget tree, because isMounted() finds its page
    // by climbing the parents.
    m_view = new VaultSettingsView(app, page);
    content->addWidget(m_view);
    content->addSpacing(24);
    auto *global = settingsLabel(tr("Global settings"), page);
    global->setObjectName(QStringLiteral("globalSettingsHeader"));
    global->setProperty("role", QStringLiteral("title"));
    global->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    global->setContentsMargins(16, 8, 16, 8);
    content->addWidget(global);
    content->addWidget(new GlobalSettingsView(app, page));
    content->addSpacing(16);
    content->addWidget(new PrivacyPolicyLink(app, page), 0, Qt::AlignHCenter);
    content->addWidget(new TermsOfServiceLink(app, page), 0, Qt::AlignHCenter);
    // Unlocking the hidden settings changes nothing here.
    content->addWidget(new VersionWithHiddenActions([] {}, nullptr, nullptr, page), 0,
                       Qt::AlignHCenter);
    // Takes the height left over in a tall window, so the rows stay together at the top.
    content->addStretch();
    // Handed over once its layout is filled; the scroll area then owns the page and sizes it from
    // that layout.
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);
}

} // namespace trelvane::app
