// The migration journeys' devices, as the previous major version left them. Each set is made when
// its journey wrote its marker in "$JOURNEY_WORK" before the start:
//
// "legacy-perso-wanted": three legacy personal vaults in the data folder and its legacy list
// "USERS": "Notes" (made without a master password), "Papers" (master password
// "l3gacy Papers 4711", with two documents whose front and back pictures are stored encrypted as
// the legacy format keeps them) and "Old stuff" (without password, there to be deleted). The
// pictures an export must give are also written, under the names the export gives them, to
// "$JOURNEY_WORK/legacy-pictures/". The output then says "legacy perso vaults ready".
//
// "legacy-pro-wanted": the organisation "Acme" on the organisation stand-in, and on this device
// the legacy professional vault of "ann@acme.example" (master password "l3gacy Acme 4711"; her
// legacy account and data on the stand-in's version-5 endpoints, with a password backup whose
// reset waits for an administrator). Once the window shows, "Acme - carl@acme.example" is
// enrolled here in the current generation while the stand-in still keeps Carl's data in the
// version-5 form (same password); the output then says "legacy pro vaults ready".
//
// With either marker, the legacy list also holds the professional vault of "bob@acme.example",
// only listed (there to be deleted, and so that both tabs of the migration screen show).
//
// The journey steers the stand-in through "$JOURNEY_WORK/legacy-orders", one order a line, each
// carried out once when it appears and told on the output as "legacy order: <line>":
//   "approve-reset ann@acme.example"  the administrator accepts Ann's pending legacy reset: the
//                                     mailed code is written to "$JOURNEY_WORK/legacy-reset-code".
#include "testing/app/journey/journey_stand_ins.h"

#include "app/shell/app_context.h"
#include "app/shell/main_window.h"
#include "features/perso_vault/no_password_master_password.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "features/vault_list/vault_list_orchestrator.h"
#include "linux/legacy_cipher.h"
#include "testing/org_server/org_server_legacy.h"
#include "trelvane_core.h"
#include "utils/trelvane_files.h"

#include <qcoro/qcorotask.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

namespace trelvane::testing {
namespace {

using host::LegacyCipher;

constexpr auto kLegacyPersoPassword = "l3gacy Papers 4711";
constexpr auto kLegacyProPassword = "l3gacy Acme 4711";
constexpr std::int64_t kPapersId = 2;
const QString kAnn = QStringLiteral("ann@acme.example");
const QString kBob = QStringLiteral("bob@acme.example");
const QString kCarl = QStringLiteral("carl@acme.example");
const QString kAnnDevice = QStringLiteral("legacy-device-4");
const QString kBobDevice = QStringLiteral("legacy-device-5");
// Base64 of "salt-of-the-user".
const QString kProSalt = QStringLiteral("c2FsdC1vZi10aGUtdXNlcg==");

QString journeyWork() {
    return qEnvironmentVariable("JOURNEY_WORK");
}

bool wanted(const char *marker) {
    const QString work = journeyWork();
    return !work.isEmpty() && QFile::exists(work + u'/' + QLatin1String(marker));
}

void say(const QByteArray &line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// Written whole under a temporary name, then renamed, so that a reader never sees half of it.
void writeWhole(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    file.close();
    QFile::remove(path);
    if (!file.rename(path)) {
        throw std::runtime_error("cannot rename to " + path.toStdString());
    }
}

QString jsonText(const QJsonValue &value) {
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// A small picture of one colour, as the legacy camera feature stored them.
QByteArray jpegOf(const QColor &colour) {
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG")) {
        throw std::runtime_error("no JPEG writer");
    }
    return bytes;
}

class LegacyFolder {
  public:
    explicit LegacyFolder(QString folder) : m_folder(std::move(folder)) {}

    void write(const QString &name, const QByteArray &bytes) const {
        writeWhole(QDir(m_folder).filePath(name), bytes);
    }
    // "user<id>.DATA": the content under PBKDF2(password, salt); the salt in the legacy keychain.
    void writePersoVault(std::int64_t id, const QString &password, const QString &content) const {
        const QByteArray salt = QByteArrayLiteral("sixteen-byte-slt");
        const QString base = QStringLiteral("user%1").arg(id);
        const QByteArray key = LegacyCipher::deriveBits(
            password, salt, LegacyCipher::kPasswordIterations, LegacyCipher::kKeyLength);
        write(base + QStringLiteral(".DATA"), LegacyCipher::encryptWithKey(content, key).toUtf8());
        write(QStringLiteral("keychain_") + base + QStringLiteral(".keySalt"), salt.toBase64());
    }

  private:
    QString m_folder;
};

struct Document {
    const char *id;
    const char *title;
    const char *label; // the title as the export names its files
    QColor front;
    QColor back;
};

// Papers' content: an account, and two documents whose pictures sit in their own legacy files,
// each the text "data:image/jpeg;base64,<picture>" under the content's document key.
void writePapers(const LegacyFolder &folder, const QString &work) {
    const QByteArray documentKey = LegacyCipher::deriveBits(
        QStringLiteral("journey document key"), QByteArrayLiteral("document-key-slt"), 1000, 64);
    const QList<Document> documents = {
        {"d1", "Passport", "Passport", QColor(200, 30, 30), QColor(30, 30, 200)},
        {"d2", "Driver's licence", "Driverslicence", QColor(30, 160, 30), QColor(220, 200, 20)},
    };
    QJsonArray list;
    for (const Document &document : documents) {
        list.append(QJsonObject{{"id", QLatin1String(document.id)},
                                {"value", QJsonObject{{"title", QLatin1String(document.title)}}}});
        for (const auto &[side, colour] :
             {std::pair{"front", document.front}, std::pair{"back", document.back}}) {
            const QByteArray picture = jpegOf(colour);
            const QString text =
                QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(picture.toBase64());
            folder.write(QStringLiteral("user%1.document_%2_%3")
                             .arg(kPapersId)
                             .arg(QLatin1String(document.id), QLatin1String(side)),
                         LegacyCipher::encryptWithKey(text, documentKey).toUtf8());
            writeWhole(QStringLiteral("%1/legacy-pictures/%2_%3_%4_%5.jpg")
                           .arg(work, QLatin1String(document.label))
                           .arg(kPapersId)
                           .arg(QLatin1String(document.id), QLatin1String(side)),
                       picture);
        }
    }
    const QJsonObject content{
        {"categories", QJsonArray{QJsonObject{{"id", "c1"}, {"value", "Home"}}}},
        {"accounts", QJsonArray{QJsonObject{{"id", "a1"},
                                            {"value", QJsonObject{{"displayedName", "Bank"},
                                                                  {"url", "bank.example"},
                                                                  {"login", "ann"},
                                                                  {"password", "pw#4711"},
                                                                  {"categoryId", "c1"}}}}}},
        {"documents", list},
        {"bigStuffAesKey", QString::fromLatin1(documentKey.toBase64())}};
    folder.writePersoVault(kPapersId, QString::fromLatin1(kLegacyPersoPassword), jsonText(content));
}

QJsonArray writeLegacyPersoVaults(const LegacyFolder &folder, const QString &work) {
    const QString empty = QStringLiteral("{}");
    folder.writePersoVault(1, noPasswordMasterPassword(), empty);
    folder.write(QStringLiteral("user1.ENCRYPTION_DEROGATION"), "NO_PASSWORD");
    writePapers(folder, work);
    folder.writePersoVault(3, noPasswordMasterPassword(), empty);
    folder.write(QStringLiteral("user3.ENCRYPTION_DEROGATION"), "NO_PASSWORD");
    return {QJsonObject{{"id", 1}, {"name", "Notes"}, {"type", "DEFAULT"}},
            QJsonObject{
                {"id", static_cast<qint64>(kPapersId)}, {"name", "Papers"}, {"type", "DEFAULT"}},
            QJsonObject{{"id", 3}, {"name", "Old stuff"}, {"type", "DEFAULT"}}};
}

// The legacy content of a professional vault: a folder with one account, and the user's legacy
// sharing key.
QString legacyProContent(const LegacyRsaKeyPair &sharing) {
    const QJsonObject content{
        {"categories", QJsonArray{QJsonObject{{"id", "c1"}, {"value", "Team"}}}},
        {"accounts",
         QJsonArray{QJsonObject{{"id", "a1"},
                                {"value", QJsonObject{{"displayedName", "Intranet"},
                                                      {"url", "https://intranet.acme.example"},
                                                      {"login", "ann"},
                                                      {"password", "pw#4711"},
                                                      {"categoryId", "c1"}}}}}},
        {"sharingKeyPair", QJsonObject{{"privateKey", sharing.privateKey}}}};
    return jsonText(content);
}

OrgLegacyAccount legacyAccount(const QString &email, const QString &deviceId,
                               const QString &devicePublicKey, const QString &content) {
    const QString password = QString::fromLatin1(kLegacyProPassword);
    OrgLegacyAccount account;
    account.email = email;
    account.deviceId = deviceId;
    account.devicePublicKey = devicePublicKey;
    account.password = password;
    account.passwordDerivationSalt = kProSalt;
    account.encryptedData = LegacyCipher::encryptWithPassword(content, password);
    account.lastUpdateDate = QStringLiteral("2023-07-01T10:00:00Z");
    return account;
}

QJsonObject legacyProEntry(std::int64_t id, const QString &email, const QString &deviceId,
                           const QString &serverUrl) {
    return QJsonObject{
        {"id", static_cast<qint64>(id)},
        {"deviceId", deviceId},
        {"type", "PRO"},
        {"email", email},
        {"config", QJsonObject{{"displayName", "Acme"}, {"isSetupV2", true}}},
        {"serverUrl", serverUrl},
        {"deviceMetadata", QJsonObject{{"deviceName", "PC"}, {"appVersion", "5.2.0"}}}};
}

// Keys made once: Carl's legacy content needs a sharing key after the start as well.
struct LegacyKeys {
    LegacyRsaKeyPair device;
    LegacyRsaKeyPair backup;
    LegacyRsaKeyPair sharing;
};
LegacyKeys &legacyKeys() {
    static LegacyKeys keys{LegacyRsaKeyPair::generate(), LegacyRsaKeyPair::generate(),
                           LegacyRsaKeyPair::generate()};
    return keys;
}

QJsonArray writeLegacyProVaults(const LegacyFolder &folder, OrgServerHttp &org) {
    OrgServerStandIn &server = org.standIn();
    server.setBankConfig(QStringLiteral("Acme"));
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    server.addUser(kAnn);
    server.addUser(kBob);
    server.addUser(kCarl);
    const LegacyKeys &keys = legacyKeys();
    OrgLegacyAccount ann =
        legacyAccount(kAnn, kAnnDevice, keys.device.publicKey, legacyProContent(keys.sharing));
    const std::optional<QByteArray> backupKey = LegacyCipher::fromBase64(keys.backup.publicKey);
    if (!backupKey) {
        throw std::runtime_error("the backup key is not Base64");
    }
    ann.encryptedPasswordBackup =
        LegacyCipher::rsaEncrypt(QString::fromLatin1(kLegacyProPassword), *backupKey);
    ann.resetNeedsAdminCheck = true;
    server.legacy().setAccount(ann);
    folder.write(QStringLiteral("keychain_user4.devicePrivateKey"),
                 keys.device.privateKey.toUtf8());
    folder.write(QStringLiteral("keychain_user4.passwordBackupPrivateKey"),
                 keys.backup.privateKey.toUtf8());
    return {legacyProEntry(4, kAnn, kAnnDevice, org.baseUrl())};
}

// Bob's legacy professional vault is only listed (and deleted): its keys are never used.
QJsonObject writeListedOnlyProVault(const LegacyFolder &folder, const QString &serverUrl) {
    folder.write(QStringLiteral("keychain_user5.devicePrivateKey"), "never used");
    return legacyProEntry(5, kBob, kBobDevice, serverUrl);
}

// Carl: enrolled here in the current generation, his data still in the version-5 form on the
// server, so that selecting his vault meets legacy challenges.
QCoro::Task<void> enrolCarlWithLegacyData(QPointer<app::MainWindow> window, StandIns *standIns) {
    if (!window) {
        co_return;
    }
    try {
        TrelvaneCore &engine = TrelvaneCore::instance(window->app().core());
        VaultListOrchestrator &registry = engine.vaultList();
        OrgServerStandIn &server = standIns->org.standIn();
        const RedEvoraConfig config({.bankName = QStringLiteral("Acme")});
        const auto made =
            co_await registry.initNonValidatedRedEvora(kCarl, standIns->org.baseUrl(), config);
        const QString deviceId = engine.redEvora(made.second)->description().deviceId();
        server.legacy().setAccount(
            legacyAccount(kCarl, deviceId, QString(), legacyProContent(legacyKeys().sharing)));
        const QString password = QString::fromLatin1(kLegacyProPassword);
        const QByteArray challenge = QByteArrayLiteral("journey legacy password challenge");
        OrgServerV5Data data;
        data.passwordChallenge = QString::fromLatin1(challenge.toBase64());
        data.passwordDerivationSalt = kProSalt;
        data.passwordChallengeResponse = LegacyCipher::passwordChallengeResponse(
            password, challenge, *LegacyCipher::fromBase64(kProSalt));
        data.encryptedData = OrgJson();
        data.sharedItems = OrgJson::array();
        server.setUserV5Data(kCarl, data);
        server.setUserNeedsMigration(kCarl, true);
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("legacy pro vaults failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    say("legacy pro vaults ready");
}

// The journey's orders to the stand-in's version-5 endpoints (see the top of this file).
class LegacyOrders : public QObject {
  public:
    LegacyOrders(OrgServerHttp &org, const QString &work, QObject *parent)
        : QObject(parent), m_org(org), m_work(work) {
        auto *poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, this, [this] { readOrders(); });
        poll->start(100);
    }

  private:
    void readOrders() {
        QFile file(m_work + QStringLiteral("/legacy-orders"));
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Only whole lines: the last one may still be being written.
        for (qsizetype i = m_done; i + 1 < lines.size(); ++i) {
            m_done = i + 1;
            const QByteArray line = lines[i].trimmed();
            if (!carryOut(QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts))) {
                say("legacy order not carried out: " + line);
                continue;
            }
            say("legacy order: " + line);
        }
    }

    bool carryOut(const QStringList &words) {
        if (words.size() != 2 || words[0] != QStringLiteral("approve-reset") || words[1] != kAnn) {
            return false;
        }
        OrgLegacyAccount *account = m_org.standIn().legacy().account(kAnn, kAnnDevice);
        if (!account || !account->resetToken) {
            return false;
        }
        account->resetNeedsAdminCheck = false;
        writeWhole(m_work + QStringLiteral("/legacy-reset-code"), account->resetToken->toUtf8());
        return true;
    }

    OrgServerHttp &m_org;
    QString m_work;
    qsizetype m_done = 0;
};

} // namespace

void prepareMigrationJourney(CoreContext &context, StandIns &standIns) {
    const bool perso = wanted("legacy-perso-wanted");
    const bool pro = wanted("legacy-pro-wanted");
    if (!perso && !pro) {
        return;
    }
    try {
        // The platform is registered before this step: the data folder is known.
        const QString dataFolder = QCoro::waitFor(TrelvaneFiles::filesDir(context));
        QDir().mkpath(dataFolder);
        const LegacyFolder folder(dataFolder);
        QJsonArray users;
        if (perso) {
            for (const QJsonValue &entry : writeLegacyPersoVaults(folder, journeyWork())) {
                users.append(entry);
            }
        }
        if (pro) {
            for (const QJsonValue &entry : writeLegacyProVaults(folder, standIns.org)) {
                users.append(entry);
            }
        }
        users.append(writeListedOnlyProVault(folder, standIns.org.baseUrl()));
        folder.write(QStringLiteral("USERS"), jsonText(users).toUtf8());
    } catch (const std::exception &failure) {
        std::printf("legacy vaults failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        return;
    }
    if (perso) {
        say("legacy perso vaults ready");
    }
}

void makeMigrationJourneyVaults(app::MainWindow &window, StandIns &standIns) {
    if (window.startError() || !wanted("legacy-pro-wanted")) {
        return;
    }
    new LegacyOrders(standIns.org, journeyWork(), &window);
    enrolCarlWithLegacyData(&window, &standIns);
}

} // namespace trelvane::testing
