#pragma once
// Secure codes (padlock, door code, Wi-Fi key): the creation and edition screens over one form.

#include "app/features/secure_code/secure_code_form.h"
#include "app/widgets/app_bar_screen.h"

#include <QMetaObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace trelvane::app {

// "New Code".
class SecureCodeCreationScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit SecureCodeCreationScreen(AppContext &app, QWidget *parent = nullptr);

    SecureCodeForm *form() const { return m_form; }
    bool isSaving() const { return m_saving; }

  private:
    QCoro::Task<void> create(SecureCodeSubmission values);
    void setSaving(bool saving);

    SecureCodeForm *m_form = nullptr;
    bool m_saving = false;
};

// "Code edition" of the code with that element id. The form starts from the code as it is when
// the screen opens, and a save sends only what the person changed from that.
class SecureCodeEditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    SecureCodeEditionScreen(AppContext &app, QString elementId, QWidget *parent = nullptr);
    ~SecureCodeEditionScreen() override;

    const QString &elementId() const { return m_elementId; }
    // Null once the code is gone: the screen then shows why instead.
    SecureCodeForm *form() const { return m_form; }
    QLabel *missingText() const { return m_missing; }
    bool isSaving() const { return m_saving; }

  private:
    QCoro::Task<void> edit(SecureCodeSubmission values);
    void setSaving(bool saving);
    // The code as the current vault holds it now, if it still does.
    std::optional<SecureCodeState> storedCode() const;
    // When the code is no longer in the vault, the form gives way to a short text.
    void checkStillThere();

    QString m_elementId;
    // The code as the form opened on it.
    std::optional<SecureCodeState> m_opened;
    QMetaObject::Connection m_vaultChanges;
    SecureCodeForm *m_form = nullptr;
    QLabel *m_missing = nullptr;
    bool m_saving = false;
};

} // namespace trelvane::app
