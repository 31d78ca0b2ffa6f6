#pragma once
// The TOTP card of an expanded account: the current code on demand, with a countdown to the end
// of its period, and its copy. The key itself is never shown.

#include "app/widgets/tile_card.h"
#include "model/totp_url_descriptor.h"
#include "utils/timer_source.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace trelvane::app {

class ClipboardButton;

// Where the card reads the time and how it waits: the wall clock and the event loop, or a test's
// manual clock.
struct TotpClock {
    std::function<qint64()> nowMsSinceEpoch;
    std::shared_ptr<TimerSource> timers;

    static TotpClock system();
};

// "123 456 78": a space after every group of three characters, none at the end.
[[nodiscard]] QString groupTotpCode(const QString &code);

// The circular countdown: a ring that empties and the whole seconds left (the last second reads
// 1, never 0).
class TotpCountdownRing : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSide = 20;

    explicit TotpCountdownRing(QWidget *parent = nullptr);

    void setRemaining(qint64 remainingMs, qint64 durationMs);
    // The number shown.
    int shownSeconds() const;
    // The part of the ring still filled, 0 to 1.
    double filled() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    qint64 m_remainingMs = 0;
    qint64 m_durationMs = 1;
};

class TotpCard : public TileCard {
    Q_OBJECT
  public:
    explicit TotpCard(TotpUrlDescriptor totp, QWidget *parent = nullptr);
    TotpCard(TotpUrlDescriptor totp, TotpClock clock, QWidget *parent = nullptr);
    ~TotpCard() override;

    // The account's key changed while the card is shown: a code on screen stays only when the key
    // is the same.
    void setTotp(TotpUrlDescriptor totp);

    // The tap on the card: copies the code shown, or makes one.
    void tap();
    // The generate button: makes a code.
    void generate();

    // The code as shown ("123 456"), empty without one.
    QString shownCode() const;
    // How many codes were made since the card last had none (0, 1 or 2).
    int generatedCount() const { return m_count; }
    TotpCountdownRing *ring() const { return m_ring; }
    QPushButton *generateButton() const { return m_generate; }
    ClipboardButton *copyButton() const { return m_copy; }

  private:
    struct Parts;
    TotpCard(Parts parts, TotpUrlDescriptor totp, TotpClock clock, QWidget *parent);

    void clear();
    void scheduleTick();
    void tick();
    void show(const QString &code);

    TotpUrlDescriptor m_totp;
    TotpClock m_clock;
    QString m_code;
    int m_count = 0;
    qint64 m_deadlineMs = 0;
    qint64 m_periodMs = 30000;
    std::unique_ptr<OneShotTimer> m_timer;
    QWidget *m_subtitle;
    TileCardTextSubtitle *m_codeLabel;
    TotpCountdownRing *m_ring;
    QPushButton *m_generate;
    ClipboardButton *m_copy;
};

} // namespace trelvane::app
