#pragma once
// Stand-ins of the desktop for the copy and screen-capture tests: a host that records its
// protected copies, an ordinary clipboard that records its texts, a channel host that records the
// method names, and a settings store that needs no protection at rest.

#include "api/local_persistors/data_protection.h"
#include "app/desktop/trelvane_platform_channel.h"
#include "features/secure_clipboard/trelvane_core_secure_clipboard.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace trelvane::testing {

class RecordingSensitiveCopies : public TrelvaneCorePlatform {
  public:
    struct Copy {
        QString text;
        qint64 secondsToLive;
    };
    QCoro::Task<void> copySensitiveDataToClipboard(QString text, qint64 secondsToLive) override {
        if (failure) {
            throw std::runtime_error(failure->toStdString());
        }
        copies.append({text, secondsToLive});
        co_return;
    }
    // The settings file lives in the test's folder.
    QCoro::Task<std::optional<QString>> getFilesDir(QString) override { co_return filesDir; }

    QList<Copy> copies;
    std::optional<QString> failure;
    QString filesDir;
};

class RecordingPlainClipboard : public PlainClipboard {
  public:
    void setText(const QString &text) override { texts.append(text); }
    QStringList texts;
};

class RecordingChannelHost : public app::PlatformChannelHost {
  public:
    QCoro::Task<void> invokeMethod(QString method) override {
        if (method == failOn) {
            throw std::runtime_error("the host refused");
        }
        methods.append(method);
        co_return;
    }
    QStringList methods;
    QString failOn;
};

struct PlainSettings : DataProtection {
    QCoro::Task<QByteArray> protect(QByteArray plain) override { co_return plain; }
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override { co_return stored; }
    bool isProtected(const QByteArray &) const override { return false; }
};

struct ClipboardFakes {
    explicit ClipboardFakes(CoreContext &core)
        : host(std::make_shared<RecordingSensitiveCopies>()),
          plain(std::make_shared<RecordingPlainClipboard>()) {
        host->filesDir = core.appDataRoot();
        TrelvaneCorePlatform::setInstance(core, host);
        core.registry().registerSingleton<PlainClipboard>(plain);
        core.registry().registerSingleton<DataProtection>(std::make_shared<PlainSettings>());
    }
    std::shared_ptr<RecordingSensitiveCopies> host;
    std::shared_ptr<RecordingPlainClipboard> plain;
};

} // namespace trelvane::testing
