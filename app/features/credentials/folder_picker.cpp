/*
 * Lets the user choose a folder of the current vault, on its own or as the parent of a new folder.
 * One view lists the folders, disables those that may not be chosen and asks for confirmation
 * before it emits a choice. showFolderPicker hosts it as a layer when another layer is open and as
 * a page otherwise; the host stores the folder in a shared answer, then closes with a result that
 * ends the wait. The view rebuilds its rows when its item lists change, so a choice is checked
 * again after the confirmation. The form field opens the same picker for the creation dialog.
 */
#include "app/features/credentials/folder_picker.h"

#include "app/dialogs/shared_dialog.h"
#include "app/dialogs/shared_dialogs.h"
#include "app/features/credentials/credential_tiles.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/credentials/vault_access.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/accessible_press.h"
#include "app/widgets/accessible_rows.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/folder_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelvane::app {

namespace {

constexpr int kChevronSize = 24;
// The chevron's column at the right of a row.
constexpr int kTrailingWidth = kChevronSize + 16;

QString rootFolderName() {
    return FolderPickerView::tr("Root folder");
}

// The picker reads the folders and item counts only: no password is rated for it.
std::unique_ptr<ItemLists> folderLists(AppContext &app) {
    // The rater goes in before the vault, so it is already in place when setCurrentVault runs. The
    // view keeps the returned lists and listens for their changes, while currentFlatFolderList
    // drops them after one reading.
    auto lists = std::make_unique<ItemLists>(app.core(), CurrentVault{});
    lists->setRater([](const InternetAccountState &, int) { return Strength::unknown; });
    lists->setCurrentVault(app.currentVault());
    return lists;
}

// No filter is applied: the picker offers the whole tree, flattened into one list whose rows carry
// their depth.
CredentialRows flatFolders(const ItemLists &lists) {
    return flatFolderList(buildRawFolderTree(
        rootFolderName(), lists.folders(), lists.internetAccounts(), lists.connectorAccounts(),
        lists.secureCodes(), CredentialFilter::none(), QString()));
}

// std::get throws when the row holds something other than a folder, so this is meant for rows that
// come from flatFolders().
const FolderForDisplay &folderOf(const CredentialElementWithDepthAndFoldState &row) {
    return std::get<FolderForDisplay>(row.element);
}

// Paints a row from the model's own folder and disabled state rather than from the display text,
// which the model still supplies for accessibility.
class FolderRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        // The height is the same for each row, which setUniformItemSizes(true) on the list relies
        // on.
        return {option.rect.width(), tiles::kFolderRowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // folderAt() and isDisabled() are not part of the generic model interface, so the delegate
        // needs a FolderPickerModel directly; with a proxy model in between, the rows would stay
        // unpainted.
        const auto *model = qobject_cast<const FolderPickerModel *>(index.model());
        if (!model) {
            return;
        }
        const bool disabled = model->isDisabled(index.row());
        painter->save();
        // Disabled rows get no highlight. Focus wins over hover: alpha 36 of 255, about 14 %,
        // against 18, about 7 %.
        if (!disabled && (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))) {
            QColor hover(tiles::kPrimary);
            hover.setAlpha((option.state & QStyle::State_HasFocus) ? 36 : 18);
            painter->fillRect(option.rect, hover);
        }
        FolderTileLook look;
        look.folded = false;
        look.depth = index.data(FolderPickerModel::DepthRole).toInt();
        look.disabled = disabled;
        look.trailingWidth = kTrailingWidth;
        paintFolderTile(*painter, option.rect, model->folderAt(index.row()), look);
        // For a row from x 0, 300 wide, right() is 299 and the icon runs from 299 - 40 + 8 = 267
        // to 290, inside the 40 pixels kept free by trailingWidth. The + 1 balances the rounding
        // of center(): in a row 48 high from y 0 it gives 23, so the icon starts at 23 - 12 + 1 =
        // 12, with 12 pixels above and below.
        const QRect chevron(option.rect.right() - kTrailingWidth + 8,
                            option.rect.center().y() - kChevronSize / 2 + 1, kChevronSize,
                            kChevronSize);
        controlIcons::chevronRight(disabled ? QColor(tiles::kDisabledGrey) : colors::primary)
            .paint(painter, chevron);
        painter->restore();
    }
};

// Enter on the current row taps it, as a click does.
class FolderList : public QListView {
  public:
    FolderList(std::function<void(int)> onTap, QWidget *parent)
        : QListView(parent), m_onTap(std::move(onTap)) {}

  protected:
    void keyPressEvent(QKeyEvent *event) override {
        // Without a valid current row the key goes on to QListView. Whether the row may be chosen
        // is left to the callback.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            currentIndex().isValid()) {
            event->accept();
            m_onTap(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(event);
    }

  private:
    std::function<void(int)> m_onTap;
};

// Draws a FolderIcon that is not shown on screen into a picture of twice its size; the device
// pixel ratio of 2 keeps the logical size and adds detail for dense screens. The transparent fill,
// and DrawChildren without DrawWindowBackground, keep the widget's background out of the icon.
QIcon folderIcon(const QString &folderId, bool isSharedVault) {
    FolderIcon widget(folderId, isSharedVault, false);
    widget.resize(FolderIcon::kDefaultSize, FolderIcon::kDefaultSize);
    QPixmap picture(widget.size() * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(picture);
}

} // namespace

// A single reading: the lists go away on return, so later changes of the vault are not reported to
// the caller.
CredentialRows currentFlatFolderList(AppContext &app) {
    return flatFolders(*folderLists(app));
}

// Starts from the caller's ids and adds to them row by row. With canPickSharedFolders false, an id
// such as "a/b" is disabled even for its owner; with it true, amIOwner decides. For an ordinary
// folder outside shared vaults amIOwner is not called, and the caller's set alone counts. Ids that
// match no row stay in the set without effect.
QSet<QString> folderPickerDisabledIds(const CredentialRows &rows, bool canPickSharedFolders,
                                      const QSet<QString> &disabledFolderIDs,
                                      const std::function<bool(const QString &)> &amIOwner) {
    QSet<QString> disabled = disabledFolderIDs;
    for (const auto &row : rows) {
        const QString &id = row.state().id();
        const bool inSharedVault = id.contains(QLatin1Char('/'));
        if (!canPickSharedFolders && inSharedVault) {
            disabled.insert(id);
        }
        // Only owners may put things into a shared vault.
        const auto *folder = std::get_if<FolderForDisplay>(&row.element);
        const bool isSharedVault = folder && folder->isSharedVault();
        if ((inSharedVault || isSharedVault) && !amIOwner(id)) {
            disabled.insert(id);
        }
    }
    return disabled;
}

// --- the model ---------------------------------------------------------------------------------

void FolderPickerModel::setRows(CredentialRows rows, QSet<QString> disabled) {
    // Rows and disabled ids change inside one reset, so no view sees new rows with old ids. The
    // reset also drops the current index of an attached view, which refresh() sets again.
    beginResetModel();
    m_rows = std::move(rows);
    m_disabled = std::move(disabled);
    endResetModel();
}

// The row must be in range. The reference points into m_rows and is good until the next setRows(),
// so code that waits has to copy what it needs first.
const FolderForDisplay &FolderPickerModel::folderAt(int row) const {
    return folderOf(m_rows.at(row));
}

bool FolderPickerModel::isDisabled(int row) const {
    // A row outside the list counts as disabled; the range tests come first and keep at() from
    // being called on it.
    return row < 0 || row >= m_rows.size() || m_disabled.contains(m_rows.at(row).state().id());
}

int FolderPickerModel::rowOf(const QString &folderId) const {
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).state().id() == folderId) {
            return row;
        }
    }
    // confirm() relies on -1 to learn that the tapped folder has gone in the meantime.
    return -1;
}

int FolderPickerModel::rowCount(const QModelIndex &parent) const {
    // Qt asks for the children of rows too; in a flat list a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

// The two custom roles serve this code itself: refresh() reads FolderIdRole to find the current
// folder again, and the delegate reads DepthRole.
QVariant FolderPickerModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const auto &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return folderOf(row).nameWithChildrenCount();
    case FolderIdRole:
        return row.state().id();
    case DepthRole:
        return row.depth;
    default:
        return {};
    }
}

// Without flags the view itself treats the row as disabled for mouse and keyboard; tap() tests
// again for calls that reach it by another way.
Qt::ItemFlags FolderPickerModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || isDisabled(index.row())) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- the page ----------------------------------------------------------------------------------

FolderPickerView::FolderPickerView(AppContext &app, bool canPickSharedFolders,
                                   QSet<QString> disabledFolderIDs, QWidget *parent)
    : QWidget(parent), m_app(app), m_canPickSharedFolders(canPickSharedFolders),
      m_disabledFolderIDs(std::move(disabledFolderIDs)), m_items(folderLists(app)) {
    setObjectName(QStringLiteral("folderPicker"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("folderPickerAppBar"));
    bar->setAutoFillBackground(true);
    // The selector limits the background to the bar itself, leaving its button and title alone; it
    // must match the object name set above.
    bar->setStyleSheet(
        QStringLiteral("#folderPickerAppBar { background: %1; }").arg(colors::surface.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("folderPickerBack"));
    back->setIcon(controlIcons::arrowBack(colors::primary));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(tr("Back"));
    back->setAccessibleName(tr("Back"));
    connect(back, &QToolButton::clicked, this, &FolderPickerView::backRequested);
    barRow->addWidget(back);
    auto *title = new QLabel(tr("Pick a folder"), bar);
    title->setObjectName(QStringLiteral("folderPickerTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setProperty("role", QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    barRow->addWidget(title, 1);
    layout->addWidget(bar);

    m_model = new FolderPickerModel(this);
    // Keys, clicks and accessible presses all end in tap(), which holds the checks.
    m_list = new FolderList([this](int row) { tap(row); }, this);
    m_list->setObjectName(QStringLiteral("folderPickerList"));
    m_list->setAccessibleName(tr("Pick a folder"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FolderRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // Nothing is selected: a tap asks for confirmation at once, and the current index marks the
    // keyboard's row.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) {
            tap(index.row());
        }
    });
    setAccessibleRows(m_list, {.press = [this](int row) { tap(row); },
                               .pressable = [this](int row) { return !m_model->isDisabled(row); }});
    layout->addWidget(m_list, 1);

    // Connected after the model and the list exist, since refresh() uses both; the direct call
    // that follows does the first fill.
    connect(m_items.get(), &ItemLists::changed, this, &FolderPickerView::refresh);
    refresh();
    setFocusProxy(m_list);
    if (m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(0));
    }
}

FolderPickerView::~FolderPickerView() = default;

void FolderPickerView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The keyboard can choose at once.
    m_list->setFocus(Qt::OtherFocusReason);
}

void FolderPickerView::refresh() {
    // Read before setRows(), whose reset clears the current index.
    const QString current = m_list->currentIndex().data(FolderPickerModel::FolderIdRole).toString();
    CredentialRows rows = flatFolders(*m_items);
    CoreContext &core = m_app.core();
    // Taken from the lists rather than from the app, so that the ownership test and the rows speak
    // of the same vault.
    const CurrentVault vault = m_items->currentVault();
    QSet<QString> disabled = folderPickerDisabledIds(
        rows, m_canPickSharedFolders, m_disabledFolderIDs,
        [&core, vault](const QString &id) { return amIOwner(core, vault, id); });
    m_model->setRows(std::move(rows), std::move(disabled));
    // The keyboard stays on the same folder across changes of the vault.
    const int row = std::max(0, m_model->rowOf(current));
    if (row < m_model->rowCount()) {
        m_list->setCurrentIndex(m_model->index(row));
    }
}

// m_asking drops further taps while a confirmation is open. Callers pass plain row numbers, so
// range and disabled state are tested here.
void FolderPickerView::tap(int row) {
    if (m_asking || row < 0 || row >= m_model->rowCount() || m_model->isDisabled(row)) {
        return;
    }
    const FolderForDisplay &folder = m_model->folderAt(row);
    // The id and the name are copied into the coroutine: `folder` refers into the model and would
    // dangle if the rows were replaced while the dialog is open.
    runDetached(m_app.core(), confirm(folder.id(), folder.name()));
}

QCoro::Task<void> FolderPickerView::confirm(QString folderId, QString name) {
    QPointer<FolderPickerView> self(this);
    m_asking = true;
    QString cancel = tr("Cancel");
    QString message = tr("Pick folder \"%1\"?").arg(name);
    QString ok = tr("OK");
    const bool confirmed =
        co_await showConfirmationDialog(this, std::move(cancel), std::move(message), std::move(ok));
    // The view can be deleted during the wait; after that not even m_asking may be touched.
    if (!self) {
        co_return;
    }
    // Cleared whatever the answer was, so that another row can be tapped after a refusal.
    m_asking = false;
    // The row must still be there, and still open to a choice, once the user has answered.
    const int row = m_model->rowOf(folderId);
    if (!confirmed || row < 0 || m_model->isDisabled(row)) {
        co_return;
    }
    // Sends the folder as the model holds it now: one renamed during the question carries its new
    // name. It comes last because a receiver may close the view.
    emit picked(m_model->folderAt(row));
}

FolderPickerScreen::FolderPickerScreen(AppContext &app, bool canPickSharedFolders,
                                       QSet<QString> disabledFolderIDs,
                                       std::shared_ptr<std::optional<FolderForDisplay>> answer,
                                       QWidget *parent)
    : Screen(parent),
      m_view(new FolderPickerView(app, canPickSharedFolders, std::move(disabledFolderIDs), this)) {
    setObjectName(QStringLiteral("folderPickerScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    connect(m_view, &FolderPickerView::backRequested, this, [this, &app] {
        // With another page on top, a pop would take that one away instead of this.
        if (app.navigator().current() == this) {
            app.navigator().maybePop();
        }
    });
    connect(m_view, &FolderPickerView::picked, this,
            [this, &app, answer](const FolderForDisplay &folder) {
                // The answer is written before pop(true), as the pop leads to the result
                // showFolderPicker waits for. This handler and that coroutine share the pointer,
                // so the folder outlives the page.
                if (app.navigator().current() == this) {
                    *answer = folder;
                    app.navigator().pop(true);
                }
            });
}

FolderPickerLayer::FolderPickerLayer(AppContext &app, bool canPickSharedFolders,
                                     QSet<QString> disabledFolderIDs,
                                     std::shared_ptr<std::optional<FolderForDisplay>> answer,
                                     QWidget *parent)
    : Layer(Kind::sheet, parent),
      m_view(new FolderPickerView(app, canPickSharedFolders, std::move(disabledFolderIDs), this)) {
    setObjectName(QStringLiteral("folderPickerLayer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &FolderPickerView::backRequested, this, [this] { emit dismissRequested(); });
    connect(m_view, &FolderPickerView::picked, this,
            [this, answer](const FolderForDisplay &folder) {
                *answer = folder;
                // As in the screen, the answer is stored first and the valid result follows.
                finish(true);
            });
}

bool FolderPickerLayer::event(QEvent *event) {
    const bool handled = Layer::event(event);
    // The host places a sheet at the bottom; the picker takes the whole window, as a page does.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::Show) {
        // The resize is queued so that it runs after the current event, when the host may still be
        // placing the layer. The comparison ends the cycle: the resize brings new events, but by
        // then the geometry equals the parent's and nothing more is queued.
        if (parentWidget() && geometry() != parentWidget()->rect()) {
            QMetaObject::invokeMethod(this, &FolderPickerLayer::fillWindow, Qt::QueuedConnection);
        }
    }
    return handled;
}

void FolderPickerLayer::fillWindow() {
    // Tested again because this runs later from the event loop, when the parent may have changed.
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
}

QCoro::Task<std::optional<FolderForDisplay>>
showFolderPicker(AppContext &app, bool canPickSharedFolders, QSet<QString> disabledFolderIDs) {
    // The host's result says merely that a choice was made; the folder itself travels through this
    // shared object.
    auto answer = std::make_shared<std::optional<FolderForDisplay>>();
    QVariant result;
    // Called from inside an open layer, such as the folder creation dialog, the picker becomes a
    // further layer; with none open it is pushed as a page.
    if (app.layers().count() > 0) {
        auto *layer =
            new FolderPickerLayer(app, canPickSharedFolders, std::move(disabledFolderIDs), answer);
        result = co_await app.layers().open(layer, nullptr);
    } else {
        auto *page =
            new FolderPickerScreen(app, canPickSharedFolders, std::move(disabledFolderIDs), answer);
        result = co_await app.navigator().pushForResult(page);
    }
    // Both are needed for a choice: leaving the picker without one leaves `answer` empty, and the
    // caller gets nullopt.
    if (!result.isValid() || !answer->has_value()) {
        co_return std::nullopt;
    }
    co_return *answer;
}

// --- the form field ----------------------------------------------------------------------------

FolderPickerFormField::FolderPickerFormField(AppContext &app, QWidget *parent)
    : QLineEdit(parent), m_app(app) {
    setObjectName(QStringLiteral("folderPickerField"));
    setAccessibleName(labelText());
    // Shows a choice; never typed into, but reached by Tab and opened by the keys.
    setFocusPolicy(Qt::StrongFocus);
    setReadOnly(true);
    setAccessiblePress(this, [this] { openPicker(); });
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    setCursor(Qt::PointingHandCursor);
    // The first row supplies the root's name, kept in m_rootName for later resets; the translated
    // name takes its place when there are no rows.
    const CredentialRows rows = currentFlatFolderList(app);
    m_rootName = rows.isEmpty() ? rootFolderName() : rows.first().state().name();
    // choose() emits nothing, so listeners hear of later picks but not of this initial root.
    choose(kRootFolderId, m_rootName, false);
}

QString FolderPickerFormField::labelText() {
    return tr("Create in folder");
}

QLabel *FolderPickerFormField::createLabel(QWidget *parent) const {
    auto *label = new QLabel(labelText(), parent);
    label->setObjectName(QStringLiteral("folderPickerFieldLabel"));
    label->setTextFormat(Qt::PlainText);
    // setBuddy() takes a non-const widget, hence the cast in this const method. The buddy ties the
    // label to the field for focus and accessibility.
    label->setBuddy(const_cast<FolderPickerFormField *>(this));
    return label;
}

void FolderPickerFormField::choose(const QString &id, const QString &name, bool isSharedVault) {
    m_folderId = id;
    setText(name);
    deselect();
    // setText() leaves the cursor at the end, which would scroll a long name to its tail; position
    // 0 shows its beginning.
    setCursorPosition(0);
    if (m_icon) {
        // removeAction() takes the icon out without deleting it, and addAction() makes a new
        // action on each call, so without the delete the old ones would pile up.
        removeAction(m_icon);
        delete m_icon;
    }
    m_icon = addAction(folderIcon(id, isSharedVault), QLineEdit::LeadingPosition);
}

void FolderPickerFormField::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // The left press does not reach QLineEdit, so it neither places a cursor nor starts a
    // selection in the text.
    event->accept();
    openPicker();
}

void FolderPickerFormField::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // The first group of keys counts without modifiers, Down with Alt alone, as is usual for combo
    // boxes. Plain Down, for example, goes on to QLineEdit.
    const bool opens = ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                         key == Qt::Key_F4) &&
                        event->modifiers() == Qt::NoModifier) ||
                       (key == Qt::Key_Down && event->modifiers() == Qt::AltModifier);
    if (opens) {
        event->accept();
        openPicker();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FolderPickerFormField::openPicker() {
    // Presses made while a picker is open are dropped; pick() clears the flag once it has an
    // answer.
    if (m_picking) {
        return;
    }
    runDetached(m_app.core(), pick());
}

QCoro::Task<void> FolderPickerFormField::pick() {
    QPointer<FolderPickerFormField> self(this);
    m_picking = true;
    clearFocus();
    const std::optional<FolderForDisplay> chosen = co_await showFolderPicker(m_app);
    // The field may have been deleted while the picker was open, so no member is used before this
    // test.
    if (!self) {
        co_return;
    }
    m_picking = false;
    // Leaving the picker without a choice puts the field back on the root, whatever it showed
    // before. changed() is emitted in both cases, so listeners stay in step with the text.
    if (chosen) {
        choose(chosen->id(), chosen->name(), chosen->isSharedVault());
    } else {
        choose(kRootFolderId, m_rootName, false);
    }
    emit changed(m_folderId);
}

// --- the creation dialog -----------------------------------------------------------------------

QCoro::Task<std::optional<FolderCreation>> showFolderCreationDialog(AppContext &app, QWidget *owner,
                                                                    bool showFolderPicker) {
    auto *dialog = new SharedDialog(QString());
    dialog->setObjectName(QStringLiteral("folderCreationDialog"));
    const QString nameLabel = FolderPickerView::tr("Folder name");
    dialog->setAccessibleName(nameLabel);
    dialog->setDismissible(false);
    const RequiredTextField name =
        addRequiredTextField(dialog, nameLabel, QStringLiteral("folderCreationName"));
    name.field->setInputMethodHints(Qt::ImhNoPredictiveText);

    // The parent lives as long as the dialog.
    auto parentId = std::make_shared<QString>(kRootFolderId);
    // Without the field, parentId keeps kRootFolderId, and that is the parent returned.
    if (showFolderPicker) {
        auto *parentField = new FolderPickerFormField(app, dialog);
        auto *parentForm = new QVBoxLayout;
        parentForm->setSpacing(4);
        parentForm->addSpacing(8);
        parentForm->addWidget(parentField->createLabel(dialog));
        parentForm->addWidget(parentField);
        dialog->body()->addLayout(parentForm);
        // The dialog is the context, so the connection ends with it, while the coroutine's own
        // share of parentId can still be read after the dialog has closed.
        QObject::connect(parentField, &FolderPickerFormField::changed, dialog,
                         [parentId](const QString &id) { *parentId = id; });
    }

    // Cancel answers with an invalid QVariant, which the isValid() test below turns into nullopt.
    dialog->addButton(FolderPickerView::tr("Cancel"), QVariant(),
                      QStringLiteral("folderCreationCancel"));
    QPushButton *save =
        dialog->addActionButton(FolderPickerView::tr("Save"), QStringLiteral("folderCreationSave"));
    submitRequiredText(dialog, save, name);
    const QVariant answer = co_await app.layers().open(dialog, owner);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    FolderCreation creation;
    // The dialog's answer carries the name alone; the parent comes from parentId, which holds the
    // last id sent by changed().
    creation.name = answer.toString();
    creation.parentID = *parentId;
    co_return creation;
}

} // namespace trelvane::app
