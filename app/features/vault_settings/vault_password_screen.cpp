/*
 * Builds the page that defines, edits or removes the current vault's master password, switches its
 * biometric unlock and manages password backups held by trusted contacts. VaultPassword holds
 * either a personal or a professional engine, whose valueChanged signal runs updateUi; that shows
 * or hides widgets made once in the constructor and passes the contacts to
 * PersonalForgottenPassword. In the other direction, a button starts a coroutine that asks the
 * user, runs an engine task behind the loading overlay and reports by toast. These coroutines can
 * outlive their widget, so they hold a QPointer to it and test it before touching members after an
 * await.
 */
#include "app/features/vault_settings/vault_password_screen.h"
#include "app/features/credentials/vault_access.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/biometry/biometry.h"
#include "app/features/master_password/create_password_screen.h"
#include "app/features/trusted_contacts/trusted_contact_picker.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/detached.h"
#include "app/shell/layer_host.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/toggle_switch.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "trelvane_core.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace trelvane::app {
namespace {

const QColor kWarningOrange = colors::accent;
// The item role that carries a contact's id. A row is traced back to its contact by this id and
// not by its position, since the list is rebuilt whenever the contacts change.
constexpr int kIdRole = Qt::UserRole + 1;

// The title of the app bar on one line: the font shrinks until the text fits.
class FittedTitle : public QLabel {
  public:
    FittedTitle(const QString &text, QWidget *parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        // With Ignored, the width of the text puts no demand on the layout, so the label can
        // become narrower than its text. Otherwise resizeEvent would have nothing to shrink for.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont font = this->font();
        font.setPixelSize(kLargest);
        font.setBold(true);
        setFont(font);
    }

  protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        QFont font = this->font();
        // Starts again from the largest size on each resize, so that the title also grows back
        // when the window widens. Text width follows font size roughly in proportion: a title 200
        // px wide at size 20 in a label of 150 px ends near size 15.
        int size = kLargest;
        font.setPixelSize(size);
        // At the smallest size the loop stops even if the text is still too wide; the title is
        // then cut off rather than made unreadable.
        while (size > kSmallest && QFontMetrics(font).horizontalAdvance(text()) > width()) {
            font.setPixelSize(--size);
        }
        // Setting a font makes the layout compute again and may resize the label once more, so an
        // unchanged font is left alone.
        if (font != this->font()) {
            setFont(font);
        }
    }

  private:
    static constexpr int kLargest = 20;
    static constexpr int kSmallest = 9;
};

QLabel *paragraph(const QString &text, const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Plain text, so that a "<" or "&" in a translation is shown as written and not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPushButton *button(const QString &text, const QString &objectName, QWidget *parent) {
    auto *pushButton = new QPushButton(text, parent);
    pushButton->setObjectName(objectName);
    pushButton->setAccessibleName(text);
    pushButton->setCursor(Qt::PointingHandCursor);
    return pushButton;
}

// A raised button in the warning orange.
void makeWarning(QPushButton *pushButton) {
    pushButton->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; }"
                                             "QPushButton:hover { background-color: #FFB41F; }")
                                  .arg(kWarningOrange.name()));
}

// A filled disc with a white "i".
QPixmap informationIcon(int side, qreal dpr) {
    // The pixmap is sized in device pixels but painted in logical ones: side 20 at a ratio of 2
    // gives 40 by 40 pixels, while the code below still draws from 0 to 20. This keeps the icon
    // sharp on dense screens.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so the corners around the disc must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kWarningOrange);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.setBrush(Qt::white);
    // The "i" is laid out on a grid of 12 units. Dot and stem are both centred on 6 (5.2 + 0.8 and
    // 5.3 + 0.7); for side 20 a unit is about 1.67 px, which puts that centre at 10, the middle of
    // the disc.
    const qreal unit = side / 12.0;
    painter.drawEllipse(QRectF(5.2 * unit, 2.4 * unit, 1.6 * unit, 1.6 * unit));
    painter.drawRoundedRect(QRectF(5.3 * unit, 5.0 * unit, 1.4 * unit, 4.8 * unit), 0.5 * unit,
                            0.5 * unit);
    return pixmap;
}

// Some engine operations run inside the synchronisation indicator and never raise: a failure is
// only in the indicator, and one that comes after the change was kept (a synchronisation that can
// wait) is no failure of the change. So the outcome is read back from the vault (`done`); when the
// change is not there, the indicator's error is raised, so that the screen never shows a failed
// operation as done.
QCoro::Task<void> checkedByOutcome(CoreContext &core, QCoro::Task<void> operation,
                                   std::function<bool()> done) {
    // Should the operation raise after all, the exception leaves from here and `done` is not
    // asked. Task and predicate are taken by value, so they live in this coroutine's frame for as
    // long as it runs.
    co_await std::move(operation);
    // Asked before the indicator is read: a change that is in place counts as success even when
    // the indicator shows a failure.
    if (done()) {
        co_return;
    }
    const SyncState state = synchronizationState(core).value();
    // Both parts are needed, because rethrowing an empty exception pointer is undefined behaviour.
    if (state.kind() == SyncState::Kind::failure && state.error()) {
        std::rethrow_exception(state.error());
    }
    // The change is missing and no error is recorded. Raising here still makes the outcome a
    // failure, so the caller does not show its success toast.
    throw UnhandledException(QStringLiteral("the change did not happen"));
}

// Whether the contact keeps the master-password backup in the vault's published state.
bool holdsBackup(const PersoVaultOrchestrator &vault, const QString &contactId) {
    // Kept in a local so that begin() and end() below belong to the same list.
    const QList<Contact> contacts = contactsOf(vault.value());
    // A contact that is not in the list gives false, so after a deactivation a contact that has
    // vanished counts as withdrawn too.
    return std::any_of(contacts.begin(), contacts.end(), [&](const Contact &contact) {
        return contact.id == contactId && contact.hasMyMasterPasswordBackup;
    });
}

// Wraps an answer that is already known into the task type the dialog expects; nothing is awaited.
// A mismatch becomes the same exception type that an unlock gives for a wrong password.
QCoro::Task<PasswordCheckResult> passwordCheckResult(bool matches) {
    PasswordCheckResult result;
    if (!matches) {
        result.error = std::make_exception_ptr(WrongMasterPasswordException());
    }
    co_return result;
}

QString failureText(const CoreFailure &failure) {
    return TrelvaneCoreExceptionTranslations::t(failure.pointer());
}

// Opens the confirmation dialog with its confirm button in the warning orange.
QCoro::Task<bool> confirmWithWarning(AppContext &app, QWidget *owner, QString title,
                                     QString message, QString confirmLabel) {
    // The task is kept and awaited only at the end. Awaiting it here would suspend until the user
    // had answered, and there would be no open dialog left to colour.
    auto asking =
        showConfirmationDialog(owner, VaultPassword::tr("Cancel"), message, confirmLabel, title);
    // The dialog is open as soon as it is asked for.
    if (Layer *top = app.layers().top()) {
        // The dialog was opened last, so it is the top layer, and its button is found by object
        // name. If that name changes, the dialog still works and its button just keeps the usual
        // colour.
        if (auto *confirm = top->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"))) {
            confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; }"
                                                  "QPushButton:hover { background-color: "
                                                  "rgba(246, 164, 0, 20); }")
                                       .arg(kWarningOrange.name()));
        }
    }
    co_return co_await std::move(asking);
}

} // namespace

// --- the rows of backup holders ------------------------------------------------------------------

QRect BackupHolderDelegate::deleteButtonRect(const QRect &row) {
    // The one place that fixes where the bin is; paint() also ends the contact's name by it, so
    // the two cannot overlap.
    return squareAtRightEnd(row, 32);
}

void BackupHolderDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    // The painter is shared by the rows of the view, so its pen and font must be put back by the
    // restore() at the end.
    painter->save();
    const QRect row = option.rect;
    // The base class is not called, so the keyboard focus has to be drawn here: a faint fill
    // across the whole row.
    if (option.state & QStyle::State_HasFocus) {
        painter->fillRect(row, QColor(0x2C, 0x53, 0x84, 20));
    }
    painter->setPen(colors::primary);
    painter->setFont(option.font);
    const QRect button = deleteButtonRect(row);
    // Leaves 8 px on both sides of the name: in a row that starts at 0 with the button at 260, the
    // text begins at 8 and is 244 wide, ending at 252. A longer name is elided to that width.
    const QRect text(row.left() + 8, row.top(), button.left() - row.left() - 16, row.height());
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
    // The bin is inset by 4 px on each side, so a 32 px square leaves 24 px for the drawing.
    controlIcons::paintBin(*painter, QRectF(button).adjusted(4, 4, -4, -4), colors::error);
    painter->restore();
}

// --- the forgotten-password section --------------------------------------------------------------

PersonalForgottenPassword::PersonalForgottenPassword(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_perso(currentPersonalVault(app)) {
    setObjectName(QStringLiteral("personalForgottenPassword"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *header = paragraph(tr("Forgotten password (with a trusted contact)"),
                             QStringLiteral("forgottenPasswordHeader"), this);
    QFont bold = header->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    header->setFont(bold);
    layout->addWidget(header);

    // The section has three states: no confirmed contact, contacts but no backup, and at least one
    // backup. The widgets for all of them are made once here, and setContacts shows those that
    // fit.
    m_noContact = paragraph(tr("You cannot activate the password forgotten procedure because you "
                               "don't have any trusted contact yet."),
                            QStringLiteral("forgottenPasswordNoContact"), this);
    m_noBackup =
        paragraph(tr("You have not activated the password forgotten procedure on any of your "
                     "devices."),
                  QStringLiteral("forgottenPasswordNotActivated"), this);
    m_activate = button(tr("Activate forgotten password procedure"),
                        QStringLiteral("forgottenPasswordActivate"), this);
    m_activated =
        paragraph(tr("You have activated the password forgotten procedure with the following "
                     "contact:"),
                  QStringLiteral("forgottenPasswordActivated"), this);

    m_holderModel = new QStandardItemModel(this);
    m_holderList = new QListView(this);
    m_holderList->setObjectName(QStringLiteral("forgottenPasswordHolders"));
    m_holderList->setAccessibleName(tr("Forgotten password (with a trusted contact)"));
    m_holderList->setModel(m_holderModel);
    m_holderList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_holderList->setSelectionMode(QAbstractItemView::NoSelection);
    // The list needs no scroll bars because setContacts makes it exactly as high as its rows; the
    // page around it scrolls instead.
    m_holderList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_holderList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets mouse moves reach the list without a button held down.
    m_holderList->setMouseTracking(true);
    auto *delegate = new BackupHolderDelegate(m_holderList);
    m_holderList->setItemDelegate(delegate);
    // The bin button, the Delete key caught by the event filter and the accessible action below
    // all end in deactivateRow, so the question to the user stays the same for each.
    connect(delegate, &BackupHolderDelegate::buttonPressed, this,
            &PersonalForgottenPassword::deactivateRow);
    m_holderList->installEventFilter(this);
    setAccessibleRows(m_holderList,
                      {.more = {{tr("Deactivate forgotten password procedure"), [this](int row) {
                                     deactivateRow(m_holderModel->index(row, 0));
                                 }}}});
    m_addAnother =
        button(tr("Add another contact"), QStringLiteral("forgottenPasswordAddAnother"), this);

    layout->addWidget(m_noContact);
    layout->addWidget(m_noBackup);
    layout->addWidget(m_activate, 0, Qt::AlignLeft);
    layout->addWidget(m_activated);
    layout->addWidget(m_holderList);
    layout->addWidget(m_addAnother, 0, Qt::AlignLeft);
    // The returned task is dropped on purpose of the slot's shape: a QCoro task starts at once and
    // runs on without its Task object.
    connect(m_activate, &QPushButton::clicked, this,
            [this] { onActivatForgottenPasswordProcedurePressed(); });
    connect(m_addAnother, &QPushButton::clicked, this,
            [this] { onActivatForgottenPasswordProcedurePressed(); });
    // Comes last because it touches every widget made above. The section starts in the state
    // without contacts until its owner passes the real list.
    setContacts({});
}

void PersonalForgottenPassword::deactivateRow(const QModelIndex &index) {
    // An invalid index gives an empty id, which is looked up like any other; when no holder has
    // the id, nothing happens.
    const QString id = index.data(kIdRole).toString();
    for (const Contact &contact : m_holders) {
        if (contact.id == id) {
            // The contact is passed by value, so it survives a rebuild of m_holders while the
            // confirmation is open.
            onDeactivateForgottenPasswordProcedurePressed(contact);
            return;
        }
    }
}

bool PersonalForgottenPassword::eventFilter(QObject *watched, QEvent *event) {
    // Delete on the focused row is the keyboard's way to its delete button.
    if (watched == m_holderList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        m_holderList->currentIndex().isValid()) {
        // Returning true keeps the key press from the list itself. Without a current row the
        // condition fails and the key takes its normal way.
        deactivateRow(m_holderList->currentIndex());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Sorts the contacts into those that keep a backup and those that could, then redraws the section
// from the two lists. It starts from empty lists each time, so it can be called as often as the
// vault changes.
void PersonalForgottenPassword::setContacts(const QList<Contact> &contacts) {
    m_holders.clear();
    m_candidates.clear();
    for (const Contact &contact : contacts) {
        // A pending invitation goes into neither list: such a contact cannot be picked for a
        // backup and does not count as a confirmed one.
        if (contact.invitationPending) {
            continue;
        }
        (contact.hasMyMasterPasswordBackup ? m_holders : m_candidates).append(contact);
    }
    // With A holding a backup, B confirmed without one and C pending, the holders are A and the
    // candidates B: the list and "Add another contact" are shown. With C alone both lists are
    // empty, and the text about having no contact appears.
    const bool anyConfirmed = !m_holders.isEmpty() || !m_candidates.isEmpty();
    m_noContact->setVisible(!anyConfirmed);
    m_noBackup->setVisible(anyConfirmed && m_holders.isEmpty());
    m_activate->setVisible(anyConfirmed && m_holders.isEmpty());
    m_activated->setVisible(!m_holders.isEmpty());
    m_holderList->setVisible(!m_holders.isEmpty());
    m_addAnother->setVisible(!m_holders.isEmpty() && !m_candidates.isEmpty());

    // The rows are rebuilt from nothing, so model indexes taken before this call are no longer
    // valid.
    m_holderModel->clear();
    for (const Contact &contact : m_holders) {
        auto *item = new QStandardItem(contact.name);
        item->setData(contact.id, kIdRole);
        item->setToolTip(tr("Deactivate forgotten password procedure"));
        // A screen reader gets the name together with what can be done on the row, since the
        // painted bin has no text of its own.
        item->setData(contact.name + QStringLiteral(", ") +
                          tr("Deactivate forgotten password procedure"),
                      Qt::AccessibleDescriptionRole);
        m_holderModel->appendRow(item);
    }
    // Exactly the rows plus the frame at top and bottom: three rows in a frame 1 px wide take
    // three row heights and 2 px. With the scroll bars off, a smaller height would hide the last
    // row.
    m_holderList->setFixedHeight(static_cast<int>(m_holders.size()) *
                                     BackupHolderDelegate::kRowHeight +
                                 2 * m_holderList->frameWidth());
}

QCoro::Task<void> PersonalForgottenPassword::onActivatForgottenPasswordProcedurePressed() {
    QPointer<PersonalForgottenPassword> self = this;
    // A copy, because setContacts may rebuild m_candidates while the picker is open.
    const QList<Contact> candidates = m_candidates;
    const std::optional<QString> chosen = co_await showTrustedContactPicker(this, candidates);
    // The order matters: m_perso is a member and may be read only once `self` has shown that the
    // widget still exists.
    if (!chosen || !self || !m_perso) {
        co_return;
    }
    // The engine is held in a local, and the lambda captures locals instead of `this`, so the
    // operation can finish after the section is gone.
    std::shared_ptr<PersoVaultOrchestrator> vault = m_perso;
    const QString id = *chosen;
    std::function<bool()> done = [vault, id] { return holdsBackup(*vault, id); };
    auto entrusting = checkedByOutcome(
        m_app.core(), vault->initMasterPasswordBackupWithTrustedContact(id), std::move(done));
    const Outcome<void> outcome = co_await runWithLoading(std::move(entrusting));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(tr("Cannot activate forgotten password procedure: %1")
                                         .arg(failureText(outcome.failure())));
        co_return;
    }
    // No member is used after the overlay, so the user is told the result even after leaving the
    // page. The section itself is redrawn when the vault publishes its new state.
    TrelvaneNotifications::success(tr("Forgotten password procedure activated"));
}

QCoro::Task<void>
PersonalForgottenPassword::onDeactivateForgottenPasswordProcedurePressed(Contact contact) {
    QPointer<PersonalForgottenPassword> self = this;
    const bool confirmed = co_await confirmWithWarning(
        m_app, this, tr("Forgotten password procedure deactivation"),
        tr("You will not be able to recover your master password from %1 Do you want to proceed?")
            .arg(contact.name),
        tr("Proceed"));
    // Same order as above: the answer first, then the widget, then its member.
    if (!confirmed || !self || !m_perso) {
        co_return;
    }
    std::shared_ptr<PersoVaultOrchestrator> vault = m_perso;
    const QString id = contact.id;
    // The reverse of the activation test: done once the vault's published state no longer shows
    // this contact with a backup.
    std::function<bool()> done = [vault, id] { return !holdsBackup(*vault, id); };
    auto withdrawing = checkedByOutcome(
        m_app.core(), vault->cancelMasterPasswordBackupWithTrustedContact(id), std::move(done));
    const Outcome<void> outcome = co_await runWithLoading(std::move(withdrawing));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(tr("Cannot deactivate forgotten password procedure: %1")
                                         .arg(failureText(outcome.failure())));
        co_return;
    }
    TrelvaneNotifications::success(tr("Forgotten password procedure deactivated"));
}

// --- the screen ----------------------------------------------------------------------------------

VaultPassword::VaultPassword(AppContext &app, QWidget *parent)
    : Screen(parent), m_app(app), m_vault(app.currentVault()) {
    setObjectName(QStringLiteral("vaultPasswordScreen"));
    TrelvaneCore &core = TrelvaneCore::instance(app.core());
    // At most one of the two engines gets set, by the kind of vault, and both stay null when the
    // index is unknown. Code that uses either must test it first.
    try {
        if (m_vault.isPro) {
            m_pro = core.redEvora(m_vault.index);
        } else {
            m_perso = core.personalVault(m_vault.index);
        }
    } catch (const std::out_of_range &) {
        // The vault went away meanwhile: nothing of it is shown or changed.
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("vaultPasswordAppBar"));
    bar->setAutoFillBackground(true);
    // The rule is bound to the bar's object name, so the background does not pass on to the button
    // and the title inside it.
    bar->setStyleSheet(
        QStringLiteral("#vaultPasswordAppBar { background: %1; }").arg(colors::surface.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("vaultPasswordBack"));
    back->setIcon(controlIcons::arrowBack(colors::primary));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(tr("Back"));
    back->setAccessibleName(tr("Back"));
    connect(back, &QToolButton::clicked, this, [this] { m_app.navigator().maybePop(); });
    barRow->addWidget(back);
    auto *title = new FittedTitle(tr("Vault's password & biometry"), bar);
    title->setObjectName(QStringLiteral("vaultPasswordTitle"));
    // The stretch gives the title all the width that the back button leaves, and that is the width
    // FittedTitle fits its text to.
    barRow->addWidget(title, 1);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it. The layout has to be set on the page before that call.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("vaultPasswordBody"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    m_proText = paragraph(tr("Your master password is used to encrypt your data. The stronger "
                             "your master password, the safer your data will be."),
                          QStringLiteral("vaultPasswordProText"), page);
    m_persoText = paragraph(tr("To strengthen the security of your vault, we recommand you "
                               "restrict its access by setting a password.") +
                                QStringLiteral("\n\n") +
                                tr("As a reminder, Trelvane is already very secure by the simple "
                                   "fact that your data is only stored on your devices."),
                            QStringLiteral("vaultPasswordPersoText"), page);
    // Icon and text sit in one container, so that updateUi can show or hide them together.
    m_deviceSpecific = new QWidget(page);
    m_deviceSpecific->setObjectName(QStringLiteral("vaultPasswordDeviceSpecific"));
    auto *infoRow = new QHBoxLayout(m_deviceSpecific);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(8);
    auto *infoIcon = new QLabel(m_deviceSpecific);
    infoIcon->setPixmap(informationIcon(20, devicePixelRatioF()));
    infoRow->addWidget(infoIcon);
    infoRow->addWidget(paragraph(tr("This password is device-specific"),
                                 QStringLiteral("vaultPasswordDeviceSpecificText"),
                                 m_deviceSpecific),
                       1);

    m_edit = button(tr("Edit master password"), QStringLiteral("vaultPasswordEdit"), page);
    m_remove = button(tr("Remove password locking"), QStringLiteral("vaultPasswordRemove"), page);
    makeWarning(m_remove);
    m_define = button(tr("Define a master password"), QStringLiteral("vaultPasswordDefine"), page);
    connect(m_edit, &QPushButton::clicked, this, [this] { onEditPasswordPressed(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { onRemovePasswordPressed(); });
    connect(m_define, &QPushButton::clicked, this, [this] { onDefinePasswordPressed(); });

    // The container includes the divider line, so hiding it leaves no stray line on the page.
    m_biometry = new QWidget(page);
    m_biometry->setObjectName(QStringLiteral("vaultPasswordBiometry"));
    auto *biometryColumn = new QVBoxLayout(m_biometry);
    biometryColumn->setContentsMargins(0, 0, 0, 0);
    auto *divider = new QFrame(m_biometry);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    biometryColumn->addWidget(divider);
    auto *biometryRow = new QHBoxLayout;
    auto *fingerprint = new QLabel(m_biometry);
    fingerprint->setPixmap(
        Assets::icons::fingerprint.svg(QSize(24, 24), colors::primary, devicePixelRatioF()));
    biometryRow->addWidget(fingerprint);
    biometryRow->addWidget(paragraph(tr("Biometric authentication"),
                                     QStringLiteral("vaultPasswordBiometryTitle"), m_biometry),
                           1);
    m_biometrySwitch = new ToggleSwitch(m_biometry);
    m_biometrySwitch->setObjectName(QStringLiteral("vaultPasswordBiometrySwitch"));
    m_biometrySwitch->setAccessibleName(tr("Biometric authentication"));
    // Asks for the opposite of the state shown. The switch gets its new state from updateUi, after
    // refreshBiometry has read the setting back.
    connect(m_biometrySwitch, &ToggleSwitch::clicked, this,
            [this] { onBiometricChanged(!m_biometrySwitch->isOn()); });
    biometryRow->addWidget(m_biometrySwitch);
    biometryColumn->addLayout(biometryRow);

    // Made for both kinds of vault; for a professional one updateUi keeps it hidden and gives it
    // an empty list.
    m_forgotten = new PersonalForgottenPassword(app, page);

    column->addWidget(m_proText);
    column->addWidget(m_persoText);
    column->addWidget(m_deviceSpecific);
    column->addWidget(m_edit, 0, Qt::AlignLeft);
    column->addWidget(m_remove, 0, Qt::AlignLeft);
    column->addWidget(m_define, 0, Qt::AlignLeft);
    column->addWidget(m_biometry);
    column->addSpacing(8);
    column->addWidget(m_forgotten);
    column->addStretch();
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);

    // The contact lists and the password follow the vault's published state.
    if (m_perso) {
        // With the screen as receiver, Qt drops the connection when the screen is destroyed, even
        // if the engine lives on through another shared pointer.
        connect(m_perso.get(), &PersoVaultOrchestrator::valueChanged, this,
                &VaultPassword::updateUi);
    }
    if (m_pro) {
        connect(m_pro.get(), &RedEvoraOrchestrator::valueChanged, this, &VaultPassword::updateUi);
    }
    updateUi();
    // Comes after the widgets are complete, because it runs updateUi itself before its first wait.
    refreshBiometry();
}

bool VaultPassword::passwordEnabled() const {
    // For a professional vault the answer is fixed: its page offers editing, but neither defining
    // nor removing a password.
    if (m_vault.isPro) {
        return true;
    }
    // The engine's own answer stands when the shared holder has not learnt it yet.
    return passwordEnabledProvider(m_app) || (m_perso && m_perso->hasPassword());
}

// Derives the whole page from the current state, so it can be called at any time and in any order.
// A personal vault with a password shows edit, remove and the forgotten-password section; without
// one it shows just define; a professional vault shows just edit.
void VaultPassword::updateUi() {
    const bool pro = m_vault.isPro;
    const bool hasPassword = passwordEnabled();
    m_proText->setVisible(pro);
    m_persoText->setVisible(!pro);
    m_deviceSpecific->setVisible(!pro);
    m_edit->setVisible(hasPassword);
    m_remove->setVisible(!pro && hasPassword);
    m_define->setVisible(!pro && !hasPassword);
    // An empty optional is not equal to true, so a value not yet read hides the row just as "not
    // available" does. For the enabled value it is enough to be known: false still shows the row,
    // with the switch off.
    const bool biometryShown =
        hasPassword && m_biometryAvailable == true && m_biometryEnabled.has_value();
    m_biometry->setVisible(biometryShown);
    if (m_biometryEnabled) {
        m_biometrySwitch->setOn(*m_biometryEnabled);
    }
    m_forgotten->setVisible(!pro && hasPassword);
    m_forgotten->setContacts(m_perso ? contactsOf(m_perso->value()) : QList<Contact>());
}

QCoro::Task<void> VaultPassword::refreshBiometry() {
    QPointer<VaultPassword> self = this;
    // Each call takes the next number, and only the latest may publish its result. If read 1 is
    // still waiting when read 2 starts, the counter is at 2; read 1 then finds 1 != 2 and stops,
    // so an old answer cannot replace a newer one.
    const int read = ++m_biometryReads;
    // Nothing is shown in the row's place while either value is being read.
    m_biometryAvailable.reset();
    m_biometryEnabled.reset();
    updateUi();
    const std::optional<bool> available = co_await biometryAvailable(m_app);
    // `self` is tested first because the counter is a member of the screen.
    if (!self || read != m_biometryReads) {
        co_return;
    }
    const std::optional<bool> enabled = co_await biometryEnabled(m_app, m_vault);
    if (!self || read != m_biometryReads) {
        co_return;
    }
    // Both values are set together after both reads, so the row does not appear with only one of
    // them known.
    m_biometryAvailable = available;
    m_biometryEnabled = enabled;
    updateUi();
}

QCoro::Task<std::optional<QString>> VaultPassword::checkCurrentPassword() {
    // The check gets its own references to the engines, so it does not depend on the screen while
    // it runs.
    std::shared_ptr<PersoVaultOrchestrator> perso = m_perso;
    std::shared_ptr<RedEvoraOrchestrator> pro = m_pro;
    PasswordDialogOptions options;
    // The typed text is only compared with the vault's own; it is kept nowhere.
    options.onCheckPassword = [perso, pro](QString typed) {
        // At most one pointer is set and the other counts as no match. With both null no password
        // is accepted, so a vault that went away cannot be changed from here.
        const bool matches =
            (perso && perso->checkPassword(typed)) || (pro && pro->checkPassword(typed));
        return passwordCheckResult(matches);
    };
    const QString title = tr("Type your master password to continue");
    // There is an answer only after the check has passed. The callers test just whether there is
    // one and make no use of the text.
    co_return co_await showPasswordDialog(this, title, std::move(options));
}

QCoro::Task<void> VaultPassword::onDefinePasswordPressed() {
    QPointer<VaultPassword> self = this;
    // The qualifier is needed: without it the name would mean this member function, which would
    // then call itself with the wrong arguments.
    co_await app::onDefinePasswordPressed(m_app, QPointer<QWidget>(this));
    if (self) {
        // The flow returns no result, so the page is read again whether a password was set or the
        // user gave up.
        updateUi();
        refreshBiometry();
    }
}

QCoro::Task<void> VaultPassword::onEditPasswordPressed() {
    QPointer<VaultPassword> self = this;
    // The current password has to be proved before the define flow is opened; cancelling the
    // dialog leaves everything as it was.
    const std::optional<QString> current = co_await checkCurrentPassword();
    if (!current || !self) {
        co_return;
    }
    co_await app::onDefinePasswordPressed(m_app, QPointer<QWidget>(this));
    if (self) {
        updateUi();
        refreshBiometry();
    }
}

// Removal passes two gates, the warning and then the current password, and leaving either one ends
// it without a change. Only after both is the engine asked to remove the password.
QCoro::Task<void> VaultPassword::onRemovePasswordPressed() {
    QPointer<VaultPassword> self = this;
    const QString message =
        tr("You are about to remove the password that is used to encrypt your data.") +
        QLatin1Char('\n') +
        tr("This decreases the protection of your data if your device is lost or stolen.") +
        QLatin1Char('\n') +
        tr("You should not do that if your device is not itself protected by a password.");
    const bool confirmed =
        co_await confirmWithWarning(m_app, this, tr("Warning"), message, tr("Continue"));
    if (!confirmed || !self) {
        co_return;
    }
    const std::optional<QString> current = co_await checkCurrentPassword();
    if (!current || !self || !m_perso) {
        co_return;
    }
    // Read before the removal, because a refreshBiometry that runs during the wait would empty the
    // field. A value not yet known counts as off.
    const bool biometryWasOn = m_biometryEnabled == true;
    std::shared_ptr<PersoVaultOrchestrator> vault = m_perso;
    // The removal counts as done when the vault itself reports no password, whatever the
    // synchronisation indicator says.
    std::function<bool()> done = [vault] { return !vault->hasPassword(); };
    auto removing = checkedByOutcome(m_app.core(), vault->removePassword(), std::move(done));
    const Outcome<void> outcome = co_await runWithLoading(std::move(removing));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            tr("Cannot remove password: %1").arg(failureText(outcome.failure())));
        co_return;
    }
    // Shown before `self` is tested, so the user learns of the removal even after leaving the
    // screen.
    TrelvaneNotifications::success(tr("Password removed"));
    if (!self) {
        co_return;
    }
    updateUi();
    // Without a password the biometry row is hidden and the user could no longer switch it off
    // there, so it is switched off here. The task is started detached, and the screen does not
    // wait for it.
    if (biometryWasOn) {
        runDetached(m_app.core(), m_perso->setupAuthenticationWithoutBiometrics());
        refreshBiometry();
    }
}

QCoro::Task<void> VaultPassword::onBiometricChanged(bool on) {
    QPointer<VaultPassword> self = this;
    // An optional, because the task comes from one of two engines and has to be held until it is
    // moved into the overlay. With neither engine there is nothing to set, and the function ends
    // without a message.
    std::optional<QCoro::Task<void>> setting;
    if (m_perso) {
        setting = on ? m_perso->setupAuthenticationWithBiometrics()
                     : m_perso->setupAuthenticationWithoutBiometrics();
    } else if (m_pro) {
        setting = on ? m_pro->setupAuthenticationWithBiometrics()
                     : m_pro->setupAuthenticationWithoutBiometrics();
    } else {
        co_return;
    }
    const Outcome<void> outcome = co_await runWithLoading(std::move(*setting));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(on ? tr("Cannot activate biometry")
                                        : tr("Cannot disable biometry"));
        co_return;
    }
    TrelvaneNotifications::success(on ? tr("Biometry activated") : tr("Biometry disabled"));
    if (self) {
        // Reads the setting back instead of assuming the wish was met; the row is hidden until
        // both values are known again.
        refreshBiometry();
    }
}

} // namespace trelvane::app
