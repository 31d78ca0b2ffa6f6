#pragma once
// The frame of every step of adding a vault: the step's content scrolling in the whole page, a
// close cross back to the vault list, and a bottom bar with the way back and the way on.

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QScrollArea;
class QToolButton;

namespace trelvane::app {

class AppContext;

class CreateVaultScaffold : public QWidget {
    Q_OBJECT
  public:
    using Action = std::function<void()>;

    // `content` is taken over by the frame. An empty `onContinue` disables the continue button.
    CreateVaultScaffold(AppContext &app, const QString &backLabel, Action onBack,
                        const QString &continueLabel, Action onContinue, QWidget *content,
                        QWidget *parent = nullptr);

    // Replaces the continue action; an empty one disables the button.
    void setContinueAction(Action onContinue);
    bool hasContinueAction() const { return static_cast<bool>(m_onContinue); }

    QWidget *content() const { return m_content; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *continueButton() const { return m_continue; }
    QToolButton *closeButton() const { return m_close; }

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    AppContext &m_app;
    Action m_onBack;
    Action m_onContinue;
    QWidget *m_content;
    QScrollArea *m_scroll;
    QPushButton *m_back;
    QPushButton *m_continue;
    QToolButton *m_close;
};

} // namespace trelvane::app
