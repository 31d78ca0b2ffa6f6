#pragma once
// Records the addresses the desktop is asked to open, in place of the browser.

#include <QList>
#include <QObject>
#include <QUrl>

namespace trelvane::app::test_support {

class OpenedUrls : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;

  public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace trelvane::app::test_support
