/*
 * Lists the legacy vaults, each known by its display name and email, and lets the user delete one,
 * open it read only or migrate it. A model feeds the rows and a delegate paints them from pictures
 * of hidden template widgets, while real buttons lie over the current row. Painted clicks, real
 * buttons and accessible row actions all meet in runAction, which starts the matching detached
 * coroutine. The two unlocking flows prepare a legacy vault object, fetch challenges, try
 * biometry, fall back on the password dialog, then do their work. The view can disappear during a
 * wait, so the flows go on with locals and a QPointer instead of members.
 */
#include "app/features/migration/red_evora_migration_view.h"

#include "app/desktop/desktop_behavior_wrapper.h"
#include "app/desktop/screen_capture_stories.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/migration/current_row_buttons.h"
#include "app/features/migration/red_evora_reset_password_v5_screen.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_controls/red_evora_label.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "migrations/from_v5_to_v6/legacy_red_evora.h"
#include "migrations/from_v5_to_v6/legacy_red_evora_read_only.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "trelvane_core.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace trelvane::app {

// Named, not anonymous: the library is built in batches of files.
namespace red_evora_migration {

constexpr int kMargin = 16;
// The buttons' line; each button is centred on it at its own height (the two-line one is
// taller).
constexpr int kButtonLineHeight = 56;
// A floor, not a fixed height: a button whose hint is 30 high gets 40, one whose hint is 52 keeps
// 52. A button taller than kButtonLineHeight would be centred with a negative offset and start
// above its line.
constexpr int kMinimumButtonHeight = 40;
// Free pixels between two neighbouring buttons.
constexpr int kButtonSpacing = 8;

// The error toast of a failure: an engine error's translated message, else the failure's text.
void showFailure(const std::exception_ptr &failure) {
    TrelvaneNotifications::error(TrelvaneCoreExceptionTranslations::t(failure));
}

QString migratingMessage(const QString &label) {
    return RedEvoraMigrationView::tr("Migrating ") + label +
           RedEvoraMigrationView::tr("\nThis should not last more than a minute (except if you "
                                     "really have a lot of shared items or recipients)");
}

// An answer without challenges: the server does not know this device under this address. The
// legacy vault stays on the device (its only legacy key): a proxy's error page or a moved server
// gives the same answer, and the row's "Delete" removes it when the user wants.
void showUnauthorizedEmail() {
    TrelvaneNotifications::error(
        TrelvaneCoreExceptionTranslations::t(UnauthorizedEmailAddressException())
            .value_or(QString()));
}

// The same two parts as vaultLabel, but kept apart for the password dialog instead of joined by a
// dash.
QStringList nameDescriptors(const RedEvoraPublicDescriptionV5 &vault) {
    return {vault.config().displayName(), vault.email()};
}

// Builds both the hidden templates that are painted in the rows and the real buttons over the
// current row. One source for text, style and size is what lets a real button cover its painted
// twin exactly.
QPushButton *makeRowButton(RedEvoraMigrationAction action, QWidget *parent) {
    auto *button = new QPushButton(parent);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    switch (action) {
    case RedEvoraMigrationAction::remove:
        button->setObjectName(QStringLiteral("redEvoraDeleteButton"));
        button->setText(RedEvoraMigrationView::tr("Delete"));
        button->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }").arg(colors::error.name()));
        break;
    case RedEvoraMigrationAction::openReadOnly: {
        button->setObjectName(QStringLiteral("redEvoraReadOnlyButton"));
        const QString text = RedEvoraMigrationView::tr("Open\n(read only)");
        button->setText(text);
        // The label on one line for the ones who hear it.
        button->setAccessibleName(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        button->setProperty("variant", QString::fromLatin1(buttonVariant::text));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; } QPushButton:hover { "
                                             "background-color: rgba(246, 164, 0, 24); }")
                                  .arg(colors::accent.name()));
        break;
    }
    case RedEvoraMigrationAction::migrate:
        button->setObjectName(QStringLiteral("redEvoraMigrateButton"));
        button->setText(RedEvoraMigrationView::tr("Migrate"));
        break;
    }
    // The style sheet and font have to be applied before sizeHint is read, or the fixed size would
    // be computed for an unstyled button.
    button->ensurePolished();
    // The size is frozen here because no layout manages these buttons: buttonRect reads it back to
    // place them.
    button->setFixedSize(button->sizeHint().width(),
                         std::max(kMinimumButtonHeight, button->sizeHint().height()));
    return button;
}

// Turns an attempt that throws into a value for the password dialog: an empty result when the
// login succeeded, otherwise a result holding the exception.
QCoro::Task<PasswordCheckResult> resultOf(QCoro::Task<void> attempt) {
    Outcome<void> outcome = co_await toEither(std::move(attempt));
    if (outcome.isSuccess()) {
        co_return PasswordCheckResult{};
    }
    co_return PasswordCheckResult{outcome.failure().pointer()};
}

// One typed password of the migration: fresh challenges, then the legacy login with them.
QCoro::Task<void> tryMigrationPassword(std::shared_ptr<RedEvoraV5> vault, QString password) {
    // The challenges are asked again for each attempt, so a retry after a wrong password does not
    // reuse those of the attempt before.
    const std::optional<AuthenticationChallenges> challenges =
        co_await vault->getRedEvoraChallengesV5();
    if (!challenges) {
        // Reaches the dialog as a failed check, since resultOf catches it; the typed attempt ends
        // there without a login.
        throw std::runtime_error("The server answered without challenges.");
    }
    co_await vault->tryAuthenticationWithMasterPassword(*challenges, std::move(password));
}

// Same steps as tryMigrationPassword, with the read-only vault class and its own challenge type.
QCoro::Task<void> tryReadOnlyPassword(std::shared_ptr<RedEvoraV5ReadOnly> vault, QString password) {
    const std::optional<DeviceAndPasswordChallengeV5> challenges =
        co_await vault->getRedEvoraChallengesV5();
    if (!challenges) {
        throw std::runtime_error("The server answered without challenges.");
    }
    co_await vault->tryAuthenticationWithMasterPassword(*challenges, std::move(password));
}

// The master password released by the legacy biometry and accepted by the server, or nothing
// on any failure.
QCoro::Task<std::optional<QString>> biometricLogin(std::shared_ptr<RedEvoraV5> vault,
                                                   AuthenticationChallenges challenges) {
    // Both texts are named locals, so they live in this coroutine's frame through the wait;
    // temporaries would end with the statement that creates the task.
    const QString prompt = RedEvoraMigrationView::tr("Unlock vault");
    const QString cancel = RedEvoraMigrationView::tr("Cancel");
    auto asking = vault->authenticateWithBiometryV5(prompt, cancel);
    Outcome<QString> released = co_await toEither(std::move(asking));
    // After every biometric prompt, whatever its outcome.
    hackFixWindowsTextInputWritabilityAfterWindowsHello();
    // A failed prompt is not reported: the caller takes the empty answer as the sign to ask for
    // the typed password.
    if (released.isFailure()) {
        co_return std::nullopt;
    }
    auto login =
        vault->tryAuthenticationWithMasterPassword(std::move(challenges), released.value());
    const Outcome<void> loggedIn = co_await toEither(std::move(login));
    // A released password can still be refused, for instance when it is out of date on this
    // device. It is then dropped, and the typed password is asked for just as after a failed
    // prompt.
    if (loggedIn.isFailure()) {
        co_return std::nullopt;
    }
    co_return released.value();
}

QCoro::Task<std::optional<QString>>
biometricReadOnlyLogin(std::shared_ptr<RedEvoraV5ReadOnly> vault,
                       DeviceAndPasswordChallengeV5 challenges) {
    const QString prompt = RedEvoraMigrationView::tr("Unlock vault");
    const QString cancel = RedEvoraMigrationView::tr("Cancel");
    auto asking = vault->authenticateWithBiometryV5(prompt, cancel);
    Outcome<std::optional<QString>> released = co_await toEither(std::move(asking));
    // After every biometric prompt, whatever its outcome.
    hackFixWindowsTextInputWritabilityAfterWindowsHello();
    // Here the prompt can also succeed without releasing a password, so the inner optional is
    // tested before it is dereferenced below.
    if (released.isFailure() || !released.value()) {
        co_return std::nullopt;
    }
    auto login =
        vault->tryAuthenticationWithMasterPassword(std::move(challenges), *released.value());
    const Outcome<void> loggedIn = co_await toEither(std::move(login));
    if (loggedIn.isFailure()) {
        co_return std::nullopt;
    }
    co_return released.value();
}

// The typed master password of a legacy login; "Forgotten password" shows the reset page above
// the dialog, which waits for the password it gives back.
QCoro::Task<std::optional<QString>>
askLegacyPassword(AppContext &app, QWidget *owner, RedEvoraPublicDescriptionV5 description,
                  std::shared_ptr<RedEvoraV5ForgottenPasswordInterface> vault,
                  PasswordCheck check) {
    // Serves both unlocking flows: each legacy class converts to the forgotten-password interface,
    // and what differs between their logins is inside the check passed in.
    PasswordDialogOptions dialog;
    dialog.vaultNameDescriptors = nameDescriptors(description);
    dialog.onCheckPassword = std::move(check);
    // The reset page gets the same vault object the check logs in with, not a second one. The
    // shared pointer keeps it alive as long as the dialog's options hold this callback.
    dialog.onForgotPasswordPressed = [&app, vault] {
        app.navigator().push(new RedEvoraResetPasswordV5Screen(app, vault));
    };
    dialog.keepOpenOnForgotPassword = true;
    co_return co_await showPasswordDialog(owner, unlockTitle(), std::move(dialog));
}

} // namespace red_evora_migration

// --- model ---------------------------------------------------------------------------------

RedEvoraToMigrateModel::RedEvoraToMigrateModel(QList<RedEvoraPublicDescriptionV5> vaults,
                                               QObject *parent)
    : QAbstractListModel(parent), m_vaults(std::move(vaults)) {}

// A list has no children, so a valid parent has to answer 0; the vaults are counted under the root
// only.
int RedEvoraToMigrateModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_vaults.size());
}

QVariant RedEvoraToMigrateModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_vaults.size()) {
        return {};
    }
    const RedEvoraPublicDescriptionV5 &vault = m_vaults.at(index.row());
    switch (role) {
    // One line for display and for assistive technologies; the painted row needs the name and the
    // email apart and reads them through the two roles below.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return RedEvoraMigrationView::vaultLabel(vault);
    case BankNameRole:
        return vault.config().displayName();
    case EmailRole:
        return vault.email();
    default:
        return {};
    }
}

// --- delegate ------------------------------------------------------------------------------

RedEvoraToMigrate::RedEvoraToMigrate(RedEvoraLabel *chip, QList<QPushButton *> buttons,
                                     QObject *parent)
    : QStyledItemDelegate(parent), m_chip(chip), m_buttons(std::move(buttons)) {
    // Drawn from pictures taken once: the rows then look exactly like the real buttons.
    m_chip->ensurePolished();
    // The chip sits in a hidden parent without a layout, so nothing else gives it its size before
    // the picture is taken. The buttons already have theirs from makeRowButton.
    m_chip->resize(m_chip->sizeHint());
    m_chipPicture = m_chip->grab();
    for (QPushButton *button : m_buttons) {
        m_buttonPictures.append(button->grab());
    }
}

// Walks from the last action to the first, moving the right edge leftwards, until it reaches the
// one asked for. In a row ending at x = 399 the last button's right edge is at 383; if it is 100
// wide it covers 284 to 383, and the next one ends at 275, which leaves 276 to 283 free. Painting,
// click detection and the real buttons all use this result, so they agree on the place.
QRect RedEvoraToMigrate::buttonRect(const QRect &row, RedEvoraMigrationAction action) const {
    // Right-aligned on the second line, in action order.
    int right = row.right() - red_evora_migration::kMargin;
    // With a row bottom of 119 the line starts at 119 - 8 - 56 = 55, and a button 40 high is
    // centred in it from 63.
    const int lineTop =
        row.bottom() - red_evora_migration::kMargin / 2 - red_evora_migration::kButtonLineHeight;
    for (int i = static_cast<int>(m_buttons.size()) - 1; i >= 0; --i) {
        const QSize size = m_buttons.at(i)->size();
        const QRect rect(right - size.width() + 1,
                         lineTop + (red_evora_migration::kButtonLineHeight - size.height()) / 2,
                         size.width(), size.height());
        if (i == static_cast<int>(action)) {
            return rect;
        }
        // QRect's left and right are both inside the rectangle, hence the extra 1 to get the full
        // spacing.
        right = rect.left() - red_evora_migration::kButtonSpacing - 1;
    }
    // Reached only for an action without a button in the list; the empty rectangle has no size.
    return {};
}

QSize RedEvoraToMigrate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    Q_UNUSED(index);
    return {option.rect.width(), kRowHeight};
}

void RedEvoraToMigrate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    // The view paints its rows with one painter, so the pen and fonts set below must not leak into
    // the next row.
    painter->save();
    const QRect row = option.rect;
    // The last pixel line is left out for the separator drawn further down.
    painter->fillRect(row.adjusted(0, 0, 0, -1), Qt::white);
    if (option.state.testFlag(QStyle::State_HasFocus) ||
        option.state.testFlag(QStyle::State_Selected)) {
        // A tint of alpha 14 out of 255, which is why it has to come after the opaque white and
        // not replace it.
        painter->fillRect(row.adjusted(0, 0, 0, -1), QColor(0x2C, 0x53, 0x84, 14));
    }
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    const QPoint chipAt(row.left() + red_evora_migration::kMargin,
                        row.top() + red_evora_migration::kMargin + 2);
    painter->drawPixmap(chipAt, m_chipPicture);

    // The width comes from the chip widget, in logical pixels; on a high-density screen the
    // picture's own width counts device pixels and would push the text too far. With a chip 120
    // wide in a row from 0 to 399, the text starts at 16 + 120 + 12 = 148 and has 399 - 16 - 148 =
    // 235 pixels.
    const int textLeft = chipAt.x() + m_chip->width() + 12;
    const int textWidth = row.right() - red_evora_migration::kMargin - textLeft;
    QFont bank = option.font;
    bank.setBold(true);
    bank.setPixelSize(15);
    QFont email = option.font;
    email.setPixelSize(13);
    const QFontMetrics bankMetrics(bank);
    const QFontMetrics emailMetrics(email);
    painter->setPen(colors::primary);
    painter->setFont(bank);
    const QRect bankRect(textLeft, row.top() + red_evora_migration::kMargin - 2, textWidth,
                         bankMetrics.height());
    painter->drawText(
        bankRect, Qt::AlignLeft | Qt::AlignVCenter,
        bankMetrics.elidedText(index.data(RedEvoraToMigrateModel::BankNameRole).toString(),
                               Qt::ElideRight, textWidth));
    painter->setPen(QColor(0x61, 0x61, 0x61));
    painter->setFont(email);
    // The bottom of a QRect is its last pixel, so adding 2 leaves one free pixel between the two
    // texts.
    const QRect emailRect(textLeft, bankRect.bottom() + 2, textWidth, emailMetrics.height());
    painter->drawText(
        emailRect, Qt::AlignLeft | Qt::AlignVCenter,
        emailMetrics.elidedText(index.data(RedEvoraToMigrateModel::EmailRole).toString(),
                                Qt::ElideRight, textWidth));

    for (int i = 0; i < m_buttons.size(); ++i) {
        const QRect rect = buttonRect(row, static_cast<RedEvoraMigrationAction>(i));
        painter->drawPixmap(rect.topLeft(), m_buttonPictures.at(i));
    }
    painter->restore();
}

// The painted buttons are not widgets, so their rectangles are computed again from the row for
// each event. The position in the list is the action's value, which lets the hit index be cast
// straight back to an action.
bool RedEvoraToMigrate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index) {
    QList<QRect> buttons;
    for (int i = 0; i < m_buttons.size(); ++i) {
        buttons.append(buttonRect(option.rect, static_cast<RedEvoraMigrationAction>(i)));
    }
    const int pressed = releasedPaintedButton(event, buttons);
    if (pressed >= 0) {
        emit actionPressed(index.row(), static_cast<RedEvoraMigrationAction>(pressed));
        // The event is consumed, so the base delegate does not handle it as well.
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- view ----------------------------------------------------------------------------------

RedEvoraMigrationView::RedEvoraMigrationView(AppContext &app,
                                             QList<RedEvoraPublicDescriptionV5> vaults,
                                             QWidget *parent)
    : QWidget(parent), m_app(app), m_vaults(std::move(vaults)) {
    setObjectName(QStringLiteral("redEvoraMigrationView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, red_evora_migration::kMargin, 0, 0);
    layout->setSpacing(red_evora_migration::kMargin / 2);

    auto *heading = new QLabel(tr("The following vaults need to be (re)migrated:"), this);
    heading->setObjectName(QStringLiteral("redEvoraMigrationHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setContentsMargins(red_evora_migration::kMargin, 0, red_evora_migration::kMargin, 0);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(colors::primary.name()));
    layout->addWidget(heading);

    // Only drawn: the delegate paints every row from these.
    auto *templates = new QWidget(this);
    // Hiding the parent keeps the chip and the template buttons off the screen, while grab can
    // still render them. They belong to the view, and the delegate only keeps pointers to them.
    templates->hide();
    auto *chip = new RedEvoraLabel(app, templates);
    QList<QPushButton *> painted;
    // The position in this list must equal the action's value, because the delegate casts one to
    // the other. The bound stands for the three actions, here and in the loop of the real buttons:
    // a new action needs both raised.
    for (int i = 0; i < 3; ++i) {
        QPushButton *button =
            red_evora_migration::makeRowButton(static_cast<RedEvoraMigrationAction>(i), templates);
        // Without this, a lookup by object name could find a hidden template instead of the real
        // button of the same name.
        button->setObjectName(QString());
        // The templates must not take a place in the Tab order, which makeRowButton's focus policy
        // would allow.
        button->setFocusPolicy(Qt::NoFocus);
        painted.append(button);
    }

    m_model = new RedEvoraToMigrateModel(m_vaults, this);
    m_delegate = new RedEvoraToMigrate(chip, painted, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("redEvoraMigrationList"));
    m_list->setAccessibleName(tr("Vaults to migrate"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    layout->addWidget(m_list, 1);

    connect(m_delegate, &RedEvoraToMigrate::actionPressed, this,
            [this](int row, RedEvoraMigrationAction action) { runAction(row, action); });

    // The real buttons over the current row: the way in for the keyboard and assistive
    // technologies, the rows' own buttons being painted.
    QList<QPushButton *> real;
    AccessibleRowActions rowActions;
    for (int i = 0; i < 3; ++i) {
        const auto action = static_cast<RedEvoraMigrationAction>(i);
        QPushButton *button = red_evora_migration::makeRowButton(action, this);
        // The row is read at the moment of the click, since the same three buttons move from row
        // to row.
        connect(button, &QPushButton::clicked, this,
                [this, action] { runAction(m_list->currentIndex().row(), action); });
        real.append(button);
        // Only the button with a two-line text has an accessible name of its own; the others are
        // announced by their text.
        const QString name =
            button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        rowActions.more.append({name, [this, action](int row) { runAction(row, action); }});
    }
    setAccessibleRows(m_list, std::move(rowActions));
    // The real buttons get their place from the delegate's buttonRect, so they cover the painted
    // ones, and the current vault's label tells which vault they act on.
    m_rowButtons = new CurrentRowButtons(
        m_list, this, real,
        [this](const QRect &row, int button) {
            return m_delegate->buttonRect(row, static_cast<RedEvoraMigrationAction>(button));
        },
        [this](int row) { return vaultLabel(m_model->vault(row)); });
    // Gives the row buttons a vault to act on from the start. An empty list keeps no current row;
    // its index then has row -1, which runAction ignores.
    if (m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(0));
    }
}

QString RedEvoraMigrationView::vaultLabel(const RedEvoraPublicDescriptionV5 &vault) {
    return vault.config().displayName() + QStringLiteral(" - ") + vault.email();
}

// Single entry point of the three ways to press an action. The flows take their description or id
// by value, because they go on after this function has returned and possibly after the model is
// gone.
void RedEvoraMigrationView::runAction(int row, RedEvoraMigrationAction action) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const RedEvoraPublicDescriptionV5 vault = m_model->vault(row);
    switch (action) {
    case RedEvoraMigrationAction::remove:
        runDetached(m_app.core(), onDeleteRedEvoraPressed(vault.id()));
        break;
    case RedEvoraMigrationAction::openReadOnly:
        runDetached(m_app.core(), readOnlyUnlock(vault));
        break;
    case RedEvoraMigrationAction::migrate:
        runDetached(m_app.core(), migrateRedEvora(vault));
        break;
    }
}

QCoro::Task<void> RedEvoraMigrationView::onDeleteRedEvoraPressed(std::int64_t legacyId) {
    // Taken before the first wait: the view may be deleted while the dialog or the deletion is
    // running, and m_app could not be read then. The tr calls that follow are static and need no
    // view.
    AppContext &app = m_app;
    const bool confirmed = co_await showDeletionConfirmationDialog(this, tr("Remove this vault?"));
    if (!confirmed) {
        co_return;
    }
    auto deleting = TrelvaneCore::instance(app.core()).vaultListV5().deleteVaultV5(legacyId);
    const Outcome<void> outcome = co_await runWithLoading(std::move(deleting));
    if (outcome.isSuccess()) {
        TrelvaneNotifications::success(tr("Vault and associated data deleted"));
    } else {
        TrelvaneNotifications::error(tr("The vault deletion failed"));
    }
}

QCoro::Task<void> RedEvoraMigrationView::migrateRedEvora(RedEvoraPublicDescriptionV5 description) {
    // Nothing of the view is touched after a wait without checking it still exists.
    AppContext &app = m_app;
    const QPointer<RedEvoraMigrationView> self(this);
    LoadingNotifier &loading = app.loading();
    // Computed before any wait and reused for both the overlay and the final toast, so both name
    // the vault alike.
    const QString label = vaultLabel(description);
    const QString message = red_evora_migration::migratingMessage(label);
    loading.show(message);
    std::exception_ptr failure;
    try {
        // Shared, because the password check and the reset page hold on to the same vault object
        // as this coroutine.
        auto vault = std::make_shared<RedEvoraV5>(
            app.core(), TrelvaneCore::instance(app.core()).vaultListV5(), description);
        co_await vault->initVaultForDeviceAndDataMigration();
        const std::optional<AuthenticationChallenges> challenges =
            co_await vault->getRedEvoraChallengesV5();
        // The overlay goes away before anything is asked of the user. Every early return below
        // therefore leaves with it already hidden.
        loading.hide();
        if (!challenges) {
            red_evora_migration::showUnauthorizedEmail();
            co_return;
        }
        // The user may have left the screen while the server was answering; the flow then stops
        // without a prompt or a toast.
        if (!app.navigator().shows(self.data())) {
            co_return;
        }
        std::optional<QString> password =
            co_await red_evora_migration::biometricLogin(vault, *challenges);
        if (!password) {
            // Asked again after the biometric prompt, which is one more wait during which the view
            // can go away. The dialog below needs the view as its owner.
            if (!app.navigator().shows(self.data())) {
                co_return;
            }
            // Runs for a typed password: it fetches its own challenges, and a refusal comes back
            // as a result instead of an exception that would end the whole migration.
            PasswordCheck check = [vault](QString typed) {
                return red_evora_migration::resultOf(
                    red_evora_migration::tryMigrationPassword(vault, std::move(typed)));
            };
            QWidget *owner = self.data();
            password = co_await red_evora_migration::askLegacyPassword(app, owner, description,
                                                                       vault, std::move(check));
        }
        // Neither biometry nor the dialog gave a password: the flow ends quietly, with the legacy
        // vault untouched by the migration step.
        if (!password) {
            loading.hide();
            co_return;
        }
        loading.show(message);
        auto migrating = vault->migrateDeviceAndDataFromV5ToV6(*password, *challenges);
        // This coroutine lets go of its password before the long wait instead of holding it until
        // the migration ends.
        password.reset();
        const Outcome<bool> outcome = co_await toEither(std::move(migrating));
        loading.hide();
        // Three endings: a failure shows its message, true shows the success toast, and false ends
        // without a toast.
        if (outcome.isFailure()) {
            red_evora_migration::showFailure(outcome.failure().pointer());
        } else if (outcome.value()) {
            TrelvaneNotifications::success(tr("Vault ") + label + tr(" successfully migrated"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed when an exception came while the overlay was up, for example from the vault's
    // preparation. The failure is kept until here so that its toast appears once the overlay is
    // gone.
    loading.hide();
    if (failure) {
        try {
            red_evora_migration::showFailure(failure);
        } catch (...) {
            // Nothing more can be shown; the overlay is already hidden.
        }
    }
}

QCoro::Task<void> RedEvoraMigrationView::readOnlyUnlock(RedEvoraPublicDescriptionV5 description) {
    AppContext &app = m_app;
    const QPointer<RedEvoraMigrationView> self(this);
    std::exception_ptr failure;
    try {
        auto vault = std::make_shared<RedEvoraV5ReadOnly>(
            app.core(), TrelvaneCore::instance(app.core()).vaultListV5(), description);
        // Unlike the migration, the preparation and the challenges run without the loading
        // overlay; only the final unlock shows it.
        co_await vault->initVaultForReadOnly();
        const std::optional<DeviceAndPasswordChallengeV5> challenges =
            co_await vault->getRedEvoraChallengesV5();
        if (!challenges) {
            red_evora_migration::showUnauthorizedEmail();
            co_return;
        }
        if (!app.navigator().shows(self.data())) {
            co_return;
        }
        std::optional<QString> password =
            co_await red_evora_migration::biometricReadOnlyLogin(vault, *challenges);
        if (!password) {
            // Biometry gave nothing, so the dialog is next, provided the view that would own it is
            // still on screen.
            if (!app.navigator().shows(self.data())) {
                co_return;
            }
            PasswordCheck check = [vault](QString typed) {
                return red_evora_migration::resultOf(
                    red_evora_migration::tryReadOnlyPassword(vault, std::move(typed)));
            };
            QWidget *owner = self.data();
            password = co_await red_evora_migration::askLegacyPassword(app, owner, description,
                                                                       vault, std::move(check));
        }
        if (!password) {
            co_return;
        }
        // The unlock call below receives only the vault object, so the password has to be stored
        // in it first.
        vault->setMasterPassword(*password);
        password.reset();
        auto unlocking =
            TrelvaneCore::instance(app.core()).vaultList().unlockRedEvoraV5ForReadOnly(*vault);
        // The shared pointer in this frame keeps the vault object alive until the unlock has
        // ended.
        const Outcome<void> outcome = co_await runWithLoading(std::move(unlocking));
        if (outcome.isFailure()) {
            red_evora_migration::showFailure(outcome.failure().pointer());
            co_return;
        }
        // If the user went elsewhere during the unlock, the current vault stays as it is and no
        // vault screen is pushed over what they are looking at.
        if (!app.navigator().shows(self.data())) {
            co_return;
        }
        // The legacy id is passed negated: legacy vault 7 is selected as -7. The current vault is
        // set before the vault screen is created on the next line.
        app.setCurrentVault({true, -description.id()});
        app.navigator().push(new VaultScreen(app, {false, false}));
        // The vault is already open here, so a failure of this step is swallowed by toEither
        // instead of ending as an error toast.
        co_await toEither(maybeActivateScreenProtection());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            red_evora_migration::showFailure(failure);
        } catch (...) {
            // Nothing more can be shown.
        }
    }
}

} // namespace trelvane::app
