/*
 * Lists a vault's cards and IBANs as expandable tiles and runs the search, edit and delete actions
 * on them. The tab state holds the query and the filtered items; when the lists or the query
 * change it filters again and signals the view, which passes the items to the list, picks one of
 * three stacked pages and updates the footer. Which tile is open is kept apart from this, in the
 * list. Editing pushes a screen, while deleting runs as a detached coroutine working on copies,
 * because the tile and menu that started it may go before it ends.
 */
#include "app/features/payments/payments_view.h"

#include "app/dialogs/shared_dialogs.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/credentials/item_menu_look.h"
#include "app/features/credentials/vault_access.h"
#include "app/features/payments/credit_card_screens.h"
#include "app/features/payments/iban_screens.h"
#include "app/features/payments/payment_operations.h"
#include "app/features/vault/vault_tab.h"
#include "app/features/vault_controls/footer.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/assets.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "app/widgets/tile_card.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {

namespace payments_view_parts {

// QRgb values read as alpha, red, green, blue: 0xFF00ABA9 is opaque, with red 0, green 171 and
// blue 169.
constexpr QRgb kAddFirstTeal = 0xFF00ABA9;
constexpr QRgb kHintGrey = 0xFFEEEEEE;
// Free space after the last tile.
constexpr int kListEndSpace = 128;
constexpr int kIconSize = 24;

// The owner of dialogs started from a tile: the page it is shown on, which outlives the tile.
QWidget *pageOf(QWidget *widget) {
    // The walk starts at the widget itself, so a page passed in is returned as it is. Without a
    // Screen on the way up the window is used; a null widget gives null.
    for (QWidget *up = widget; up; up = up->parentWidget()) {
        if (qobject_cast<Screen *>(up)) {
            return up;
        }
    }
    return widget ? widget->window() : nullptr;
}

// Arguments come by value: this coroutine may be suspended in co_await, and its own frame then
// keeps the operations and the id alive.
QCoro::Task<void> deleteItem(PaymentOps ops, PaymentElement::Kind kind, QString id) {
    if (kind == PaymentElement::Kind::creditCard) {
        co_await ops.deleteCreditCard(std::move(id));
    } else {
        co_await ops.deleteIban(std::move(id));
    }
}

// A wrapped paragraph of at most `maxLines` lines, its text made smaller (down to a floor) until
// it fits them at the width it is given.
class FittedParagraph : public QLabel {
  public:
    static constexpr int kLargestSize = 12;
    static constexpr int kSmallestSize = 8;

    FittedParagraph(const QString &text, int maxLines, QWidget *parent)
        : QLabel(text, parent), m_maxLines(maxLines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        QFont sized = font();
        sized.setPixelSize(kLargestSize);
        setFont(sized);
    }

  protected:
    // Starts again from the largest size at each resize, so the text grows back when the label
    // widens. If 12 px text had a line spacing of 15 and five lines were allowed, a needed height
    // of 90 would exceed 75, and 11 px would be tried next.
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        const int width = contentsRect().width();
        if (width <= 0) {
            return;
        }
        QFont sized = font();
        int size = kLargestSize;
        // The smallest size is not measured: if 9 is still too tall the loop ends at 8, which is
        // used whatever height it needs.
        for (; size > kSmallestSize; --size) {
            sized.setPixelSize(size);
            const QFontMetrics metrics(sized);
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text());
            if (needed.height() <= metrics.lineSpacing() * m_maxLines) {
                break;
            }
        }
        // setFont asks for a new layout and may so bring another resize; leaving an unchanged size
        // alone lets this settle.
        if (font().pixelSize() != size) {
            sized.setPixelSize(size);
            setFont(sized);
        }
    }

  private:
    int m_maxLines;
};

} // namespace payments_view_parts

// These names are also the object names of the menu entries, by which shownAction finds an entry
// again, so they must stay different from each other.
QString paymentActionName(PaymentAction action) {
    switch (action) {
    case PaymentAction::edit:
        return QStringLiteral("PaymentAction.edit");
    case PaymentAction::delete_:
        return QStringLiteral("PaymentAction.delete");
    }
    return {};
}

// ---- state

PaymentsTabState::PaymentsTabState(CoreContext &core, CurrentVault vault, QObject *parent)
    : QObject(parent), m_lists(std::make_unique<PaymentLists>(core, vault)) {
    connect(m_lists.get(), &PaymentLists::changed, this, &PaymentsTabState::refilter);
    // Filtered without a signal, as nobody can be connected to this object yet; the view reads
    // this first result at the end of its own constructor.
    m_filtered = filterPayments(m_lists->creditCards(), m_lists->ibans(), m_search);
}

void PaymentsTabState::setSearchQuery(const QString &text) {
    // Clearing a search that is already empty therefore filters nothing and emits nothing.
    if (text == m_search) {
        return;
    }
    m_search = text;
    refilter();
}

// Emits even when the result is the same as before; PaymentsList::setItems compares the items and
// then leaves its tiles alone.
void PaymentsTabState::refilter() {
    m_filtered = filterPayments(m_lists->creditCards(), m_lists->ibans(), m_search);
    emit changed();
}

// ---- menu

PaymentActionMenu::PaymentActionMenu(AppContext &app, PaymentElementPtr item, QWidget *parent)
    : QToolButton(parent), m_app(app), m_item(std::move(item)) {
    setObjectName(QStringLiteral("paymentActionMenu"));
    setIcon(menuIcons::moreVertical(Qt::white));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Actions"));
    setAccessibleName(tr("Actions"));
    connect(this, &QToolButton::clicked, this, &PaymentActionMenu::showMenu);
}

// The menu has no parent to delete it. If it was closed and deleted earlier the QPointer is
// already null, and deleting null does nothing.
PaymentActionMenu::~PaymentActionMenu() {
    delete m_menu.data();
}

QAction *PaymentActionMenu::shownAction(PaymentAction action) const {
    return menuEntryNamed(m_menu, paymentActionName(action));
}

void PaymentActionMenu::showMenu() {
    // A menu left from an earlier press deletes itself on closing (WA_DeleteOnClose), so the
    // pointer can be given to the new one.
    if (m_menu) {
        m_menu->close();
    }
    // Without parent: the header's style sheet would colour the menu too.
    m_menu = new ItemMenu();
    m_menu->setObjectName(QStringLiteral("paymentActionMenu.menu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setStyleSheet(QStringLiteral("QMenu::separator { height: 16px; }"));
    // Handlers act on copies: the tile may be rebuilt, or gone, before they end.
    AppContext *app = &m_app;
    const PaymentElementPtr item = m_item;
    // Looked up now, while the button still sits in its tile. The QPointer becomes null if the
    // page itself goes before the handler runs.
    QPointer<QWidget> page = payments_view_parts::pageOf(this);

    QAction *edit = m_menu->addAction(menuIcons::edit(colors::primary), tr("Edit"));
    edit->setObjectName(paymentActionName(PaymentAction::edit));
    connect(edit, &QAction::triggered, m_menu, [app, item] { onPaymentEditPressed(*app, *item); });
    m_menu->addSeparator();
    QAction *remove = m_menu->addAction(menuIcons::deleteBin(kMenuDangerRed), tr("Delete"));
    remove->setObjectName(paymentActionName(PaymentAction::delete_));
    ItemMenu::markDanger(remove);
    // The kind and the id are handed over as values, so the deletion needs neither the item nor
    // the menu once it has started.
    connect(remove, &QAction::triggered, m_menu, [app, item, page] {
        runDetached(app->core(), onPaymentDeletePressed(*app, page, item->kind(), item->id()));
    });
    // Opens just below the button with the right edges aligned: for a button 32 wide and a menu
    // 150 wide, x is 32 - 150 = -118. The entries must be added before this, as the size hint
    // depends on them.
    m_menu->popup(mapToGlobal(QPoint(width() - m_menu->sizeHint().width(), height())));
}

void onPaymentEditPressed(AppContext &app, const PaymentElement &item) {
    if (item.kind() == PaymentElement::Kind::creditCard) {
        app.navigator().push(new CreditCardEditionScreen(app, item.id()));
    } else {
        app.navigator().push(new IbanEditionScreen(app, item.id()));
    }
}

// Waits twice: for the answer to the dialog, then for the deletion under the loading display.
// Declining ends it without a notification. It does not touch the tiles; they change when
// PaymentLists emits its own signal.
QCoro::Task<void> onPaymentDeletePressed(AppContext &app, QPointer<QWidget> owner,
                                         PaymentElement::Kind kind, QString id) {
    // A free function has no tr of its own. The texts belong to the PaymentActionMenu context, and
    // under another class their translations would not be found.
    QString message = PaymentActionMenu::tr("Delete this item?");
    QWidget *dialogOwner = owner ? owner.data() : nullptr;
    const bool confirmed = co_await showDeletionConfirmationDialog(dialogOwner, std::move(message));
    if (!confirmed) {
        co_return;
    }
    const PaymentOps ops = PaymentOps::current(app);
    auto deletion = payments_view_parts::deleteItem(ops, kind, std::move(id));
    // A failed deletion comes back as an outcome, so the error can be translated and shown here.
    const Outcome<void> outcome = co_await runWithLoading(std::move(deletion));
    if (outcome.isFailure()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(outcome.failure().pointer()));
        co_return;
    }
    TrelvaneNotifications::success(kind == PaymentElement::Kind::creditCard
                                       ? PaymentActionMenu::tr("Credit card deleted")
                                       : PaymentActionMenu::tr("IBAN deleted"));
}

// ---- tiles

PaymentTileHeader::PaymentTileHeader(AppContext &app, const PaymentElementPtr &item,
                                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("paymentTile.header"));
    setFixedHeight(kHeight);
    // A plain QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The dot in the object name is escaped, because in a style sheet a bare dot would start a
    // class selector and the rule would not match.
    setStyleSheet(
        QStringLiteral("#paymentTile\\.header { background: %1; }").arg(colors::primary.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    // The bar is one button named by the title, so that it is pressed like one.
    m_tap = new QPushButton(item->icon(), item->title(), this);
    m_tap->setObjectName(QStringLiteral("paymentTile.tap"));
    m_tap->setAccessibleName(item->title());
    m_tap->setIconSize(QSize(payments_view_parts::kIconSize, payments_view_parts::kIconSize));
    m_tap->setCursor(Qt::PointingHandCursor);
    m_tap->setAutoDefault(false);
    m_tap->setFlat(true);
    // With an ignored width hint a long title cannot force the tile wider; the button takes the
    // room the menu leaves.
    m_tap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_tap->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-weight: bold; text-align: left; border: none; "
        "background: transparent; padding-left: 0px; }"
        "QPushButton:focus { text-decoration: underline; }"));
    connect(m_tap, &QPushButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    row->addWidget(m_tap, 1);
    m_menu = new PaymentActionMenu(app, item, this);
    row->addWidget(m_menu);
}

PaymentTile::PaymentTile(AppContext &app, PaymentElementPtr item, bool expanded,
                         std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), m_app(app), m_item(std::move(item)) {
    setObjectName(QStringLiteral("paymentTile"));
    // The selector names this frame, which keeps the border off the labels inside, as a QLabel is
    // a QFrame too.
    setStyleSheet(QStringLiteral("QFrame#paymentTile { border: 2px solid %1; background: white; }")
                      .arg(colors::primary.name()));
    m_column = new QVBoxLayout(this);
    // The style sheet's border already keeps the content inside it.
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Uses m_item, since the parameter was moved from in the initialiser list.
    m_header = new PaymentTileHeader(app, m_item, std::move(onTap), this);
    m_column->addWidget(m_header);
    // Must follow the header, as the content is appended below it. With false it does nothing,
    // because m_content is still null.
    setExpanded(expanded);
}

void PaymentTile::setExpanded(bool expanded) {
    // Lets the list call this on every tile after a tap: a tile whose state does not change keeps
    // its content.
    if (expanded == isExpanded()) {
        return;
    }
    if (expanded) {
        m_content = m_item->tileContent(this);
        m_column->addWidget(m_content);
    } else {
        // Leaves the layout and hides at once, so the tile can shrink now, while the deletion
        // waits for the event loop. Setting m_content to null is what makes isExpanded false.
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
}

PaymentsList::PaymentsList(AppContext &app, QWidget *parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("paymentsList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("paymentsListScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("paymentsListContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 8, 0, payments_view_parts::kListEndSpace);
    m_column->setSpacing(8);
    // The stretch must stay the last item of the column: it pushes the tiles to the top, and
    // setItems inserts in front of it.
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
}

void PaymentsList::setItems(const QList<PaymentElementPtr> &items) {
    if (items == m_items) {
        return;
    }
    m_items = items;
    // An expanded item that a search leaves out is forgotten, so it comes back collapsed when the
    // search is cleared.
    if (m_expanded && !m_items.contains(m_expanded)) {
        m_expanded = nullptr;
    }
    // A tile whose item is still listed (a new search) stays as it is, with what it shows; the
    // others go once the event is over, as one may be the tile whose press led here.
    QList<PaymentTile *> kept;
    for (PaymentTile *tile : std::as_const(m_tiles)) {
        // This takes the tile out of the layout only; it remains a child of the content widget.
        // Kept tiles are taken out too, so that they can go back in the new order.
        m_column->removeWidget(tile);
        if (m_items.contains(tile->item())) {
            kept.append(tile);
        } else {
            tile->hide();
            tile->deleteLater();
        }
    }
    m_tiles.clear();
    QWidget *content = m_scroll->widget();
    for (const PaymentElementPtr &item : std::as_const(m_items)) {
        const auto found = std::find_if(kept.cbegin(), kept.cend(), [&item](PaymentTile *tile) {
            return tile->item() == item;
        });
        // The handler holds its own copy of the item, as the loop variable only refers to an entry
        // of m_items, which the next call replaces.
        PaymentTile *tile = found != kept.cend() ? *found
                                                 : new PaymentTile(
                                                       m_app, item, item == m_expanded,
                                                       [this, item] { tap(item); }, content);
        // Index count - 1 is the stretch's place: 0 when it is alone, 1 when one tile is already
        // in. Tiles so follow the order of the items.
        m_column->insertWidget(m_column->count() - 1, tile);
        // A child created under a parent that is already visible stays hidden until it is shown
        // itself.
        tile->show();
        m_tiles.append(tile);
    }
}

// Changes m_expanded first, then brings every tile in line with it. With A open, a tap on B
// collapses A and expands B; a second tap on B leaves none open.
void PaymentsList::tap(const PaymentElementPtr &item) {
    m_expanded = item == m_expanded ? nullptr : item;
    for (PaymentTile *tile : std::as_const(m_tiles)) {
        tile->setExpanded(m_expanded && tile->item() == m_expanded);
    }
}

// Titles are compared exactly. When several items share one, the first in list order is returned;
// when none has it, null.
PaymentTile *PaymentsList::tileOf(const QString &title) const {
    for (PaymentTile *tile : m_tiles) {
        if (tile->item()->title() == title) {
            return tile;
        }
    }
    return nullptr;
}

// ---- safety explanation

SafetyHintTile::SafetyHintTile(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("safetyHintTile"));
    setStyleSheet(QStringLiteral("QFrame#safetyHintTile { background: %1; border-radius: 4px; }")
                      .arg(QColor(payments_view_parts::kHintGrey).name()));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto *firstLine = new QHBoxLayout();
    firstLine->setSpacing(8);
    auto *lock = new QLabel(content);
    lock->setPixmap(Assets::icons::lock.svg(QSize(20, 20), colors::primary, devicePixelRatioF()));
    firstLine->addWidget(lock);
    const QString question = tr("Is it safe to keep my bank information here?");
    auto *questionLabel = new TileCardTextSubtitle(question, content);
    questionLabel->setObjectName(QStringLiteral("safetyHintQuestion"));
    questionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    firstLine->addWidget(questionLabel, 1);
    column->addLayout(firstLine);

    // The French text is one paragraph; the English one breaks its line.
    m_answer = new payments_view_parts::FittedParagraph(
        tr("As with the rest of your data, your bank card data can be accessed by you "
           "only.\nTo be able to read it, one must first have access to your device, "
           "unlock it, then type your Trelvane password (it would be easier to steal "
           "your bank card 😅)."),
        5, content);
    m_answer->setObjectName(QStringLiteral("safetyHintAnswer"));
    m_answer->setTextFormat(Qt::PlainText);
    m_answer->setWordWrap(true);
    m_answer->setContentsMargins(0, 8, 0, 0);
    m_answer->setStyleSheet(QStringLiteral("color: %1;").arg(colors::primary.name()));
    // Starts transparent and hidden: a hidden label takes no room in the column, and the first
    // toggle fades it in from 0.
    m_opacity = new QGraphicsOpacityEffect(m_answer);
    m_opacity->setOpacity(0.0);
    m_answer->setGraphicsEffect(m_opacity);
    m_answer->hide();
    column->addWidget(m_answer);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(kFadeMs);
    // Hiding waits for the end of the fade, so the text stays visible while it fades. The flag is
    // tested because fading in ends here as well.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_answerShown) {
            m_answer->hide();
        }
    });

    m_area = new ClickableArea([this] { toggle(); }, content, QString(), this);
    m_area->setObjectName(QStringLiteral("safetyHintArea"));
    m_area->setAccessibleName(question);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area);
}

void SafetyHintTile::toggle() {
    m_answerShown = !m_answerShown;
    m_fade->stop();
    // Starts from the present opacity, so a toggle during a fade does not jump: turned back at
    // 0.4, it goes from 0.4 to 0.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(m_answerShown ? 1.0 : 0.0);
    if (m_answerShown) {
        m_answer->show();
    }
    // The area describes itself with the answer only while that is shown, in step with what is on
    // the screen.
    m_area->setAccessibleDescription(m_answerShown ? m_answer->text() : QString());
    m_fade->start();
}

// ---- the tab

PaymentsView::PaymentsView(AppContext &app, QWidget *parent)
    : QWidget(parent), m_app(app),
      m_state(std::make_unique<PaymentsTabState>(app.core(), app.currentVault())) {
    setObjectName(QStringLiteral("paymentsView"));
    // One flag shared by the footer's creation menu, the empty prompt's button, which sets it, and
    // openScreen, which clears it. It must exist before the footer gets it.
    m_speedDial = new SpeedDialOpenFlag(this);
    const CurrentVault vault = app.currentVault();
    // Only a professional vault is asked whether it is read-only; any other counts as writable
    // here.
    const bool readOnly = vault.isPro && isVaultReadOnly(app.core(), vault);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(8);
    if (!vault.isPro) {
        m_safety = new SafetyHintTile(this);
        column->addWidget(m_safety);
    }
    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);
    column->addSpacing(kFooterSpace - column->spacing());

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("paymentListEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 16, 0, 0);
    if (!readOnly) {
        m_addFirst =
            new QPushButton(controlIcons::addCircle(QColor(payments_view_parts::kAddFirstTeal)),
                            tr("Add your first element"), m_empty);
        m_addFirst->setObjectName(QStringLiteral("addFirstElementButton"));
        m_addFirst->setProperty("variant", buttonVariant::text);
        m_addFirst->setCursor(Qt::PointingHandCursor);
        m_addFirst->setIconSize(QSize(24, 24));
        m_addFirst->setAccessibleName(m_addFirst->text());
        connect(m_addFirst, &QPushButton::clicked, this, [this] { m_speedDial->setValue(true); });
        emptyLayout->addWidget(m_addFirst, 0, Qt::AlignLeft);
    }
    emptyLayout->addStretch(1);
    m_body->addWidget(m_empty);

    m_list = new PaymentsList(app, m_body);
    m_list->setAccessibleName(vaultTabTitle(VaultTab::payment));
    m_body->addWidget(m_list);

    m_noMatch = new QLabel(tr("No element matches your search"), m_body);
    m_noMatch->setObjectName(QStringLiteral("noMatchText"));
    m_noMatch->setTextFormat(Qt::PlainText);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setWordWrap(true);
    m_body->addWidget(m_noMatch);

    FooterOptions options;
    options.readOnly = readOnly;
    options.initialSearch = m_state->searchQuery();
    options.onSearch = [this](const QString &text) { m_state->setSearchQuery(text); };
    options.onClear = [this] { m_state->setSearchQuery(QString()); };
    options.menuOpen = m_speedDial;
    options.filtersActive = false;
    const QColor white(Qt::white);
    options.speedDialChildren = {
        TrelvaneSpeedDialChild(tr("Add a credit card"), Assets::icons::creditCard.icon(white),
                               [this] { openScreen(new CreditCardCreationScreen(m_app)); }),
        TrelvaneSpeedDialChild(tr("Add an IBAN"), digitsIcon(white),
                               [this] { openScreen(new IbanCreationScreen(m_app)); }),
    };
    m_footer = new Footer(app, std::move(options), this);

    // Comes last because refresh needs the list, all three pages and the footer to exist.
    connect(m_state.get(), &PaymentsTabState::changed, this, &PaymentsView::refresh);
    refresh();
}

// Members are destroyed after this body but before QWidget deletes its children, so without these
// deletes the children would outlive m_state.
PaymentsView::~PaymentsView() {
    // The list and the footer call into the state: they go before it.
    delete m_footer;
    delete m_body;
}

QWidget *PaymentsView::shownPage() const {
    return m_body->currentWidget();
}

void PaymentsView::openScreen(Screen *screen) {
    m_speedDial->setValue(false);
    m_app.navigator().push(screen);
}

// Items found show the list; none while a search is typed show the no-match text; none without a
// search show the prompt. The list is updated in each case, so no tiles of an earlier result
// remain in it.
void PaymentsView::refresh() {
    const QList<PaymentElementPtr> &items = m_state->filteredPayments();
    const bool searching = !m_state->searchQuery().isEmpty();
    m_list->setItems(items);
    if (!items.isEmpty()) {
        m_body->setCurrentWidget(m_list);
    } else {
        m_body->setCurrentWidget(searching ? static_cast<QWidget *>(m_noMatch) : m_empty);
    }
    m_footer->setFiltersActive(searching);
    placeFooter();
}

void PaymentsView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFooter();
}

// The footer is in no layout, so it is placed again at each resize and refresh. In a view 600
// high, a height hint of 64 puts its top at 536; raising it keeps it above the body.
void PaymentsView::placeFooter() {
    const int footerHeight = m_footer->sizeHint().height();
    m_footer->setGeometry(0, height() - footerHeight, width(), footerHeight);
    m_footer->raise();
}

} // namespace trelvane::app
