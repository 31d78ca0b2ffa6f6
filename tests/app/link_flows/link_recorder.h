#pragma once
// Stands in for the browser in the link flows' tests: records the web addresses it is asked to
// open.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace trelvane::app::link_flows_test {

class LinkRecorder : public QObject {
    Q_OBJECT
  public:
    LinkRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~LinkRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace trelvane::app::link_flows_test
