#pragma once
// The help of the import screen on exporting passwords from another program: one card per
// program, and the dialog of its export steps.

#include "app/dialogs/shared_dialog.h"
#include "app/features/import/password_managers.h"

#include <QPushButton>
#include <qcoro/qcorotask.h>

namespace trelvane::app {

// A flat grey card: the program's logo in a box 64 high, then its name in bold, centred. Its
// accessible name is the program's name; pressing it (click, Space) opens the export steps.
class PasswordManagerCard : public QPushButton {
    Q_OBJECT
  public:
    static constexpr int kHeight = 160;

    PasswordManagerCard(PasswordManager manager, const PasswordManagerData &data,
                        QWidget *parent = nullptr);

    PasswordManager manager() const { return m_manager; }

  private:
    PasswordManager m_manager;
};

// "How to export my passwords?": the program's steps in order, 24 apart, then 64 of space, and
// one button, "Close".
class ExportPasswordFromAnotherManagerDialog : public SharedDialog {
    Q_OBJECT
  public:
    explicit ExportPasswordFromAnotherManagerDialog(const PasswordManagerData &data,
                                                    QWidget *parent = nullptr);
};

// Opens the dialog over the window; ends when it closes (by "Close", Escape, a click outside, or
// `owner` going away).
QCoro::Task<void> showExportPasswordFromAnotherManagerDialog(QWidget *owner,
                                                             PasswordManagerData data);

} // namespace trelvane::app
