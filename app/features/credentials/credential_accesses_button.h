#pragma once
// The people icon that marks a shared vault in the credential list and opens the screen of who
// can see it; for an owner it also tells whether anybody else has access yet (an orange " ! "
// while the owner is alone, "+N" for N others).
//
// Three places show it:
// - the top folder row of a shared vault (not in a read-only vault), painted by the list, left
//   of the row's three-dot button that opens the shared folder menu;
// - a collapsed one-element shared item, painted in white in its header in place of the group
//   mark;
// - the expanded tile of a one-element shared item, as this widget.
//
// For journeys (the accessibility tree):
// - The widget is a push button whose accessible name is its tooltip, "Manage access" (owner)
//   or "See accesses" (French "Gérer les accès" / "Voir les accès"), and whose accessible
//   description is the badge shown: " ! ", "+N" or "".
// - A painted row carrying the button (a shared folder row, a collapsed one-element shared item)
//   keeps its text as accessible name; its accessible description is "Manage access ( ! )",
//   "Manage access (+N)", "Manage access" or "See accesses".
// - On a shared folder row of width W (the row's content rectangle, see
//   CredentialListFolded::rowContentRect, i.e. the list viewport's row less 12 at the right), the
//   three-dot menu button is the 32x32 square whose centre lies 20 left of the row's right end;
//   the accesses button is the 48x32 area whose centre lies 64 left of the row's right end (both
//   centred vertically). CredentialListFolded::folderMenuButtonRect and accessesButtonRect give
//   them. On a collapsed one-element shared item (a row 56 high) the accesses button is the 48x32
//   area whose centre lies 34 left of the row's right end, centred vertically (itemRowGeometry's
//   `accesses`); a click anywhere else on the blue header expands the item.
// - Keyboard: on the current row of the list, the Menu key or Shift+F10 opens the shared folder
//   menu (entries named "SharedFolderAction.<value>"); on an expanded shared item tile, the same
//   keys open its menu (entries "SharedCredentialAction.<value>"), whose button is named
//   "Actions" like every item menu. Enter on a row taps it (fold, expand).

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace trelvane::app {

class AppContext;

namespace accesses {
// The widget and its painted twin: a group icon, then the count.
inline constexpr int kWidth = 48;
inline constexpr int kHeight = 32;
inline constexpr int kIconSize = 24;
inline constexpr QRgb kWarningOrange = 0xFFF6A400;
} // namespace accesses

// "Manage access" for an owner, else "See accesses".
[[nodiscard]] QString accessesTooltip(bool isOwner);
// What the button shows besides the icon: " ! " while an owner is alone (n < 2), "+" and n - 1
// when n > 1 (owners only), else nothing.
[[nodiscard]] QString accessesBadge(bool isOwner, int recipients);
// The accessible description of a painted row carrying the button: the tooltip, then the badge
// in brackets when one shows ("Manage access ( ! )", "Manage access (+2)").
[[nodiscard]] QString accessesRowDescription(bool isOwner, int recipients);

// Paints the button into `rect`: the group icon in `color`, then the orange badge or the count.
void paintAccessesButton(QPainter &painter, const QRect &rect, bool isOwner, int recipients,
                         const QColor &color, bool hovered = false);

// Pushes the screen of the shared vault's members, professional or personal as the current
// vault is, given `elementId` and `name`.
void openSharedVaultAccesses(AppContext &app, const QString &elementId,
                             const std::optional<QString> &name);

class CredentialAccessesButton : public QAbstractButton {
    Q_OBJECT
  public:
    // `name`: passed on to the members' screen (an item's name; none for a folder). `color`:
    // the icon's and count's colour (white on an item's header). The number of recipients is
    // read at the first refresh() (or setRecipientCount), not before.
    CredentialAccessesButton(AppContext &app, QString id, bool isOwner, std::optional<QString> name,
                             QColor color, QWidget *parent = nullptr);

    void setElement(QString id, std::optional<QString> name);
    void setOwner(bool isOwner);
    // Where the number of recipients is read (sharedVaultRecipientAmount unless told).
    void setRecipientCount(std::function<int(const QString &elementId)> count);
    // Reads the number of recipients again.
    void refresh();

    const QString &id() const { return m_id; }
    bool isOwner() const { return m_isOwner; }
    int recipients() const { return m_recipients; }
    // The badge shown (" ! ", "+N" or "").
    QString badge() const { return accessesBadge(m_isOwner, m_recipients); }

    QSize sizeHint() const override { return {accesses::kWidth, accesses::kHeight}; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    void updateTexts();

    AppContext &m_app;
    QString m_id;
    bool m_isOwner = false;
    std::optional<QString> m_name;
    QColor m_color;
    std::function<int(const QString &)> m_count;
    int m_recipients = 0;
    bool m_hovered = false;
};

} // namespace trelvane::app
