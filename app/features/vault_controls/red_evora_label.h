#pragma once
// The "PRO" chip beside a professional vault's name. Tapped eight times or more, it offers to
// recover the changes made after the migration of the current vault's data.

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

namespace trelvane::app {

class AppContext;

class RedEvoraLabel : public QWidget {
    Q_OBJECT
  public:
    // The recovery of a vault's changes made after its migration; failures are reported by it.
    using Remigrate = std::function<QCoro::Task<void>(std::int64_t)>;

    explicit RedEvoraLabel(AppContext &app, QWidget *parent = nullptr);
    RedEvoraLabel(AppContext &app, Remigrate remigrate, QWidget *parent = nullptr);

    int tapCount() const { return m_taps; }
    QSize sizeHint() const override;

    // The taps from which on each tap offers the recovery.
    static constexpr int kTapsToOffer = 8;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    QCoro::Task<void> offerRecovery();

    AppContext &m_app;
    Remigrate m_remigrate;
    int m_taps = 0;
};

} // namespace trelvane::app
