// Import of CSV files and KeePass XML exports into a professional vault, and the CSV export of
// the vault with the shared vaults the user manages.

#include "features/pro_vault/red_evora_orchestrator.h"

#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/csv/csv_export_model.h"
#include "features/csv/csv_import.h"
#include "features/csv/csv_import_events.h"
#include "features/csv/keepass_xml_import.h"
#include "features/csv/reported_export.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "model/element_id.h"
#include "utils/core_context.h"
#include "utils/trelvane_files_io.h"

#include <functional>
#include <memory>
#include <utility>

namespace trelvane {

namespace {

// The rows of a shared vault's accounts, then codes, each under the folder the vault's tree
// shows it in: a one-element vault's item where the vault is placed, any other under its own
// folder, addressed through the shared vault.
void appendSharedVaultItems(QList<CsvExportItem> &items, const ProSharedVaultOrchestrator &vault,
                            const RawRedEvoraContent &content) {
    const QString key = QString::number(vault.id());
    const RawProSharedVaultContent &shared = vault.content();
    const bool oneElement = shared.isOneElementVault.value_or(false);
    const QString placement =
        (content.sharedVaultParentMap ? content.sharedVaultParentMap->value(key) : std::nullopt)
            .value_or(ElementIDX::rootId.toString());
    const QString prefix = QStringLiteral("sv") + key + u'/';
    auto reparented = [&](CsvExportItem item) {
        item.parentId = oneElement ? placement : prefix + item.parentId;
        return item;
    };
    for (const InternetAccountDTO &account : shared.internetAccountList) {
        items << reparented(csvExportItem(account));
    }
    for (const SecureCodeDTO &code : shared.secureCodeList) {
        items << reparented(csvExportItem(code));
    }
}

} // namespace

QCoro::Task<int>
RedEvoraOrchestrator::importDataFromCSVOrKeepassXml(ImportText text, bool isKeepassXml,
                                                    std::shared_ptr<ImportProgress> progress) {
    ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = false});
    auto imported = std::make_shared<int>(0);
    QPointer<RedEvoraOrchestrator> self(this);
    std::function<QCoro::Task<void>()> work = [self, text = std::move(text), isKeepassXml, imported,
                                               progress]() mutable -> QCoro::Task<void> {
        // Moved: the parse then holds the file's only copy (the operation runs once).
        const QList<CSVParseResult> entries =
            co_await parseImportText(std::move(text), isKeepassXml, progress);
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        RedEvoraOrchestrator *vault = self.data();
        // Runs under the operation lock: the folders matched are those shown when the ids are
        // drawn, and all events are queued at once or none.
        EventBuilder build = [vault, &entries](RawRedEvoraContent &content) {
            const RedEvoraStateUnlocked *state = vault->value().unlocked();
            if (!state) {
                throw VaultLockedException(traceHere());
            }
            QList<TrelvaneEvent> events;
            int items = 0;
            queueImportEvents(
                entries, state->folders(), [&content] { return content.nextElementID(); },
                [&events](TrelvaneEvent event) { events.append(std::move(event)); }, items);
            return events;
        };
        co_await vault->queueEvents(std::move(build));
        *imported = static_cast<int>(entries.size());
    };
    co_await ProErrorRegimes::recordInIndicator(*this, std::move(work));
    if (*imported == 0 || !self) {
        co_return 0;
    }
    // A failed push keeps the events queued and applied: the rebuilt state shows them, and the
    // indicator ends at the push's failure.
    co_await self->launchRedEvoraSynchroThenRefreshState();
    co_return *imported;
}

QCoro::Task<QString> RedEvoraOrchestrator::generateExport() {
    std::function<QString()> gather = [this] {
        ProErrorRegimes::check(*this, {.refuseReadOnly = true, .requireUnlocked = true});
        const RedEvoraStateUnlocked *state = m_value.unlocked();
        if (!state) {
            throw VaultLockedException(traceHere());
        }
        // The screens ask first; the engine does not rely on them for the organisation's rule.
        if (!m_allowedToExport) {
            throw ExportNotAllowedError("the organisation does not allow exporting this vault");
        }
        const RawRedEvoraContent &content = *m_rawContent;
        QList<CsvExportItem> items;
        for (const InternetAccountDTO &account : content.internetAccountList) {
            items << csvExportItem(account);
        }
        for (const SecureCodeDTO &code : content.secureCodeList) {
            items << csvExportItem(code);
        }
        // Shared vaults the user does not manage are theirs to export.
        for (const auto &[id, sharedVault] : m_sharedVaultOrchestrators) {
            if (sharedVault->isManager()) {
                appendSharedVaultItems(items, *sharedVault, content);
            }
        }
        return encodeCSV(items, state->folders());
    };
    co_return co_await reportedExport(m_context, std::move(gather));
}

QCoro::Task<void> RedEvoraOrchestrator::exportToFile(QString path) {
    const QString text = co_await generateExport();
    writeFileAtomically(path, text.toUtf8());
}

} // namespace trelvane
