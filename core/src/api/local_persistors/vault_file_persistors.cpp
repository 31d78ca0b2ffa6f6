/*
 * Reads and writes the data folder's files for the vault list, the single vaults and the machine
 * policy. Each class asks m_files for a path, and work on vault content and offline caches goes
 * through runOnWorker, while the other files are handled in place. Reads and writes hold a lock
 * until the file work is done; shared vaults have one lock per path, so different ones do not wait
 * for each other. An absent file reads as nothing, except that the vault list is created and
 * getConfiguration falls back to a default model.
 */
#include "api/local_persistors/vault_file_persistors.h"

#include "api/local_persistors/damaged_json.h"
#include "api/local_persistors/data_protection.h"
#include "api/local_persistors/file_io.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "errors/local_logger.h"
#include "exceptions/trelvane_core_exception.h"
#include "model/raw_vault_list.h"
#include "utils/strict_json.h"
#include "utils/worker.h"

#include <QFile>

namespace trelvane {

namespace {

QCoro::Task<std::optional<QString>> readOnWorker(QString path) {
    // Lets the caller tell an absent file, which gives no value, from an empty one, which gives an
    // empty string.
    if (!QFile::exists(path)) {
        co_return std::nullopt;
    }
    // Lambdas are named before co_await: g++ 12 destroys a temporary closure's captures twice.
    auto job = [path] { return QString::fromUtf8(readWholeFile(path)); };
    co_return co_await runOnWorker(std::move(job));
}

QCoro::Task<std::optional<QByteArray>> readBytesOnWorker(QString path) {
    if (!QFile::exists(path)) {
        co_return std::nullopt;
    }
    // Leaves out the UTF-8 decoding done by readOnWorker, so bytes that are not valid UTF-8 come
    // back unchanged.
    auto job = [path] { return readWholeFile(path); };
    co_return co_await runOnWorker(std::move(job));
}

QCoro::Task<void> writeOnWorker(QString path, QString content) {
    // The closure owns both path and content, so the job does not depend on the caller's
    // variables.
    auto job = [path, content = std::move(content)] { writeWholeFile(path, content.toUtf8()); };
    co_await runOnWorker(std::move(job));
}

QString vaultFile(int vaultIndex, const QString &suffix) {
    // Index 2 and DATA.txt give vault2.DATA.txt.
    return QStringLiteral("vault%1.%2").arg(vaultIndex).arg(suffix);
}

} // namespace

RawVaultList
RawVaultListPersistor::parse(std::string text,
                             const std::function<void(const std::string &)> &onBadFormat) {
    // Nothing when the text is malformed or is not a vault list.
    const auto attempt = [](std::string_view candidate) -> std::optional<RawVaultList> {
        // Unlike the settings store, a text this short raises at once: an empty file or {} is not
        // taken for an empty list, and onBadFormat is not called.
        if (candidate.size() <= 2) {
            throw std::runtime_error("Cannot parse vault list");
        }
        nlohmann::ordered_json parsed;
        try {
            parsed = json::parse(candidate);
        } catch (const nlohmann::json::parse_error &) {
            return std::nullopt;
        }
        // Valid JSON of another type ends the parse here, with no onBadFormat call and no second
        // attempt.
        if (!parsed.is_object()) {
            throw std::runtime_error("the vault list is not a JSON object");
        }
        try {
            // Well-formed JSON that fromJson rejects with FormatError is treated like damaged
            // text, so it reaches onBadFormat too.
            return RawVaultList::fromJson(parsed);
        } catch (const FormatError &) {
            return std::nullopt;
        }
    };
    if (auto list = attempt(text)) {
        return std::move(*list);
    }
    // Called at most once, before the repair, so it has run whether the shortened text succeeds or
    // the final exception is thrown.
    onBadFormat(text);
    // Cutting characters off the end: only the text's first value can ever parse, and a shorter
    // cut of an object never does.
    if (const auto length = longestPrefixThatMayParse(text)) {
        if (auto list = attempt(std::string_view(text).substr(0, *length))) {
            return std::move(*list);
        }
    }
    throw std::runtime_error("Cannot parse vault list");
}

QCoro::Task<RawVaultList> RawVaultListPersistor::read() {
    auto guard = co_await m_lock.lock();
    const QString path = co_await m_files(QStringLiteral("vaults.json"));
    std::string text;
    if (!QFile::exists(path)) {
        // On first use an empty list is written and the same text is then parsed below, so new and
        // existing files take one path.
        RawVaultList empty(RawVaultList::Fields{1, {}, {}});
        text = empty.toJson().dump();
        writeWholeFile(path, QByteArray::fromStdString(text));
    } else {
        text = readWholeFile(path).toStdString();
    }
    bool badFormat = false;
    // The exception is kept aside because co_await is not allowed inside a handler, and the report
    // below has to be awaited.
    std::exception_ptr failure;
    std::optional<RawVaultList> list;
    try {
        list = parse(text, [&](const std::string &) { badFormat = true; });
    } catch (...) {
        failure = std::current_exception();
    }
    if (badFormat) {
        if (auto reporter = m_reporter ? m_reporter() : nullptr) {
            co_await reporter->reportException(
                traceHere(),
                // Never the text itself: the report leaves the device.
                std::make_exception_ptr(std::runtime_error("Vaults file bad format")));
        }
    }
    // Raised only after the report, so a list beyond repair is both reported and thrown.
    if (failure) {
        std::rethrow_exception(failure);
    }
    // list holds a value here, because parse either returned one or left failure set.
    co_return std::move(*list);
}

QCoro::Task<void> RawVaultListPersistor::persist(RawVaultList list) {
    // The same lock as in read, so storing a list and creating the first file cannot overlap.
    auto guard = co_await m_lock.lock();
    const QString path = co_await m_files(QStringLiteral("vaults.json"));
    writeWholeFile(path, QByteArray::fromStdString(list.toJson().dump()));
}

QCoro::Task<std::optional<QString>> PersoVaultPersistor::read(int vaultIndex) {
    auto guard = co_await m_lock.lock();
    co_return co_await readOnWorker(co_await m_files(vaultFile(vaultIndex, "DATA.txt")));
}

QCoro::Task<std::optional<QByteArray>> PersoVaultPersistor::readBytes(int vaultIndex) {
    auto guard = co_await m_lock.lock();
    co_return co_await readBytesOnWorker(co_await m_files(vaultFile(vaultIndex, "DATA.txt")));
}

QCoro::Task<void> PersoVaultPersistor::write(int vaultIndex, QString content) {
    auto guard = co_await m_lock.lock();
    co_await writeOnWorker(co_await m_files(vaultFile(vaultIndex, "DATA.txt")), std::move(content));
}

QCoro::Task<void> PersoVaultPersistor::writeBytes(int vaultIndex, QByteArray bytes) {
    auto guard = co_await m_lock.lock();
    // The same file and lock as write, but the bytes are stored as given, without passing through
    // text.
    const QString path = co_await m_files(vaultFile(vaultIndex, "DATA.txt"));
    auto job = [path, bytes = std::move(bytes)] { writeWholeFile(path, bytes); };
    co_await runOnWorker(std::move(job));
}

QCoro::Task<QString> PersoSharedVaultPersistor::pathOf(int vaultIndex,
                                                       const QString &sharedVaultId) {
    // For vault 1 and id abc the name is vault1.sharedVaultabc.txt. The id is a reference used
    // inside a coroutine, so it must live until the task ends; the callers here await it at once
    // with their own copy.
    co_return co_await m_files(vaultFile(vaultIndex, "sharedVault" + sharedVaultId + ".txt"));
}

AsyncMutex &PersoSharedVaultPersistor::lockFor(const QString &path) {
    // A new path gets an empty pointer, filled just below. remove deletes the file but leaves this
    // entry, so a lock reference handed out earlier stays valid.
    auto &lock = m_locks[path.toStdString()];
    if (!lock) {
        lock = std::make_unique<AsyncMutex>();
    }
    return *lock;
}

QCoro::Task<std::optional<QString>> PersoSharedVaultPersistor::read(int vaultIndex,
                                                                    QString sharedVaultId) {
    // The path is resolved before locking because it is the key by which the lock is found.
    const QString path = co_await pathOf(vaultIndex, sharedVaultId);
    auto guard = co_await lockFor(path).lock();
    co_return co_await readOnWorker(path);
}

QCoro::Task<void> PersoSharedVaultPersistor::write(int vaultIndex, QString sharedVaultId,
                                                   QString content) {
    const QString path = co_await pathOf(vaultIndex, sharedVaultId);
    auto guard = co_await lockFor(path).lock();
    co_await writeOnWorker(path, std::move(content));
}

QCoro::Task<bool> PersoSharedVaultPersistor::hasFile(int vaultIndex, QString sharedVaultId) {
    // The answer holds for the moment of the check only, as no lock is taken.
    co_return QFile::exists(co_await pathOf(vaultIndex, sharedVaultId));
}

QCoro::Task<void> PersoSharedVaultPersistor::remove(int vaultIndex, QString sharedVaultId) {
    removeFile(co_await pathOf(vaultIndex, sharedVaultId));
}

QCoro::Task<std::optional<QString>> RedEvoraOfflineCachePersistor::read(int vaultIndex) {
    auto guard = co_await m_lock.lock();
    co_return co_await readOnWorker(co_await m_files(vaultFile(vaultIndex, "OFFLINE_CACHE.json")));
}

// The offline cache only ever copies what the organisation's server accepted: a failure to write
// or delete it leaves this device's copy behind, and loses no change.
QCoro::Task<void> RedEvoraOfflineCachePersistor::write(int vaultIndex, QString content) {
    auto guard = co_await m_lock.lock();
    std::optional<LocalWriteException> failure;
    // Only a LocalWriteException is turned into LocalCopyBehindException; other exception types
    // reach the caller unchanged.
    try {
        co_await writeOnWorker(co_await m_files(vaultFile(vaultIndex, "OFFLINE_CACHE.json")),
                               std::move(content));
    } catch (const LocalWriteException &e) {
        failure = e;
    }
    if (failure) {
        throw LocalCopyBehindException(*failure);
    }
}

QCoro::Task<void> RedEvoraOfflineCachePersistor::remove(int vaultIndex) {
    const QString path = co_await m_files(vaultFile(vaultIndex, "OFFLINE_CACHE.json"));
    // Translates a failure as write does, so callers can handle both operations with one handler.
    try {
        removeFile(path);
    } catch (const LocalWriteException &e) {
        throw LocalCopyBehindException(e);
    }
}

QString ProDeviceKeyPairPersistor::nameOf(int vaultIndex) const {
    // Each kind has its own file name, so the two persistors of one vault do not overwrite each
    // other's pair.
    return vaultFile(vaultIndex, m_kind == Kind::authentication
                                     ? QStringLiteral("deviceAuthenticationKeyPair.txt")
                                     : QStringLiteral("devicePasswordBackupKeyPair.txt"));
}

QCoro::Task<std::optional<StoredKeyPair>> ProDeviceKeyPairPersistor::get(int vaultIndex) {
    auto guard = co_await m_lock.lock();
    const QString path = co_await m_files(nameOf(vaultIndex));
    if (!QFile::exists(path)) {
        co_return std::nullopt;
    }
    QByteArray content = readWholeFile(path);
    // Content not recognised as protected is parsed as it stands, so a pair stored in plain form
    // can still be read; set writes the protected form.
    if (m_protection->isProtected(content)) {
        content = co_await m_protection->unprotect(content);
    }
    const auto stored = json::parseDecrypted(content.toStdString());
    // at() raises when a member is missing and get raises when it is not text, so half a pair is
    // not returned.
    co_return StoredKeyPair{QString::fromStdString(stored.at("public").get<std::string>()),
                            QString::fromStdString(stored.at("private").get<std::string>())};
}

QCoro::Task<void> ProDeviceKeyPairPersistor::set(int vaultIndex, StoredKeyPair keyPair) {
    auto guard = co_await m_lock.lock();
    const QString path = co_await m_files(nameOf(vaultIndex));
    // These member names must match the ones get looks up.
    nlohmann::ordered_json json = {{"public", keyPair.publicKey.toStdString()},
                                   {"private", keyPair.privateKey.toStdString()}};
    writeWholeFile(path, co_await m_protection->protect(QByteArray::fromStdString(json.dump())));
}

QCoro::Task<std::optional<QString>> GpoConfigurationPersistor::get() {
    auto guard = co_await m_lock.lock();
    const QString path = co_await m_files(QStringLiteral("gpo-configuration.json"));
    if (!QFile::exists(path)) {
        co_return std::nullopt;
    }
    co_return QString::fromUtf8(readWholeFile(path));
}

QCoro::Task<GpoConfigurationModel>
GpoConfigurationPersistor::getConfiguration(LocalLogger &logger) {
    // A failure while reading the file is raised from here, outside the try block, and is not
    // turned into the default model.
    const auto text = co_await get();
    if (!text) {
        co_return GpoConfigurationModel{};
    }
    QString failure;
    try {
        const auto policy = json::parse(text->toStdString());
        if (!policy.is_object()) {
            throw std::runtime_error("the machine policy is not a JSON object");
        }
        GpoConfigurationModel model;
        auto it = policy.find("proConfigUrl");
        // An absent or null proConfigUrl leaves the model's default, while a value that is not
        // text raises and ends in the handler below.
        if (it != policy.end() && !it->is_null()) {
            model.proConfigUrl = QString::fromStdString(it->get<std::string>());
        }
        co_return model;
    } catch (const std::exception &e) {
        // Only the message is kept, so that the log write can be awaited after the handler has
        // ended.
        failure = QString::fromUtf8(e.what());
    }
    co_await logger.write(QStringLiteral("Error in GpoConfiguration.getPreconfiguredUrl: ") +
                          failure + QStringLiteral(", ") + traceHere());
    // A policy that cannot be parsed or has the wrong shape is logged and then treated like an
    // absent one.
    co_return GpoConfigurationModel{};
}

} // namespace trelvane
