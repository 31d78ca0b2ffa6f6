/*
 * Decrypts the version-5 content with the master password and works through it in two stages.
 * First a Remigration, run inside the vault's event builder, compares the content's own elements
 * and leaves a map from legacy categories to folders. The shared-item conversion needs that map,
 * so it comes second, and it fills the list of shared vaults that a further batch of events moves
 * into folders. Synchronisation follows, and marking the shared items is the last request.
 * Failures travel as exceptions up to the regime in redEvoraRemigrate.
 */
#include "migrations/from_v5_to_v6/red_evora_remigrate.h"
#include "migrations/from_v5_to_v6/legacy_reporting.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/pro_vault/pro_error_regimes.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "migrations/from_v5_to_v6/legacy_partner_data.h"
#include "migrations/from_v5_to_v6/legacy_pro_content.h"
#include "migrations/from_v5_to_v6/legacy_shared_items.h"
#include "model/element_id.h"
#include "model/event_list_serializer.h"
#include "model/trelvane_event.h"
#include "utils/core_context.h"
#include "utils/date_time.h"
#include "utils/lenient_uri.h"

#include <QHash>

#include <exception>
#include <functional>

namespace trelvane {

namespace {

// The vault's own codes and accounts; shared items get their own, capitalised prefix.
const QString kPrefix = QStringLiteral("[remigration] ");

using legacy_reporting::log;

bool isBlank(const OptionalText &text) {
    return !text || text->isEmpty();
}

// An absent legacy name counts as the empty name here. Accepting the prefixed form as well lets a
// later run recognise an account that an earlier one created.
bool nameMatches(const QString &name, const OptionalText &displayedName, const QString &prefixed) {
    return name == displayedName.value_or(QString()) || name == prefixed;
}

// Steps on the vault's own lists only: elements inside its shared vaults do not count.
class Remigration {
  public:
    Remigration(const ProDataV5Json &legacy, RawRedEvoraContent &content)
        : m_legacy(legacy), m_content(content) {}

    // Folders must come first: codes and accounts find their parent through the map that folders()
    // fills. The events are moved out, so call this once per object; the map stays readable
    // afterwards.
    QList<TrelvaneEvent> build() {
        folders();
        codes();
        accounts();
        return std::move(m_events);
    }
    const QHash<QString, QString> &categoryMap() const { return m_categoryMap; }

  private:
    void folders() {
        if (!m_legacy.categories) {
            return;
        }
        for (const auto &category : *m_legacy.categories) {
            if (!category) {
                continue;
            }
            const FolderDTO *existing = nullptr;
            // The name alone decides, compared exactly and without regard to the parent; if
            // several folders carry it, the first one is taken.
            for (const FolderDTO &folder : m_content.folderList) {
                if (folder.name() == category->value) {
                    existing = &folder;
                    break;
                }
            }
            // Nothing is created, but the legacy id must still be mapped so that the category's
            // codes and accounts land in the folder already there.
            if (existing) {
                m_categoryMap.insert(category->id, existing->id());
                continue;
            }
            const QString id = m_content.nextElementID();
            m_events.append(TrelvaneEvent::createFolder(
                {.elId = id, .name = category->value, .parentID = ElementIDX::rootId.toString()}));
            // The folder exists only as an event so far and cannot be found in folderList, so the
            // id drawn above is what ties its future contents to it.
            m_categoryMap.insert(category->id, id);
        }
    }

    void codes() {
        if (!m_legacy.singleCodes) {
            return;
        }
        for (const auto &entry : *m_legacy.singleCodes) {
            if (!entry || !entry->value) {
                continue;
            }
            const NSingleCodeValue &code = *entry->value;
            // A code named Door becomes "[remigration] Door", and one without a name becomes
            // "[remigration] Code". The second form also lets a nameless code be recognised on a
            // later run.
            const QString prefixed = kPrefix + code.displayedName.value_or(QStringLiteral("Code"));
            bool exists = false;
            for (const SecureCodeDTO &own : m_content.secureCodeList) {
                // An absent legacy name or code matches nothing.
                const bool sameName = (code.displayedName && own.name() == *code.displayedName) ||
                                      own.name() == prefixed;
                // Name and code must both agree. If the vault has Door with 1234 and version 5 has
                // Door with 5678, the second is added beside the first and nothing is overwritten.
                // The note is not compared, so a changed note alone adds nothing.
                if (sameName && code.code && own.code() == *code.code) {
                    exists = true;
                    break;
                }
            }
            if (exists) {
                continue;
            }
            m_events.append(TrelvaneEvent::createSecureCode(
                {.elId = m_content.nextElementID(),
                 .name = prefixed,
                 .code = code.code.value_or(QString()),
                 .parentID = legacyParentOf(code.categoryId, m_categoryMap),
                 .note = code.note}));
        }
    }

    void accounts() {
        if (!m_legacy.accounts) {
            return;
        }
        for (const auto &entry : *m_legacy.accounts) {
            if (!entry || !entry->value) {
                continue;
            }
            const NAccountValue &account = *entry->value;
            // The two kinds are compared with separate lists of the vault, so an internet account
            // never stands in for a partner account with the same login.
            if (account.isPartnerAccount) {
                connectorAccount(account);
            } else {
                internetAccount(account);
            }
        }
    }

    static QString prefixedName(const NAccountValue &account) {
        return kPrefix +
               getNonEmptyName(account.displayedName, account.url, QStringLiteral("Compte"));
    }

    void internetAccount(const NAccountValue &account) {
        const QString prefixed = prefixedName(account);
        const QString login = account.login.value_or(QString());
        const QString password = account.password.value_or(QString());
        // An empty address is no address: the lenient parser would make one up.
        const bool hasUrl = !isBlank(account.url);
        // Parsed before the comparison because the parsed text is also what the new account
        // receives; comparing the raw legacy text could miss an equal address written differently.
        const QString url = hasUrl ? parseUnsafeUri(*account.url).toString() : QString();
        for (const InternetAccountDTO &own : m_content.internetAccountList) {
            // Only the first address of the vault's account is looked at. A legacy account without
            // an address matches only an account that has none either.
            const bool sameAddress = hasUrl ? (!own.urls().isEmpty() && own.urls().first() == url)
                                            : own.urls().isEmpty();
            // As with codes, a different login or password makes it a different account: the
            // present one keeps its values and the legacy one is added under the prefixed name.
            if (sameAddress && nameMatches(own.name(), account.displayedName, prefixed) &&
                own.login() == login && own.password() == password) {
                return;
            }
        }
        m_events.append(TrelvaneEvent::createInternetAccount(
            {.elId = m_content.nextElementID(),
             .name = prefixed,
             .urls = hasUrl ? QStringList{url} : QStringList{},
             .login = login,
             .pwd = password,
             .note = account.note,
             .totp = std::nullopt,
             .parentID = legacyParentOf(account.categoryId, m_categoryMap),
             .date = DateTime::now()}));
    }

    void connectorAccount(const NAccountValue &account) {
        const QString prefixed = prefixedName(account);
        const QString login = account.login.value_or(QString());
        const QString password = account.password.value_or(QString());
        const QString url = account.url.value_or(QString());
        for (const ConnectorAccountDTO &own : m_content.connectorAccountList) {
            if (own.url() == url && nameMatches(own.name(), account.displayedName, prefixed) &&
                own.login() == login && own.password() == password) {
                return;
            }
        }
        // A partner account needs an address to be of any use: an empty one would become a
        // made-up address that the partner's credentials are tied to.
        if (url.isEmpty()) {
            return;
        }
        m_events.append(TrelvaneEvent::createConnectorAccount(
            {.elId = m_content.nextElementID(),
             .name = prefixed,
             .url = parseUnsafeUri(url).toString(),
             .login = login,
             .pwd = password,
             .note = account.note,
             .parentID = legacyParentOf(account.categoryId, m_categoryMap),
             .date = DateTime::now(),
             .accountData = migrateConnectorAccountData(account.data, m_legacy)}));
    }

    const ProDataV5Json &m_legacy;
    // Serves for the comparison and as the source of new element ids; the additions themselves go
    // out as events.
    RawRedEvoraContent &m_content;
    // Legacy category id to folder id, whether the folder was found or is only queued.
    // legacyParentOf reads it for each new code or account, and the shared-item conversion gets a
    // copy.
    QHash<QString, QString> m_categoryMap;
    QList<TrelvaneEvent> m_events;
};

QCoro::Task<void> remigrate(RedEvoraOrchestrator &vault) {
    CoreContext &context = vault.context();
    // Fails at once on a locked vault.
    (void)vault.unlockedSession();
    // The legacy content is opened with the master password the session holds, so its absence is
    // treated like a locked vault.
    const std::optional<QString> masterPassword = vault.proApi().masterPassword();
    if (!masterPassword) {
        throw VaultLockedException(traceHere());
    }

    const Json object = co_await vault.proApi().getV5VaultDataObject();
    std::optional<ProDataV5ToRemigrateResponse> answer;
    // The message is carried out of the catch block because the log call has to be awaited, which
    // a handler does not allow.
    std::optional<QString> readFailure;
    try {
        answer = ProDataV5ToRemigrateResponse::fromMap(object);
    } catch (const std::exception &error) {
        readFailure = QString::fromUtf8(error.what());
    }
    if (!answer) {
        co_await log(context,
                     QStringLiteral("ProDataV5ToRemigrateResponse.fromMap error: ") + *readFailure);
        throw OtherAPIException(readFailure);
    }
    // The shared items are passed over too in this case, since the legacy key pair that opens them
    // is inside the encrypted content.
    if (!answer->encryptedData) {
        co_return;
    }

    DecryptionResult opened = co_await TrelvaneCryptographyV1::decryptStringWithPasswordOrThrow(
        context, *answer->encryptedData, *masterPassword);
    // Taken out of the result, so that the wipe reaches the decrypted text itself.
    QString plain = opened.takeValue().value_or(QString());
    legacy_secrets::WipedOnExit wiped(plain);
    // A content that does not open ends the run with a breadcrumb and no exception, before
    // anything has been queued. The null test also catches a result without a value, while an
    // empty text goes on to the decoder.
    if (!opened.authenticationSuccess() || plain.isNull()) {
        co_await log(context, QStringLiteral("redEvoraRemigrate bad password"));
        co_return;
    }
    co_await log(context, QStringLiteral("redEvoraRemigrate decryption OK"));
    Json decoded = legacy_secrets::decodeDecrypted(plain);
    legacy_secrets::TextsWipedOnExit decodedWiped(decoded);
    // The text has served its purpose once decoded, so it is wiped now and does not stay in memory
    // during the requests below. The guard above covers the paths that leave earlier.
    legacy_secrets::wipe(plain);
    json::requireObject(decoded, "ProDataV5Json");
    const ProDataV5Json legacy = ProDataV5Json::fromMap(
        decoded, reportReadProblemsTo(context.registry().tryGet<ErrorReporter>()));

    QHash<QString, QString> categoryMap;
    // The comparison runs inside the builder because that is where the vault's content is handed
    // over. Both captures are references to locals of this coroutine, which stays alive while the
    // call is awaited. The map is replaced on each call, so it always belongs to the events built
    // last.
    RedEvoraOrchestrator::EventBuilder build = [&legacy,
                                                &categoryMap](RawRedEvoraContent &content) {
        Remigration remigration(legacy, content);
        QList<TrelvaneEvent> events = remigration.build();
        categoryMap = remigration.categoryMap();
        return events;
    };
    co_await vault.queueEvents(build);

    QList<DecryptedSharedItemV5> decrypted =
        co_await decryptSharedItemsV5(context, answer->sharedItems, legacy.sharingKeyPair, true);

    const RedEvoraPublicDescription &description = vault.description();
    // No legacy login: the vault's current session is accepted by the legacy requests.
    RedEvoraApiV5 legacyClient(context, description.serverUrl(), description.email(),
                               description.deviceId(), vault.proApi().deviceSession());
    PasswordCounts passwordCounts;
    SharedVaultParentMap sharedVaultParents;
    // The client, the counts and the parents are locals that the conversion uses by reference. The
    // parents are an output, read just below; the category map must already be filled here, hence
    // the place after the first queueEvents.
    LegacySharedItemsMigration migration{
        .client = legacyClient,
        .ownEmail = description.email(),
        .legacyKeyPair = legacy.sharingKeyPair,
        .sharingKeyPair = vault.unlockedSession().check()._rawRedEvoraContent().sharingKeyPair,
        .passwordCounts = passwordCounts,
        .existingSharedVaults = vault.sharedVaultOrchestrators(),
        .categoryMap = categoryMap,
        .remigration = true,
        .sharedVaultParents = sharedVaultParents,
        .privateData = legacy.proSharedItemsPrivateData,
    };
    const QList<std::int64_t> migratedIds = co_await transformNonMigratedSharedItemsToSharedVaults(
        context, std::move(decrypted), migration);

    if (!sharedVaultParents.isEmpty()) {
        const QList<SharedVaultParentMap::Entry> entries = sharedVaultParents.entries();
        // The entries are captured by value, so the builder does not depend on the map. Each pair
        // becomes one move, and the content is not needed because the folder ids are already
        // known.
        RedEvoraOrchestrator::EventBuilder moves = [entries](RawRedEvoraContent &) {
            QList<TrelvaneEvent> events;
            for (const auto &[sharedVaultId, folderId] : entries) {
                events.append(TrelvaneEvent::moveSharedVaultIntoFolder(
                    {.sharedVaultId = sharedVaultId, .elId = folderId}));
            }
            return events;
        };
        co_await vault.queueEvents(moves);
    }

    co_await vault.launchFullSynchro();
    // Kept for the end: an exception in any earlier step leaves the items unmarked on the server,
    // so that they are not taken for finished while their shared vaults or moves may be
    // incomplete.
    co_await legacyClient.markAllMigratedSharedItems(migratedIds);
}

} // namespace

ProDataV5ToRemigrateResponse ProDataV5ToRemigrateResponse::fromMap(const Json &map) {
    json::requireObject(map, "ProDataV5ToRemigrateResponse");
    ProDataV5ToRemigrateResponse out;
    out.encryptedData = json::optionalText(map, "encryptedData");
    const Json *items = json::find(map, "sharedItems");
    // An empty array gives a present but empty list, which stays distinct from no list at all.
    if (items && items->is_array()) {
        QList<EncryptedProSharedItemV5> list;
        for (const Json &item : *items) {
            list.append(EncryptedProSharedItemV5::fromJson(item));
        }
        out.sharedItems = std::move(list);
    }
    return out;
}

QCoro::Task<void> redEvoraRemigrate(RedEvoraOrchestrator &vault) {
    RedEvoraOrchestrator *target = &vault;
    // The lambda only starts the coroutine and is not one itself: remigrate receives the vault as
    // its own parameter, so nothing captured here is needed after the first suspension. The vault
    // must outlive the whole operation.
    std::function<QCoro::Task<void>()> operation = [target] { return remigrate(*target); };
    std::function<void()> nothingToUndo = [] {};
    co_await ProErrorRegimes::reportFailures(vault.context(), operation, nothingToUndo);
}

} // namespace trelvane
