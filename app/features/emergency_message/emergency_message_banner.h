#pragma once
// The red banner of the urgent message, at the top of every page: the text in the interface's
// language (plain text), a "Click here for more information." link when the message has one, and
// at its bottom right a row that collapses it to a small "Urgent message" tab and expands it
// again. The frame gives it its maximum height and the top margin of its text.

#include "app/features/emergency_message/emergency_message_state.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace trelvane::app {

class TextScrollArea;

class EmergencyMessageBanner : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kWidth = 600;

    EmergencyMessageBanner(EmergencyMessageStateNotifier &notifier, QWidget *parent = nullptr);

    // 600 wide; the frame narrows it only when the window itself is narrower.
    QSize sizeHint() const override;

    void setTextTopMargin(int margin);
    void setMaximumBannerHeight(int height);

    // The text shown for `message` in the interface language `language` ("en" or "fr").
    static QString messageText(const EmergencyMessage &message, const QString &language);
    // Opens the message's link in the browser, when it is a web address (http or https): the
    // server's text must never start another application or a link of our own.
    static bool openLink(const QString &link);

    QLabel *text() const { return m_text; }
    QPushButton *link() const { return m_link; }
    QLabel *urgentLabel() const { return m_urgent; }
    QToolButton *arrow() const { return m_arrow; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void refresh(const EmergencyMessageBannerState &state);

    EmergencyMessageStateNotifier &m_notifier;
    TextScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QLabel *m_text;
    QPushButton *m_link;
    QWidget *m_toggleRow;
    QLabel *m_urgent;
    QToolButton *m_arrow;
};

} // namespace trelvane::app
