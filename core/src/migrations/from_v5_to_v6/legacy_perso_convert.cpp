// The conversion of an opened legacy personal vault into a vault of the current format.
//
// Every event that the legacy content gives is built, and so checked, before the first request
// reaches a server: a content that cannot be converted fails before the legacy registration or
// any trust relationship has moved, so that it leaves nothing half-done behind.

#include "migrations/from_v5_to_v6/legacy_perso_vault.h"

#include "api/trelvane_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/raw_perso_vault_content.h"
#include "features/perso_vault/utils/perso_data_file.h"
#include "features/perso_vault/utils/state_error.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "migrations/from_v5_to_v6/legacy_partner_data.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"
#include "model/event_list_serializer.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/lenient_uri.h"
#include "utils/text_conversions.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <exception>
#include <memory>

namespace trelvane {

namespace {

const QString kRootFolder = QStringLiteral("0_0");
const QString kUnknownAccountName = QStringLiteral("Compte inconnu");
const QString kUnnamedCode = QStringLiteral("Code");
const QString kUnnamedDevice = QStringLiteral("Unnamed device");
const QString kUnknownAppVersion = QStringLiteral("0.0.0");
const QString kUnnamedContact = QStringLiteral("contact");
constexpr qsizetype kContactKeyLength = 32;

// The date given to converted accounts, devices, account changes and cards without expiry.
DateTime conversionDate() {
    return *DateTime::local(2023, 7, 12);
}

// A card's legacy expiry, "MM / yy", as the first day of that month at 00:00 local time. The
// two-digit year is taken in the hundred years that end 20 years from now. The card data never
// appears in the error.
DateTime parseExpiryDate(const QString &text, const QString &cardId) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}) / (\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    const int month = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (month < 1 || month > 12) {
        throw FormatError(QStringLiteral("The expiry date of card %1 is not of the form MM / yy")
                              .arg(cardId)
                              .toStdString());
    }
    const int thisYear = QDate::currentDate().year();
    int year = thisYear - thisYear % 100 + match.captured(2).toInt();
    if (year > thisYear + 20) {
        year -= 100;
    } else if (year <= thisYear - 80) {
        year += 100;
    }
    return *DateTime::local(year, month, 1);
}

// The instant `t` milliseconds after the epoch, as UTC.
DateTime dateOfMilliseconds(std::int64_t t) {
    std::int64_t us = 0;
    if (__builtin_mul_overflow(t, std::int64_t{1000}, &us)) {
        throw FormatError("A queued change of the legacy vault has a date out of range");
    }
    return DateTime::fromMicrosecondsSinceEpoch(us, true);
}

QString orEmpty(const OptionalText &text) {
    return text.value_or(QString());
}

std::optional<TrelvaneEvent> codeCreation(const NSingleCode &code) {
    if (!code.value) {
        return std::nullopt;
    }
    const NSingleCodeValue &v = *code.value;
    return TrelvaneEvent::createSecureCode({.elId = code.id,
                                            .name = v.displayedName.value_or(kUnnamedCode),
                                            .code = orEmpty(v.code),
                                            .parentID = v.categoryId.value_or(kRootFolder),
                                            .note = v.note});
}

std::optional<TrelvaneEvent> accountCreation(const NAccount &account,
                                             const ConnnectorAccountData &identities) {
    if (!account.value) {
        return std::nullopt;
    }
    const NAccountValue &v = *account.value;
    const QString name = getNonEmptyName(v.displayedName, v.url, kUnknownAccountName);
    const QString parentID = v.categoryId.value_or(kRootFolder);
    if (!v.isPartnerAccount) {
        QStringList urls;
        if (v.url && !v.url->isEmpty()) {
            urls << urlWithProtocol(*v.url);
        }
        return TrelvaneEvent::createInternetAccount({.elId = account.id,
                                                     .name = name,
                                                     .urls = urls,
                                                     .login = orEmpty(v.login),
                                                     .pwd = orEmpty(v.password),
                                                     .note = v.note,
                                                     .totp = std::nullopt,
                                                     .parentID = parentID,
                                                     .date = conversionDate()});
    }
    // A partner account is known to its partner by its address: without one there is nothing
    // the partner could be asked about. An empty address is none: the lenient reader would make
    // one up from nothing.
    if (!v.url || v.url->isEmpty()) {
        return std::nullopt;
    }
    return TrelvaneEvent::createConnectorAccount(
        {.elId = account.id,
         .name = name,
         .url = urlWithProtocol(*v.url),
         .login = orEmpty(v.login),
         .pwd = orEmpty(v.password),
         .note = v.note,
         .parentID = parentID,
         .date = conversionDate(),
         .accountData = migrateConnectorAccountData(v.data, identities)});
}

void append(QList<TrelvaneEvent> &events, std::optional<TrelvaneEvent> event) {
    if (event) {
        events.append(std::move(*event));
    }
}

// Cards, IBANs, devices and folders: what the accounts and codes are folded onto.
QList<TrelvaneEvent> firstEvents(const PersoDataV5Json &content) {
    QList<TrelvaneEvent> events;
    for (const auto &card : content.bankCards.value_or(LegacySlots<NBankCard>())) {
        if (!card || !card->value) {
            continue;
        }
        const BankCardValue &v = *card->value;
        const DateTime expiry =
            v.expiryDate ? parseExpiryDate(*v.expiryDate, card->id) : conversionDate();
        events.append(TrelvaneEvent::createCreditCard({.elId = card->id,
                                                       .cardTitle = orEmpty(v.cardTitle),
                                                       .cardNumber = orEmpty(v.number),
                                                       .nameOnCard = orEmpty(v.nameOnCard),
                                                       .expiryDate = expiry,
                                                       .postalCode = orEmpty(v.postalCode),
                                                       .cvv = v.securityCode}));
    }
    for (const auto &iban : content.ibans.value_or(LegacySlots<NIban>())) {
        if (!iban || !iban->value) {
            continue;
        }
        const IbanValue &v = *iban->value;
        events.append(TrelvaneEvent::createIban({.elId = iban->id,
                                                 .ibanTitle = orEmpty(v.title),
                                                 .ibanNumber = orEmpty(v.IBAN),
                                                 .bic = orEmpty(v.BIC),
                                                 .holderName = orEmpty(v.holderName)}));
    }
    for (const auto &device : content.devices.value_or(LegacySlots<NDevice>())) {
        if (!device || !device->value) {
            continue;
        }
        const DeviceValue &v = *device->value;
        events.append(
            TrelvaneEvent::addDevice({.deviceIndex = device->id,
                                      .name = v.name.value_or(kUnnamedDevice),
                                      .appVersion = v.appVersion.value_or(kUnknownAppVersion),
                                      .date = conversionDate()}));
        if (v.revocationDate && !v.revocationDate->isEmpty()) {
            events.append(TrelvaneEvent::removeDevice({.index = device->id}));
        }
    }
    // Legacy folders are flat.
    for (const auto &folder : content.categories.value_or(LegacySlots<NCategorie>())) {
        if (folder) {
            events.append(TrelvaneEvent::createFolder(
                {.elId = folder->id, .name = folder->value, .parentID = kRootFolder}));
        }
    }
    return events;
}

const Json &objectValue(const Json &v, const char *queue) {
    if (!v.is_object()) {
        throw FormatError(std::string("A queued ") + queue +
                          " of the legacy vault does not hold an object");
    }
    return v;
}

// A member of a queued code edition: none when absent or null, FormatError unless a text.
OptionalText editedText(const Json &v, const char *member) {
    const Json *value = json::find(v, member);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw FormatError(std::string("A queued edition of a secure code has a member \"") +
                          member + "\" that is not a text");
    }
    return json::toQString(value->get<std::string>());
}

// The new login or password of a queued account change: the change's value when it is a text,
// else its member named after the changed field, else its member "value". Nothing otherwise.
OptionalText changedAccountValue(const Json &v, const QString &field) {
    if (v.is_string()) {
        return json::toQString(v.get<std::string>());
    }
    if (!v.is_object()) {
        return std::nullopt;
    }
    for (const std::string &member : {field.toStdString(), std::string("value")}) {
        if (const Json *value = json::find(v, member); value && value->is_string()) {
            return json::toQString(value->get<std::string>());
        }
    }
    return std::nullopt;
}

// Accounts, codes, then the legacy queue of unsent changes.
QList<TrelvaneEvent> itemEvents(const PersoDataV5Json &content, const LegacyReadReport &report) {
    QList<TrelvaneEvent> events;
    for (const auto &account : content.accounts.value_or(LegacySlots<NAccount>())) {
        if (account) {
            append(events, accountCreation(*account, content));
        }
    }
    for (const auto &code : content.singleCodes.value_or(LegacySlots<NSingleCode>())) {
        if (code) {
            append(events, codeCreation(*code));
        }
    }
    if (!content.toSyncQueue) {
        return events;
    }
    const ToSyncQueue &queue = *content.toSyncQueue;
    qsizetype position = -1;
    for (const AddEvent &added : queue.add.value_or(QList<AddEvent>())) {
        ++position;
        if (!added.l || !added.i || added.v.is_null()) {
            continue;
        }
        const QString where = QStringLiteral("toSyncQueue.add[%1].v").arg(position);
        if (*added.l == QLatin1String("accounts")) {
            const Json &v = objectValue(added.v, "addition");
            append(events,
                   accountCreation(NAccount{*added.i, NAccountValue::fromMap(v, report, where)},
                                   content));
        } else if (*added.l == QLatin1String("singleCodes")) {
            const Json &v = objectValue(added.v, "addition");
            append(events, codeCreation(
                               NSingleCode{*added.i, NSingleCodeValue::fromMap(v, report, where)}));
        }
    }
    for (const EditEvent &edited : queue.edit.value_or(QList<EditEvent>())) {
        if (!edited.l || !edited.i || edited.v.is_null() ||
            *edited.l != QLatin1String("singleCodes")) {
            continue;
        }
        const Json &v = objectValue(edited.v, "edition");
        const DateTime date = dateOfMilliseconds(edited.t);
        if (const OptionalText code = editedText(v, "code")) {
            events.append(TrelvaneEvent::editSecureCodeCode(
                {.elId = *edited.i, .code = *code, .date = date}));
        }
        if (const OptionalText name = editedText(v, "displayedName")) {
            events.append(TrelvaneEvent::editSecureCodeName(
                {.elId = *edited.i, .name = *name, .date = date}));
        }
        if (const OptionalText note = editedText(v, "note")) {
            events.append(
                TrelvaneEvent::editSecureCodeNote({.elId = *edited.i, .note = note, .date = date}));
        }
    }
    // A change whose new value cannot be read is passed over: the account itself was converted
    // with the values the legacy content holds, and refusing the whole vault for one unsent
    // change would leave the user no way to migrate it.
    for (const AccEvent &changed : queue.acc.value_or(QList<AccEvent>())) {
        if (!changed.k || !changed.i || !changed.v) {
            continue;
        }
        const bool login = *changed.k == QLatin1String("login");
        if (!login && *changed.k != QLatin1String("password")) {
            continue;
        }
        const OptionalText value = changedAccountValue(*changed.v, *changed.k);
        if (!value) {
            continue;
        }
        events.append(login ? TrelvaneEvent::editInternetAccountLogin(
                                  {.elId = *changed.i, .login = *value, .date = conversionDate()})
                            : TrelvaneEvent::editInternetAccountPassword(
                                  {.elId = *changed.i, .pwd = *value, .date = conversionDate()}));
    }
    return events;
}

void queueAll(PersoVaultOrchestrator &vault, const QList<TrelvaneEvent> &events) {
    for (const TrelvaneEvent &event : events) {
        vault._queueEvent(event);
    }
}

// What the legacy vault's registration on the personal-sync server is made of.
struct LegacyRegistration {
    QString syncId;
    QString syncCode;
    QString syncSecretKey;
    std::int64_t thisDeviceId = 0;
    std::int64_t nextId = 0;
};

// None for a vault that never synchronised; FormatError for a registration that cannot move.
std::optional<LegacyRegistration> legacyRegistration(const PersoDataV5Json &content) {
    if (!content.syncMaterials || !content.syncMaterials->syncId) {
        return std::nullopt;
    }
    const NSyncMaterials &materials = *content.syncMaterials;
    if (!materials.syncCode || !materials.syncSecretKey) {
        throw FormatError("The legacy vault's registration has no sync code or no sync key");
    }
    return LegacyRegistration{*materials.syncId, *materials.syncCode, *materials.syncSecretKey,
                              materials.thisDeviceId, materials.nextId};
}

struct MovedContact {
    QString relationshipId;
    QString secretKey;
};

// The first 32 bytes of a legacy contact key, in standard Base64.
QString contactKey(const QString &legacyKey) {
    const QByteArray bytes = safeBase64Decode(legacyKey);
    if (bytes.size() < kContactKeyLength) {
        throw FormatError("The key of a legacy trusted contact is too short");
    }
    return QString::fromLatin1(bytes.first(kContactKeyLength).toBase64());
}

// Moves each registered trust relationship to the new vault and queues its contact; returns the
// moved contacts by legacy contact id. A relationship that the server does not give is skipped.
QCoro::Task<QHash<QString, MovedContact>> moveTrustedContacts(CoreContext &context,
                                                              const PersoDataV5Json &content,
                                                              PersoVaultOrchestrator &vault,
                                                              QString vaultSyncId) {
    const std::shared_ptr<TrelvaneApi> api = TrelvaneApi::of(context);
    QHash<QString, MovedContact> moved;
    for (const auto &contact : content.trustedContacts.value_or(LegacySlots<NTrustedContact>())) {
        if (!contact || !contact->value || !contact->value->syncMaterials) {
            continue;
        }
        const TrustedContactSyncMaterial &materials = *contact->value->syncMaterials;
        if (!materials.syncId || !materials.syncCode || !materials.syncSecretKey) {
            continue;
        }
        const std::optional<V5MigrateTrustedContactRelationshipResult> answer =
            co_await api->v5MigrateTrustedContactRelationship(vaultSyncId, *materials.syncId,
                                                              *materials.syncCode);
        if (!answer) {
            continue;
        }
        const QString secretKey = contactKey(*materials.syncSecretKey);
        const QString relationshipId = answer->contactRelationShipId();
        moved.insert(contact->id, MovedContact{relationshipId, secretKey});
        vault._queueEvent(TrelvaneEvent::addTrustedContact(
            {.contactRelationshipID = relationshipId,
             .name = contact->value->name.value_or(kUnnamedContact),
             .secretKey = secretKey}));
        if (answer->contactVaultId()) {
            vault._queueEvent(TrelvaneEvent::confirmTrustedContact(
                {.contactRelationshipID = relationshipId, .serverId = *answer->contactVaultId()}));
        }
    }
    co_return moved;
}

// Entrusts again, once per contact and kind, the backups that the user had given to contacts.
// A backup that cannot be entrusted is passed over: the vault is whole without it.
QCoro::Task<void> entrustBackups(const PersoDataV5Json &content, PersoVaultOrchestrator &vault,
                                 QHash<QString, MovedContact> contacts) {
    QSet<QString> passwordBackups;
    QSet<QString> dataBackups;
    for (const auto &backup : content.backups.value_or(LegacySlots<NBackup>())) {
        if (!backup) {
            continue;
        }
        try {
            const std::optional<QString> type = backup->type();
            const std::optional<QString> contactId = backup->contactId();
            if (!type || !contactId) {
                continue;
            }
            const bool password = *type == QLatin1String("MY_PASSWORD");
            if (!password && *type != QLatin1String("MY_DATA")) {
                continue; // backups that contacts entrusted to this user stay theirs
            }
            QSet<QString> &done = password ? passwordBackups : dataBackups;
            const auto contact = contacts.constFind(*contactId);
            if (done.contains(*contactId) || contact == contacts.constEnd()) {
                continue;
            }
            const MovedContact moved = *contact;
            if (password) {
                co_await vault.initMasterPasswordBackupWithTrustedContactRAW(moved.relationshipId,
                                                                             moved.secretKey);
            } else {
                co_await vault.initDataBackupWithTrustedContactRAW(moved.relationshipId,
                                                                   moved.secretKey);
            }
            done.insert(*contactId);
        } catch (...) {
        }
    }
}

// The sync id of a listed vault's content; none when it cannot be told. An unlocked vault shows
// it; a locked one is opened with `password`, without being unlocked, which tells nothing once
// its owner changed the password.
QCoro::Task<std::optional<QString>> listedSyncId(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                 QString password) {
    if (vault->rawContent()) {
        co_return vault->rawContent()->metadata.syncID();
    }
    std::optional<QString> plain;
    QByteArray utf8;
    std::optional<QString> syncId;
    try {
        const std::optional<PersoDataFileContent> file = co_await vault->_readDataFile();
        if (file) {
            DecryptionResult opened = co_await TrelvaneCryptographyV2::decryptWithPassword(
                file->encryptedContent, password);
            plain = opened.takeValue();
            if (opened.authenticationSuccess() && plain) {
                utf8 = plain->toUtf8();
                syncId =
                    RawPersoVaultContent::fromJsonString(
                        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                        {})
                        .metadata.syncID();
            }
        }
    } catch (const std::exception &) {
        // A file that cannot be read or opened shows no registration.
    }
    legacy_secrets::wipe(utf8);
    legacy_secrets::wipe(plain);
    legacy_secrets::wipe(password);
    co_return syncId;
}

// Whether a vault of the list already is this legacy registration: a conversion that registered
// its vault and then failed to mark the legacy entry, started again.
QCoro::Task<bool> isConvertedAlready(VaultListOrchestrator &registry, QString syncId,
                                     QString password) {
    // A copy: the list may change while a file is read.
    const QList<PersoVaultPublicDescription> listed = registry._rawVaultList().persoVaultList();
    for (const PersoVaultPublicDescription &description : listed) {
        const auto *controller = registry.persoVaultOrchestrators().find(description.index());
        if (!controller) {
            continue;
        }
        const std::optional<QString> listedId = co_await listedSyncId(*controller, password);
        if (listedId == syncId) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace

QString urlWithProtocol(const QString &url) {
    return parseUnsafeUri(url).toString();
}

void PersoVaultV5::_addAccount(PersoVaultOrchestrator &vault, const NAccount &account) const {
    const ConnnectorAccountData none;
    const ConnnectorAccountData &identities = m_jsonMap ? *m_jsonMap : none;
    if (std::optional<TrelvaneEvent> event = accountCreation(account, identities)) {
        vault._queueEvent(std::move(*event));
    }
}

void PersoVaultV5::_addCode(PersoVaultOrchestrator &vault, const NSingleCode &code) const {
    if (std::optional<TrelvaneEvent> event = codeCreation(code)) {
        vault._queueEvent(std::move(*event));
    }
}

QCoro::Task<void> PersoVaultV5::migrateData(QString name) {
    if (m_migrating) {
        co_return;
    }
    m_migrating = true;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    bool registered = false;
    std::exception_ptr failure;
    try {
        co_await convert(std::move(name), vault, registered);
    } catch (...) {
        failure = std::current_exception();
    }
    m_migrating = false;
    if (failure) {
        // A listed vault never stays open with nobody to lock it.
        if (registered && vault) {
            vault->lock();
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PersoVaultV5::convert(QString name,
                                        std::shared_ptr<PersoVaultOrchestrator> &vault,
                                        bool &registered) {
    CoreContext &context = m_context;
    if (!m_jsonMap || !m_masterPassword) {
        throw StateError("The legacy vault must be opened before it is converted");
    }
    const PersoDataV5Json &content = *m_jsonMap;
    const std::optional<LegacyRegistration> legacy = legacyRegistration(content);
    const QList<TrelvaneEvent> first = firstEvents(content);
    const QList<TrelvaneEvent> items =
        itemEvents(content, reportReadProblemsTo(context.registry().tryGet<ErrorReporter>()));
    const std::shared_ptr<TrelvaneCore> core = context.registry().tryGet<TrelvaneCore>();
    if (!core) {
        throw StateError("The engine is not started: there is no vault list to convert into");
    }
    VaultListOrchestrator &registry = core->vaultList();

    // From the index taken to the vault registered, no other creation may take that index (and
    // erase or overwrite what is written under it): they wait, as they wait for one another.
    AsyncMutex::Guard oneAtATime = co_await registry.holdAdditions();
    bool convertedAlready = false;
    if (legacy) {
        convertedAlready = co_await isConvertedAlready(registry, legacy->syncId, *m_masterPassword);
    }
    if (convertedAlready) {
        // An earlier run registered the vault and could not mark the legacy entry. A second
        // vault on the same registration and device index would write the same server log as
        // the first: the mark is all that is left to do.
        oneAtATime.release();
        co_await core->vaultListV5().markVaultAsMigrated(m_description.id());
        co_return;
    }

    const std::int64_t index = co_await registry.getNextVaultIndex();
    PersoVaultPublicDescription description({.index = index, .name = name});
    // The new vault keeps a copy of its own: this object wipes its own with itself.
    QString password = legacy_secrets::ownCopy(*m_masterPassword);
    QString vaultSyncId;
    if (!legacy) {
        auto created = co_await PersoVaultOrchestrator::createViriginVaultForMigration(
            context, std::move(description), std::move(password));
        vault = std::move(created.first);
        vaultSyncId = created.second;
    } else {
        vault = co_await PersoVaultOrchestrator::createMigrationVault(
            context, legacy->thisDeviceId, std::move(password), legacy->nextId, legacy->syncCode,
            legacy->syncId, legacy->syncSecretKey, std::move(description));
        vaultSyncId = legacy->syncId;
    }

    queueAll(*vault, first);
    vault->initWithEvents();
    queueAll(*vault, items);
    QHash<QString, MovedContact> contacts =
        co_await moveTrustedContacts(context, content, *vault, vaultSyncId);
    vault->initWithEvents();
    co_await entrustBackups(content, *vault, std::move(contacts));

    // Its failures are the synchronisation indicator's to show; the vault is complete locally
    // whatever the server said.
    (void)co_await vault->launchFullSynchro();
    // The vault must be on disk before it is listed: a listed vault without its file would have
    // lost every converted entry at the lock below.
    co_await vault->_persist();

    // Listed even when the list's write fails: the registry keeps it in memory then.
    registered = true;
    co_await registry.addPersoVaultFromV5(vault);
    oneAtATime.release();
    co_await core->vaultListV5().markVaultAsMigrated(m_description.id());
    if (m_usedBiometry) {
        co_await vault->setupAuthenticationWithBiometrics();
    }
    vault->lock();
}

} // namespace trelvane
