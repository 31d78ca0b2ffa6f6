#include "app/utils/secret_field.h"

#include "utils/secret_wipe.h"

#include <QLineEdit>

namespace trelvane::app {

void wipeSecretField(QLineEdit *field) {
    if (field == nullptr) {
        return;
    }
    // Shares the field's characters; setText hands them over whole (clear() would keep them in
    // the field's room) and forgets the undo history.
    QString text = field->text();
    field->setText(QString());
    secret::wipe(text);
}

} // namespace trelvane::app
