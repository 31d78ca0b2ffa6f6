#pragma once
// The toasts of the window: dark boxes near the bottom centre that go away after 8 seconds. The
// host covers the whole window above everything else and lets every pointer event through.

#include "app/shell/trelvane_notifications.h"
#include "utils/timer_source.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace trelvane::app {

// One toast: the kind's icon in the kind's colour, then the text in white. A text that does not
// fit is shrunk from 14 down to 12 pixels, wraps at word boundaries and is cut after 12 lines with
// an ellipsis. Its accessible name is the whole text.
class ToastWidget : public QLabel {
    Q_OBJECT
  public:
    static constexpr int kWidth = 240;
    static constexpr int kPadding = 12;
    static constexpr int kIconSize = 20;
    static constexpr int kGap = 8;
    static constexpr int kMaxLines = 12;

    ToastWidget(const QString &text, NotificationType type, QWidget *parent);

    NotificationType type() const { return m_type; }
    int fontPixelSize() const { return m_fontPixelSize; }
    // The lines as drawn, the last one ending with an ellipsis when the text was cut.
    const QStringList &lines() const { return m_lines; }

    void fadeIn();
    // Fades out, then deletes itself.
    void fadeOutAndDelete();

    static QColor colorOf(NotificationType type);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void layOutText();

    NotificationType m_type;
    int m_fontPixelSize = 14;
    QStringList m_lines;
    qreal m_lineHeight = 0;
};

class ToastHost : public QWidget, public ToastSink {
    Q_OBJECT
  public:
    static constexpr std::chrono::seconds kLifetime{8};
    static constexpr int kBottomOffset = 30;
    static constexpr int kStackStep = 64;

    ToastHost(std::shared_ptr<TimerSource> timers, QWidget *parent);
    ~ToastHost() override;

    void showToast(const QString &text, NotificationType type) override;
    void showToasts(const QList<QPair<QString, NotificationType>> &entries) override;
    void showLastingToast(const QString &text, NotificationType type) override;

    // The toasts shown now, oldest first (hiding ones are no longer shown).
    QList<ToastWidget *> shownToasts() const;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    struct Entry {
        QPointer<ToastWidget> widget;
        int offset = kBottomOffset;
        std::unique_ptr<OneShotTimer> timer;
        // Not removed by a later single toast.
        bool lasting = false;
    };

    // Removes the toasts shown, except the lasting ones when `keepLasting`.
    void removeShown(bool keepLasting);
    void add(const QString &text, NotificationType type, int offset, bool lasting = false);
    void place(const Entry &entry);
    void expire(ToastWidget *widget);

    std::shared_ptr<TimerSource> m_timers;
    std::vector<Entry> m_entries;
};

} // namespace trelvane::app
