#pragma once
// The blocking overlay of long operations: while loading, a black barrier at 50 % opacity covers
// the whole window (dialogs included) with a white spinner and an optional message; it takes
// every click and key, what it covers is disabled (an assistive technology's action cannot reach
// it either), and back requests are refused. It is not counted: the first hide ends it.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVariantAnimation;

namespace trelvane::app {

class LoadingNotifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Shows the overlay with `message`, replacing whatever it showed.
    void show(std::optional<QString> message = std::nullopt);
    void hide();

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &message() const { return m_message; }

  signals:
    void changed();

  private:
    bool m_loading = false;
    std::optional<QString> m_message;
};

// A dual-ring spinner (two opposite arcs turning once per 1.2 s): 50 across, lines 7 wide, in a
// box 64 high.
class Loading : public QWidget {
    Q_OBJECT
  public:
    explicit Loading(const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {64, 64}; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    QColor m_color;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};

class LoadingOverlay : public QWidget {
    Q_OBJECT
  public:
    LoadingOverlay(LoadingNotifier &notifier, QWidget *parent);
    ~LoadingOverlay() override;

    QLabel *messageLabel() const { return m_message; }
    Loading *spinner() const { return m_spinner; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void follow(bool loading);
    void coverBeneath();
    void uncoverBeneath();

    LoadingNotifier &m_notifier;
    Loading *m_spinner;
    QLabel *m_message;
    QPointer<QWidget> m_focusBefore;
    std::vector<QPointer<QWidget>> m_covered;
    bool m_filtering = false;
};

} // namespace trelvane::app
