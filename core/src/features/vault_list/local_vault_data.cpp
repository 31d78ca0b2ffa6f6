/*
 * Erases what one vault index left on this device, including the browser extensions that vault
 * approved. When the context has a running extension server, the server removes them, because it
 * also holds them live; otherwise the stored JSON list is edited directly.
 */
#include "features/vault_list/local_vault_data.h"

#include "api/local_persistors/biometry_persistor.h"
#include "api/local_persistors/local_storage.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

namespace trelvane {

namespace {

// Without a running server the stored list is all there is: its entries approved by the vault
// are dropped, and the file is rewritten only when one was.
QCoro::Task<void> removeStoredExtensionsOfVault(SimpleStorage &settings, std::int64_t vaultIndex) {
    const auto stored = co_await settings.getJson(kAuthorizedSocketClientsKey);
    if (!stored || !stored->is_array()) {
        co_return;
    }
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (const auto &entry : *stored) {
        // The type checks come before the read, since get throws on a value of another type. A
        // malformed entry is kept: with index 3, an entry holding the string "3" stays.
        const bool approvedByVault =
            entry.is_object() && entry.contains("authorizerVaultIndex") &&
            entry["authorizerVaultIndex"].is_number_integer() &&
            entry["authorizerVaultIndex"].get<std::int64_t>() == vaultIndex;
        if (!approvedByVault) {
            kept.push_back(entry);
        }
    }
    if (kept.size() != stored->size()) {
        co_await settings.set(kAuthorizedSocketClientsKey, std::move(kept));
    }
}

} // namespace

QCoro::Task<void> clearAllLocalVaultData(CoreContext &context, std::int64_t vaultIndex) {
    const int index = static_cast<int>(vaultIndex);
    auto &storage = LocalStorage::of(context);
    co_await storage.settings->deleteAllSettingsAssociatedWithVault(index);
    co_await BiometryPersistor::unsetupBiometry(context, index);
    // The dot closes the number, so erasing vault 1 matches "vault1." but leaves the files of
    // "vault12." alone.
    co_await TrelvaneFiles::deleteAllFilesStartingWith(
        context, QStringLiteral("vault%1.").arg(vaultIndex), true);
    if (auto server = context.registry().tryGet<BrowserExtensionServerHandle>()) {
        co_await server->removeForVaultIndex(vaultIndex);
    } else {
        co_await removeStoredExtensionsOfVault(*storage.settings, vaultIndex);
    }
}

} // namespace trelvane
