#pragma once
// What saving an account edition changes: the fields the person changed, found by comparing what
// the form submits with the account as it was when the form opened. Comparing with the account
// as it is now would send back the old value of a field another device changed meanwhile.

#include "app/features/internet_account/internet_account_form.h"
#include "model/states/element_states.h"

#include <QList>

namespace trelvane::app {

// One field edit, with the field's new value.
struct AccountEditOperation {
    // In the order the edits are sent.
    enum class Field { name, login, password, urls, note, totp };

    Field field = Field::name;
    // The name, login or password.
    QString text;
    QStringList urls;
    OptionalText note;
    OptionalTotp totp;

    bool operator==(const AccountEditOperation &) const = default;
};

// The edits in sending order; empty when nothing changed. URL lists compare as ordered lists;
// the TOTP key counts only when the person removed it or set a different one.
[[nodiscard]] QList<AccountEditOperation>
accountEditOperations(const InternetAccountState &opened,
                      const InternetAccountSubmission &submitted);

} // namespace trelvane::app
