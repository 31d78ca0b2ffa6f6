#pragma once
// The filter sheet of the credentials tab: every change applies at once to the tab's filter.

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QCheckBox;
class QRadioButton;

namespace trelvane::app {

class AppContext;
class CredentialsTabState;
class ItemLists;

class CredentialFilters : public QWidget {
    Q_OBJECT
  public:
    CredentialFilters(CredentialsTabState &state, ItemLists &items, QWidget *parent = nullptr);

  signals:
    // The close button.
    void closeRequested();

  private:
    void refresh();

    // The tab may go before the sheet has closed.
    QPointer<CredentialsTabState> m_state;
    QPointer<ItemLists> m_items;
};

// Opens the sheet over the window; ends when it closes (its close button, Escape, a click
// outside, or `owner` going away).
QCoro::Task<void> showCredentialFilters(AppContext &app, QWidget *owner, CredentialsTabState &state,
                                        ItemLists &items);

} // namespace trelvane::app
