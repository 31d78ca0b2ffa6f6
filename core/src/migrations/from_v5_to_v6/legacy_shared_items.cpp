/*
 * Turns version-5 shared items into shared vaults in two phases: decryptSharedItemsV5 opens each
 * item's key with the legacy RSA key and its data with that key, then
 * transformNonMigratedSharedItemsToSharedVaults moves the results to the server. An item outside a
 * folder gets a vault of its own, while the items of one folder go into one vault. A vault is
 * created empty, filled in memory, uploaded, and its key shared with the recipients, before its
 * item ids are recorded as migrated. The LegacySharedItemsMigration passed along supplies the
 * client and key pairs and collects password counts and folder placements.
 */
#include "migrations/from_v5_to_v6/legacy_shared_items.h"
#include "migrations/from_v5_to_v6/legacy_reporting.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "cryptography/legacy_rsa.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/pro_shared_vault/raw_pro_shared_vault_content.h"
#include "model/trelvane_event.h"
#include "utils/core_context.h"
#include "utils/date_time.h"
#include "utils/lenient_uri.h"
#include "utils/strict_json.h"
#include "utils/text_conversions.h"

#include <exception>
#include <map>

namespace trelvane {

namespace {

// The length that 32 bytes take in padded Base64: 11 groups of 4 characters. sealSharedVaultKeyFor
// tells the two kinds of public key apart by this length alone.
constexpr qsizetype kSealedBoxKeyLength = 44;
// Base64 of a 2048-bit RSA ciphertext; shorter keys are already sealed boxes.
constexpr qsizetype kLegacyKeyMinLength = 344;
constexpr qsizetype kSharedVaultKeyBytes = 32;

const QString kStep = QStringLiteral("transformNonMigratedSharedItemsToSharedVaults/");

using legacy_reporting::log;

using legacy_reporting::report;

// Sends the address through the lenient parser and back to text, so that stored and compared
// addresses have the same form.
QString normalisedUrl(const QString &url) {
    return parseUnsafeUri(url).toString();
}

// Builds the item from the decrypted payload; raises for a member of the wrong type.
DecryptedSharedItemV5 itemFromPayload(const EncryptedProSharedItemV5 &item, const Json &object) {
    DecryptedSharedItemV5 out;
    out.id = item.id;
    // The note, and below it the code or password, come from the decrypted payload; name, address,
    // login and folder are taken from the item record itself.
    out.note = json::optionalText(object, "note");
    out.sharedFolderId = item.sharedFolderId;
    out.sharedFolderName = item.sharedFolderName;
    out.isMigrated = item.isMigrated;
    out.name = getNonEmptyName(item.name, item.url, QStringLiteral("Compte partagé"));
    // Any type other than SINGLE_CODE is treated as an account, so kind is set on both paths and
    // item.code() can be used wherever item.account() is null.
    if (item.type == ProSharedItemTypeV5::SINGLE_CODE) {
        out.kind = DecryptedSharedCode{json::optionalText(object, "code")};
    } else {
        DecryptedSharedAccount account;
        if (item.url) {
            account.url = normalisedUrl(*item.url);
        }
        account.login = item.login;
        account.password = json::optionalText(object, "password");
        out.kind = std::move(account);
    }
    return out;
}

// One key in two forms that must stay in step: the raw bytes encrypt the vault content, and their
// Base64 text is what gets sealed for the user and the recipients.
struct SharedVaultKey {
    QByteArray bytes;
    QString text;
};

// Draws 32 fresh random bytes, whose Base64 text is 44 characters long. It is called once per
// vault, so recipients of one vault cannot open another with the key they receive.
SharedVaultKey makeSharedVaultKey() {
    SharedVaultKey key{TrelvaneCryptographyV2::generateSecureRandomBytes(kSharedVaultKeyBytes), {}};
    key.text = QString::fromLatin1(key.bytes.toBase64());
    return key;
}

// Runs twice for a vault with the same key: on the empty content at creation, then on the filled
// content before the upload.
QString encryptContent(const RawProSharedVaultContent &content, const SharedVaultKey &key) {
    return TrelvaneCryptographyV2::encryptWithSecretKey(json::toQString(content.toJson().dump()),
                                                        key.bytes);
}

// Adds the item to the content under the next element id, at its root.
void addElement(RawProSharedVaultContent &content, const DecryptedSharedItemV5 &item,
                PasswordCounts &passwordCounts) {
    const QString id = content.nextElementID();
    const QString root = QStringLiteral("0_0");
    if (const DecryptedSharedAccount *account = item.account()) {
        // Counts accounts per distinct password over the whole migration: two accounts using the
        // same one bring its entry to 2. Secure codes and accounts without a password add nothing.
        if (account->password) {
            passwordCounts[*account->password] += 1;
        }
        QStringList urls;
        // An account without an address gets an empty list, not a list holding an empty text;
        // hasExistingMatchingSharedItem relies on that difference when it tests urls().isEmpty().
        if (account->url) {
            urls.append(normalisedUrl(*account->url));
        }
        content.applyEvent(TrelvaneEvent::createInternetAccount(
            {.elId = id,
             .name = getNonEmptyName(item.name, account->url, QStringLiteral("Compte partagé")),
             .urls = urls,
             .login = account->login.value_or(QString()),
             .pwd = account->password.value_or(QString()),
             .note = item.note,
             .parentID = root,
             .date = DateTime::now()}));
    } else {
        content.applyEvent(
            TrelvaneEvent::createSecureCode({.elId = id,
                                             .name = item.name,
                                             .code = item.code()->code.value_or(QString()),
                                             .parentID = root,
                                             .note = item.note}));
    }
}

// Encrypts the filled content and uploads it with its statistics.
QCoro::Task<void> uploadContent(CoreContext &context, LegacySharedItemsMigration &migration,
                                const CreatedProSharedVault &created,
                                const RawProSharedVaultContent &content, const SharedVaultKey &key,
                                bool isFolder) {
    co_await log(context, kStep + QStringLiteral("shared vault ready"));
    const QString encrypted = encryptContent(content, key);
    if (!isFolder) {
        co_await log(context, kStep + QStringLiteral("shared vault encrypted"));
    }
    // The counts belong to the whole migration and already include this vault, because addElement
    // ran before. A password used once in each of two vaults therefore stands at 2 when the second
    // is uploaded.
    const VaultStats stats = co_await computeVaultStatsInBackground(
        context, content.internetAccountList, content.secureCodeList.size(),
        migration.passwordCounts);
    co_await log(context, kStep + (isFolder ? QStringLiteral("shared vault stats ready")
                                            : QStringLiteral("stats computed")));
    const SharedVaultContentDetails details = content.getContentDetailsForServerView();
    // Needs the id and lastUpdatedAt that the creation returned, which is why the vault has to
    // exist on the server before its real content can be sent.
    co_await migration.client.updateSharedVaultData(created.sharedVaultId, encrypted,
                                                    created.lastUpdatedAt, stats, details);
    co_await log(context, kStep + (isFolder ? QStringLiteral("shared vault updated to server")
                                            : QStringLiteral("sahred vault updated to server")));
}

// Sends the content encrypted with the vault key, and that key's text sealed with the user's own
// sharing public key, so the key does not leave in the clear. Both callers pass a content that is
// still empty.
QCoro::Task<CreatedProSharedVault> createSharedVault(LegacySharedItemsMigration &migration,
                                                     const RawProSharedVaultContent &content,
                                                     const SharedVaultKey &key, QString name) {
    const QString encrypted = encryptContent(content, key);
    const QString ownCopy = TrelvaneCryptographyV2::encryptWithPublicKey(
        key.text, migration.sharingKeyPair.publicKey());
    co_return co_await migration.client.createProSharedVault(encrypted, std::move(name), ownCopy);
}

// Shares the key with every recipient but the user, in the server's order.
template <typename Recipient, typename ManagerFlag>
QCoro::Task<void> shareWith(CoreContext &context, LegacySharedItemsMigration &migration,
                            std::int64_t sharedVaultId, const SharedVaultKey &key,
                            const QList<Recipient> &recipients, ManagerFlag isManager) {
    for (const Recipient &recipient : recipients) {
        // The user already received the key in createSharedVault, sealed with the user's own
        // public key, and so is not added as a recipient.
        if (recipient.email == migration.ownEmail) {
            continue;
        }
        const QString sealed =
            co_await sealSharedVaultKeyFor(context, key.text, recipient.sharingPublicKey);
        // The two recipient types name their manager flag differently, isManager for an item and
        // isFolderManager for a folder, so the caller passes the function that reads it.
        co_await migration.client.addRecipientToSharedVault(sharedVaultId, recipient.id, sealed,
                                                            isManager(recipient));
    }
}

// Carries the user's own filing over to the new vault: the item's private entry gives a legacy
// category, categoryMap gives the matching folder, and the vault id, as text, is recorded under
// that folder. With item 12 in category "c" and vault 40, sharedVaultParents gets "40" mapped to
// whatever categoryMap holds for "c". It is called for single items; vaults made from folders get
// no placement here.
void placeSharedVault(LegacySharedItemsMigration &migration, std::int64_t itemId,
                      std::int64_t sharedVaultId) {
    if (!migration.privateData) {
        return;
    }
    for (const NProSharedItemPrivateData &entry : *migration.privateData) {
        if (!entry.value || entry.value->remoteId != itemId) {
            continue;
        }
        // Without a category, or with one that categoryMap does not know, no parent is recorded
        // for the vault.
        if (entry.value->categoryId) {
            const auto folder = migration.categoryMap.constFind(*entry.value->categoryId);
            if (folder != migration.categoryMap.constEnd()) {
                migration.sharedVaultParents.insert(QString::number(sharedVaultId), *folder);
            }
        }
        // The first entry with this remoteId settles the matter, even when it led to no folder;
        // later entries are not looked at.
        return;
    }
}

// Makes one vault per item, one after the other. The list is taken by value so that the coroutine
// owns it across its suspensions; the objects passed by reference must outlive the await, which
// the caller ensures by awaiting at once.
QCoro::Task<void> transformSharedItemsToSharedVaults(CoreContext &context,
                                                     LegacySharedItemsMigration &migration,
                                                     QList<DecryptedSharedItemV5> items,
                                                     QList<std::int64_t> &migratedIds) {
    co_await log(context, kStep + QStringLiteral("will start migration for ") +
                              QString::number(items.size()) + QStringLiteral(" sharedItems"));
    for (const DecryptedSharedItemV5 &item : items) {
        const SharedVaultKey key = makeSharedVaultKey();
        // The flag is true for a vault made from a single item and false for one made from a
        // folder.
        RawProSharedVaultContent content = RawProSharedVaultContent::empty(true);
        const DecryptedSharedAccount *account = item.account();
        const QString vaultName = account ? getNonEmptyName(item.name, account->url,
                                                            QStringLiteral("Coffre-fort partagé"))
                                          : item.name;
        const CreatedProSharedVault created =
            co_await createSharedVault(migration, content, key, vaultName);
        addElement(content, item, migration.passwordCounts);
        co_await uploadContent(context, migration, created, content, key, false);

        // Recipients are still looked up by the legacy item id, while the key is shared under the
        // new vault id.
        const QList<RecipientForSharedItemSimple> recipients =
            co_await migration.client.getContactsPublicKeysForSharedItem(item.id);
        co_await log(context, kStep + QStringLiteral("receiving ") +
                                  QString::number(recipients.size()) + QStringLiteral(" contacts"));
        const auto isManager = [](const RecipientForSharedItemSimple &r) { return r.isManager; };
        co_await shareWith(context, migration, created.sharedVaultId, key, recipients, isManager);
        co_await log(context, kStep + QStringLiteral("key shared with all contacts"));
        // Recorded only after every recipient has been handled, so an id in this list stands for a
        // vault that was both uploaded and shared.
        migratedIds.append(item.id);
        placeSharedVault(migration, item.id, created.sharedVaultId);
    }
}

// Makes one vault per folder group, holding all of its items. It relies on the grouping in
// transformNonMigratedSharedItemsToSharedVaults: a group is never empty, and its items have both a
// folder id and a folder name.
QCoro::Task<void> transformSharedFoldersToSharedVaults(CoreContext &context,
                                                       LegacySharedItemsMigration &migration,
                                                       QList<QList<DecryptedSharedItemV5>> groups,
                                                       QList<std::int64_t> &migratedIds) {
    co_await log(context, kStep + QStringLiteral("starting migration for ") +
                              QString::number(groups.size()) + QStringLiteral(" vaults"));
    for (const QList<DecryptedSharedItemV5> &group : groups) {
        // Stands for the whole group when the vault name and the recipients are chosen. Items are
        // grouped by folder id alone, so if their folder names differ, this one decides.
        const DecryptedSharedItemV5 &first = group.first();
        const SharedVaultKey key = makeSharedVaultKey();
        RawProSharedVaultContent content = RawProSharedVaultContent::empty(false);
        const QString vaultName =
            first.sharedFolderName.value_or(QStringLiteral("Dossier partagé"));
        const CreatedProSharedVault created =
            co_await createSharedVault(migration, content, key, vaultName);
        // All items are added before the single upload, so a folder of five items takes one
        // creation and one update, with statistics computed once for the five.
        for (const DecryptedSharedItemV5 &item : group) {
            addElement(content, item, migration.passwordCounts);
        }
        co_await uploadContent(context, migration, created, content, key, true);

        // The folder id can be dereferenced because an item without one goes to the singles and
        // does not reach a group.
        const QList<SharedItemRecipient> recipients =
            co_await migration.client.getContactsForSharedFolder(*first.sharedFolderId);
        co_await log(context, kStep + QStringLiteral("will share key with ") +
                                  QString::number(recipients.size()) + QStringLiteral(" contacts"));
        const auto isManager = [](const SharedItemRecipient &r) { return r.isFolderManager; };
        co_await shareWith(context, migration, created.sharedVaultId, key, recipients, isManager);
        for (const DecryptedSharedItemV5 &item : group) {
            migratedIds.append(item.id);
        }
        co_await log(context, kStep + QStringLiteral("finished migrationg for shared vault"));
    }
}

// Opens the user's shared-vault keys that are still under the legacy RSA pair and seals them again
// for the current sharing key pair. The ids stay the same; only the encrypted text changes.
QCoro::Task<void>
migrateMySharedVaultKeysEncryptedWithOldSharingKeyPair(CoreContext &context,
                                                       LegacySharedItemsMigration &migration) {
    const QList<SharedVaultKeysToMigrate> keys =
        co_await migration.client.getSharedVaultKeysToMigrate();
    co_await log(context,
                 kStep + QString::number(keys.size()) + QStringLiteral(" keys to migrate"));
    // Covers both a missing pair and an empty private key, and must hold before legacyKeyPair is
    // dereferenced in the loop.
    const bool hasPrivateKey =
        migration.legacyKeyPair.has_value() && !migration.legacyKeyPair->privateKey.isEmpty();
    QList<SharedVaultKeysToMigrate> resealed;
    for (const SharedVaultKeysToMigrate &key : keys) {
        // A 2048-bit RSA ciphertext has 256 bytes, which Base64 writes as 86 groups of 4, so 344
        // characters. A text of 343 or fewer is left as it is, and without a private key all of
        // them are.
        if (key.encryptedAesKey.size() < kLegacyKeyMinLength || !hasPrivateKey) {
            continue;
        }
        try {
            const QString text = co_await TrelvaneRSA::rsaDecryptOrThrow(
                context, key.encryptedAesKey, migration.legacyKeyPair->privateKey);
            resealed.append(
                SharedVaultKeysToMigrate{key.id, TrelvaneCryptographyV2::encryptWithPublicKey(
                                                     text, migration.sharingKeyPair.publicKey())});
        } catch (const std::exception &) {
            // A key that no longer opens stays as it is; the others still move.
        }
    }
    co_await log(context, kStep + QStringLiteral("keys reencrypted"));
    // Everything that was resealed goes in one request, which is made even when the list is empty.
    co_await migration.client.migrateSharedVaultKeys(resealed);
    co_await log(context, kStep + QStringLiteral("keys migrated"));
}

} // namespace

// Picks the encryption the recipient can open from the length of their public key: 44 characters
// means a current sharing key and a sealed box, any other length is taken as a legacy RSA key. The
// texts are taken by value, so they stay valid while the RSA work is awaited.
QCoro::Task<QString> sealSharedVaultKeyFor(CoreContext &context, QString keyText,
                                           QString sharingPublicKey) {
    if (sharingPublicKey.size() == kSealedBoxKeyLength) {
        co_return TrelvaneCryptographyV2::encryptWithPublicKey(keyText, sharingPublicKey);
    }
    co_return co_await TrelvaneRSA::rsaEncrypt(context, std::move(keyText),
                                               std::move(sharingPublicKey));
}

// Returns the items that could be opened, in their original order. An item that fails is skipped,
// so one damaged entry does not stop the others, and the result may be shorter than the input.
QCoro::Task<QList<DecryptedSharedItemV5>>
decryptSharedItemsV5(CoreContext &context, std::optional<QList<EncryptedProSharedItemV5>> items,
                     std::optional<V5SharingKeyPair> legacyKeyPair, bool onlyManaged) {
    co_await log(context, QStringLiteral("[START] decryptAllSharedItems"));
    // A missing pair, an empty private key and a missing item list all end here with an empty
    // result and the same breadcrumb.
    if (!legacyKeyPair || legacyKeyPair->privateKey.isEmpty() || !items) {
        co_await log(context, QStringLiteral("decryptSharedItemsV5/oldSharingPrivateKey was null"));
        co_return QList<DecryptedSharedItemV5>();
    }
    QList<EncryptedProSharedItemV5> kept;
    for (const EncryptedProSharedItemV5 &item : *items) {
        // With onlyManaged, items the user does not manage are left out. The number logged next is
        // taken before incomplete items are dropped, so it can be higher than the number
        // decrypted.
        if (!onlyManaged || item.isManager) {
            kept.append(item);
        }
    }
    co_await log(context, QStringLiteral("decryptSharedItemsV5/nb of sharedItems to migrate = ") +
                              QString::number(kept.size()));

    QList<DecryptedSharedItemV5> out;
    for (const EncryptedProSharedItemV5 &item : kept) {
        if (!item.encryptedAesKey || !item.aesEncryptedData) {
            continue;
        }
        // C++ does not allow co_await inside a catch handler. The exception is therefore kept here
        // and reported after the handler has ended; the same variable serves both try blocks.
        std::exception_ptr failure;
        QString itemKey;
        try {
            itemKey = co_await TrelvaneRSA::rsaDecryptOrThrow(context, *item.encryptedAesKey,
                                                              legacyKeyPair->privateKey);
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await log(context, QStringLiteral(
                                      "decryptAllSharedItems/decryptAesKey for sharedItem failed"));
            co_await report(context, failure);
            continue;
        }
        try {
            // The RSA step yields the item key as Base64 text, which has to be decoded to bytes
            // before it can open the data.
            DecryptionResult result = co_await TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(
                context, *item.aesEncryptedData, safeBase64Decode(itemKey));
            // Taken out of the result, so that the wipe reaches the decrypted text itself.
            QString plain = result.takeValue().value_or(QString());
            // Placed directly after the text it guards, so that the early continue and any
            // exception below also wipe it.
            legacy_secrets::WipedOnExit wiped(plain);
            // Content that fails authentication is dropped before it is parsed. This path leaves a
            // breadcrumb but reports no exception, since none was raised.
            if (!result.authenticationSuccess() || plain.isNull()) {
                co_await log(context, QStringLiteral(
                                          "decryptAllSharedItems/decryptSharedItem authentication "
                                          "check failed"));
                continue;
            }
            co_await log(context, QStringLiteral("decryptAllSharedItems/decryptSharedItem ok"));
            Json payload = legacy_secrets::decodeDecrypted(plain);
            // Declared after payload and so destroyed before it: the texts are zeroed while the
            // value still exists. The item must be fully built inside this scope, as it is below.
            legacy_secrets::TextsWipedOnExit payloadWiped(payload);
            // A payload that is valid JSON but not an object raises here; it is reported like any
            // other failure and the item is left out.
            json::requireObject(payload, "sharedItem");
            co_await log(context, QStringLiteral("decryptAllSharedItems/base64Decoding ok"));
            out.append(itemFromPayload(item, payload));
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await report(context, failure);
        }
    }
    co_await log(context, QStringLiteral("[END] decryptAllSharedItems"));
    co_return out;
}

// Tells whether the user's shared vaults already hold this item, by comparing visible values, as
// no legacy id is compared. Notes are ignored, so an element that differs only in its note still
// matches.
bool hasExistingMatchingSharedItem(const DecryptedSharedItemV5 &item,
                                   const ExistingSharedVaults &sharedVaults) {
    if (const DecryptedSharedAccount *account = item.account()) {
        const QString itemUrl = account->url.value_or(QString());
        // Normalised once: the comparison runs over every account of every shared vault.
        const QString normalised = normalisedUrl(itemUrl);
        const QString login = account->login.value_or(QString());
        const QString password = account->password.value_or(QString());
        for (const auto &[id, vault] : sharedVaults) {
            for (const InternetAccountDTO &candidate : vault->content().internetAccountList) {
                // Only the candidate's first address counts: one with addresses a and b matches an
                // item for a but not an item for b. A candidate without addresses matches only an
                // item without one.
                const bool addressesMatch = candidate.urls().isEmpty()
                                                ? itemUrl.isEmpty()
                                                : candidate.urls().first() == normalised;
                // Missing login and password were turned into empty texts above, the same way
                // addElement stores them, so an account migrated without them can still be found.
                if (addressesMatch && candidate.name() == item.name && candidate.login() == login &&
                    candidate.password() == password) {
                    return true;
                }
            }
        }
        return false;
    }
    const OptionalText &code = item.code()->code;
    // An item without a code has nothing to compare and is never considered present.
    if (!code) {
        return false;
    }
    for (const auto &[id, vault] : sharedVaults) {
        for (const SecureCodeDTO &candidate : vault->content().secureCodeList) {
            if (candidate.name() == item.name && candidate.code() == *code) {
                return true;
            }
        }
    }
    return false;
}

QCoro::Task<QList<std::int64_t>>
transformNonMigratedSharedItemsToSharedVaults(CoreContext &context,
                                              QList<DecryptedSharedItemV5> items,
                                              LegacySharedItemsMigration &migration) {
    QList<DecryptedSharedItemV5> singles;
    QList<QList<DecryptedSharedItemV5>> groups;
    std::map<std::int64_t, qsizetype> groupOfFolder;
    for (DecryptedSharedItemV5 &item : items) {
        if (item.isMigrated) {
            // A normal run leaves out every migrated item. A remigration takes a migrated item
            // again only when no shared vault holds a match; items not yet migrated pass in both
            // modes.
            if (!migration.remigration ||
                hasExistingMatchingSharedItem(item, migration.existingSharedVaults)) {
                continue;
            }
        }
        if (migration.remigration) {
            // Added after the comparison above, which needs the original name: "Mail" is looked up
            // as "Mail" and then becomes "[Remigration] Mail". A folder's vault keeps its plain
            // name, since that comes from sharedFolderName.
            item.name = QStringLiteral("[Remigration] ") + item.name;
        }
        // Both the id and the name are needed to join a folder group; an item with just one of
        // them gets a vault of its own.
        if (item.sharedFolderId && item.sharedFolderName) {
            // The map stores the group's position in the list, and groups.size() is read before
            // the new group is appended. Folders 7, 9, 7 give positions 0 and 1, and the third
            // item joins group 0. Groups thus keep the order of first appearance, whatever their
            // ids.
            const auto [position, added] =
                groupOfFolder.try_emplace(*item.sharedFolderId, groups.size());
            if (added) {
                groups.append(QList<DecryptedSharedItemV5>());
            }
            groups[position->second].append(std::move(item));
        } else {
            singles.append(std::move(item));
        }
    }
    co_await log(context, kStep + QStringLiteral("grouped shared items OK"));
    QList<std::int64_t> migratedIds;
    // Singles go first and folders second, which is also the order of the returned ids. Both
    // append to the same list and add to the same password counts.
    co_await transformSharedItemsToSharedVaults(context, migration, std::move(singles),
                                                migratedIds);
    co_await transformSharedFoldersToSharedVaults(context, migration, std::move(groups),
                                                  migratedIds);
    // Runs even when there was no item to transform, because these keys belong to shared vaults
    // that the server lists independently of the items given here.
    co_await migrateMySharedVaultKeysEncryptedWithOldSharingKeyPair(context, migration);
    co_return migratedIds;
}

} // namespace trelvane
