#pragma once
// The offer to unlock the current vault with the device's biometry instead of typing its master
// password, shown in a bottom sheet after a master password is defined or a vault is paired.

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace trelvane::app {

class AppContext;

class OnBoardBiometryView : public QWidget {
    Q_OBJECT
  public:
    explicit OnBoardBiometryView(AppContext &app, QWidget *parent = nullptr);

    // Unset until a row or radio is tapped: true for biometry, false for the password only.
    std::optional<bool> choice() const { return m_choice; }
    void setChoice(bool useBiometry);

  signals:
    // The sheet should close (the close button, or Continue once done).
    void closeRequested();
    // What the sheet shows changed height (the reminder note came or went).
    void contentChanged();

  private:
    QCoro::Task<void> onContinue();
    bool isShown() const;

    AppContext &m_app;
    std::optional<bool> m_choice;
    QRadioButton *m_biometry;
    QRadioButton *m_passwordOnly;
    QWidget *m_reminder;
    QPushButton *m_continue;
};

} // namespace trelvane::app
