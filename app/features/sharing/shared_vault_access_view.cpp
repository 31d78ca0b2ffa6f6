/*
 * Shows who has access to a shared vault and lets the user ask for changes to those rights. The
 * widget switches between a loading, a failure and a member page; showMembers() stores the rows,
 * works out which have a menu, then resizes the list and repositions the buttons that depend on
 * it. A click on the painted dots, a key, a right click and the accessible button all end in
 * openMenu(), which builds its entries from the user's and the row's ownership. The choice leaves
 * as the signal actionRequested, carrying a copy of the member; the view itself changes no
 * membership. confirmMemberAction() is a separate step that words the question for an action and
 * returns the dialog's answer.
 */
#include "app/features/sharing/shared_vault_access_view.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_rows.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {
namespace {

// Space kept free under the last row so that the floating button does not cover it once scrolled
// to the end: the button takes 56 plus a margin of 16, so 72 of these 96 pixels, which leaves 24
// clear.
constexpr int accessKBottomSpace = 96;
// Side of the square floating button; its style sheet uses half of it, 28, as the corner radius,
// which makes it a circle.
constexpr int accessKAddSize = 56;

// Follows the casing rules of the default QLocale, where QString::toUpper() would ignore the
// language.
QString accessUpper(const QString &text) {
    return QLocale().toUpper(text);
}

// The member's label with " (me)" on the own row.
QString memberRowText(const SharedVaultMember &member) {
    if (!member.isOwn) {
        return member.label;
    }
    // Only the word "me" goes through translation; the space and the brackets are the same in each
    // language.
    return member.label + QStringLiteral(" (") + SharedVaultAccessView::tr("me") +
           QStringLiteral(")");
}

// Paints the confirm button of the dialog just opened: red for the destructive actions, orange
// for the changes of rights. `asWritten`: a label the dialog must not shout.
void paintConfirm(SharedVaultMemberAction action, const std::optional<QString> &asWritten) {
    // The dialog is found as the topmost layer, so this must run while the dialog is open and
    // before another layer covers it. Without a layer or a button of the expected object name, the
    // dialog simply keeps its default look.
    Layer *layer = globalAppRef().layers().top();
    if (!layer) {
        return;
    }
    auto *button = layer->findChild<QPushButton *>(QStringLiteral("confirmationConfirm"));
    if (!button) {
        return;
    }
    if (asWritten) {
        button->setText(*asWritten);
    }
    if (action == SharedVaultMemberAction::exclude || action == SharedVaultMemberAction::leave) {
        // The style sheet picks its rule from this dynamic property, and Qt does not re-evaluate
        // such rules when a property changes on a widget already polished; hence the unpolish and
        // polish that follow.
        button->setProperty("variant", QString::fromLatin1(buttonVariant::danger));
        button->style()->unpolish(button);
        button->style()->polish(button);
        return;
    }
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: transparent; color: %1; padding: 6px; }")
            .arg(colors::accent.name()));
}

} // namespace

// Untranslated identifier of an action. openMenu() joins it to the prefix given to the constructor
// to name the menu item, so the prefix "x" gives "x.exclude"; changing a value here changes those
// object names.
QString memberActionValue(SharedVaultMemberAction action) {
    switch (action) {
    case SharedVaultMemberAction::exclude:
        return QStringLiteral("exclude");
    case SharedVaultMemberAction::leave:
        return QStringLiteral("leave");
    case SharedVaultMemberAction::makeOwner:
        return QStringLiteral("makeOwner");
    case SharedVaultMemberAction::makeNotOwner:
        return QStringLiteral("makeNotOwner");
    }
    return {};
}

// Owners can act on each row, other members only on their own. This must stay in step with
// memberMenuEntries(): it is true exactly when that function returns at least one entry, so no row
// shows dots that open an empty menu.
bool memberRowHasMenu(bool userIsOwner, bool rowIsOwn) {
    return userIsOwner || rowIsOwn;
}

// Builds the menu in display order; an entry without an action stands for the separator. An owner
// on another member who is not an owner gets makeOwner, separator, exclude. A sole owner on their
// own row gets makeNotOwner and leave, both disabled, around the separator. A member who is not an
// owner gets only leave, on their own row.
QList<MemberMenuEntry> memberMenuEntries(bool userIsOwner, bool rowIsOwn, bool rowIsOwner,
                                         bool userIsOnlyOwner) {
    using A = SharedVaultMemberAction;
    QList<MemberMenuEntry> entries;
    if (userIsOwner && rowIsOwner) {
        // Shown but disabled for the only owner, so that the vault is not left without one; the
        // entry for leaving follows the same rule.
        entries.append({A::makeNotOwner, !userIsOnlyOwner});
    }
    if (userIsOwner && !rowIsOwner) {
        entries.append({A::makeOwner, true});
    }
    if (userIsOwner) {
        entries.append({std::nullopt, true});
    }
    if (userIsOwner && !rowIsOwn) {
        entries.append({A::exclude, true});
    }
    if (rowIsOwn) {
        entries.append({A::leave, !userIsOnlyOwner});
    }
    return entries;
}

// The leading space in two of these texts belongs to the source string, which is the key for the
// translation lookup: trimming it here alone would lose the translation.
QString memberMenuText(SharedVaultMemberAction action) {
    switch (action) {
    case SharedVaultMemberAction::makeNotOwner:
        return SharedVaultAccessView::tr("Remove ownership");
    case SharedVaultMemberAction::makeOwner:
        return SharedVaultAccessView::tr("Make owner");
    case SharedVaultMemberAction::exclude:
        return SharedVaultAccessView::tr(" Exclude from shared vault");
    case SharedVaultMemberAction::leave:
        return SharedVaultAccessView::tr(" Leave shared vault");
    }
    return {};
}

// The French wording names "the contact" instead of the member, so the label is left out there.
// The choice follows the default QLocale, not the translation that is loaded.
QString memberExclusionFailure(const QString &memberLabel) {
    if (QLocale().language() == QLocale::French) {
        return SharedVaultAccessView::tr("Cannot exclude the contact from shared vault");
    }
    return SharedVaultAccessView::tr("Cannot exclude %1 from shared vault").arg(memberLabel);
}

QString sharedVaultAccessesTitle(const QString &displayName) {
    return SharedVaultAccessView::tr("%1 accesses").arg(displayName);
}

// A reset invalidates the indexes views hold, so the list loses its current row here;
// showMembers() notes that member beforehand and selects it again afterwards.
void SharedVaultMemberModel::setMembers(QList<SharedVaultMember> members) {
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
}

int SharedVaultMemberModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_members.size());
}

QVariant SharedVaultMemberModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_members.size()) {
        return {};
    }
    const SharedVaultMember &member = m_members[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return memberRowText(member);
    // The word "Owner" is only painted by the tile, so assistive technologies learn of it through
    // this description.
    case Qt::AccessibleDescriptionRole:
        return member.isOwner ? SharedVaultAccessView::tr("Owner") : QString();
    case Qt::ToolTipRole:
        // The tile may shorten the text in its middle; the tooltip gives the label in full.
        return member.label;
    default:
        return {};
    }
}

// The one definition of where the dots are, in the coordinates of the row given. Painting, the
// click test, the accessible button and the menu's position all use it, so they move together when
// it changes: 4 pixels in from the right edge, centred in the row's height.
QRect SharedVaultMemberTile::menuButtonRect(const QRect &row) {
    return QRect(row.right() - kMenuButtonSide - 4, row.top() + (kRowHeight - kMenuButtonSide) / 2,
                 kMenuButtonSide, kMenuButtonSide);
}

QSize SharedVaultMemberTile::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &) const {
    // fitList() multiplies this same height by the number of rows, so a row of another height
    // would be cut off or leave a gap.
    return QSize(option.rect.width(), kRowHeight);
}

void SharedVaultMemberTile::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    // The tile reads whole members rather than roles, so it needs the model directly: behind a
    // proxy model the cast fails and nothing is painted.
    const auto *model = qobject_cast<const SharedVaultMemberModel *>(index.model());
    if (!model) {
        return;
    }
    const SharedVaultMember &member = model->members()[index.row()];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_Selected || option.state & QStyle::State_MouseOver) {
        painter->fillRect(row, QColor(0xF5, 0xF7, 0xFA));
    }
    // A separating line under each row but the last: with three rows, under rows 0 and 1.
    if (index.row() + 1 < model->rowCount()) {
        painter->setPen(QColor(0xE0, 0xE0, 0xE0));
        painter->drawLine(row.bottomLeft(), row.bottomRight());
    }
    const QRect menu = menuButtonRect(row);
    // Right limit of the space still free. The row is filled from the right, first the dots, then
    // "Owner", and the name gets what remains. For a row from x = 0 to 399 without a menu it
    // starts at 383; an "Owner" 50 wide is drawn from 333 and moves the limit to 317, which leaves
    // the name 301 pixels from x = 16.
    int right = row.right() - 16;
    if (member.hasMenu) {
        Assets::icons::moreVert.icon(colors::primary).paint(painter, menu.adjusted(8, 8, -8, -8));
        right = menu.left() - 4;
    }
    if (member.isOwner) {
        QFont ownerFont = option.font;
        ownerFont.setPixelSize(14);
        ownerFont.setBold(true);
        painter->setFont(ownerFont);
        const QString owner = SharedVaultAccessView::tr("Owner");
        const int width = QFontMetrics(ownerFont).horizontalAdvance(owner);
        painter->setPen(colors::accent);
        painter->drawText(QRect(right - width, row.top(), width, kRowHeight),
                          Qt::AlignVCenter | Qt::AlignRight, owner);
        right -= width + 16;
    }
    const int left = row.left() + 16;
    // On a very narrow row the limit can pass the left margin; a negative width is brought to 0.
    const int available = std::max(0, right - left);
    QFont font = option.font;
    font.setPixelSize(15);
    painter->setFont(font);
    painter->setPen(colors::primary);
    painter->drawText(
        QRect(left, row.top(), available, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(memberRowText(member), Qt::ElideMiddle, available));
    painter->restore();
}

bool SharedVaultMemberTile::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option,
                                        const QModelIndex &index) {
    // Reacts to the release of the left button within the dots' rectangle, which is larger than
    // the icon drawn in it. Returning true tells the view that the event is handled; other events
    // keep the default treatment.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton &&
            menuButtonRect(option.rect).contains(mouse->position().toPoint())) {
            emit menuRequested(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Builds the three pages once; the show functions only switch between them and fill them. The
// floating button is a child of the view itself, not of the scrolled page, so it stays in its
// corner while the rows scroll.
SharedVaultAccessView::SharedVaultAccessView(QString actionPrefix, QString addTooltip,
                                             QWidget *parent)
    : QWidget(parent), m_actionPrefix(std::move(actionPrefix)) {
    setObjectName(QStringLiteral("sharedVaultAccess"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_loading = new QWidget(m_pages);
    m_loading->setObjectName(QStringLiteral("sharedVaultAccessLoading"));
    auto *loadingLayout = new QVBoxLayout(m_loading);
    auto *spinner = new Loading(colors::primary, m_loading);
    spinner->setAccessibleName(tr("Loading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_pages->addWidget(m_loading);

    m_failure = new QWidget(m_pages);
    m_failure->setObjectName(QStringLiteral("sharedVaultAccessFailure"));
    auto *failureLayout = new QVBoxLayout(m_failure);
    failureLayout->addStretch();
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(QStringLiteral("sharedVaultAccessFailureText"));
    // The text comes from the caller: as plain text, any markup in it is shown literally instead
    // of being interpreted.
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    m_failureText->setContentsMargins(16, 16, 16, 16);
    failureLayout->addWidget(m_failureText);
    m_retry = new QPushButton(tr("Retry"), m_failure);
    m_retry->setObjectName(QStringLiteral("sharedVaultAccessRetry"));
    m_retry->setAccessibleName(m_retry->text());
    // Outlined: the teal border and text on nothing.
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: "
                                          "%1; border: 1px solid %1; }"
                                          "QPushButton:hover { background-color: "
                                          "rgba(0, 171, 169, 20); }")
                               .arg(colors::secondary.name()));
    connect(m_retry, &QPushButton::clicked, this, &SharedVaultAccessView::retryRequested);
    failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    failureLayout->addStretch();
    m_pages->addWidget(m_failure);

    auto *scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("sharedVaultAccessScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_data = scroll;
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, accessKBottomSpace);
    m_model = new SharedVaultMemberModel(this);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("sharedVaultMembers"));
    m_list->setAccessibleName(tr("Members"));
    m_list->setModel(m_model);
    auto *tile = new SharedVaultMemberTile(m_list);
    m_list->setItemDelegate(tile);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The menu comes from the events below: the Menu key, Shift+F10 and a right click.
    m_list->setContextMenuPolicy(Qt::PreventContextMenu);
    // Both are watched because key presses reach the list, which holds the focus, while mouse
    // events reach its viewport. Event filters run before the widget applies its context menu
    // policy, so eventFilter() still sees the context menu events.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list);
    column->addStretch(1);
    scroll->setWidget(content);
    m_pages->addWidget(scroll);

    connect(tile, &SharedVaultMemberTile::menuRequested, this,
            [this](const QModelIndex &index) { openMenu(index.row()); });
    setAccessibleRows(m_list,
                      {.showMenu = [this](int row) { openMenu(row); },
                       .hasMenu = [this](int row) { return m_model->members()[row].hasMenu; }});

    // A real button over the current row's painted dots: the way in for assistive technologies.
    m_rowMenuButton = new QToolButton(m_list->viewport());
    m_rowMenuButton->setObjectName(QStringLiteral("sharedVaultMemberMenuButton"));
    m_rowMenuButton->setIcon(Assets::icons::moreVert.icon(colors::primary));
    m_rowMenuButton->setIconSize(QSize(24, 24));
    m_rowMenuButton->setAutoRaise(true);
    m_rowMenuButton->setFixedSize(SharedVaultMemberTile::kMenuButtonSide,
                                  SharedVaultMemberTile::kMenuButtonSide);
    m_rowMenuButton->setToolTip(tr("Member actions"));
    m_rowMenuButton->setAccessibleName(tr("Member actions"));
    m_rowMenuButton->hide();
    // With no current row the index is invalid and its row is -1, which openMenu() ignores.
    connect(m_rowMenuButton, &QToolButton::clicked, this,
            [this] { openMenu(m_list->currentIndex().row()); });
    // Must come after setModel(), which gives the list a new selection model; a connection made to
    // an earlier one would not follow this list's current row.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { placeRowMenuButton(); });

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("sharedVaultAddRecipient"));
    m_add->setFixedSize(accessKAddSize, accessKAddSize);
    m_add->setIcon(Assets::icons::userPlus.icon(Qt::white));
    m_add->setIconSize(QSize(28, 28));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setToolTip(addTooltip);
    m_add->setAccessibleName(addTooltip.trimmed());
    m_add->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                        "border-radius: %2px; }")
                             .arg(colors::secondary.name())
                             .arg(accessKAddSize / 2));
    connect(m_add, &QToolButton::clicked, this, &SharedVaultAccessView::addRequested);
    m_add->hide();
    // Needs the pages and the add button to exist, so it comes last. The view starts in the
    // loading state.
    showLoading();
}

SharedVaultAccessView::~SharedVaultAccessView() {
    // The menu has no parent, so destroying the view would not delete it. The pointer is null when
    // no menu is left, and deleting null does nothing.
    delete m_menu.data();
}

// Closes an open menu, since the rows it belongs to are about to be hidden. The add button is
// hidden as in the failure and empty states; only showMembers() can show it.
void SharedVaultAccessView::showLoading() {
    if (m_menu) {
        m_menu->close();
    }
    m_pages->setCurrentWidget(m_loading);
    m_add->hide();
}

void SharedVaultAccessView::showFailure(const QString &text) {
    if (m_menu) {
        m_menu->close();
    }
    m_failureText->setText(text);
    m_pages->setCurrentWidget(m_failure);
    m_add->hide();
}

// The member page without rows and without the add button. Replacing the stored members also drops
// the previous ownership flags, and placeRowMenuButton() then hides the row button as there is no
// current row.
void SharedVaultAccessView::showEmpty() {
    if (m_menu) {
        m_menu->close();
    }
    m_members = {};
    m_model->setMembers({});
    m_pages->setCurrentWidget(m_data);
    m_add->hide();
    fitList();
    placeRowMenuButton();
}

void SharedVaultAccessView::showMembers(const SharedVaultMembers &members) {
    const QModelIndex currentIndex = m_list->currentIndex();
    // The current member is remembered by key, not by row, because a reload may reorder the list.
    // With key 41 on row 2 before and on row 0 after, row 0 becomes current. It must be read
    // before setMembers() replaces the rows.
    const std::optional<std::int64_t> current =
        currentIndex.isValid() && currentIndex.row() < m_model->members().size()
            ? std::optional<std::int64_t>(m_model->members()[currentIndex.row()].key)
            : std::nullopt;
    m_members = members;
    for (SharedVaultMember &row : m_members.rows) {
        // Computed here from the ownership flags, replacing whatever value the caller left in the
        // row; the tile, the accessible rows and openMenu() all rely on it.
        row.hasMenu = memberRowHasMenu(m_members.userIsOwner, row.isOwn);
    }
    m_model->setMembers(m_members.rows);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // If the member is gone, nothing matches and no row is current, so the row button ends up
        // hidden.
        if (current && m_model->members()[row].key == *current) {
            m_list->setCurrentIndex(m_model->index(row));
        }
    }
    m_pages->setCurrentWidget(m_data);
    m_add->setVisible(m_members.userIsOwner);
    // Resize first, then place: the row button's position is taken from the list's layout. The
    // explicit call to placeRowMenuButton() is needed even when no row was selected again, since a
    // model reset clears the current row without emitting currentChanged.
    fitList();
    placeFloating();
    placeRowMenuButton();
}

// Call it after each change of the rows. It relies on the tile giving all rows the same height; an
// empty list keeps a height of 2.
void SharedVaultAccessView::fitList() {
    // Every row shows inside the page's scrolling, the list has none of its own.
    m_list->setFixedHeight(m_model->rowCount() * SharedVaultMemberTile::kRowHeight + 2);
}

// Anchors the button 16 pixels from the bottom right corner: in a view of 400 by 600 it goes to
// (328, 528). No layout manages it, so resizeEvent() has to call this again, and raising it keeps
// it above the pages.
void SharedVaultAccessView::placeFloating() {
    const int margin = 16;
    m_add->move(width() - accessKAddSize - margin, height() - accessKAddSize - margin);
    m_add->raise();
}

// Puts the real button over the current row's dots, or hides it when there is no current row or
// that row has no menu.
void SharedVaultAccessView::placeRowMenuButton() {
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.row() >= m_model->members().size() ||
        !m_model->members()[current.row()].hasMenu) {
        m_rowMenuButton->hide();
        return;
    }
    // visualRect() answers in viewport coordinates, and the button is a child of the viewport, so
    // the position needs no conversion.
    const QRect rect = SharedVaultMemberTile::menuButtonRect(m_list->visualRect(current));
    m_rowMenuButton->move(rect.topLeft());
    m_rowMenuButton->show();
    m_rowMenuButton->raise();
}

// Both buttons are placed by hand relative to a right edge, so a new size has to move them.
void SharedVaultAccessView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFloating();
    placeRowMenuButton();
}

bool SharedVaultAccessView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // F10 counts only with Shift as its sole modifier; other combinations go on to the list.
        if (key->key() == Qt::Key_Menu ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            openMenu(m_list->currentIndex().row());
            return true;
        }
    }
    if ((watched == m_list || watched == m_list->viewport()) &&
        event->type() == QEvent::ContextMenu) {
        const auto *context = static_cast<QContextMenuEvent *>(event);
        // A request from the keyboard concerns the current row, wherever the pointer is.
        if (context->reason() == QContextMenuEvent::Keyboard) {
            openMenu(m_list->currentIndex().row());
        } else {
            // indexAt() expects viewport coordinates, so a position received by the list itself is
            // converted first.
            const QPoint at = watched == m_list
                                  ? m_list->viewport()->mapFrom(m_list, context->pos())
                                  : context->pos();
            const QModelIndex index = m_list->indexAt(at);
            if (index.isValid()) {
                openMenu(index.row());
            }
        }
        // Consumed even when the click hit no row, so that no other context menu appears for it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The common end of all the ways to ask for a menu. Callers may pass any row: one out of range,
// including the -1 of an invalid index, or one without a menu does nothing.
void SharedVaultAccessView::openMenu(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // A copy, because the menu outlives this call and the model may be reset while it is open; the
    // chosen action still carries the member it was opened for.
    const SharedVaultMember member = m_model->members()[row];
    if (!member.hasMenu) {
        return;
    }
    // At most one menu is open at a time; m_menu is about to refer to the new one.
    if (m_menu) {
        m_menu->close();
    }
    // Makes the row current, which also brings the accessible button onto it through
    // currentChanged.
    m_list->setCurrentIndex(m_model->index(row));
    // Without parent: the page's style sheets must not reach it; deleted when closed.
    auto *menu = new ItemMenu();
    menu->setObjectName(QStringLiteral("sharedVaultMemberMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 16px; }"));
    for (const MemberMenuEntry &entry : memberMenuEntries(
             m_members.userIsOwner, member.isOwn, member.isOwner, m_members.userIsOnlyOwner)) {
        if (!entry.action) {
            menu->addSeparator();
            continue;
        }
        const SharedVaultMemberAction action = *entry.action;
        QAction *item = menu->addAction(memberMenuText(action));
        item->setObjectName(m_actionPrefix + u'.' + memberActionValue(action));
        // A forbidden action stays visible but greyed, for instance leaving as the only owner.
        item->setEnabled(entry.enabled);
        QPointer<SharedVaultAccessView> self(this);
        connect(item, &QAction::triggered, this, [self, member, action] {
            if (self) {
                emit self->actionRequested(member, action);
            }
        });
    }
    m_menu = menu;
    const QRect rect =
        SharedVaultMemberTile::menuButtonRect(m_list->visualRect(m_model->index(row)));
    // Aligns the menu's right edge with that of the dots, just below them: if that corner is at x
    // = 500 on the screen and the menu is 220 wide, it opens at x = 280.
    const QPoint at = m_list->viewport()->mapToGlobal(rect.bottomRight());
    menu->popup(QPoint(at.x() - menu->sizeHint().width(), at.y()));
}

// Asks for confirmation and gives back the dialog's answer; carrying out the action is left to the
// caller. The texts are taken by value, so the coroutine holds its own copies while it waits.
QCoro::Task<bool> confirmMemberAction(QWidget *owner, SharedVaultMemberAction action,
                                      QString memberLabel, std::optional<QString> itemName,
                                      bool isPro) {

    const QString cancel = accessUpper(SharedVaultAccessView::tr("Cancel"));
    std::optional<QString> title;
    QString message;
    QString confirm;
    std::optional<QString> warning;
    std::optional<QString> asWritten;
    switch (action) {
    case SharedVaultMemberAction::exclude:
        // The item is named only when there is one and the vault is not professional: "Mail" and
        // "Bob" give "Remove Mail access to Bob ?". Passing both values in one arg() call replaces
        // them in a single pass, so a "%2" inside the item's name is left alone.
        title =
            itemName && !isPro
                ? SharedVaultAccessView::tr("Remove %1 access to %2 ?").arg(*itemName, memberLabel)
                : SharedVaultAccessView::tr("Exclude %1 from shared vault?").arg(memberLabel);
        message = SharedVaultAccessView::tr("He/she will not be able to access it anymore.");
        confirm = accessUpper(SharedVaultAccessView::tr("Exclude"));
        break;
    case SharedVaultMemberAction::leave:
        title = SharedVaultAccessView::tr("Leave this shared vault?");
        message = SharedVaultAccessView::tr("You will not be able to access it anymore.");
        // The professional dialog writes "Leave" as it is.
        confirm = isPro ? SharedVaultAccessView::tr("Leave")
                        : accessUpper(SharedVaultAccessView::tr("Leave"));
        if (isPro) {
            // Copied before confirm is moved into the dialog below; paintConfirm() then writes it
            // back onto the button as it is.
            asWritten = confirm;
        }
        break;
    case SharedVaultMemberAction::makeOwner:
        title = SharedVaultAccessView::tr("Make %1 owner of this shared vault?").arg(memberLabel);
        message = SharedVaultAccessView::tr(
            "He/she will be able to perform potentially destructive actions on "
            "elements of this shared vault.");
        confirm = accessUpper(SharedVaultAccessView::tr("Make owner"));
        // Only a vault holding a single item has a name here, and only that case carries the
        // warning about conversion to a folder.
        if (itemName) {
            warning = SharedVaultAccessView::tr(
                "Caution! if you or another owner of this account/code modifies it "
                "from a version of the application prior to 7.1.0, this "
                "account/shared code will be transformed into a shared folder.");
        }
        break;
    case SharedVaultMemberAction::makeNotOwner:
        // This question has no title: the message alone asks it.
        message =
            SharedVaultAccessView::tr("Remove %1 ownership of this shared vault?").arg(memberLabel);
        confirm = accessUpper(SharedVaultAccessView::tr("Remove ownership"));
        break;
    }
    // A QCoro task starts running when it is called, so the dialog is already open on the next
    // line and its button can be styled. Awaiting it first would delay the styling until after the
    // answer.
    auto asking = showConfirmationDialog(owner, cancel, std::move(message), std::move(confirm),
                                         std::move(title), std::move(warning));
    paintConfirm(action, asWritten);
    co_return co_await std::move(asking);
}

} // namespace trelvane::app
