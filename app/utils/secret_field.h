#pragma once
// Fields that hold secrets (master passwords, account passwords) are emptied and wiped when they
// close. The toolkit zeroes a field's text when it goes only while the text is hidden, and an
// emptied field keeps the old characters in its spare room.

class QLineEdit;

namespace trelvane::app {

// Empties the field, its undo history included, and wipes the characters it let go of unless
// something else (a vault that keeps the password) still holds them.
void wipeSecretField(QLineEdit *field);

} // namespace trelvane::app
