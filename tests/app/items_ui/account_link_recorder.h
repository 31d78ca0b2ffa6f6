#pragma once
// Stands in for the browser of the account tile's tests: records the web addresses it is asked to
// open.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace trelvane::app::tile_content_test {

class AccountLinkRecorder : public QObject {
    Q_OBJECT
  public:
    AccountLinkRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~AccountLinkRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace trelvane::app::tile_content_test
