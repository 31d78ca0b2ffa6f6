#pragma once
// The screen where a person types a new TOTP key for the account form.

#include "app/widgets/app_bar_screen.h"
#include "model/totp_url_descriptor.h"

#include <QCoro/QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QAbstractButton;
class QPushButton;

namespace trelvane::app {

class BoolNotifier;

// Nothing when the typed key is acceptable, otherwise why not: "This field is required" for a key
// without anything but spaces, "Invalid format" for one without any ASCII letter or digit.
[[nodiscard]] std::optional<QString> validateTotpKey(const QString &typed);

class NewTotpScanScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit NewTotpScanScreen(AppContext &app, QWidget *parent = nullptr);

    QLineEdit *keyField() const { return m_key; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *validateButton() const { return m_validate; }
    QAbstractButton *scanButton() const { return m_scan; }
    BoolNotifier *hidden() const { return m_hidden; }

    // Validates; when the key is acceptable, leaves with it.
    void save();

  private:
    QLineEdit *m_key;
    QLabel *m_error;
    QPushButton *m_validate;
    QAbstractButton *m_scan;
    BoolNotifier *m_hidden;
};

// Pushes the screen: the key typed, or nothing when the person went back.
QCoro::Task<std::optional<TotpUrlDescriptor>> showNewTotpScanScreen(AppContext &app);

} // namespace trelvane::app
