// Moves, deletions and folder sharing in a professional vault.

#include "features/pro_vault/red_evora_orchestrator.h"

#include <stdexcept>

namespace trelvane {

QCoro::Task<void> RedEvoraOrchestrator::moveInternetAccount(QString, QString, bool, bool) {
    throw std::logic_error("moveInternetAccount is not available yet");
    co_return;
}

QCoro::Task<void> RedEvoraOrchestrator::moveSecureCode(QString, QString, bool, bool) {
    throw std::logic_error("moveSecureCode is not available yet");
    co_return;
}

QCoro::Task<void> RedEvoraOrchestrator::moveConnectorAccount(QString, QString, bool, bool) {
    throw std::logic_error("moveConnectorAccount is not available yet");
    co_return;
}

QCoro::Task<void> RedEvoraOrchestrator::moveFolder(QString, QString, bool, bool) {
    throw std::logic_error("moveFolder is not available yet");
    co_return;
}

QCoro::Task<void> RedEvoraOrchestrator::moveSharedVaultIntoFolder(QString, QString, bool) {
    throw std::logic_error("moveSharedVaultIntoFolder is not available yet");
    co_return;
}

QCoro::Task<void> RedEvoraOrchestrator::deleteInternetAccount(QString, bool, bool) {
    throw std::logic_error("deleteInternetAccount is not available yet");
    co_return;
}

QCoro::Task<void> RedEvoraOrchestrator::deleteSecureCode(QString, bool, bool) {
    throw std::logic_error("deleteSecureCode is not available yet");
    co_return;
}

} // namespace trelvane
