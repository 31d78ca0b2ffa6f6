#pragma once
// Choosing one trusted contact from a given list, in an in-window dialog: the chosen contact's id,
// or nothing when the dialog is cancelled, dismissed or closed from outside.

#include "app/dialogs/shared_dialog.h"
#include "app/features/trusted_contacts/contact.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QPushButton;

namespace trelvane::app {

class TrustedContactPicker : public SharedDialog {
    Q_OBJECT
  public:
    // The contacts are offered in the given order, each by its name; none is chosen at first.
    explicit TrustedContactPicker(const QList<Contact> &contacts, QWidget *parent = nullptr);

    QComboBox *choices() const { return m_choices; }
    QPushButton *okButton() const { return m_ok; }

  private:
    QComboBox *m_choices;
    QPushButton *m_ok;
};

// `owner`: the widget whose flow waits; the dialog closes with no answer when it goes away.
QCoro::Task<std::optional<QString>> showTrustedContactPicker(QWidget *owner,
                                                             QList<Contact> contacts);

} // namespace trelvane::app
