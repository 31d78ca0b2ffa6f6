#pragma once
// The version line: "Version " and the application's version, in small type. Seven taps on it
// unlock the hidden settings (the last three taps before count down in a toast). Above it, on the
// vault list, a note when a new migration may have left two copies of a personal vault.
//
// Its state belongs to the screen that shows it: each new line starts locked, with seven taps.

#include <QWidget>

#include <functional>

class QLabel;

namespace trelvane {
class VaultListOrchestrator;
class VaultListV5;
} // namespace trelvane

namespace trelvane::app {

class VersionWithHiddenActions : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTaps = 7;

    // `onUnlock` runs once, after the tap that unlocks, never during it. With `registry` and
    // `legacy` the line shows the remigration note when it applies, following both lists.
    explicit VersionWithHiddenActions(std::function<void()> onUnlock,
                                      VaultListOrchestrator *registry = nullptr,
                                      VaultListV5 *legacy = nullptr, QWidget *parent = nullptr);

    bool isUnlocked() const { return m_unlocked; }
    int tapsLeft() const { return m_tapsLeft; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *note() const { return m_note; }

    // A tap on the version text.
    void tap();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void refreshNote();

    std::function<void()> m_onUnlock;
    VaultListOrchestrator *m_registry;
    VaultListV5 *m_legacy;
    QLabel *m_note;
    QLabel *m_version;
    bool m_unlocked = false;
    int m_tapsLeft = kTaps;
};

} // namespace trelvane::app
