#pragma once
// Stands in for the browser of the extension screens' tests: records the web addresses it is
// asked to open.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace trelvane::app::browser_extension_screens_test {

class OpenedAddresses : public QObject {
    Q_OBJECT
  public:
    OpenedAddresses() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~OpenedAddresses() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace trelvane::app::browser_extension_screens_test
