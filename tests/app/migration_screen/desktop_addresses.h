#pragma once
// Stands in for the desktop's mail program and browser: records the addresses it is asked to
// open, for the schemes it takes; any other scheme finds no program.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace trelvane::app::migration_screen_test {

class DesktopAddresses : public QObject {
    Q_OBJECT
  public:
    explicit DesktopAddresses(QStringList schemes = {QStringLiteral("mailto"),
                                                     QStringLiteral("http"),
                                                     QStringLiteral("https")})
        : m_schemes(std::move(schemes)) {
        for (const QString &scheme : m_schemes) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    ~DesktopAddresses() override {
        for (const QString &scheme : m_schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl &url) { urls.append(url); }

  private:
    QStringList m_schemes;
};

} // namespace trelvane::app::migration_screen_test
