#include "app/features/biometry/biometry.h"

#include "api/local_persistors/biometry_persistor.h"
#include "app/features/biometry/on_board_biometry_view.h"
#include "app/shell/layer_host.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {

QCoro::Task<std::optional<bool>> biometryAvailable(AppContext &app) {
    try {
        co_return co_await BiometryPersistor::isBiometryAvailable(app.core());
    } catch (...) {
        // No answer from the host: nothing is offered.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<bool>> biometryEnabled(AppContext &app, CurrentVault vault) {
    try {
        co_return co_await BiometryPersistor::hasBiometrySetup(app.core(),
                                                               static_cast<int>(vault.index));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> showOnBoardBiometry(AppContext &app, QPointer<QWidget> owner) {
    auto *sheet = new Layer(Layer::Kind::sheet);
    sheet->setObjectName(QStringLiteral("onBoardBiometrySheet"));
    sheet->setAccessibleName(OnBoardBiometryView::tr("Biometric authentication"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new OnBoardBiometryView(app, sheet);
    layout->addWidget(view);
    QObject::connect(view, &OnBoardBiometryView::closeRequested, sheet,
                     [sheet] { sheet->finish(QVariant()); });
    // The host fits a sheet to its content when it opens it; the reminder note changes that
    // height later, so the sheet is fitted again, still anchored at the bottom.
    const auto refit = [sheet] {
        QWidget *host = sheet->parentWidget();
        if (host == nullptr) {
            return;
        }
        const int wanted = sheet->heightForWidth(sheet->width()) > 0
                               ? sheet->heightForWidth(sheet->width())
                               : sheet->sizeHint().height();
        const int height = std::min(wanted, host->height() * 9 / 16);
        sheet->setGeometry(sheet->x(), host->height() - height, sheet->width(), height);
    };
    // Once the layouts took the change in.
    QObject::connect(view, &OnBoardBiometryView::contentChanged, sheet,
                     [sheet, refit] { QTimer::singleShot(0, sheet, refit); });
    co_await app.layers().open(sheet, owner.data());
}

} // namespace trelvane::app
