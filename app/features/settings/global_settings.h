#pragma once
// The settings that belong to no vault, and the links to the legal documents that several screens
// show.

#include "app/shell/navigator.h"

#include <QString>
#include <QTextDocument>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace trelvane {
struct DeviceInfo;
}

namespace trelvane::app {

class AppContext;
class ClickableArea;
class ClipboardButton;
class TileCardTextSubtitle;

// The feedback mail's address: its subject and its four lines of device information, each
// encoded as one URI component, in the interface language (the first line is the same in every
// language). `osFamily` is the family of the system the program runs on ("linux").
[[nodiscard]] QString feedbackMailAddress(const DeviceInfo &info, const QString &osFamily,
                                          const QString &deviceUuid);
// Reads the device information and opens the feedback mail in the desktop's mail program, both
// under the loading overlay; each failure is told in an error toast.
QCoro::Task<void> sendFeedbackMail(AppContext &app);

// The rows of the global settings; also shown at the end of the vault settings.
class GlobalSettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit GlobalSettingsView(AppContext &app, QWidget *parent = nullptr);

    QPushButton *browsersRow() const { return m_browsers; }
    QPushButton *feedbackRow() const { return m_feedback; }
    QPushButton *releaseNotesRow() const { return m_releaseNotes; }

  private:
    AppContext &m_app;
    QPushButton *m_browsers;
    QPushButton *m_feedback;
    QPushButton *m_releaseNotes;
};

// The device identifier on one line, with its copy button.
class DeviceUuidTile : public QWidget {
    Q_OBJECT
  public:
    explicit DeviceUuidTile(const QString &identifier, QWidget *parent = nullptr);

    TileCardTextSubtitle *identifier() const { return m_identifier; }
    ClipboardButton *copyButton() const { return m_copy; }

  private:
    TileCardTextSubtitle *m_identifier;
    ClipboardButton *m_copy;
};

// "Privacy policy", opening the document in the viewer.
class PrivacyPolicyLink : public QWidget {
    Q_OBJECT
  public:
    explicit PrivacyPolicyLink(AppContext &app, QWidget *parent = nullptr);

    ClickableArea *area() const { return m_area; }

  private:
    ClickableArea *m_area;
};

// "Terms and Conditions of Use", opening the document in the viewer.
class TermsOfServiceLink : public QWidget {
    Q_OBJECT
  public:
    explicit TermsOfServiceLink(AppContext &app, QWidget *parent = nullptr);

    ClickableArea *area() const { return m_area; }

  private:
    ClickableArea *m_area;
};

// "You can also read our " and the bold underlined words, on at most two lines: the text gets
// smaller where two lines at full size are not enough.
class PrivacyPolicyTileText : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLines = 2;
    static constexpr int kSmallestSize = 8;

    PrivacyPolicyTileText(const QString &lead, const QString &words, QWidget *parent = nullptr);

    // The lines the text takes at the current width.
    int lineCount() const;
    int fittedSize() const { return m_document.defaultFont().pixelSize(); }
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    void fit(int width);

    QTextDocument m_document;
    int m_fullSize = 14;
};

// "You can also read our privacy policy", with its information icon.
class PrivacyPolicyTile : public QWidget {
    Q_OBJECT
  public:
    explicit PrivacyPolicyTile(AppContext &app, QWidget *parent = nullptr);

    ClickableArea *area() const { return m_area; }
    PrivacyPolicyTileText *text() const { return m_text; }

  private:
    ClickableArea *m_area;
    PrivacyPolicyTileText *m_text;
};

// Pushed by the vault list.
class SettingsScreen : public Screen {
    Q_OBJECT
  public:
    explicit SettingsScreen(AppContext &app, QWidget *parent = nullptr);

    GlobalSettingsView *view() const { return m_view; }

  private:
    AppContext &m_app;
    GlobalSettingsView *m_view;
};

} // namespace trelvane::app
