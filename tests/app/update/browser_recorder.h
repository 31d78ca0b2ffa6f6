#pragma once
// Stands in for the browser: records the addresses the desktop is asked to open.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace trelvane::app::test_support {

class UpdateBrowserRecorder : public QObject {
    Q_OBJECT
  public:
    // Takes the web schemes for as long as it lives.
    UpdateBrowserRecorder() {
        for (const auto *scheme : {"http", "https"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~UpdateBrowserRecorder() override {
        for (const auto *scheme : {"http", "https"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace trelvane::app::test_support
