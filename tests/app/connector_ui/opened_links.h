#pragma once
// Stands in for the browser of the partner screens' tests: records the web addresses it is asked
// to open.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace trelvane::app::connector_ui_test {

class OpenedLinks : public QObject {
    Q_OBJECT
  public:
    OpenedLinks() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~OpenedLinks() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace trelvane::app::connector_ui_test
