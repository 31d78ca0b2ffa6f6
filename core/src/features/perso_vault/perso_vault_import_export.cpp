// Import of CSV files and KeePass XML exports into a personal vault, and the vault's CSV export.
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/csv/csv_export_model.h"
#include "features/csv/csv_import.h"
#include "features/csv/keepass_xml_import.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "model/element_id.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"
#include "utils/text_conversions.h"
#include "utils/trelvane_files_io.h"

#include <QHash>

#include <memory>
#include <utility>

namespace trelvane {

namespace {

// The default names are these texts whatever the interface language.
const QString kDefaultAccountName = QStringLiteral("Compte Internet ");
const QString kDefaultCodeName = QStringLiteral("Code ");

OptionalText absentWhenEmpty(const QString &text) {
    return text.isEmpty() ? OptionalText() : OptionalText(text);
}

// Resolves folder paths to personal folders: each prefix once, against the published folders
// (the last of several equal ones wins) and then against the folders this import creates.
class ImportPathTable {
  public:
    ImportPathTable(PersoVaultOrchestrator &vault, const QList<FolderState> &folders)
        : m_vault(vault) {
        for (const FolderState &folder : folders) {
            // Shared vaults' folders are never reused: a path always stays personal.
            if (!ElementIDX::isShared(folder.id())) {
                m_existing.insert(key(folder.parentID(), folder.name()), folder.id());
            }
        }
    }

    // Creates the folders of `path` the vault lacks.
    void enter(const QString &path) {
        if (path.isEmpty()) {
            return;
        }
        QString prefix;
        for (const QString &level : path.split(u'/')) {
            const QString parent = m_byPrefix.value(prefix, root());
            if (!prefix.isEmpty()) {
                prefix += u'/';
            }
            prefix += level;
            if (m_byPrefix.contains(prefix)) {
                continue;
            }
            QString id = m_existing.value(key(parent, level));
            if (id.isEmpty()) {
                id = m_vault._nextElementID();
                m_vault._queueEvent(
                    TrelvaneEvent::createFolder({.elId = id, .name = level, .parentID = parent}));
            }
            m_byPrefix.insert(prefix, id);
        }
    }

    QString folderOf(const QString &path) const { return m_byPrefix.value(path, root()); }

  private:
    static QString root() { return ElementIDX::rootId.toString(); }
    static std::pair<QString, QString> key(const QString &parent, const QString &name) {
        return {parent, name};
    }

    PersoVaultOrchestrator &m_vault;
    QHash<std::pair<QString, QString>, QString> m_existing;
    QHash<QString, QString> m_byPrefix;
};

} // namespace

void PersoVaultOrchestrator::_queueImportedEntries(const QList<CSVParseResult> &entries,
                                                   int &queuedItems) {
    const auto state = m_value.unlockedState();
    if (!state) {
        throw VaultLockedException(traceHere());
    }
    ImportPathTable paths(*this, state->folders());
    for (const CSVParseResult &entry : entries) {
        paths.enter(entry.path());
    }

    // Identical entries share their default name's number: that of the first of them.
    QHash<CSVParseResult, int> firstPosition;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        firstPosition.insert(entries[i], static_cast<int>(i) + 1);
    }

    for (const CSVParseResult &entry : entries) {
        const QString k = QString::number(firstPosition.value(entry));
        const QString parentID = paths.folderOf(entry.path());
        const QString id = _nextElementID();
        if (entry.isInternetAccount()) {
            const auto &a = entry.asInternetAccount();
            _queueEvent(TrelvaneEvent::createInternetAccount(
                {.elId = id,
                 .name = getNonEmptyName(a.displayName, a.url, kDefaultAccountName + k),
                 .urls = a.url.split(u','),
                 .login = a.login,
                 .pwd = a.password,
                 .note = absentWhenEmpty(a.note),
                 .totp = std::nullopt,
                 .parentID = parentID,
                 .date = DateTime::now()}));
        } else {
            const auto &c = entry.asSecureCode();
            _queueEvent(TrelvaneEvent::createSecureCode(
                {.elId = id,
                 .name = getNonEmptyName(c.displayName, std::nullopt, kDefaultCodeName + k),
                 .code = c.code,
                 .parentID = parentID,
                 .note = absentWhenEmpty(c.note)}));
        }
        ++queuedItems;
    }
}

QCoro::Task<int> PersoVaultOrchestrator::importDataFromCSVOrKeepassXml(QString text,
                                                                       bool isKeepassXml) {
    auto imported = std::make_shared<int>(0);
    auto work = [this, text = std::move(text), isKeepassXml, imported]() -> QCoro::Task<void> {
        const QList<CSVParseResult> entries = isKeepassXml ? parseKeepassXML(text) : parseCSV(text);
        const OperationGuard guard = co_await acquireOperationLock();
        PersoVaultOrchestrator &vault = guard.session().check();
        vault._checkLock();
        // What was queued before a failure stays: it is synchronised (or at least written with
        // the vault file) and shown, and the count tells the user how far the import went.
        std::exception_ptr failure;
        try {
            vault._queueImportedEntries(entries, *imported);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            co_await vault._launchDeviceSynchro();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
        guard.session().check()._rebuildFullState();
        if (failure) {
            std::rethrow_exception(failure);
        }
    };
    co_await runWithSyncLoader(m_context, work, traceHere());
    co_return *imported;
}

QCoro::Task<QString> PersoVaultOrchestrator::generateExport() {
    std::exception_ptr failure;
    try {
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
        co_return encodeCSV(items, state->folders());
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto reporter = m_context.registry().tryGet<ErrorReporter>()) {
        try {
            co_await reporter->reportException(traceHere(), failure);
        } catch (...) {
            // The export's own failure is what the caller must see.
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> PersoVaultOrchestrator::exportToFile(QString path) {
    const QString text = co_await generateExport();
    writeFileAtomically(path, text.toUtf8());
}

} // namespace trelvane
