/*
 * Turns a submitted form into the list of edits to send, field by field, against the account as it
 * was opened. The tests follow the order of the Field enumerators, which is the sending order: a
 * new login and a new note give login, then note.
 */
#include "app/features/internet_account/account_edition.h"

namespace trelvane::app {

QList<AccountEditOperation> accountEditOperations(const InternetAccountState &opened,
                                                  const InternetAccountSubmission &submitted) {
    using Field = AccountEditOperation::Field;
    QList<AccountEditOperation> operations;
    // The reference points into the list and holds only until the next append, so it is filled in
    // the same statement.
    const auto add = [&operations](Field field) -> AccountEditOperation & {
        AccountEditOperation operation;
        operation.field = field;
        operations.append(operation);
        return operations.last();
    };
    if (submitted.name != opened.name()) {
        add(Field::name).text = submitted.name;
    }
    if (submitted.login != opened.login()) {
        add(Field::login).text = submitted.login;
    }
    if (submitted.password != opened.password()) {
        add(Field::password).text = submitted.password;
    }
    if (submitted.urls != opened.urls()) {
        add(Field::urls).urls = submitted.urls;
    }
    if (submitted.note != opened.note()) {
        add(Field::note).note = submitted.note;
    }
    if (submitted.totpChanged && submitted.totp != opened.totp()) {
        add(Field::totp).totp = submitted.totp;
    }
    return operations;
}

} // namespace trelvane::app
