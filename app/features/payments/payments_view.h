#pragma once
// The payment tab of the vault screen: the current vault's credit cards and bank accounts (IBANs)
// in one searchable list of tiles, one expanded at a time, each with its edit and delete menu; a
// prompt when the vault holds none; for personal vaults, a short explanation of why bank data is
// safe here; and the footer with the search and the creation menu. The tab is made when it is
// shown and deleted when it is left, so its search, expanded tile and open menu are forgotten.
//
// What a person (or a journey through the accessibility tree) finds, by accessible name:
// - the search field of the footer, "Clear filters" while a search is typed, and the creation
//   menu's button, whose entries are "Add a credit card" and "Add an IBAN";
// - "Add your first element" when the vault has no payment item;
// - "Is it safe to keep my bank information here?" (personal vaults): Space or Enter on it shows
//   or hides the answer;
// - each item's header, a button named by the item's title: pressing it expands or collapses the
//   item; beside it "Actions" opens the menu, whose entries "Edit" and "Delete" are chosen with
//   the arrow keys and Enter (menus are not in the accessibility tree);
// - in an expanded card: "Show card number", "Copy Card number", "Show expiry date (mm/yy)",
//   "Copy Expiry date (MM/YY)", "Show cvv", "Copy CVV"; in an expanded IBAN: "Show IBAN",
//   "Copy IBAN", "Copy BIC", "Copy Account holder name";
// - the forms' fields by their labels ("Card title", "Card number", "Name on card", "Expiry date
//   (MM/YY)", "CVV", "Postal code (optional)"; "IBAN title", "IBAN", "BIC (optional)", "Account
//   holder name (optional)") and "Save"; Enter in any field saves too.

#include "app/features/payments/payment_element.h"

#include <QFrame>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace trelvane::app {

class AppContext;
class ClickableArea;
class Footer;
class Screen;
class SpeedDialOpenFlag;

// The entries of an item's action menu, in order.
enum class PaymentAction { edit, delete_ };
// "PaymentAction." followed by the entry's name.
[[nodiscard]] QString paymentActionName(PaymentAction action);

// The tab's search over the vault's items.
class PaymentsTabState : public QObject {
    Q_OBJECT
  public:
    PaymentsTabState(CoreContext &core, CurrentVault vault, QObject *parent = nullptr);

    PaymentLists &lists() const { return *m_lists; }
    const QString &searchQuery() const { return m_search; }
    void setSearchQuery(const QString &text);
    // Cards then IBANs whose title holds the search; the same objects as the lists'.
    const QList<PaymentElementPtr> &filteredPayments() const { return m_filtered; }

  signals:
    void changed();

  private:
    void refilter();

    std::unique_ptr<PaymentLists> m_lists;
    QString m_search;
    QList<PaymentElementPtr> m_filtered;
};

// The three-dot button of an item's header and its menu: edit or delete.
class PaymentActionMenu : public QToolButton {
    Q_OBJECT
  public:
    PaymentActionMenu(AppContext &app, PaymentElementPtr item, QWidget *parent = nullptr);
    ~PaymentActionMenu() override;

    // The menu shown by the last press; built anew at each press.
    QMenu *shownMenu() const { return m_menu; }
    QAction *shownAction(PaymentAction action) const;
    void showMenu();

  private:
    AppContext &m_app;
    PaymentElementPtr m_item;
    QPointer<QMenu> m_menu;
};

// Pushes the item's edition screen.
void onPaymentEditPressed(AppContext &app, const PaymentElement &item);
// Asks, then deletes the item; runs to its end even when the menu goes away. `owner` holds the
// dialog.
QCoro::Task<void> onPaymentDeletePressed(AppContext &app, QPointer<QWidget> owner,
                                         PaymentElement::Kind kind, QString id);

// The coloured bar of a tile: icon, title and menu; pressing it (outside the menu) runs the tap.
class PaymentTileHeader : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 48;
    PaymentTileHeader(AppContext &app, const PaymentElementPtr &item, std::function<void()> onTap,
                      QWidget *parent = nullptr);

    QPushButton *tapArea() const { return m_tap; }
    PaymentActionMenu *actionMenu() const { return m_menu; }

  private:
    QPushButton *m_tap = nullptr;
    PaymentActionMenu *m_menu = nullptr;
};

// One item: a box with a border in the primary colour, the header and, when expanded, the item's
// content.
class PaymentTile : public QFrame {
    Q_OBJECT
  public:
    PaymentTile(AppContext &app, PaymentElementPtr item, bool expanded, std::function<void()> onTap,
                QWidget *parent = nullptr);

    const PaymentElementPtr &item() const { return m_item; }
    bool isExpanded() const { return m_content != nullptr; }
    // Collapsing forgets what was shown: expanding again hides every value again.
    void setExpanded(bool expanded);
    PaymentTileHeader *header() const { return m_header; }
    QWidget *content() const { return m_content; }

  private:
    AppContext &m_app;
    PaymentElementPtr m_item;
    QVBoxLayout *m_column = nullptr;
    PaymentTileHeader *m_header = nullptr;
    QWidget *m_content = nullptr;
};

// The scrolling list of tiles. A handful of items: one widget per tile.
class PaymentsList : public QWidget {
    Q_OBJECT
  public:
    PaymentsList(AppContext &app, QWidget *parent = nullptr);

    // New items: the expanded one stays expanded while the same object is still listed.
    void setItems(const QList<PaymentElementPtr> &items);
    const PaymentElementPtr &expandedItem() const { return m_expanded; }
    // What a tap on the item's header does: collapse it if expanded, else expand it alone.
    void tap(const PaymentElementPtr &item);
    const QList<PaymentTile *> &tiles() const { return m_tiles; }
    PaymentTile *tileOf(const QString &title) const;

  private:
    AppContext &m_app;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<PaymentElementPtr> m_items;
    QList<PaymentTile *> m_tiles;
    PaymentElementPtr m_expanded;
};

// The question about keeping bank data here; a tap shows or hides the answer.
class SafetyHintTile : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kFadeMs = 200;
    explicit SafetyHintTile(QWidget *parent = nullptr);

    bool isAnswerShown() const { return m_answerShown; }
    void toggle();
    ClickableArea *area() const { return m_area; }
    QLabel *answer() const { return m_answer; }

  private:
    ClickableArea *m_area = nullptr;
    QLabel *m_answer = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    bool m_answerShown = false;
};

class PaymentsView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFooterSpace = 64;
    explicit PaymentsView(AppContext &app, QWidget *parent = nullptr);
    ~PaymentsView() override;

    PaymentsTabState &state() const { return *m_state; }
    Footer *footer() const { return m_footer; }
    SpeedDialOpenFlag &speedDialOpen() const { return *m_speedDial; }
    // Null for a professional vault.
    SafetyHintTile *safetyHint() const { return m_safety; }
    PaymentsList *list() const { return m_list; }
    // The page shown now: the empty prompt, the list or the no-match text.
    QWidget *shownPage() const;
    QWidget *emptyPrompt() const { return m_empty; }
    QLabel *noMatchText() const { return m_noMatch; }
    // Null when the vault is read-only.
    QPushButton *addFirstButton() const { return m_addFirst; }

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void refresh();
    void placeFooter();
    void openScreen(Screen *screen);

    AppContext &m_app;
    std::unique_ptr<PaymentsTabState> m_state;
    SpeedDialOpenFlag *m_speedDial = nullptr;
    SafetyHintTile *m_safety = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_addFirst = nullptr;
    PaymentsList *m_list = nullptr;
    QLabel *m_noMatch = nullptr;
    Footer *m_footer = nullptr;
};

} // namespace trelvane::app
