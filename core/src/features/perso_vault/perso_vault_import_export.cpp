// Import of CSV files and KeePass XML exports into a personal vault, and the vault's CSV export.
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/csv/csv_export_model.h"
#include "features/csv/csv_import.h"
#include "features/csv/csv_import_events.h"
#include "features/csv/keepass_xml_import.h"
#include "features/csv/reported_export.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "utils/core_context.h"
#include "utils/trelvane_files_io.h"

#include <functional>
#include <memory>
#include <utility>

namespace trelvane {

void PersoVaultOrchestrator::_queueImportedEntries(const QList<CSVParseResult> &entries,
                                                   int &queuedItems) {
    const auto state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    // Room for every event at once (an account per entry, at most a folder per level of each
    // path met): growing the queue step by step would move every event queued so far each time.
    qsizetype events = entries.size();
    const QString *path = nullptr;
    for (const CSVParseResult &entry : entries) {
        if (path == nullptr || *path != entry.path()) {
            path = &entry.path();
            events += path->isEmpty() ? 0 : path->count(u'/') + 1;
        }
    }
    QList<TrelvaneEvent> &queued = content().eventQueue;
    queued.reserve(queued.size() + events);
    const std::function<QString()> nextId = [this] { return _nextElementID(); };
    const std::function<void(TrelvaneEvent)> queue = [this](TrelvaneEvent event) {
        _queueEvent(std::move(event));
    };
    queueImportEvents(entries, state->folders(), nextId, queue, queuedItems);
}

QCoro::Task<int>
PersoVaultOrchestrator::importDataFromCSVOrKeepassXml(ImportText text, bool isKeepassXml,
                                                      std::shared_ptr<ImportProgress> progress) {
    auto imported = std::make_shared<int>(0);
    QPointer<PersoVaultOrchestrator> self(this);
    auto work = [self, text = std::move(text), isKeepassXml, imported,
                 progress]() mutable -> QCoro::Task<void> {
        // The import ends in a write: its keys are derived while the file is parsed.
        if (self) {
            self->_prepareNextWrite();
        }
        // Moved: the parse then holds the file's only copy (the operation runs once).
        const QList<CSVParseResult> entries =
            co_await parseImportText(std::move(text), isKeepassXml, progress);
        if (!self) {
            throw VaultLockedException(traceHere());
        }
        const OperationGuard guard = co_await self->acquireOperationLock();
        PersoVaultOrchestrator &vault = guard.session().check();
        vault._checkLock();
        // What was queued before a failure stays: it is synchronised (or at least written with
        // the vault file) and shown, and the count tells the user how far the import went.
        std::exception_ptr failure;
        const qsizetype queuedBefore = vault.content().eventQueue.size();
        try {
            vault._queueImportedEntries(entries, *imported);
        } catch (...) {
            failure = std::current_exception();
        }
        // Not written, the import is taken back whole: importing the file again makes no twins.
        const QList<TrelvaneEvent> added = vault.content().eventQueue.mid(queuedBefore);
        try {
            co_await vault._synchroniseNewElements(guard.session(), added);
        } catch (...) {
            if (!failure || failureReachesCaller(std::current_exception())) {
                failure = std::current_exception();
            }
        }
        guard.session().check()._rebuildFullState();
        if (failure) {
            std::rethrow_exception(failure);
        }
    };
    co_await runWithSyncLoader(m_context, std::move(work), traceHere());
    co_return *imported;
}

QCoro::Task<QString> PersoVaultOrchestrator::generateExport() {
    std::function<QString()> gather = [this] {
        const auto state = m_value.unlockedState();
        if (!state || !m_rawContent) {
            throw VaultLockedException(traceHere());
        }
        QList<CsvExportItem> items;
        // Shared vaults owned by someone else are theirs to export.
        for (const InternetAccountState &account : state->internetAccounts()) {
            if (amIOwner(account.id())) {
                items << csvExportItem(account);
            }
        }
        for (const SecureCodeState &code : state->secureCodes()) {
            if (amIOwner(code.id())) {
                items << csvExportItem(code);
            }
        }
        return encodeCSV(items, state->folders());
    };
    co_return co_await reportedExport(m_context, std::move(gather));
}

QCoro::Task<void> PersoVaultOrchestrator::exportToFile(QString path) {
    const QString text = co_await generateExport();
    writeFileAtomically(path, text.toUtf8());
}

} // namespace trelvane
