/*
 * Searches addresses while the user types, lets several be picked and invites them all to one
 * shared vault. Typing restarts a timer; when it runs out, the text becomes the query of
 * RecipientCandidates, whose signals call refresh(). That method rebuilds every row from the
 * search value and `m_selection`, and toggle() changes `m_selection` before calling it again, so
 * the model is only a picture of those two. submit() asks for confirmation, runs the invitations
 * together, reports each one and closes the page when all have succeeded. `m_submitting` covers
 * both the dialog and the invitations, which keeps a second submission from starting.
 */
#include "app/features/sharing/pro_shared_vault_recipient_addition_screen.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/sharing/shared_vault_recipients.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/control_icons.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <vector>

namespace trelvane::app {
namespace {

constexpr int recipientsKRowHeight = 48;
// Keeps the last row clear of the floating button.
constexpr int recipientsKBottomSpace = 88;
const QColor recipientsKSelectedBackground(0xE0, 0xF4, 0xF4);
const QColor recipientsKDivider(0xE0, 0xE0, 0xE0);
const QColor recipientsKGrey(0x9E, 0x9E, 0x9E);

using Kind = RecipientAdditionModel::Kind;

// Rows of a fixed height with a divider under each; the keyboard's current row is tinted, the
// selected look being kept for picked addresses.
class RecipientRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Only the width depends on the content; the height is the same for each row.
        return {QStyledItemDelegate::sizeHint(option, index).width(), recipientsKRowHeight};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // Two rectangles are in use: `look` is a copy inset by 16 pixels on each side for the text
        // and icon, while `option` keeps the full width for the backgrounds and the divider.
        QStyleOptionViewItem look = option;
        look.rect = option.rect.adjusted(16, 0, -16, 0);
        const auto kind = Kind(index.data(RecipientAdditionModel::kKindRole).toInt());
        // The model returns nothing for the alignment role, so the base class leaves this centring
        // in place.
        if (kind == Kind::message) {
            look.displayAlignment = Qt::AlignCenter;
        }
        // The flag is read before it is cleared: the tint below replaces the focus frame that the
        // style would otherwise draw.
        const bool current = option.state.testFlag(QStyle::State_HasFocus);
        look.state &= ~QStyle::State_HasFocus;
        // The row's background spans the whole width, the text keeps its margins.
        painter->save();
        if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid()) {
            painter->fillRect(option.rect, background.value<QColor>());
        }
        // Painted after the row's own background and nearly transparent (alpha 24 of 255), so a
        // picked row still shows its colour when it is also the current one.
        if (current) {
            painter->fillRect(option.rect, QColor(0x2C, 0x53, 0x84, 24));
        }
        painter->restore();
        QStyledItemDelegate::paint(painter, look, index);
        painter->save();
        painter->setPen(recipientsKDivider);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

  protected:
    // The base paint() calls this and would otherwise take the brush from the model's background
    // role, filling the inset rectangle a second time.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Painted over the whole row by paint().
        option->backgroundBrush = Qt::NoBrush;
    }
};

// A list whose content stops above the floating button.
class RecipientListView : public QListView {
  public:
    explicit RecipientListView(QWidget *parent) : QListView(parent) {
        // The floating button is at least 48 pixels high and sits 16 above the bottom edge, 64 in
        // total, so 88 leaves 24 pixels of space at that minimum height.
        setViewportMargins(0, 0, 0, recipientsKBottomSpace);
    }
};

// The invitations' outcomes in their order: none for a success, the failure otherwise.
QCoro::Task<QList<std::optional<CoreFailure>>>
awaitInOrder(std::vector<QCoro::Task<Outcome<void>>> started) {
    // The tasks are already running, so awaiting them one by one does not make them run in turn.
    // Entry i belongs to task i whichever ends first, and a failed one is recorded without
    // stopping the loop.
    QList<std::optional<CoreFailure>> outcomes;
    for (auto &invitation : started) {
        const Outcome<void> outcome = co_await std::move(invitation);
        outcomes.append(outcome.isFailure() ? std::optional(outcome.failure()) : std::nullopt);
    }
    co_return outcomes;
}

} // namespace

void RecipientAdditionModel::setRows(QList<Row> rows) {
    // Equal rows cause no reset, which would make the view drop its current row.
    if (rows == m_rows) {
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int RecipientAdditionModel::rowCount(const QModelIndex &parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecipientAdditionModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text;
    // Says in words what sighted users read from the check mark and the grey text.
    case Qt::AccessibleDescriptionRole:
        if (row.kind == Kind::selected) {
            return ProSharedVaultRecipientAdditionScreen::tr("Selected");
        }
        if (row.kind == Kind::recipient) {
            return ProSharedVaultRecipientAdditionScreen::tr("Already has access");
        }
        return {};
    case Qt::ForegroundRole:
        return row.kind == Kind::recipient ? recipientsKGrey : colors::primary;
    case Qt::BackgroundRole:
        return row.kind == Kind::selected ? QVariant(recipientsKSelectedBackground) : QVariant();
    case Qt::DecorationRole:
        return row.kind == Kind::selected ? QVariant(controlIcons::check(colors::secondary))
                                          : QVariant();
    case kKindRole:
        // Passed as an integer; the row delegate casts it back to the enum.
        return int(row.kind);
    default:
        return {};
    }
}

Qt::ItemFlags RecipientAdditionModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return Qt::NoItemFlags;
    }
    switch (m_rows[index.row()].kind) {
    case Kind::candidate:
    case Kind::selected:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A message can become the current row by keyboard but cannot be picked: toggle() ignores its
    // kind.
    case Kind::message:
        return Qt::ItemIsEnabled;
    case Kind::recipient:
        // Without the enabled flag the row is skipped by the keyboard scan in eventFilter().
        return Qt::NoItemFlags;
    }
    return Qt::NoItemFlags;
}

ProSharedVaultRecipientAdditionScreen::ProSharedVaultRecipientAdditionScreen(
    AppContext &app, QString displayName, std::int64_t sharedVaultId, QStringList currentRecipients,
    bool isSingleItem, QWidget *parent)
    : AppBarScreen(app, QString(), parent), m_displayName(std::move(displayName)),
      m_sharedVaultId(sharedVaultId), m_currentRecipients(std::move(currentRecipients)),
      m_isSingleItem(isSingleItem), m_candidates(new RecipientCandidates(app, this)) {
    setObjectName(QStringLiteral("proSharedVaultRecipientAdditionScreen"));

    // The search field takes the title's place in the bar.
    titleLabel()->hide();
    // The title must sit in a QHBoxLayout, as the result of the cast is used directly. The hidden
    // title stays in that layout and still marks the place for the field.
    auto *barRow = qobject_cast<QHBoxLayout *>(titleLabel()->parentWidget()->layout());
    m_field = new QLineEdit(titleLabel()->parentWidget());
    m_field->setObjectName(QStringLiteral("recipientSearchField"));
    m_field->setPlaceholderText(tr("Type email"));
    m_field->setAccessibleName(tr("Type email"));
    // Lets eventFilter() see the Down key before the field handles it.
    m_field->installEventFilter(this);
    barRow->insertWidget(barRow->indexOf(titleLabel()), m_field, 1);
    m_clear = new QToolButton(titleLabel()->parentWidget());
    m_clear->setObjectName(QStringLiteral("recipientSearchClear"));
    m_clear->setIcon(controlIcons::close(colors::primary));
    m_clear->setIconSize(QSize(24, 24));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setToolTip(tr("Clear search"));
    m_clear->setAccessibleName(tr("Clear search"));
    m_clear->hide();
    barRow->insertWidget(barRow->indexOf(m_field) + 1, m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] { clearSearch(); });

    // A person's assistive technology may fill the field without keystrokes: every change of
    // its text counts.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kSearchDelayMs);
    // Each start() begins the countdown anew, so several letters typed with shorter gaps than the
    // delay lead to one search, for the text as it stands when the timer fires.
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_debounce.start(); });
    connect(&m_debounce, &QTimer::timeout, this,
            [this] { m_candidates->setQuery(m_field->text()); });

    // The order of the pages matters: refresh() selects them by index, 0 for the spinner and 1 for
    // the failure.
    m_state = new QStackedWidget(this);
    m_state->setObjectName(QStringLiteral("recipientSearchState"));
    auto *loading = new QWidget(m_state);
    loading->setObjectName(QStringLiteral("recipientSearchLoading"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(0, 24, 0, 24);
    loadingColumn->addWidget(new Loading(colors::primary, loading), 0, Qt::AlignCenter);
    m_state->addWidget(loading);
    auto *failure = new QWidget(m_state);
    failure->setObjectName(QStringLiteral("recipientSearchFailure"));
    auto *failureColumn = new QVBoxLayout(failure);
    failureColumn->setContentsMargins(16, 24, 16, 24);
    failureColumn->setSpacing(12);
    m_errorText = new QLabel(failure);
    m_errorText->setObjectName(QStringLiteral("recipientSearchError"));
    // Shows the error text as it is, without reading markup in it.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(m_errorText);
    m_retry = new QPushButton(tr("Retry"), failure);
    m_retry->setObjectName(QStringLiteral("recipientSearchRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; "
                                          "border: 2px solid %1; }")
                               .arg(colors::secondary.name()));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_candidates->refresh(); });
    failureColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    m_state->addWidget(failure);
    body()->addWidget(m_state);

    m_model = new RecipientAdditionModel(this);
    m_list = new RecipientListView(this);
    m_list->setObjectName(QStringLiteral("recipientAdditionList"));
    m_list->setAccessibleName(tr("Email addresses"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RecipientRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The view keeps no selection of its own. Picks live in `m_selection` and their look comes
    // from the model's roles, so they outlast a model reset.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setIconSize(QSize(20, 20));
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { toggle(index.row()); });
    // Assistive technology goes through toggle() like a click does. `pressable` reads the row
    // directly, so it must be given an existing one.
    setAccessibleRows(m_list, {.press = [this](int row) { toggle(row); },
                               .pressable =
                                   [this](int row) {
                                       const Kind kind = m_model->rows()[row].kind;
                                       return kind == Kind::candidate || kind == Kind::selected;
                                   }});
    body()->addWidget(m_list, 1);

    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("recipientAdditionAdd"));
    m_add->setIcon(controlIcons::chevronRight(Qt::white));
    m_add->setIconSize(QSize(20, 20));
    // The chevron follows the text.
    m_add->setLayoutDirection(Qt::RightToLeft);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setMinimumHeight(48);
    m_add->setStyleSheet(QStringLiteral("QPushButton { border-radius: 24px; padding: 0 20px; }"));
    // submit() tests the flag as well; testing it here avoids starting a task that would end at
    // once.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_submitting) {
            runDetached(this->app().core(), submit());
        }
    });
    setTabOrder(m_field, m_clear);
    setTabOrder(m_clear, m_list);
    setTabOrder(m_list, m_add);

    connect(m_candidates, &RecipientCandidates::changed, this, [this] { refresh(); });
    // The clear button and the hint for an empty list depend on the query itself, so a new query
    // needs a redraw even before its result changes.
    connect(m_candidates, &RecipientCandidates::queryChanged, this, [this] { refresh(); });
    refresh();
}

void ProSharedVaultRecipientAdditionScreen::clearSearch() {
    // Clearing a filled field emits textChanged and starts the timer, so the timer has to be
    // stopped after this line. The other way round, the pause would still run and set the query
    // again.
    m_field->clear();
    // Cleared at once, without waiting for the pause.
    m_debounce.stop();
    m_candidates->setQuery(QString());
    m_field->setFocus();
}

void ProSharedVaultRecipientAdditionScreen::refresh() {
    // Follows the query and not the field, so while typing the button appears only after the
    // pause.
    m_clear->setVisible(!m_candidates->query().isEmpty());

    const AsyncValue<QStringList> &value = m_candidates->value();
    // Either the spinner or the failure is visible, and only while there is no data to list.
    m_state->setVisible(!value.hasData());
    if (value.isLoading()) {
        m_state->setCurrentIndex(0);
    } else if (value.hasError()) {
        m_state->setCurrentIndex(1);
        m_errorText->setText(TrelvaneCoreExceptionTranslations::t(m_candidates->error()));
    }

    QList<RecipientAdditionModel::Row> rows;
    if (value.hasData()) {
        const QStringList found = value.data.value_or(QStringList());
        if (found.isEmpty()) {
            // Depends on the search result alone, so this message can stand above addresses picked
            // in earlier searches.
            rows.append({Kind::message,
                         m_candidates->query().size() >= RecipientCandidates::kMinimumQueryLength
                             ? tr("No result.")
                             : tr("Please type more than 3 characters")});
        }
        // Picked addresses are left out here because they are added below, which keeps each one on
        // a single row. With a, b and c found, b already a recipient, and c and d picked, the rows
        // are a (candidate), b (recipient), c (selected), d (selected).
        for (const QString &address : found) {
            if (m_selection.contains(address)) {
                continue;
            }
            rows.append({m_currentRecipients.contains(address) ? Kind::recipient : Kind::candidate,
                         address});
        }
    }
    // Added whatever the search gave, so picks stay visible and can be undone under another query
    // or during a failure.
    for (const QString &address : m_selection) {
        rows.append({Kind::selected, address});
    }
    // Read before setRows(), whose reset clears the view's current index. The row number is then
    // restored within the new range: row 4 of a list cut to 3 rows becomes min(4, 2) = 2.
    const int current = m_list->currentIndex().row();
    m_model->setRows(std::move(rows));
    if (current >= 0 && m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(std::min(current, m_model->rowCount() - 1)));
    }

    const int count = int(m_selection.size());
    m_add->setVisible(count > 0);
    if (count > 0) {
        const QString text = tr("Add %n user(s)", nullptr, count);
        m_add->setText(text);
        m_add->setAccessibleName(text);
        // The new text can change the button's width, so its position is worked out again.
        placeAddButton();
    }
}

void ProSharedVaultRecipientAdditionScreen::toggle(int row) {
    // The row is -1 when a key is pressed in the list while no row is current.
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const RecipientAdditionModel::Row picked = m_model->rows()[row];
    if (picked.kind == Kind::candidate) {
        m_selection.append(picked.text);
    } else if (picked.kind == Kind::selected) {
        // The address comes back as a candidate only if the present search result still contains
        // it.
        m_selection.removeAll(picked.text);
    } else {
        return;
    }
    refresh();
}

QCoro::Task<void> ProSharedVaultRecipientAdditionScreen::submit() {
    if (m_selection.isEmpty() || m_submitting) {
        co_return;
    }
    // The page may be closed during either wait below. The coroutine therefore goes on with these
    // copies and tests `self` before touching a member.
    QPointer<ProSharedVaultRecipientAdditionScreen> self(this);
    AppContext &app = this->app();
    const QStringList addresses = m_selection;
    const QString name = m_displayName;
    const std::int64_t sharedVaultId = m_sharedVaultId;
    const QString message =
        m_isSingleItem
            ? tr("You are about to give :\n\n%1\n\n access to %2. Proceed?")
                  .arg(addresses.join(u'\n'), name)
            : tr("You are about to give :\n\n%1\n\n access to shared folder %2. Proceed?")
                  .arg(addresses.join(u'\n'), name);
    const QString cancel = QLocale().toUpper(tr("Cancel"));
    const QString proceed = QLocale().toUpper(tr("Proceed"));
    const QString title = tr("Warning");
    // Set before the first suspension, so another press of the button during the dialog does
    // nothing.
    m_submitting = true;
    const bool confirmed = co_await showConfirmationDialog(this, cancel, message, proceed, title);
    if (!self) {
        co_return;
    }
    // Released before the next test, so that a cancelled dialog leaves the page ready for another
    // attempt.
    self->m_submitting = false;
    if (!confirmed || !app.navigator().shows(self.data())) {
        co_return;
    }

    // Every invitation is started before the first is awaited: they run together.
    const CurrentVault vault = app.currentVault();
    std::shared_ptr<RedEvoraOrchestrator> controller;
    std::exception_ptr noController;
    // A failed lookup is kept and not thrown on, so that it is reported for each address like a
    // refused invitation.
    try {
        controller = TrelvaneCore::instance(app.core()).redEvora(vault.index);
    } catch (...) {
        noController = std::current_exception();
    }
    std::vector<QCoro::Task<Outcome<void>>> invitations;
    for (const QString &address : addresses) {
        if (controller) {
            invitations.push_back(
                toEither(controller->inviteRecipientToSharedVault(sharedVaultId, address)));
        }
    }
    QList<std::optional<CoreFailure>> failures;
    if (controller) {
        self->m_submitting = true;
        auto collected = awaitInOrder(std::move(invitations));
        auto waited = co_await runWithLoading(std::move(collected));
        // `failures` must have one entry for each address, because the loop below indexes both
        // lists with the same i. If the wait itself fails, its failure is repeated: three
        // addresses give three equal entries.
        failures = waited.isSuccess()
                       ? waited.value()
                       : QList<std::optional<CoreFailure>>(addresses.size(), waited.failure());
        // Tested again, as the page may have gone while the invitations ran; the results are
        // reported either way.
        if (self) {
            self->m_submitting = false;
        }
    } else {
        failures =
            QList<std::optional<CoreFailure>>(addresses.size(), CoreFailure::of(noController));
    }

    QList<QPair<QString, NotificationType>> toasts;
    bool allDone = true;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // An entry without a value means success. With two addresses and a failure on the second,
        // the toasts are one success and one error, and `allDone` becomes false.
        if (failures[i]) {
            allDone = false;
            toasts.append(
                {ProSharedVaultRecipientAdditionScreen::tr("Cannot give access to %1 : %2")
                     .arg(addresses[i], name),
                 NotificationType::error});
        } else {
            toasts.append({ProSharedVaultRecipientAdditionScreen::tr("Access granted to %1")
                               .arg(addresses[i]),
                           NotificationType::success});
        }
    }
    TrelvaneNotifications::notifyMultiple(toasts);
    if (!allDone) {
        co_return;
    }
    // Makes the members page, which listens to this list, show the new recipients.
    ProSharedVaultRecipientLists::of(app.core()).invalidate(vault.index, sharedVaultId);
    if (self && app.navigator().shows(self.data())) {
        Screen *page = self.data();
        // Matches this very page by its address, not whichever one is on top. It may be destroyed
        // by this, so nothing after it uses the page.
        app.navigator().removeIf([page](Screen *shown) { return shown == page; });
    }
}

bool ProSharedVaultRecipientAdditionScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) {
        return AppBarScreen::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // Greyed rows cannot be current: the keyboard moves between the others.
    const auto enabledRows = [this](int from, int to, int step) {
        // Walks from `from` up to but not including `to`, and gives the first enabled row, or -1
        // when there is none.
        for (int row = from; row != to; row += step) {
            if (m_model->flags(m_model->index(row)).testFlag(Qt::ItemIsEnabled)) {
                return row;
            }
        }
        return -1;
    };
    if (watched == m_field && key->key() == Qt::Key_Down) {
        // With rows 0 and 1 greyed and row 2 a candidate, Down in the field goes to row 2. With no
        // enabled row the key goes on to the base class.
        const int first = enabledRows(0, m_model->rowCount(), 1);
        if (first >= 0) {
            m_list->setFocus();
            m_list->setCurrentIndex(m_model->index(first));
            return true;
        }
    }
    if (watched == m_list) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Returning true keeps the key from the view, so one press toggles the row once.
            toggle(m_list->currentIndex().row());
            return true;
        case Qt::Key_Up:
            // Leaves the list only when no enabled row lies above. From row 2 with rows 0 and 1
            // greyed the scan finds nothing and the field gets the focus; with row 0 enabled, the
            // list moves by itself.
            if (enabledRows(m_list->currentIndex().row() - 1, -1, -1) < 0) {
                m_field->setFocus();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return AppBarScreen::eventFilter(watched, event);
}

void ProSharedVaultRecipientAdditionScreen::resizeEvent(QResizeEvent *event) {
    AppBarScreen::resizeEvent(event);
    // The button belongs to no layout, so it has to be moved by hand whenever the page changes
    // size.
    placeAddButton();
}

void ProSharedVaultRecipientAdditionScreen::showEvent(QShowEvent *event) {
    AppBarScreen::showEvent(event);
    // Typing can begin as soon as the page appears, including when it is shown again.
    m_field->setFocus();
}

void ProSharedVaultRecipientAdditionScreen::placeAddButton() {
    // The size has to be settled first, as the position is counted from it. On a page of 400 by
    // 700 with a button of 150 by 48, the corner lands at 400 - 150 - 16 = 234 and 700 - 48 - 16 =
    // 636.
    m_add->adjustSize();
    const int margin = 16;
    m_add->move(width() - m_add->width() - margin, height() - m_add->height() - margin);
    // Keeps the button above the list, which is its sibling and covers the same area.
    m_add->raise();
}

} // namespace trelvane::app
