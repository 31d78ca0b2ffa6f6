#include "app/features/biometry/biometry.h"

#include "api/local_persistors/biometry_persistor.h"
#include "app/features/biometry/on_board_biometry_view.h"
#include "app/shell/layer_host.h"

#include <QVBoxLayout>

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
    co_await app.layers().open(sheet, owner.data());
}

} // namespace trelvane::app
