#pragma once
// The second step of enrolling this device: the person's professional e-mail address.

#include "app/shell/navigator.h"
#include "model/vault_description.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;

namespace trelvane::app {

class AppContext;
class CreateVaultScaffold;

class RedEvoraSetupScreen : public Screen {
    Q_OBJECT
  public:
    RedEvoraSetupScreen(AppContext &app, RedEvoraConfig config, QString url,
                        QWidget *parent = nullptr);

    // Nothing for an acceptable address, else "This field is required" or "Invalid email".
    static std::optional<QString> emailValidator(const QString &text);

    const RedEvoraConfig &config() const { return m_config; }
    const QString &url() const { return m_url; }
    QLineEdit *emailField() const { return m_field; }
    QLabel *fieldError() const { return m_fieldError; }
    // Why the organisation refused the enrolment, hidden while there is nothing to say.
    QLabel *errorText() const { return m_error; }
    CreateVaultScaffold *scaffold() const { return m_scaffold; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void onContinue();
    QCoro::Task<void> enrol(QString email);
    void setError(const std::optional<QString> &text);

    AppContext &m_app;
    RedEvoraConfig m_config;
    QString m_url;
    CreateVaultScaffold *m_scaffold = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_fieldError = nullptr;
    QLabel *m_error = nullptr;
    bool m_busy = false;
    bool m_shown = false;
};

// Hands the vault just enrolled to the vault list, which opens it once, and returns there.
void returnToVaultListOpening(AppContext &app, std::int64_t vaultIndex);

} // namespace trelvane::app
