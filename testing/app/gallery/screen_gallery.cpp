// The screen gallery: every screen built so far, with fixture data, written as PNG files in
// English and French, at 1× and 2× (<out>/<language>/<scale>x/<screen>.png), for a person to look
// at. With --sweep it writes nothing: it builds every screen in the pseudo-language, where every
// text that went through a translation reads "⟦…⟧", and fails on any visible text that did not
// (fixture data, which stands for the user's or a server's own text, excepted).
//
//   screen_gallery [--out DIR] [--sweep] [--only TEXT]
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/l10n/translations.h"
#include "app/shell/container_screen.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "app/start/app_start_error.h"
#include "app/theme/trelvane_theme.h"
#include "linux/linux_host.h"
#include "testing/app/gallery/gallery.h"
#include "testing/await.h"
#include "trelvane_core.h"
#include "utils/core_context.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace trelvane::app::gallery {
namespace {

// Wraps every text of the application's own classes, as the compiled pseudo-language does: the
// sweep works before that file exists.
class WrappingTranslator : public QTranslator {
  public:
    QString translate(const char *context, const char *sourceText, const char *,
                      int n) const override {
        if (!context || !sourceText || qstrncmp(context, "trelvane::", 10) != 0) {
            return {};
        }
        QString text = QString::fromUtf8(sourceText);
        if (n >= 0) {
            text.replace(QStringLiteral("%n"), QString::number(n));
        }
        return QStringLiteral("\u27E6") + text + QStringLiteral("\u27E7");
    }
    bool isEmpty() const override { return false; }
};

void settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The visible texts of `root` that did not go through a translation.
QStringList untranslatedTexts(QWidget *root, const QSet<QString> &fixtures) {
    static const QRegularExpression wrapped(QStringLiteral("\u27E6[^\u27E7]*\u27E7"));
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    QStringList offenders;
    auto check = [&](QWidget *widget, QString text) {
        if (text.isEmpty()) {
            return;
        }
        const QString shown = text;
        text.remove(wrapped);
        // Longest first: a short fixture may be part of a longer one.
        QStringList ordered(fixtures.begin(), fixtures.end());
        std::sort(ordered.begin(), ordered.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &fixture : ordered) {
            text.remove(fixture, Qt::CaseInsensitive);
        }
        if (text.contains(letter)) {
            offenders << QStringLiteral("%1 (%2): \"%3\"")
                             .arg(widget->objectName(),
                                  QString::fromLatin1(widget->metaObject()->className()), shown);
        }
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(root)) {
            continue;
        }
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            check(widget, label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            check(widget, button->text());
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            check(widget, edit->placeholderText());
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            if (auto *model = view->model()) {
                for (int row = 0; row < model->rowCount(); ++row) {
                    check(widget, model->index(row, 0).data().toString());
                }
            }
        }
        if (!widget->toolTip().isEmpty()) {
            check(widget, widget->toolTip());
        }
    }
    return offenders;
}

void install(QApplication &application, Language language) {
    switch (language) {
    case Language::english:
        installTranslations(application, QLocale(QLocale::English, QLocale::UnitedStates));
        break;
    case Language::french:
        installTranslations(application, QLocale(QLocale::French, QLocale::France));
        break;
    case Language::pseudo: {
        // The compiled pseudo-language when the build has one, else the same wrapping done here.
        static QTranslator compiled;
        static WrappingTranslator wrapping;
        if (compiled.load(QStringLiteral(":/i18n/app_xx.qm"))) {
            QCoreApplication::installTranslator(&compiled);
        } else {
            QCoreApplication::installTranslator(&wrapping);
        }
        break;
    }
    }
}

int run(int argc, char **argv) {
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const bool sweep = arguments.contains(QStringLiteral("--sweep"));
    const int outAt = static_cast<int>(arguments.indexOf(QStringLiteral("--out")));
    // --only TEXT: the scenes whose name holds TEXT.
    const int onlyAt = static_cast<int>(arguments.indexOf(QStringLiteral("--only")));
    const QString only =
        onlyAt > 0 && onlyAt + 1 < arguments.size() ? arguments[onlyAt + 1] : QString();
    const QString out = outAt > 0 && outAt + 1 < arguments.size() ? arguments[outAt + 1]
                                                                  : QStringLiteral("gallery");
    const int scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                          ? qRound(qEnvironmentVariable("QT_SCALE_FACTOR").toDouble())
                          : 1;
    TrelvaneTheme::apply(application);

    // The engine over an empty data folder: the vault list is empty.
    QTemporaryDir data;
    CoreContext core(AppFlavor::dev, data.path());
    const host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(core);
    // The frame asks the personal-sync server for versions and messages: never the maker's own
    // from the gallery (a loopback port that refuses at once).
    TrelvaneCore::Options engine;
    engine.syncServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    testing::await(TrelvaneCore::initialize(core, engine));
    auto &registry = TrelvaneCore::instance(core).vaultList();

    QStringList failures;
    const QList<QPair<Language, QString>> languages =
        sweep ? QList<QPair<Language, QString>>{{Language::pseudo, QStringLiteral("xx")}}
              : QList<QPair<Language, QString>>{{Language::english, QStringLiteral("en")},
                                                {Language::french, QStringLiteral("fr")}};
    for (const auto &[language, code] : languages) {
        install(application, language);
        const QString folder = QStringLiteral("%1/%2/%3x").arg(out, code).arg(scale);
        if (!sweep) {
            QDir().mkpath(folder);
        }
        for (const Scene &scene : scenes()) {
            if (!only.isEmpty() && !QString::fromLatin1(scene.name).contains(only)) {
                continue;
            }
            const SceneVaults vaults(core);
            Fixtures fixtures(language);
            auto window = std::make_unique<MainWindow>(core);
            window->startInterface(new VaultListScreen(registry));
            window->resize(800, 600);
            scene.build(*window, fixtures);
            window->show();
            // Animations (toasts fade in over 250 ms) end before the picture is taken.
            settle(400);
            if (sweep) {
                for (const QString &text : untranslatedTexts(window.get(), fixtures.texts())) {
                    failures << QStringLiteral("%1: %2").arg(QString::fromLatin1(scene.name), text);
                }
            } else {
                const QString file =
                    QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(scene.name));
                if (!window->grab().save(file)) {
                    failures << QStringLiteral("cannot write ") + file;
                }
            }
            window.reset();
        }
    }
    for (const QString &failure : failures) {
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
    }
    if (!failures.isEmpty()) {
        std::fprintf(stderr,
                     sweep ? "%d visible texts did not go through a translation\n"
                           : "%d pictures failed\n",
                     static_cast<int>(failures.size()));
        return 1;
    }
    // The 2× pictures come from a second run: the scale is fixed when the application starts.
    if (!sweep && scale == 1) {
        QProcess twice;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        twice.setProcessEnvironment(environment);
        twice.setProcessChannelMode(QProcess::ForwardedChannels);
        twice.start(QCoreApplication::applicationFilePath(), arguments.mid(1));
        if (!twice.waitForFinished(-1) || twice.exitCode() != 0) {
            return 1;
        }
    }
    return 0;
}

} // namespace
} // namespace trelvane::app::gallery

int main(int argc, char **argv) {
    return trelvane::app::gallery::run(argc, argv);
}
