/*
 * Holds the vault list in memory, publishes it through valueChanged and writes it back on request.
 * fetchVaultList has to succeed first, because the other methods read the record through
 * _rawVaultList, which throws until one is loaded. A change copies the record's fields, edits the
 * copy and passes it to setRaw, which neither writes nor publishes; callers add _persist and
 * recomputeState as needed. Locking and professional-vault lookups go through the controller maps
 * instead of the record.
 */
#include "features/vault_list/vault_list_orchestrator.h"

#include "api/local_persistors/local_storage.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/vault_list/local_vault_data.h"
#include "platform_interface/trelvane_core_platform.h"
#include "utils/core_context.h"
#include "utils/data_folder.h"
#include "utils/trelvane_files.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace trelvane {

std::int64_t indexOf(const VaultDescription &description) {
    return std::visit([](const auto &d) { return d.index(); }, description);
}

QCoro::Task<DeviceMetadata> readDeviceMetadata(CoreContext &context) {
    CoreContext *ctx = &context;
    // This lambda is a coroutine, so it reads ctx from the closure object and not from its own
    // frame. The closure must therefore outlive every task it starts.
    DeviceTypeQuery deviceType = [ctx]() -> QCoro::Task<std::optional<QString>> {
        co_return co_await TrelvaneCorePlatform::instance(*ctx)->getDeviceType();
    };
    co_return co_await getWindowsDeviceMetadata(std::move(deviceType), getIsStoreApp());
}

VaultListOrchestrator::VaultListOrchestrator(CoreContext &context, QObject *parent)
    : QObject(parent), m_context(context) {}

VaultListOrchestrator::~VaultListOrchestrator() = default;

const RawVaultList &VaultListOrchestrator::_rawVaultList() const {
    if (!m_raw) {
        throw std::logic_error("the vault list is read before fetchVaultList");
    }
    return *m_raw;
}

void VaultListOrchestrator::setRaw(RawVaultList list) {
    m_raw = std::move(list);
}

QCoro::Task<RawVaultList> VaultListOrchestrator::fetchVaultList() {
    // Resolved before the try block because co_await is not allowed inside a catch handler, where
    // the path is needed.
    const QString path =
        co_await TrelvaneFiles::getV6File(m_context, QStringLiteral("vaults.json"));
    std::optional<RawVaultList> read;
    try {
        read = co_await LocalStorage::of(m_context).vaultList->read();
    } catch (const TrelvaneCoreException &) {
        throw;
    } catch (const std::exception &error) {
        // The start-up error names the file and the cause; the file stays as it is.
        throw ReadFileException(path, QString::fromUtf8(error.what()));
    }
    // Both handlers throw, so a value is present here. setRaw receives a copy, and the caller's
    // list is independent of the current record.
    RawVaultList list = std::move(*read);
    setRaw(list);
    recomputeState();
    co_return list;
}

void VaultListOrchestrator::recomputeState() {
    QList<VaultDescription> value;
    // With nothing loaded this publishes an empty list instead of throwing.
    if (m_raw) {
        for (const auto &perso : m_raw->persoVaultList()) {
            value.append(perso);
        }
        for (const auto &pro : m_raw->redEvoraList()) {
            value.append(pro);
        }
    }
    // Stored before the signal, so a slot that calls value() already sees the new list.
    m_value = std::move(value);
    emit valueChanged(m_value);
}

QCoro::Task<void> VaultListOrchestrator::_persist() {
    co_await LocalStorage::of(m_context).vaultList->persist(_rawVaultList());
}

QCoro::Task<std::int64_t> VaultListOrchestrator::getNextVaultIndex() {
    // Called only for its exception: without a loaded list this fails before the folder is listed.
    _rawVaultList();
    // One listing of the data folder for every index it may skip.
    static const QRegularExpression vaultFile(QStringLiteral("^v6-vault(\\d+)\\."));
    QSet<std::int64_t> indexesWithFiles;
    for (const DirectoryEntry &entry : co_await TrelvaneFiles::listDirectoryContent(m_context)) {
        if (entry.kind != DirectoryEntry::Kind::file) {
            continue;
        }
        const auto match = vaultFile.match(entry.name());
        bool ok = false;
        // A name without a match, or with a number too large for 64 bits, leaves ok false, so the
        // fallback 0 is never recorded as a used index.
        const std::int64_t index = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        if (ok) {
            indexesWithFiles.insert(index);
        }
    }
    // Copied after the listing's wait, so a change made to the list meanwhile is kept.
    auto fields = _rawVaultList().fields();
    const std::int64_t first = fields.nextVaultIndex;
    // With next index 4 and files for 4, 5 and 7, the loop stops at 6; the gap is used and 7 is
    // skipped by a later call.
    while (indexesWithFiles.contains(fields.nextVaultIndex)) {
        ++fields.nextVaultIndex;
    }
    if (fields.nextVaultIndex != first) {
        setRaw(RawVaultList(std::move(fields)));
    }
    co_return _rawVaultList().nextVaultIndex();
}

bool VaultListOrchestrator::isVaultNameTaken(const QString &name) const {
    // Only personal vaults are compared; a professional vault never makes a name taken.
    for (const auto &perso : _rawVaultList().persoVaultList()) {
        if (perso.name() == name) {
            return true;
        }
    }
    return false;
}

void VaultListOrchestrator::assertNameIsUnique(const QString &name) const {
    if (isVaultNameTaken(name)) {
        throw VaultNameAlreadyInUseException(name);
    }
}

QCoro::Task<void> VaultListOrchestrator::lockAll() {
    // Locked whatever their state shows, as the facade's lockAllVaults does: a vault being
    // unlocked shows locked until the unlock ends, and only a lock makes that unlock give up.
    for (const auto &[index, controller] : m_persoVaults.entries()) {
        // Nothing is awaited in this loop, so it walks the map itself, unlike the professional
        // loop below.
        controller->lock();
    }
    // A copy: the map may change while a professional lock waits.
    const auto redEvoras = m_redEvoras.entries();
    for (const auto &[index, controller] : redEvoras) {
        // Waited for when there is something to end: an unlocked vault, or one whose unlock
        // under way already holds the password or a login.
        const bool inUse = !controller->value().isLocked() || controller->hasContent() ||
                           controller->proApi().hasMasterPassword() ||
                           controller->proApi().deviceSession().has_value();
        if (inUse) {
            co_await controller->lock();
        } else {
            // Dropped and published at once. The logout of a vault that holds nothing is not
            // waited for, as with the facade's lockAllVaults: it ends nothing and may cost a
            // server's time-out. The lock never fails; the task keeps its controller alive.
            [](std::shared_ptr<RedEvoraOrchestrator> vault) -> QCoro::Task<void> {
                // The controller is a parameter and not a capture: parameters are copied into the
                // coroutine's frame, while the closure is destroyed at the end of this statement,
                // possibly before the lock finishes.
                co_await vault->lock();
            }(controller);
        }
    }
}

QCoro::Task<void>
VaultListOrchestrator::updateRedEvoraConfig(std::int64_t index,
                                            std::optional<RedEvoraConfig> newConfig,
                                            std::optional<QString> newServerUrl) {
    // An empty address counts as none: with "" and no configuration nothing is written, with ""
    // and a configuration only the configuration is recorded.
    const bool newAddress = newServerUrl && !newServerUrl->isEmpty();
    if (!newAddress && !newConfig) {
        co_return;
    }
    setRaw(withRedEvora(index, [&](const RedEvoraPublicDescription &description) {
        RedEvoraPublicDescription::Changes changes;
        if (newAddress) {
            changes.serverUrl = *newServerUrl;
        }
        changes.config = newConfig;
        return description.copyWith(changes);
    }));
    co_await _persist();
}

RawVaultList VaultListOrchestrator::withRedEvora(
    std::int64_t index,
    const std::function<RedEvoraPublicDescription(const RedEvoraPublicDescription &)> &change)
    const {
    // Edits a copy, so if `change` throws, the current record is untouched. An unknown index
    // yields an equal record, which updateRedEvoraConfig still writes.
    auto fields = _rawVaultList().fields();
    for (auto &description : fields.redEvoraList) {
        if (description.index() == index) {
            description = change(description);
        }
    }
    return RawVaultList(std::move(fields));
}

std::shared_ptr<RedEvoraOrchestrator>
VaultListOrchestrator::redEvoraController(std::int64_t index) const {
    // Looks in the controller map, not in the list. The shared pointer is returned by value, so a
    // caller that waits keeps its controller even if the map entry is replaced meanwhile.
    const auto *controller = m_redEvoras.find(index);
    if (!controller) {
        throw std::out_of_range(QStringLiteral("no professional vault controller for index %1")
                                    .arg(index)
                                    .toStdString());
    }
    return *controller;
}

QCoro::Task<void> VaultListOrchestrator::addLog(QString message) {
    // Without a registered reporter the message is dropped silently, and `report` does the same
    // with failures, so neither needs one to be present.
    if (auto reporter = m_context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->addLog(std::move(message));
    }
}

QCoro::Task<void> VaultListOrchestrator::report(std::exception_ptr failure) {
    if (auto reporter = m_context.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(traceHere(), std::move(failure));
    }
}

QCoro::Task<void>
VaultListOrchestrator::deleteLocalVaultData(std::shared_ptr<PersoVaultOrchestrator> controller) {
    CoreContext &context = m_context;
    // A plain lambda that returns the eraser's task, not a coroutine itself, so the task does not
    // depend on the closure staying alive. The capture refers to the context object, not to this
    // coroutine's local name for it.
    std::function<QCoro::Task<void>(std::int64_t)> eraser = [&context](std::int64_t vaultIndex) {
        return clearAllLocalVaultData(context, vaultIndex);
    };
    co_await controller->deleteLocalVaultData(std::move(eraser));
}

QCoro::Task<void>
VaultListOrchestrator::deleteLocalVaultData(std::shared_ptr<RedEvoraOrchestrator> controller) {
    co_await controller->deleteLocalVaultData();
}

} // namespace trelvane
