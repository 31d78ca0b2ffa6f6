#pragma once
// What an expanded internet account shows under its header: one card per piece of the account
// (login, password, strength advice, TOTP code, each web address, note) with their copy and open
// actions; the password card leads to the password history.

#include "model/states/element_states.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace trelvane::app {

class AdviceTile;
class AppContext;
class BoolNotifier;
class ClipboardButton;
class NoteCard;
class ObscureTextButton;
class TileCard;
class TileCardTextSubtitle;
class TotpCard;

class LoginCard : public QWidget {
    Q_OBJECT
  public:
    explicit LoginCard(QString login, QWidget *parent = nullptr);

    void setLogin(QString login);
    const QString &login() const { return m_login; }
    TileCard *card() const { return m_card; }
    TileCardTextSubtitle *subtitle() const { return m_subtitle; }
    ClipboardButton *copyButton() const { return m_copy; }

  private:
    QString m_login;
    TileCard *m_card;
    TileCardTextSubtitle *m_subtitle;
    ClipboardButton *m_copy;
};

// The password, hidden until asked; its copy, and the way to its history unless the vault is
// shown read-only.
class PasswordCard : public QWidget {
    Q_OBJECT
  public:
    PasswordCard(AppContext &app, QString password, QString elementId, QWidget *parent = nullptr);

    // The account's password: shown from now on when it differs from the one given before. The
    // hidden state stays.
    void setPassword(QString password);
    // A password restored from the history, shown at once, before the account follows.
    void showRestoredPassword(QString password);

    const QString &displayedPassword() const { return m_displayed; }
    bool isPasswordHidden() const;
    TileCard *card() const { return m_card; }
    TileCardTextSubtitle *subtitle() const { return m_subtitle; }
    ObscureTextButton *obscureButton() const { return m_obscure; }
    ClipboardButton *copyButton() const { return m_copy; }
    // Null on a vault shown read-only.
    QPushButton *historyButton() const { return m_history; }

  private:
    void refresh();
    void openHistory();

    AppContext &m_app;
    QString m_given;
    QString m_displayed;
    QString m_elementId;
    BoolNotifier *m_hidden;
    TileCard *m_card;
    TileCardTextSubtitle *m_subtitle;
    ObscureTextButton *m_obscure;
    ClipboardButton *m_copy;
    QPushButton *m_history = nullptr;
};

// The advice box of the account's password strength.
class PasswordAdvice : public QWidget {
    Q_OBJECT
  public:
    explicit PasswordAdvice(Strength strength, QWidget *parent = nullptr);

    void setStrength(Strength strength);
    Strength strength() const { return m_strength; }
    AdviceTile *tile() const { return m_tile; }

  private:
    Strength m_strength;
    AdviceTile *m_tile = nullptr;
};

// A label of one line cut with an ellipsis when too long.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QString text, QWidget *parent = nullptr);
    void setFullText(QString text);
    const QString &fullText() const { return m_text; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void elide();
    QString m_text;
};

// One web address of the account: opens it in the browser, copies it.
class LinkButton : public QWidget {
    Q_OBJECT
  public:
    LinkButton(AppContext &app, QString address, InternetAccountState account,
               QWidget *parent = nullptr);

    // The account changed: the address opens with its login and password from now on.
    void setAccount(InternetAccountState account) { m_account = std::move(account); }
    const QString &address() const { return m_address; }
    TileCard *card() const { return m_card; }
    ElidedLabel *subtitle() const { return m_subtitle; }
    QPushButton *openButton() const { return m_open; }
    ClipboardButton *copyButton() const { return m_copy; }

  private:
    void open();

    AppContext &m_app;
    QString m_address;
    InternetAccountState m_account;
    TileCard *m_card;
    ElidedLabel *m_subtitle;
    QPushButton *m_open;
    ClipboardButton *m_copy;
};

class InternetAccountTileContent : public QWidget {
    Q_OBJECT
  public:
    InternetAccountTileContent(AppContext &app, InternetAccountState account,
                               QWidget *parent = nullptr);

    // The account changed while the tile is expanded: the cards follow it and keep their own
    // state (a shown password, a TOTP code on screen).
    void setAccount(InternetAccountState account);
    const InternetAccountState &account() const { return m_account; }

    // The cards shown, in their order; absent ones are null.
    LoginCard *loginCard() const { return m_login; }
    PasswordCard *passwordCard() const { return m_password; }
    PasswordAdvice *passwordAdvice() const { return m_advice; }
    TotpCard *totpCard() const;
    QList<LinkButton *> linkButtons() const;
    NoteCard *noteCard() const;
    // Every card in the order shown.
    QList<QWidget *> cards() const;

  private:
    void follow();

    AppContext &m_app;
    InternetAccountState m_account;
    QVBoxLayout *m_layout;
    QPointer<LoginCard> m_login;
    QPointer<PasswordCard> m_password;
    QPointer<PasswordAdvice> m_advice;
    QPointer<TotpCard> m_totp;
    // The key the TOTP card was given last.
    std::optional<TotpUrlDescriptor> m_totpKey;
    QList<QPointer<LinkButton>> m_links;
    QStringList m_linkAddresses;
    QPointer<NoteCard> m_note;
};

} // namespace trelvane::app
