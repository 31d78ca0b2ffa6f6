#pragma once
// The filter sheet of the credentials tab: every change applies at once to the tab's filter.

#include "app/features/credentials/folder_tree.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QRadioButton;

namespace trelvane::app {

class AppContext;
class CredentialsTabState;
class ItemLists;

// The change of the filter when a credential type is chosen: internet accounts keep the chosen
// strengths, the other two clear them.
[[nodiscard]] CredentialFilter::Changes credentialTypeChoice(CredentialTypeFilter type);
// The change of the filter when a strength is checked or unchecked: a strength shows internet
// accounts only, and no strength left shows every credential.
[[nodiscard]] CredentialFilter::Changes strengthToggle(const CredentialFilter &filter,
                                                       Strength strength, bool checked);

class CredentialFilters : public QWidget {
    Q_OBJECT
  public:
    CredentialFilters(CredentialsTabState &state, ItemLists &items, QWidget *parent = nullptr);

    // The choice of a credential type; none for connector accounts, which are not offered.
    QRadioButton *typeChoice(CredentialTypeFilter type) const;
    // The check box of weak, medium or strong.
    QCheckBox *strengthBox(Strength strength) const;

  signals:
    // The close button.
    void closeRequested();

  private:
    void refresh();
    void apply(const CredentialFilter::Changes &changes);
    void chooseType(CredentialTypeFilter type);
    void toggleStrength(Strength strength);
    QLabel *heading(const QString &text, const QString &objectName);

    // The tab may go before the sheet has closed.
    QPointer<CredentialsTabState> m_state;
    QPointer<ItemLists> m_items;
    QCheckBox *m_hideRoot = nullptr;
    QCheckBox *m_sharedOnly = nullptr;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_internetAccounts = nullptr;
    QRadioButton *m_secureCodes = nullptr;
    QCheckBox *m_strong = nullptr;
    QCheckBox *m_medium = nullptr;
    QCheckBox *m_weak = nullptr;
};

// Opens the sheet over the window; ends when it closes (its close button, Escape, a click
// outside, or `owner` going away).
QCoro::Task<void> showCredentialFilters(AppContext &app, QWidget *owner, CredentialsTabState &state,
                                        ItemLists &items);

} // namespace trelvane::app
