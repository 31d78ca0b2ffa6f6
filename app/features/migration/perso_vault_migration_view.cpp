/*
 * Lists the personal vaults of the previous version and runs their migration or deletion. The rows
 * are painted by a delegate from pictures of two buttons, while a pair of real buttons lies over
 * the current row for keyboard and assistive technologies. Clicks on painted buttons, clicks on
 * real ones and row actions from assistive technologies meet in runAction, which starts a detached
 * coroutine for the chosen vault. The coroutines can outlive the view, which may close while they
 * wait, so they hold a guarded pointer to it.
 */
#include "app/features/migration/perso_vault_migration_view.h"

#include "app/desktop/desktop_behavior_wrapper.h"
#include "app/dialogs/shared_dialog.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/migration/current_row_buttons.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/file_chooser.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/advice_tile.h"
#include "app/widgets/control_icons.h"

#include "migrations/from_v5_to_v6/legacy_perso_vault.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace trelvane::app {

namespace perso_migration {

const QColor kNoticeOrange(0xF6, 0xA4, 0x00);
const QColor kNameColour(0x2C, 0x53, 0x84);
// Around a row's content, and between its two buttons.
constexpr int kRowPadding = 8;
constexpr int kButtonSpacing = 4;

// Makes the real buttons as well as those the delegate takes pictures of, so the painted and the
// real ones look the same. The text and the variant are set before the polish at the end, as both
// can affect the style and the size.
QPushButton *makeRowButton(PersoVaultMigrationAction action, QWidget *parent) {
    auto *button = new QPushButton(parent);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    switch (action) {
    case PersoVaultMigrationAction::migrate: {
        const QString label = PersoVaultMigrationView::tr("(Re)Migrate").toUpper();
        button->setObjectName(QStringLiteral("persoVaultMigrate"));
        button->setText(label);
        button->setAccessibleName(label);
        break;
    }
    case PersoVaultMigrationAction::remove: {
        const QString label = PersoVaultMigrationView::tr("Delete");
        button->setObjectName(QStringLiteral("persoVaultDelete"));
        button->setText(label);
        button->setAccessibleName(label);
        button->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
        break;
    }
    }
    // Applies the style now instead of at the first show, so that the size hints read by sizeAlike
    // are already the styled ones.
    button->ensurePolished();
    return button;
}

// Both buttons share the wider one's width, as they did stacked in a column.
void sizeAlike(const QList<QPushButton *> &buttons) {
    // Two passes, because the widest button is known only after all have been measured. Hints of
    // 120 and 80 pixels give both buttons a width of 120, while each keeps its own height. No
    // buttons means nothing to do.
    int width = 0;
    for (QPushButton *button : buttons) {
        width = std::max(width, button->sizeHint().width());
    }
    for (QPushButton *button : buttons) {
        button->setFixedSize(width, button->sizeHint().height());
    }
}

void showFailure(const CoreFailure &failure) {
    TrelvaneNotifications::error(
        TrelvaneCoreExceptionTranslations::t(failure.exception()).value_or(QString()));
}

// Hides the overlay however the flow ends, also when it is dropped while it waits.
class OverlayHiddenOnExit {
  public:
    explicit OverlayHiddenOnExit(LoadingNotifier &loading) : m_loading(loading) {}
    // Also runs after paths that have already called hide() themselves, so hide() can come when
    // the overlay is no longer shown.
    ~OverlayHiddenOnExit() { m_loading.hide(); }
    OverlayHiddenOnExit(const OverlayHiddenOnExit &) = delete;
    OverlayHiddenOnExit &operator=(const OverlayHiddenOnExit &) = delete;

  private:
    // Held by reference: the notifier has to outlive the flow that owns this guard.
    LoadingNotifier &m_loading;
};

// Both parameters are taken by value, so the coroutine frame keeps the vault and the password
// alive while authentication is awaited. A default result is returned when it completes; an
// exception from it passes on to whoever awaits this task.
QCoro::Task<PasswordCheckResult> checkLegacyPassword(std::shared_ptr<PersoVaultV5> legacy,
                                                     QString password) {
    co_await legacy->authenticateWithPasswordV5(std::move(password));
    co_return {};
}

} // namespace perso_migration

QCoro::Task<bool> showDocumentsMigrationDialog(QWidget *owner) {
    auto *dialog = new SharedDialog(PersoVaultMigrationView::tr("Documents migration"));
    dialog->setObjectName(QStringLiteral("documentsMigrationDialog"));
    dialog->addParagraph(PersoVaultMigrationView::tr(
        "You have documents in this vault. This feature has been removed. You can download your "
        "documents now before they are lost."));
    dialog->addButton(PersoVaultMigrationView::tr("Do not download"), false,
                      QStringLiteral("documentsDoNotDownload"), buttonVariant::danger);
    dialog->addButton(PersoVaultMigrationView::tr("Download my docs"), true,
                      QStringLiteral("documentsDownload"), buttonVariant::text);
    // A dialog closed without a choice gives an invalid answer, which is returned as false just
    // like "Do not download". A caller that must tell the two apart has to find out in another
    // way, as migratePersoVault does by testing whether the view still exists.
    const QVariant answer = co_await globalAppRef().layers().open(dialog, owner);
    co_return answer.isValid() && answer.toBool();
}

// --- model ---------------------------------------------------------------------------------

PersoVaultToMigrateModel::PersoVaultToMigrateModel(QList<PersoVaultPublicDescriptionV5> vaults,
                                                   QObject *parent)
    : QAbstractListModel(parent), m_vaults(std::move(vaults)) {}

// The list is flat. Qt asks for the children of an item with a valid parent, and the answer there
// must be 0.
int PersoVaultToMigrateModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_vaults.size());
}

QVariant PersoVaultToMigrateModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_vaults.size()) {
        return {};
    }
    // The same name serves the painted row and assistive technologies. Roles that are not handled
    // get an empty value, which tells the view to use its defaults.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return m_vaults.at(index.row()).name();
    }
    return {};
}

// --- delegate ------------------------------------------------------------------------------

PersoVaultToMigrate::PersoVaultToMigrate(QList<QPushButton *> buttons, QObject *parent)
    : QStyledItemDelegate(parent), m_buttons(std::move(buttons)) {
    // Drawn from pictures taken once: the rows then look exactly like the real buttons.
    for (QPushButton *button : m_buttons) {
        // grab() renders the button at its present size, so the buttons must have been given their
        // final size before the delegate is constructed. Picture i belongs to button i, and both
        // belong to the action with the value i.
        m_buttonPictures.append(button->grab());
    }
}

// Two buttons of 36 pixels give 2 * 8 + 36 + 36 + 4 = 92. The spacing is counted between buttons,
// hence one less than their number. The view also uses this value to fix the height of the whole
// list.
int PersoVaultToMigrate::rowHeight() const {
    int height = 2 * perso_migration::kRowPadding;
    for (QPushButton *button : m_buttons) {
        height += button->height();
    }
    return height + perso_migration::kButtonSpacing * (static_cast<int>(m_buttons.size()) - 1);
}

// The one source of button positions: paint, editorEvent and the placing of the real buttons all
// ask here, so what is seen and what reacts stay aligned. The position of a button in m_buttons
// has to equal the value of its action.
QRect PersoVaultToMigrate::buttonRect(const QRect &row, PersoVaultMigrationAction action) const {
    // Stacked on the right, in action order.
    int top = row.top() + perso_migration::kRowPadding;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSize size = m_buttons.at(i)->size();
        // QRect::right() is the last pixel inside, hence the + 1. In a row 400 wide starting at 0,
        // right() is 399, and a button of 120 starts at 399 - 8 - 120 + 1 = 272 and ends at 391,
        // leaving 8 pixels free.
        const QRect rect(row.right() - perso_migration::kRowPadding - size.width() + 1, top,
                         size.width(), size.height());
        if (i == static_cast<int>(action)) {
            return rect;
        }
        // bottom() is inclusive too. A first button 36 high at top 8 ends at 43, so the next one
        // starts at 43 + 1 + 4 = 48.
        top = rect.bottom() + 1 + perso_migration::kButtonSpacing;
    }
    // An action without a button gets a null rectangle, which contains no point.
    return {};
}

QSize PersoVaultToMigrate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    Q_UNUSED(index);
    // The index plays no part: rows share one height, which is what setUniformItemSizes(true) on
    // the list relies on.
    return {option.rect.width(), rowHeight()};
}

void PersoVaultToMigrate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    // The painter is shared with the other rows, so the font and the pen set below must be undone
    // by restore() at the end.
    painter->save();
    const QRect row = option.rect;
    if (option.state.testFlag(QStyle::State_HasFocus) ||
        option.state.testFlag(QStyle::State_Selected)) {
        // Filled first, so that the tint lies beneath the button pictures and the name.
        painter->fillRect(row, QColor(0x2C, 0x53, 0x84, 14));
    }
    // Ends as the left edge of the leftmost button, which limits the name. With that edge at 272
    // and a row starting at 0, the name rectangle starts at 8 and is 272 - 16 - 0 = 256 wide,
    // which leaves 8 pixels before the buttons.
    int buttonsLeft = row.right();
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QRect rect = buttonRect(row, static_cast<PersoVaultMigrationAction>(i));
        painter->drawPixmap(rect.topLeft(), m_buttonPictures.at(i));
        buttonsLeft = std::min(buttonsLeft, rect.left());
    }

    QFont font = option.font;
    font.setPixelSize(15);
    painter->setFont(font);
    painter->setPen(perso_migration::kNameColour);
    const QRect nameRect(row.left() + perso_migration::kRowPadding,
                         row.top() + perso_migration::kRowPadding,
                         buttonsLeft - perso_migration::kRowPadding * 2 - row.left(),
                         row.height() - 2 * perso_migration::kRowPadding);
    // Two lines at most: a longer name ends with an ellipsis.
    const QFontMetrics metrics(font);
    QString name = index.data(Qt::DisplayRole).toString();
    // Measures the name as it would be wrapped in the rectangle. It is shortened only if that is
    // too tall, and then to the length of two lines less one average character: a width of 256 and
    // a character of 8 give 504 pixels. That character leaves some room for what word wrapping
    // loses at the line end.
    const QRect needed =
        metrics.boundingRect(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, name);
    if (needed.height() > nameRect.height()) {
        name = metrics.elidedText(name, Qt::ElideRight,
                                  nameRect.width() * 2 - metrics.averageCharWidth());
    }
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, name);
    painter->restore();
}

// The painted buttons are no widgets, so clicks on them are recognised here from the same
// rectangles that paint uses. A hit is reported as an action and counts as handled; other events
// go on to the base class.
bool PersoVaultToMigrate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option,
                                      const QModelIndex &index) {
    QList<QRect> buttons;
    for (int i = 0; i < m_buttons.size(); ++i) {
        buttons.append(buttonRect(option.rect, static_cast<PersoVaultMigrationAction>(i)));
    }
    const int pressed = releasedPaintedButton(event, buttons);
    if (pressed >= 0) {
        emit actionPressed(index.row(), static_cast<PersoVaultMigrationAction>(pressed));
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- view ----------------------------------------------------------------------------------

PersoVaultMigrationView::PersoVaultMigrationView(AppContext &app,
                                                 QList<PersoVaultPublicDescriptionV5> vaults,
                                                 bool hiddenSettingsUnlocked, QWidget *parent)
    : QWidget(parent), m_app(app), m_vaults(std::move(vaults)),
      m_hiddenSettingsUnlocked(hiddenSettingsUnlocked) {
    setObjectName(QStringLiteral("persoVaultMigrationView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("persoVaultMigrationScroll"));
    // The content follows the width of the scroll area, so the wrapped notice and heading adapt to
    // it and the rows fill it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("persoVaultMigrationContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto *notice = new AdviceTile(
        perso_migration::kNoticeOrange, controlIcons::warningRounded(Qt::white),
        tr("Important notice:\n\nThe structural changes brought with this version on the personal "
           "vaults unfortunately do not allow us to migrate the state of your sharings. You will "
           "not lose any data, but you will have to remake your sharings manually."),
        Qt::white, 16, content);
    notice->setObjectName(QStringLiteral("persoVaultMigrationNotice"));
    column->addWidget(notice);

    auto *heading =
        new QLabel(m_hiddenSettingsUnlocked ? tr("The following vaults can be migrated again:")
                                            : tr("The following vaults need to be (re)migrated:"),
                   content);
    heading->setObjectName(QStringLiteral("persoVaultMigrationHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #2C5384;"));
    column->addWidget(heading);

    // Only drawn: the delegate paints every row's buttons from these.
    auto *templates = new QWidget(this);
    templates->hide();
    QList<QPushButton *> painted;
    for (int i = 0; i < 2; ++i) {
        QPushButton *button =
            perso_migration::makeRowButton(static_cast<PersoVaultMigrationAction>(i), templates);
        // The real buttons made below carry the same object names. Clearing the name here keeps a
        // search by name from finding a hidden template, and without focus the templates stay out
        // of the tab order.
        button->setObjectName(QString());
        button->setFocusPolicy(Qt::NoFocus);
        painted.append(button);
    }
    // Must come before the delegate is constructed, which takes its pictures at the sizes set
    // here.
    perso_migration::sizeAlike(painted);

    m_model = new PersoVaultToMigrateModel(m_vaults, this);
    m_delegate = new PersoVaultToMigrate(painted, this);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("persoVaultMigrationList"));
    m_list->setAccessibleName(tr("Vaults to migrate"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The column scrolls as a whole: the list is as tall as its rows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Three vaults with rows of 92 pixels give 276. The height is set once, which is enough
    // because the vaults of this view do not change after construction; a changed legacy list
    // leads to a new view.
    m_list->setFixedHeight(static_cast<int>(m_vaults.size()) * m_delegate->rowHeight());
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(m_list);
    column->addStretch(1);
    scroll->setWidget(content);

    connect(m_delegate, &PersoVaultToMigrate::actionPressed, this,
            [this](int row, PersoVaultMigrationAction action) { runAction(row, action); });

    // The real buttons over the current row: children of the column, where the keyboard and
    // assistive technologies reach them.
    QList<QPushButton *> real;
    AccessibleRowActions rowActions;
    for (int i = 0; i < 2; ++i) {
        const auto action = static_cast<PersoVaultMigrationAction>(i);
        QPushButton *button = perso_migration::makeRowButton(action, content);
        // The row is looked up at the click, not when the button is made, since one pair of
        // buttons serves whichever row is current. Without a current row the value is -1, which
        // runAction ignores.
        connect(button, &QPushButton::clicked, this,
                [this, action] { runAction(m_list->currentIndex().row(), action); });
        real.append(button);
        // Assistive technologies name the row themselves, so these actions work on rows other than
        // the current one.
        rowActions.more.append(
            {button->accessibleName(), [this, action](int row) { runAction(row, action); }});
    }
    setAccessibleRows(m_list, std::move(rowActions));
    // Gives the real buttons the sizes of the templates, so that each covers its painted twin
    // exactly when it is placed by buttonRect.
    perso_migration::sizeAlike(real);
    m_rowButtons = new CurrentRowButtons(
        m_list, content, real,
        [this](const QRect &row, int button) {
            return m_delegate->buttonRect(row, static_cast<PersoVaultMigrationAction>(button));
        },
        [this](int row) { return m_model->vault(row).name(); });
    if (m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(0));
    }
}

// The row comes from several sources and may be -1, so it is checked here once for all of them.
// The description is then copied out of the model, which leaves the flow independent of rows and
// of the life of the view.
void PersoVaultMigrationView::runAction(int row, PersoVaultMigrationAction action) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const PersoVaultPublicDescriptionV5 vault = m_model->vault(row);
    switch (action) {
    case PersoVaultMigrationAction::migrate:
        runDetached(m_app.core(), migratePersoVault(vault));
        break;
    case PersoVaultMigrationAction::remove:
        runDetached(m_app.core(), onDeletePersoVaultPressed(vault.id()));
        break;
    }
}

// After the confirmation the view is no longer needed: the deletion uses only app and the id, and
// tr is static. Closing the view while the engine works therefore does not stop the outcome from
// being told.
QCoro::Task<void> PersoVaultMigrationView::onDeletePersoVaultPressed(std::int64_t legacyId) {
    QPointer<PersoVaultMigrationView> self = this;
    AppContext &app = m_app;
    QString question = tr("Are you sure you want to delete this vault? This action is final.");
    auto asking = showDeletionConfirmationDialog(this, std::move(question));
    const bool confirmed = co_await std::move(asking);
    // Declining and a view that vanished during the question both end here, before anything is
    // deleted.
    if (!confirmed || !self) {
        co_return;
    }
    auto deleting = TrelvaneCore::instance(app.core()).vaultListV5().deleteVaultV5(legacyId);
    // An error of the deletion arrives as a failed Outcome rather than an exception, so it can be
    // told below.
    const Outcome<void> deleted = co_await runWithLoading(std::move(deleting));
    // The list changed: this view may be gone already, the outcome is told all the same.
    if (deleted.isSuccess()) {
        TrelvaneNotifications::success(tr("Vault and associated data deleted"));
    } else {
        TrelvaneNotifications::error(tr("The vault deletion failed"));
    }
}

// Opens the legacy vault, offers to save its documents, then converts it. Opening tries the
// cheapest way first: without a password, then biometry, then the password dialog. The local
// references and the copied name let the flow go on without the view where nothing more has to be
// asked.
QCoro::Task<void>
PersoVaultMigrationView::migratePersoVault(PersoVaultPublicDescriptionV5 description) {
    QPointer<PersoVaultMigrationView> self = this;
    AppContext &app = m_app;
    LoadingNotifier &loading = app.loading();
    const QString legacyName = description.name();
    const QString migratingMessage =
        tr("Migrating %1\nThis should not last more than a minute (except if you really have a "
           "lot of shared items or recipients)")
            .arg(legacyName);
    // Declared before the overlay is first shown, so every co_return below also takes the overlay
    // away.
    perso_migration::OverlayHiddenOnExit hiddenAtTheEnd(loading);
    loading.show(migratingMessage);
    // Holds the master password once opened: dropped, and wiped, whenever the flow ends.
    auto legacy = std::make_shared<PersoVaultV5>(app.core(), description);

    auto withoutPassword = legacy->authenticateWithoutPasswordV5();
    const Outcome<void> opened = co_await toEither(std::move(withoutPassword));
    if (opened.isFailure()) {
        // Only WrongMasterPasswordException leads on to the other ways of unlocking. Any other
        // failure, for example one a password could not cure, is shown and ends the flow.
        if (opened.failure().as<WrongMasterPasswordException>() == nullptr) {
            loading.hide();
            perso_migration::showFailure(opened.failure());
            co_return;
        }
        auto biometry = legacy->authenticateWithBiometryV5(tr("Unlock vault"), tr("Cancel"));
        const Outcome<void> byBiometry = co_await toEither(std::move(biometry));
        // Runs after success and failure alike, and before the password dialog, whose text field
        // may be needed next.
        hackFixWindowsTextInputWritabilityAfterWindowsHello();
        if (byBiometry.isFailure()) {
            // The overlay must be gone before the password dialog opens, as the user has to type
            // there.
            loading.hide();
            auto checkingBackup = legacy->hasPasswordBackup();
            const Outcome<bool> backup = co_await toEither(std::move(checkingBackup));
            if (!self) {
                co_return;
            }
            // A failed query counts as no backup, so it changes only the text of the hint and does
            // not stop the flow.
            const bool hasBackup = backup.isSuccess() && backup.value();
            PasswordDialogOptions options;
            // Checking the password is also what opens the vault: the callback authenticates this
            // very object. When the dialog returns a password, no further unlocking is needed, and
            // the returned text only tells acceptance from cancelling.
            options.onCheckPassword = [legacy](QString password) {
                return perso_migration::checkLegacyPassword(legacy, std::move(password));
            };
            // hasBackup is captured by value, so the handler depends neither on the view nor on
            // this frame.
            options.onForgotPasswordPressed = [hasBackup] {
                TrelvaneNotifications::info(
                    hasBackup ? tr("Password recovery have not been implemented for this "
                                   "migration. Contact us to get manual help.")
                              : tr("You do not have a password backup."));
            };
            auto asking = showPasswordDialog(this, tr("Type your master password to continue"),
                                             std::move(options));
            std::optional<QString> typed = co_await std::move(asking);
            if (!typed) {
                co_return;
            }
            // The opened vault keeps its own copy.
            legacy_secrets::wipe(typed);
        }
    }

    // Still needed when the vault opened without the password dialog, since the overlay has been
    // up from the start and would cover the documents question.
    loading.hide();
    if (!self) {
        co_return;
    }

    if (legacy->hasDocuments()) {
        auto asking = showDocumentsMigrationDialog(this);
        const bool download = co_await std::move(asking);
        // Gone while it asked: the dialog closed without the user's choice.
        if (!self) {
            co_return;
        }
        // Declining goes straight on to the conversion; the documents are then not exported.
        if (download) {
            loading.show(tr("Your documents are being migrated. Please do not quit the app while "
                            "this is running."));
            FileRequest request;
            request.title = tr("Where do you want to export your documents?");
            auto choosing = app.files().chooseFolder(std::move(request));
            const std::optional<QString> folder = co_await std::move(choosing);
            // Cancelling the folder choice ends the whole migration, not just the download. A user
            // who asked for the documents does not get a converted vault without them.
            if (!folder) {
                co_return;
            }
            auto exporting = legacy->getDocuments(*folder);
            const Outcome<void> exported = co_await toEither(std::move(exporting));
            // Stops before the conversion for the same reason: the legacy vault is not migrated
            // while an export that was asked for has failed.
            if (exported.isFailure()) {
                loading.hide();
                perso_migration::showFailure(exported.failure());
                co_return;
            }
        }
    }

    // Shown again because the overlay was hidden for the questions or carries the text about the
    // documents. From here on the view is not used, so self is not tested any more.
    loading.show(migratingMessage);
    QString newName = legacyName;
    // With a vault "Home" already in the current list, the legacy "Home" is converted as "Home
    // (recovered)". The success message still uses the legacy name, the one the user picked.
    if (TrelvaneCore::instance(app.core()).vaultList().isVaultNameTaken(legacyName)) {
        newName = tr("%1 (recovered)").arg(legacyName);
    }
    auto converting = legacy->migrateData(std::move(newName));
    // Errors of the conversion come back as an Outcome, so success and failure are both told
    // before the guard hides the overlay.
    const Outcome<void> converted = co_await toEither(std::move(converting));
    // The legacy list changed: this view may be gone, the outcome is told all the same.
    if (converted.isSuccess()) {
        TrelvaneNotifications::success(tr("Vault %1 successfully migrated").arg(legacyName));
    } else {
        perso_migration::showFailure(converted.failure());
    }
}

} // namespace trelvane::app
