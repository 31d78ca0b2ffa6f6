#pragma once
// The expanded content of a connector account's tile: the partner's address, and the way to
// connect to the partner with the account.

#include "app/shell/app_context.h"
#include "model/states/element_states.h"

#include <QLabel>
#include <QWidget>

class QPushButton;

namespace trelvane::app {

class TileCard;

// A bold one-line text cut with an ellipsis when it does not fit.
class ElidedBoldLabel : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kSize = 12;

    explicit ElidedBoldLabel(const QString &text, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_text; }

    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void fit();

    QString m_text;
};

class ConnectorAccountTile : public QWidget {
    Q_OBJECT
  public:
    ConnectorAccountTile(AppContext &app, ConnectorAccountState account, QWidget *parent = nullptr);

    void setAccount(ConnectorAccountState account);
    const ConnectorAccountState &account() const { return m_account; }

    TileCard *card() const { return m_card; }
    ElidedBoldLabel *urlText() const { return m_url; }
    QPushButton *connectButton() const { return m_connect; }

  private:
    void connectToPartner();

    AppContext &m_app;
    ConnectorAccountState m_account;
    TileCard *m_card = nullptr;
    ElidedBoldLabel *m_url = nullptr;
    QPushButton *m_connect = nullptr;
};

} // namespace trelvane::app
