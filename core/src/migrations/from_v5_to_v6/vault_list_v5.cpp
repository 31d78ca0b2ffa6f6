/*
 * Keeps three copies of the legacy vault list in step: the file, the list in m_vaultListFileData
 * and the published m_value. A successful fetchVaultList has to come first, because changes start
 * from readList(), which throws while nothing was read. Reading goes from bytes through UTF-8 text
 * and JSON to entries. A change goes back the other way: a new list is built in memory, _persist
 * writes it, and after that it is kept and published. Reads and changes of the list hold m_changes
 * from start to end, so none can work from a list that another is about to replace.
 */
#include "migrations/from_v5_to_v6/vault_list_v5.h"

#include "cryptography/trelvane_keychain.h"
#include "errors/error_text.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/utils/vault_problem_report.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"
#include "utils/trelvane_files_io.h"
#include "utils/worker.h"

#include <QStringDecoder>

#include <exception>
#include <stdexcept>
#include <string>

namespace trelvane {

namespace {

const QString kVaultListFileName = QStringLiteral("USERS");

// Names are built from the integer id alone, so nothing read from the file reaches a path.
QString legacyName(std::int64_t id, const char *suffix) {
    // Id 3 with ".keySalt" gives "user3.keySalt".
    return QStringLiteral("user%1%2").arg(id).arg(QLatin1String(suffix));
}

// The order in which the previous generation removed a vault's keys.
QStringList legacyKeychainItems(std::int64_t id) {
    // "oidcCache" is the one name without the id, so it is the same item whichever vault is
    // deleted.
    return {legacyName(id, ".PASSWORD"),
            legacyName(id, ".accessCode"),
            legacyName(id, ".passwordBackupPrivateKey"),
            legacyName(id, ".devicePrivateKey"),
            legacyName(id, ".keySalt"),
            QStringLiteral("oidcCache"),
            legacyName(id, ".AES_KEY")};
}

// Started without waiting: a key that cannot be deleted must not stop the others, nor the
// deletion of the vault.
QCoro::Task<void> deleteLegacyKeychainItems(CoreContext &context, QStringList itemKeys) {
    // The list is a by-value parameter and so lives in the coroutine frame: the caller does not
    // await this task, and a reference to its temporary would dangle after the first suspension.
    // The try sits inside the loop so that a failure skips one key only.
    for (const QString &itemKey : itemKeys) {
        try {
            co_await TrelvaneKeychain::deleteKeychainItem(context, itemKey, true);
        } catch (...) {
        }
    }
}

QString decodeUtf8(const QString &path, const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The type must be QString, not auto: decode() returns a proxy that converts only when
    // assigned, and hasError() tells nothing before that.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FileSystemError(path, QStringLiteral("%1 is not UTF-8 text").arg(path));
    }
    return text;
}

} // namespace

QCoro::Task<QString> getFileContentV5(CoreContext &context, QString name) {
    const QString path = co_await TrelvaneFiles::getV5File(context, name);
    // A missing file comes back as an empty optional instead of an exception, so that the catch
    // below cannot turn it into a ReadFileException. The path is captured by value because the
    // lambda runs on a worker.
    auto read = [path]() -> std::optional<QString> {
        const std::optional<QByteArray> bytes = readWholeFileIfExists(path);
        if (!bytes) {
            return std::nullopt;
        }
        return decodeUtf8(path, *bytes);
    };
    std::optional<QString> text;
    try {
        text = co_await runOnWorker(std::move(read));
    } catch (const std::exception &failure) {
        throw ReadFileException(path, QString::fromUtf8(failure.what()));
    }
    if (!text) {
        throw FileDoesNotExistException(path, traceHere());
    }
    co_return std::move(*text);
}

// ---- RawVaultListV5 ----

RawVaultListV5 RawVaultListV5::fromJson(const Json &array) {
    if (!array.is_array()) {
        throw JsonReadError("", "expected a list");
    }
    QList<AnyVaultDescriptionV5> list;
    list.reserve(static_cast<qsizetype>(array.size()));
    for (std::size_t i = 0; i < array.size(); ++i) {
        // The index goes in front of the member named by the inner error: a bad "id" in the third
        // entry is reported as "[2].id".
        const std::string position = "[" + std::to_string(i) + "]";
        if (!array[i].is_object()) {
            throw JsonReadError(position, "expected an object");
        }
        try {
            list.append(vaultDescriptionV5FromJson(array[i]));
        } catch (const JsonReadError &error) {
            throw JsonReadError(position + "." + error.member(), error.message());
        }
    }
    return RawVaultListV5(std::move(list));
}

Json RawVaultListV5::toJson() const {
    Json out = Json::array();
    for (const AnyVaultDescriptionV5 &entry : m_vaultList) {
        // Qualified because the member toJson hides the free function of that name.
        out.push_back(trelvane::toJson(entry));
    }
    return out;
}

// ---- VaultListV5 ----

VaultListV5::VaultListV5(CoreContext &context, QObject *parent)
    : QObject(parent), m_context(context) {}

VaultListV5::~VaultListV5() = default;

RawVaultListV5 VaultListV5::_parseVaultListData(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return RawVaultListV5::fromJson(json::parse(std::string_view(utf8.constData(), utf8.size())));
}

QCoro::Task<std::optional<RawVaultListV5>> VaultListV5::fetchVaultList() {
    auto guard = co_await m_changes.lock();
    // Failures are stored and handled after the try block, since co_await is not allowed inside a
    // catch handler. Exception types not listed below go on to the caller.
    std::exception_ptr failure;
    std::optional<RawVaultListV5> read;
    try {
        const QString text = co_await getFileContentV5(m_context, kVaultListFileName);
        read = _parseVaultListData(text);
    } catch (const FileDoesNotExistException &) {
        co_return std::nullopt;
    } catch (const ReadFileException &) {
        failure = std::current_exception();
    } catch (const FormatError &) {
        failure = std::current_exception();
    } catch (const Json::exception &) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await reportVaultProblem(
            m_context, QStringLiteral("The legacy vault list cannot be read, no legacy vault is "
                                      "offered: %1")
                           .arg(safeCauseText(failure)));
        // Neither the kept nor the published list has been touched here, so after a failed first
        // read any change still stops in readList().
        co_return std::nullopt;
    }
    m_vaultListFileData = *read;
    // The slots of valueChanged run while the lock is held: a change started from one waits until
    // this coroutine ends.
    publish(read->vaultList());
    co_return read;
}

QCoro::Task<void> VaultListV5::markVaultAsMigrated(std::int64_t id) {
    Change change = [id](const QList<AnyVaultDescriptionV5> &current) {
        QList<AnyVaultDescriptionV5> next;
        next.reserve(current.size());
        for (const AnyVaultDescriptionV5 &entry : current) {
            // Every entry with this id is replaced. What migrated() sets depends on the kind: all
            // three flags for a personal vault, only the first for a professional one. An unknown
            // id changes nothing, yet the list is still written and published.
            next.append(descriptionOf(entry).id() == id ? migrated(entry) : entry);
        }
        return next;
    };
    co_await applyChange(std::move(change));
}

QCoro::Task<void> VaultListV5::updateEmail(std::int64_t id, QString email) {
    Change change = [id, email](const QList<AnyVaultDescriptionV5> &current) {
        QList<AnyVaultDescriptionV5> next;
        next.reserve(current.size());
        for (const AnyVaultDescriptionV5 &entry : current) {
            if (descriptionOf(entry).id() != id) {
                next.append(entry);
                continue;
            }
            const auto *pro = std::get_if<RedEvoraPublicDescriptionV5>(&entry);
            if (!pro) {
                // Thrown while applyChange is still building the list, hence before _persist
                // touches the file.
                throw std::invalid_argument(
                    QStringLiteral("legacy vault %1 is not a professional vault")
                        .arg(id)
                        .toStdString());
            }
            next.append(pro->withEmail(email));
        }
        return next;
    };
    co_await applyChange(std::move(change));
}

QCoro::Task<void> VaultListV5::deleteVaultV5(std::int64_t id) {
    auto guard = co_await m_changes.lock();
    QList<AnyVaultDescriptionV5> next;
    for (const AnyVaultDescriptionV5 &entry : readList().vaultList()) {
        if (descriptionOf(entry).id() != id) {
            next.append(entry);
        }
    }
    RawVaultListV5 written = readList().copyWith(std::move(next));
    // The list is written before any file is deleted: if this throws, the vault keeps its entry,
    // files and keys.
    co_await _persist(written);
    m_vaultListFileData = written;

    // The trailing "." keeps vault 3 from taking the files of vault 30.
    std::exception_ptr failure;
    try {
        co_await TrelvaneFiles::deleteAllFilesStartingWith(
            m_context, QStringLiteral("user%1.").arg(id), false);
        // What an unfinished migration of the vault kept (its new sharing key pair).
        co_await TrelvaneFiles::deleteAllFilesStartingWith(
            m_context, QStringLiteral("legacyVault%1.").arg(id), true);
    } catch (...) {
        failure = std::current_exception();
    }
    // Its secrets go whatever became of its files: the entry that named them is gone already.
    deleteLegacyKeychainItems(m_context, legacyKeychainItems(id));
    // The entry is gone from the file whatever became of its files: the screens must not offer
    // it again.
    publish(written.vaultList());
    // Raised last, so the caller learns that files were left behind although the entry is already
    // gone.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<bool> VaultListV5::hasAnyMissingKeychainItemOnWindows() {
    // A copy: the list may change while the reads wait.
    const QList<AnyVaultDescriptionV5> entries = readList().vaultList();
    for (const AnyVaultDescriptionV5 &entry : entries) {
        const VaultDescriptionV5 &description = descriptionOf(entry);
        // One flag is enough to skip the entry, as a migrated professional vault carries only the
        // first.
        if (description.hasBeenMigrated() || description.hasBeenReMigrated() ||
            description.hasBeenReReMigrated()) {
            continue;
        }
        const QString itemKey = std::holds_alternative<PersoVaultPublicDescriptionV5>(entry)
                                    ? legacyName(description.id(), ".keySalt")
                                    : legacyName(description.id(), ".devicePrivateKey");
        const KeychainGetResult item =
            co_await TrelvaneKeychain::getKeychainItem(m_context, itemKey);
        if (!item.itemValue) {
            co_return true;
        }
    }
    co_return false;
}

// Takes no lock itself; its callers hold m_changes. The JSON is built before the switch to the
// worker, which gets its own path and bytes and touches no member.
QCoro::Task<void> VaultListV5::_persist(RawVaultListV5 list) {
    const QString path = co_await _getFile();
    const std::string text = list.toJson().dump();
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    auto write = [path, bytes = std::move(bytes)] { writeFileAtomically(path, bytes); };
    co_await runOnWorker(std::move(write));
}

QCoro::Task<QString> VaultListV5::_getFile() {
    // Resolved once. If the lookup throws, m_file stays empty and the next write tries again.
    if (!m_file) {
        m_file = co_await TrelvaneFiles::getV5File(m_context, kVaultListFileName);
    }
    co_return QString(*m_file);
}

// The reference is valid until m_vaultListFileData is next assigned, so callers either hold
// m_changes or copy the list before they wait.
const RawVaultListV5 &VaultListV5::readList() const {
    if (!m_vaultListFileData) {
        throw std::logic_error("the legacy vault list was not read");
    }
    return *m_vaultListFileData;
}

QCoro::Task<void> VaultListV5::applyChange(Change change) {
    auto guard = co_await m_changes.lock();
    RawVaultListV5 written = readList().copyWith(change(readList().vaultList()));
    co_await _persist(written);
    m_vaultListFileData = written;
    publish(written.vaultList());
}

void VaultListV5::publish(QList<AnyVaultDescriptionV5> list) {
    // Stored before the signal, so a slot that calls value() sees the list it was sent.
    m_value = std::move(list);
    emit valueChanged(m_value);
}

} // namespace trelvane
