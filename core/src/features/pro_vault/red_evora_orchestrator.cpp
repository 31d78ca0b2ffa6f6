#include "features/pro_vault/red_evora_orchestrator.h"

#include "features/perso_vault/browser_extension_refresher.h"
#include "utils/core_context.h"

#include <QPointer>

namespace trelvane {

RedEvoraOrchestrator::RedEvoraOrchestrator(CoreContext &context,
                                           RedEvoraPublicDescription description,
                                           std::shared_ptr<TimerSource> timers, QObject *parent)
    : QObject(parent), AutolockedVault(std::move(timers)), m_context(context),
      m_description(std::move(description)),
      m_proApi(std::make_unique<TrelvaneProApi>(context, m_description)) {}

RedEvoraOrchestrator::~RedEvoraOrchestrator() = default;

QCoro::Task<void> RedEvoraOrchestrator::lock() {
    QPointer<RedEvoraOrchestrator> self(this);
    co_await m_proApi->disconnect();
    if (!self) {
        co_return;
    }
    publish(RedEvoraState(RedEvoraStateLocked()));
    refreshAllVaultsInBrowserExtensions(m_context);
}

void RedEvoraOrchestrator::lockOnAutolock() {
    // Started, not awaited: the timer's callback cannot wait. disconnect ignores its own errors.
    [](QPointer<RedEvoraOrchestrator> self) -> QCoro::Task<void> {
        if (self) {
            co_await self->lock();
        }
    }(this);
}

void RedEvoraOrchestrator::publish(RedEvoraState value) {
    m_value = std::move(value);
    emit valueChanged(m_value);
}

} // namespace trelvane
