#include "app/features/internet_account/password_generator_sheet.h"

namespace trelvane::app {

QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet(QWidget *owner) {
    Q_UNUSED(owner);
    co_return std::nullopt;
}

} // namespace trelvane::app
