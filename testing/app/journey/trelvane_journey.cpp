// The application as a journey runs it: the real program, its engine pointed at the loopback
// stand-ins of the personal-sync and organisation servers started in this process. The home page
// carries one control of the journey's own, "Open the journey dialog", which opens an in-window
// dialog whose answer is shown as a toast: the screens of this package open no dialog yet, and
// the journey shows that a person can answer one and read the toast. A journey that asks for the
// menus' vaults also finds "Open the read-only professional vault" there. A second process started
// with "JOURNEY_SYNC_URL" (another device of a journey, with data folders of its own) uses the
// first process's personal-sync stand-in, whose address that one writes to
// "$JOURNEY_WORK/sync-url". The professional journeys steer this process's organisation stand-in
// (a failing or slow next answer, an administrator's approval) through "$JOURNEY_WORK/org-faults"
// and read the codes it mails on the output.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/features/app_update/polling_period.h"
#include "app/features/vault/vault_screen.h"
#include "app/links/app_links_listener.h"
#include "app/shell/layer_host.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "app/start/app_start.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/clipboard_button.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "model/element_id.h"
#include "model/totp_url_descriptor.h"
#include "testing/app/journey/journey_stand_ins.h"
#include "trelvane_core.h"

#include <qcoro/qcorotimer.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <typeinfo>

namespace trelvane::testing {
namespace {

QCoro::Task<void> askAndTell(app::LayerHost &layers) {
    auto *dialog = new app::DialogLayer(QStringLiteral("Journey dialog"));
    dialog->addMessage(QStringLiteral("Answer this dialog."));
    dialog->addButton(QStringLiteral("No"), QStringLiteral("no"), QStringLiteral("journeyNo"));
    dialog->addButton(QStringLiteral("Yes"), QStringLiteral("yes"), QStringLiteral("journeyYes"));
    const QVariant answer = co_await layers.open(dialog);
    app::TrelvaneNotifications::success(
        QStringLiteral("Answered: ") +
        (answer.isValid() ? answer.toString() : QStringLiteral("nothing")));
}

// The clipboard journey's control: a copy button of a fixed test value marked sensitive, in a
// vault whose secure-clipboard setting was never written (so the copy is wiped after 45 s).
void addJourneyClipboardControl(app::MainWindow &window) {
    window.app().setCurrentVault({false, 42});
    app::Screen *home = window.navigator().root();
    auto *copy = new app::ClipboardButton(QStringLiteral("journey-s3cret-4711"),
                                          QStringLiteral("Journey secret"), true,
                                          QStringLiteral("Copy the journey secret"), home);
    copy->setObjectName(QStringLiteral("journeyCopySecret"));
    home->layout()->addWidget(copy);
}

void addJourneyControl(app::MainWindow &window) {
    if (window.startError()) {
        return;
    }
    app::Screen *home = window.navigator().root();
    auto *button = new QPushButton(QStringLiteral("Open the journey dialog"), home);
    button->setObjectName(QStringLiteral("journeyOpenDialog"));
    home->layout()->addWidget(button);
    QPointer<app::MainWindow> target(&window);
    QObject::connect(button, &QPushButton::clicked, button, [target] {
        if (target) {
            askAndTell(target->layers());
        }
    });
    addJourneyClipboardControl(window);
}

// The last link handed to the vault list, as a line of the home page that follows it (the vault
// list takes a pending link at once: the line keeps it).
void showPendingLink(app::MainWindow &window) {
    app::AppLinksListener *links = app::tryAppLinksListener();
    if (window.startError() || !links) {
        return;
    }
    app::Screen *home = window.navigator().root();
    auto *label = new QLabel(home);
    label->setObjectName(QStringLiteral("journeyPendingLink"));
    label->setTextFormat(Qt::PlainText);
    home->layout()->addWidget(label);
    auto follow = [label, links] {
        if (const auto &link = links->pendingLink()) {
            label->setText(QStringLiteral("Pending link: ") + link->toString());
        } else if (label->text().isEmpty()) {
            label->setText(QStringLiteral("Pending link: none"));
        }
    };
    QObject::connect(links, &app::AppLinksListener::pendingLinkChanged, label, follow);
    follow();
}

// The update and urgent-message journeys: "$JOURNEY_WORK/sync-answers.json" (written by the
// journey before the start, read again whenever it changes) holds the stand-in's answers to
// "get-app-versions" and "get-emergency-message" and, as "minimumPollSeconds", a lower floor of
// the polling period so that several polls fit in a few seconds. Every request the personal-sync
// stand-in receives is appended to "$JOURNEY_WORK/sync-requests.log" as "<ms since start> <path>",
// an upload of the personal log followed by " queued=<number of events>".
class SyncJourneyLink : public QObject {
  public:
    SyncJourneyLink(PersonalSyncStandIn &sync, const QString &work)
        : m_sync(sync), m_answers(work + QStringLiteral("/sync-answers.json")),
          m_log(work + QStringLiteral("/sync-requests.log")),
          m_partners(work + QStringLiteral("/partner-urls")) {
        m_started.start();
        readAnswers();
        auto *poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, this, [this] {
            readAnswers();
            readPartners();
            writeLog();
        });
        poll->start(100);
    }

  private:
    void readAnswers() {
        const QFileInfo info(m_answers);
        if (!info.exists() || info.lastModified() == m_answersTime) {
            return;
        }
        m_answersTime = info.lastModified();
        QFile file(m_answers);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QByteArray text = file.readAll();
        const auto answers =
            nlohmann::ordered_json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (!answers.is_object()) {
            std::fprintf(stderr, "sync-answers.json is not a JSON object\n");
            return;
        }
        if (answers.contains("get-app-versions")) {
            m_sync.model().setAppVersionsAnswer(answers["get-app-versions"]);
        }
        if (answers.contains("get-emergency-message")) {
            m_sync.model().setEmergencyMessageAnswer(answers["get-emergency-message"]);
        }
        if (answers.contains("minimumPollSeconds")) {
            app::setMinimumPollingPeriod(
                std::chrono::seconds(answers["minimumPollSeconds"].get<int>()));
        }
    }

    // The link journeys' loopback partners: "$JOURNEY_WORK/partner-urls", one address a line,
    // written by the journey once its partners listen; each new one is allowed by the stand-in's
    // partner check and told on the output, so that the journey knows when to send its link.
    void readPartners() {
        QFile file(m_partners);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QString url = QString::fromUtf8(line.trimmed());
            if (url.isEmpty() || m_allowedPartners.contains(url)) {
                continue;
            }
            m_allowedPartners.insert(url);
            m_sync.model().allowPartnerUrl(url);
            std::printf("partner allowed: %s\n", qPrintable(url));
            std::fflush(stdout);
        }
    }

    void writeLog() {
        const QList<LoggedRequest> requests = m_sync.requestLog();
        QByteArray lines;
        for (const auto &request : requests) {
            if (request.sequence > m_written) {
                m_written = request.sequence;
                lines += QByteArray::number(m_started.elapsed()) + ' ' + request.path.toUtf8();
                // How many events an upload of the personal log carries.
                if (request.path.endsWith(QStringLiteral("update-perso-vault-events"))) {
                    const auto body = request.json();
                    if (body.is_object() && body.contains("encryptedEventsQueue")) {
                        lines += " queued=" + QByteArray::number(static_cast<qint64>(
                                                  body["encryptedEventsQueue"].size()));
                    }
                }
                lines += '\n';
            }
        }
        if (lines.isEmpty()) {
            return;
        }
        QFile file(m_log);
        if (file.open(QIODevice::Append)) {
            file.write(lines);
        }
    }

    PersonalSyncStandIn &m_sync;
    QString m_answers;
    QString m_log;
    QString m_partners;
    QSet<QString> m_allowedPartners;
    QDateTime m_answersTime;
    QElapsedTimer m_started;
    quint64 m_written = 0;
};

void linkSyncJourney(StandIns &standIns) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (work.isEmpty()) {
        return;
    }
    standIns.syncLink = std::make_unique<SyncJourneyLink>(standIns.sync, work);
}

// The unlocking journey's vaults, made when "$JOURNEY_WORK/vaults-wanted" exists (written by
// the journey before the start): "Family" without password, whose auto-lock delay is 0 s and
// which locks with the desktop, and "Work" with the master password "journey horse 4711". Both
// are locked when the list shows them.
QCoro::Task<void> makeJourneyVaults(QPointer<app::MainWindow> window) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (!window || work.isEmpty() || !QFile::exists(work + QStringLiteral("/vaults-wanted"))) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        VaultListOrchestrator &registry = engine.vaultList();
        const PersoVaultPublicDescription family = co_await registry.createPersoVault("Family");
        const PersoVaultPublicDescription office = co_await registry.createPersoVault("Work");
        co_await engine.personalVault(office.index())->registerPassword("journey horse 4711");
        SimpleStorage &settings = *LocalStorage::of(core).settings;
        co_await LockDelayPersistor::setAutolockDelayInSeconds(settings,
                                                               static_cast<int>(family.index()), 0);
        co_await LockWithSessionPersistor::setShouldAutolockWithSession(
            settings, static_cast<int>(family.index()), true);
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("journey vaults failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("journey vaults ready\n");
    std::fflush(stdout);
}

// The id of the folder named `name` in an unlocked personal vault.
QString folderIdNamed(PersoVaultOrchestrator &vault, const QString &name) {
    if (const auto *state = vault.value().unlocked()) {
        for (const FolderState &folder : state->folders()) {
            if (folder.name() == name) {
                return folder.id();
            }
        }
    }
    return {};
}

// The credentials journey's vault, made when "$JOURNEY_WORK/credentials-wanted" exists: "Fixture"
// without password, unlocked, holding the folders "Bank 10", "bank 9" (with the sub-folder
// "Cards") and "Bank 9b", a weak and a strong account at the root, a secure code, and accounts
// inside the folders; and "Empty", without password and without anything.
QCoro::Task<void> makeCredentialsVault(QPointer<app::MainWindow> window) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (!window || work.isEmpty() || !QFile::exists(work + QStringLiteral("/credentials-wanted"))) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        const PersoVaultPublicDescription fixture =
            co_await engine.vaultList().createPersoVault("Fixture");
        auto vault = engine.personalVault(fixture.index());
        const QString root = QStringLiteral("0_0");
        for (const char *name : {"Bank 10", "bank 9", "Bank 9b"}) {
            co_await vault->createFolder(QString::fromLatin1(name), root);
        }
        const QString bank9 = folderIdNamed(*vault, QStringLiteral("bank 9"));
        co_await vault->createFolder(QStringLiteral("Cards"), bank9);
        const QString cards = folderIdNamed(*vault, QStringLiteral("Cards"));
        const QString bank10 = folderIdNamed(*vault, QStringLiteral("Bank 10"));
        struct Account {
            const char *name;
            const char *password;
            QString parent;
        };
        const Account accounts[] = {
            {"Mail", "k7#Qv9!zR2@pLm4$wX8&", root},      {"Forum", "password", root},
            {"Savings", "t4!Hq8#Zc1@Vn6$Kd3&y", bank9},  {"Visa", "Wq2!r8#Lm5@Tz9$Bv4&k", cards},
            {"Pension", "f9#Ks3!Pw7@Xr2$Gh6&m", bank10},
        };
        for (const Account &account : accounts) {
            co_await vault->createInternetAccount(
                QStringLiteral("ann"), QString::fromLatin1(account.name), std::nullopt,
                account.parent, QString::fromLatin1(account.password), std::nullopt, QStringList());
        }
        co_await vault->createSecureCode(QStringLiteral("4711"), QStringLiteral("Door"),
                                         std::nullopt, root);
        co_await engine.vaultList().createPersoVault("Empty");
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("credentials vault failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("credentials vault ready\n");
    std::fflush(stdout);
}

// The accounts journey's vault, made when "$JOURNEY_WORK/accounts-wanted" exists: "Accounts"
// without password, holding "Mail" (login "ann@example.org", an 8-digit TOTP key, the password
// "OldPass#2024" then "NewPass#2025", so that its history holds both) and nothing else.
QCoro::Task<void> makeAccountsVault(QPointer<app::MainWindow> window) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (!window || work.isEmpty() || !QFile::exists(work + QStringLiteral("/accounts-wanted"))) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        const PersoVaultPublicDescription made =
            co_await engine.vaultList().createPersoVault("Accounts");
        auto vault = engine.personalVault(made.index());
        TotpUrlDescriptor::Fields key;
        key.secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        key.digits = 8;
        const TotpUrlDescriptor eightDigits(key);
        const QStringList urls{QStringLiteral("https://mail.example.org")};
        co_await vault->createInternetAccount(
            QStringLiteral("ann@example.org"), QStringLiteral("Mail"), std::nullopt,
            QStringLiteral("0_0"), QStringLiteral("OldPass#2024"), eightDigits, urls);
        QString mailId;
        if (const auto *state = vault->value().unlocked()) {
            for (const auto &account : state->internetAccounts()) {
                if (account.name() == QStringLiteral("Mail")) {
                    mailId = account.id();
                }
            }
        }
        co_await vault->editInternetAccountPassword(mailId, QStringLiteral("NewPass#2025"), true);
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("accounts vault failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("accounts vault ready\n");
    std::fflush(stdout);
}

// The link journeys' vault, made when "$JOURNEY_WORK/links-wanted" exists: "Links" without
// password, holding "Forum" (login "ann", address "https://forum.example.org", no TOTP key), so
// that a TOTP link of the issuer "Forum" for "ann" finds exactly one account.
QCoro::Task<void> makeLinksVault(QPointer<app::MainWindow> window) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (!window || work.isEmpty() || !QFile::exists(work + QStringLiteral("/links-wanted"))) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        const PersoVaultPublicDescription made =
            co_await engine.vaultList().createPersoVault("Links");
        auto vault = engine.personalVault(made.index());
        const QStringList urls{QStringLiteral("https://forum.example.org")};
        co_await vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Forum"), std::nullopt, QStringLiteral("0_0"),
            QStringLiteral("x8#Lp2!vQ7@mZ4$r"), std::nullopt, urls);
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("links vault failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("links vault ready\n");
    std::fflush(stdout);
}

// The menu and selection journeys' vaults, made when "$JOURNEY_WORK/menus-wanted" exists:
// "Menus" without password, holding the folders "Work" (with the sub-folder "Projects"), "Home",
// "Travel" and "Old"; the accounts "Mail", "Forum" (with a TOTP key), "Blog" and "Shop" at the
// root, "Bank" in Work, "Wiki" in Projects, "Hotel" in Travel and "Attic" in Old; the secure
// codes "Door" at the root and "Safe" in Home. On the personal-sync stand-in, "Menus" has a second
// device still on "7.0.9", and "Friend" (another vault of this run, without password) is its
// accepted trusted contact. Both are locked when the list shows them.
QCoro::Task<void> makeMenusVault(QPointer<app::MainWindow> window, StandIns *standIns) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (!window || work.isEmpty() || !QFile::exists(work + QStringLiteral("/menus-wanted"))) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        QSet<QString> before;
        for (const auto &entry : standIns->sync.model().snapshot().vaults) {
            before.insert(entry.first);
        }
        const PersoVaultPublicDescription made =
            co_await engine.vaultList().createPersoVault("Menus");
        auto vault = engine.personalVault(made.index());
        // Made on this device alone: registered now, so that the server holds it below.
        co_await vault->_ensureVaultServerRegistration();
        // The other device of "Menus", as the server knows it: it last reported version 7.0.9.
        standIns->sync.model().mutate([&before](PersonalSyncState &state) {
            for (auto &[syncId, registered] : state.vaults) {
                if (before.contains(syncId)) {
                    continue;
                }
                SyncDevice old;
                old.deviceIndex = 2;
                old.appVersion = QStringLiteral("7.0.9");
                old.createdAt = QDateTime::currentDateTimeUtc().addDays(-30);
                old.activeAt = QDateTime::currentDateTimeUtc().addDays(-2);
                registered.devices.insert_or_assign(old.deviceIndex, old);
            }
        });
        const QString root = QStringLiteral("0_0");
        for (const char *name : {"Work", "Home", "Travel", "Old"}) {
            co_await vault->createFolder(QString::fromLatin1(name), root);
        }
        co_await vault->createFolder(QStringLiteral("Projects"),
                                     folderIdNamed(*vault, QStringLiteral("Work")));
        struct Account {
            const char *name;
            const char *folder;
        };
        const Account accounts[] = {{"Mail", nullptr}, {"Blog", nullptr},    {"Shop", nullptr},
                                    {"Bank", "Work"},  {"Wiki", "Projects"}, {"Hotel", "Travel"},
                                    {"Attic", "Old"}};
        for (const Account &account : accounts) {
            const QString parent =
                account.folder ? folderIdNamed(*vault, QString::fromLatin1(account.folder)) : root;
            co_await vault->createInternetAccount(
                QStringLiteral("ann"), QString::fromLatin1(account.name), std::nullopt, parent,
                QStringLiteral("k7#Qv9!zR2@pLm4$wX8&"), std::nullopt, QStringList());
        }
        TotpUrlDescriptor::Fields key;
        key.secret = QStringLiteral("JBSWY3DPEHPK3PXP");
        const TotpUrlDescriptor totp(key);
        co_await vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Forum"), std::nullopt, root,
            QStringLiteral("x8#Lp2!vQ7@mZ4$r"), totp, QStringList());
        co_await vault->createSecureCode(QStringLiteral("4711"), QStringLiteral("Door"),
                                         std::nullopt, root);
        co_await vault->createSecureCode(QStringLiteral("0815"), QStringLiteral("Safe"),
                                         std::nullopt,
                                         folderIdNamed(*vault, QStringLiteral("Home")));

        // The trusted contact, accepted on the other side.
        const PersoVaultPublicDescription friendMade =
            co_await engine.vaultList().createPersoVault("Friend");
        auto other = engine.personalVault(friendMade.index());
        const auto invitation = co_await vault->generateTrustedContactInvitation(
            QStringLiteral("Ann"), QStringLiteral("Friend"), false);
        const auto data =
            co_await other->retrieveContactDataFromPairingCode(invitation.physicalTransferCodes());
        co_await other->acceptTrustedContactRelationship(data, QStringLiteral("Ann"));
        co_await other->launchFullSynchro();
        co_await vault->launchFullSynchro();
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("menus vault failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("menus vault ready\n");
    std::fflush(stdout);
}

// The menu journey's professional vault, made when "$JOURNEY_WORK/menus-wanted" exists: the
// read-only view of a legacy vault of the organisation stand-in, as the migration shows one
// (beside the list, under a negative index), holding the folder "Team" with the account
// "Intranet", and the secure code "Alarm" at the root. The home page's control "Open the
// read-only professional vault" opens it.
constexpr std::int64_t kReadOnlyProIndex = -41;

// A new view each time, as the migration makes one: locking every vault (opening another one
// does) empties the former.
void openReadOnlyProVault(app::AppContext &context, const QString &serverUrl) {
    RedEvoraPublicDescription description(
        {.index = kReadOnlyProIndex,
         .deviceId = QStringLiteral("journey-device"),
         .email = QStringLiteral("ann@acme.example"),
         .config = RedEvoraConfig({.bankName = QStringLiteral("Acme")}),
         .serverUrl = serverUrl,
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
    auto controller = std::make_shared<RedEvoraOrchestrator>(context.core(), description);
    RawRedEvoraContent content;
    content.folderList.append(FolderDTO({.id = QStringLiteral("1"),
                                         .name = QStringLiteral("Team"),
                                         .parentID = QStringLiteral("0_0"),
                                         .isSharedVault = false}));
    content.internetAccountList.append(InternetAccountDTO({.id = QStringLiteral("2"),
                                                           .parentID = QStringLiteral("1"),
                                                           .name = QStringLiteral("Intranet"),
                                                           .urls = {},
                                                           .login = QStringLiteral("ann"),
                                                           .password = QStringLiteral("pw#4711"),
                                                           .note = std::nullopt,
                                                           .totpV2 = std::nullopt}));
    content.secureCodeList.append(SecureCodeDTO({.id = QStringLiteral("3"),
                                                 .parentID = QStringLiteral("0_0"),
                                                 .name = QStringLiteral("Alarm"),
                                                 .code = QStringLiteral("1234"),
                                                 .note = std::nullopt}));
    content.lastElementIndex = 3;
    controller->loadReadOnlyContent(std::move(content));
    controller->rebuildFullState();
    TrelvaneCore::instance(context.core())
        .vaultList()
        .redEvoraOrchestrators()
        .insertOrAssign(kReadOnlyProIndex, controller);
    context.setCurrentVault({true, kReadOnlyProIndex});
    context.navigator().push(new app::VaultScreen(context, {}));
}

void addReadOnlyProVault(app::MainWindow &window, StandIns *standIns) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (window.startError() || work.isEmpty() ||
        !QFile::exists(work + QStringLiteral("/menus-wanted"))) {
        return;
    }
    app::Screen *home = window.navigator().root();
    auto *button = new QPushButton(QStringLiteral("Open the read-only professional vault"), home);
    button->setObjectName(QStringLiteral("journeyOpenReadOnlyPro"));
    home->layout()->addWidget(button);
    QPointer<app::MainWindow> target(&window);
    const QString serverUrl = standIns->org.baseUrl();
    QObject::connect(button, &QPushButton::clicked, button, [target, serverUrl] {
        if (target) {
            openReadOnlyProVault(target->app(), serverUrl);
        }
    });
}

// The devices journey's vaults, made when "$JOURNEY_WORK/devices-wanted" exists:
// "Devices" without password, holding the account "Mail" (login "ann") and the secure code
// "Door"; "Guarded", with the master password "journey horse 4711", holding the secure code
// "Bank". Both are locked when the list shows them. Another device of the journey (a second
// process with a data folder of its own) pairs with them through this process's stand-in.
QCoro::Task<void> makeDevicesVault(QPointer<app::MainWindow> window) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (!window || work.isEmpty() || !QFile::exists(work + QStringLiteral("/devices-wanted"))) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        const PersoVaultPublicDescription made =
            co_await engine.vaultList().createPersoVault("Devices");
        auto vault = engine.personalVault(made.index());
        const QString root = QStringLiteral("0_0");
        co_await vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Mail"), std::nullopt, root,
            QStringLiteral("k7#Qv9!zR2@pLm4$wX8&"), std::nullopt, QStringList());
        co_await vault->createSecureCode(QStringLiteral("4711"), QStringLiteral("Door"),
                                         std::nullopt, root);
        co_await vault->launchFullSynchro();
        const PersoVaultPublicDescription guardedMade =
            co_await engine.vaultList().createPersoVault("Guarded");
        auto guarded = engine.personalVault(guardedMade.index());
        co_await guarded->createSecureCode(QStringLiteral("0815"), QStringLiteral("Bank"),
                                           std::nullopt, root);
        co_await guarded->registerPassword("journey horse 4711");
        co_await guarded->launchFullSynchro();
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("devices vault failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("devices vault ready\n");
    std::fflush(stdout);
}

// The contacts journey's vaults. "$JOURNEY_WORK/holder-wanted": "Holder" without password, the
// one that keeps the backups. "$JOURNEY_WORK/owner-wanted" (in the folder of the journey's second
// device): "Owner" with the master password "journey horse 4711", holding the account "Mail".
// Both are locked when the list shows them.
QCoro::Task<void> makeContactsVault(QPointer<app::MainWindow> window) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    const bool holder = !work.isEmpty() && QFile::exists(work + QStringLiteral("/holder-wanted"));
    const bool owner = !work.isEmpty() && QFile::exists(work + QStringLiteral("/owner-wanted"));
    if (!window || (!holder && !owner)) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        const PersoVaultPublicDescription made =
            co_await engine.vaultList().createPersoVault(holder ? "Holder" : "Owner");
        if (owner) {
            auto vault = engine.personalVault(made.index());
            co_await vault->createInternetAccount(
                QStringLiteral("ann"), QStringLiteral("Mail"), std::nullopt, QStringLiteral("0_0"),
                QStringLiteral("k7#Qv9!zR2@pLm4$wX8&"), std::nullopt, QStringList());
            co_await vault->registerPassword("journey horse 4711");
            co_await vault->launchFullSynchro();
        }
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("contacts vault failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("contacts vault ready\n");
    std::fflush(stdout);
}

// The sharing journey's vaults, on two devices. "$JOURNEY_WORK/sharing-wanted" (device A):
// "Sharer" without password, holding the folders "Trips" (with the account "Hotel") and "Club"
// (with "Gym"), and the accounts "Shop" and "Mail" at the root. It invites a trusted contact
// "Bob" (its own name for the contact: "Ann"), writes the invitation code to
// "$JOURNEY_WORK/sharing-code" and says "sharing invitation ready"; once the journey has created
// "$JOURNEY_WORK/friend-accepted" (the other device accepted) it synchronises, so that the
// contact is confirmed, and says "sharing vault ready". "$JOURNEY_WORK/friend-wanted" (device B,
// whose journey folder also holds "sharing-code"): "Friend" without password, which accepts the
// invitation under the name "Ann" and says "friend vault ready". Both are locked when the list
// shows them.
QCoro::Task<void> makeSharingVaults(QPointer<app::MainWindow> window) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    const bool sharer = !work.isEmpty() && QFile::exists(work + QStringLiteral("/sharing-wanted"));
    const bool friendly = !work.isEmpty() && QFile::exists(work + QStringLiteral("/friend-wanted"));
    if (!window || (!sharer && !friendly)) {
        co_return;
    }
    const char *what = sharer ? "sharing" : "friend";
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        if (friendly) {
            QFile codeFile(work + QStringLiteral("/sharing-code"));
            if (!codeFile.open(QIODevice::ReadOnly)) {
                throw std::runtime_error("no sharing-code in the journey folder");
            }
            const QString code = QString::fromUtf8(codeFile.readAll().trimmed());
            const PersoVaultPublicDescription made =
                co_await engine.vaultList().createPersoVault("Friend");
            auto vault = engine.personalVault(made.index());
            const auto data = co_await vault->retrieveContactDataFromPairingCode(code);
            co_await vault->acceptTrustedContactRelationship(data, QStringLiteral("Ann"));
            co_await vault->launchFullSynchro();
            engine.lockAllVaults();
        } else {
            const PersoVaultPublicDescription made =
                co_await engine.vaultList().createPersoVault("Sharer");
            auto vault = engine.personalVault(made.index());
            const QString root = QStringLiteral("0_0");
            for (const char *name : {"Trips", "Club"}) {
                co_await vault->createFolder(QString::fromLatin1(name), root);
            }
            struct Account {
                const char *name;
                const char *folder;
            };
            const Account accounts[] = {
                {"Shop", nullptr}, {"Mail", nullptr}, {"Hotel", "Trips"}, {"Gym", "Club"}};
            for (const Account &account : accounts) {
                const QString parent =
                    account.folder ? folderIdNamed(*vault, QString::fromLatin1(account.folder))
                                   : root;
                co_await vault->createInternetAccount(
                    QStringLiteral("ann"), QString::fromLatin1(account.name), std::nullopt, parent,
                    QStringLiteral("k7#Qv9!zR2@pLm4$wX8&"), std::nullopt, QStringList());
            }
            const auto invitation = co_await vault->generateTrustedContactInvitation(
                QStringLiteral("Ann"), QStringLiteral("Bob"), false);
            QFile codeFile(work + QStringLiteral("/sharing-code.part"));
            if (codeFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                codeFile.write(invitation.physicalTransferCodes().toUtf8() + '\n');
                codeFile.close();
                codeFile.rename(work + QStringLiteral("/sharing-code"));
            }
            std::printf("sharing invitation ready\n");
            std::fflush(stdout);
            // The other device accepts meanwhile; the journey says when.
            QElapsedTimer waited;
            waited.start();
            while (!QFile::exists(work + QStringLiteral("/friend-accepted"))) {
                if (waited.elapsed() > 120000) {
                    throw std::runtime_error("the other device never accepted the invitation");
                }
                co_await QCoro::sleepFor(std::chrono::milliseconds(200));
                if (!window) {
                    co_return;
                }
            }
            co_await vault->launchFullSynchro();
            engine.lockAllVaults();
        }
    } catch (const std::exception &failure) {
        std::printf("%s vault failed: %s %s\n", what, typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("%s vault ready\n", what);
    std::fflush(stdout);
}

// The professional sharing journey's vaults, made when "$JOURNEY_WORK/pro-sharing-wanted" exists:
// the organisation "Acme" of the organisation stand-in, whose users are "ann@acme.example" and
// "bob@acme.example" (both enrolled here, master password "c0rrect Horse battery": "Acme -
// ann@acme.example" and "Acme - bob@acme.example" in the list) and "carl@acme.example",
// "dan@acme.example" and "eve@acme.example" (known with a sharing key, without a vault here). Ann
// holds the shared folder "Team" (with the account "Intranet"), which Bob receives as a plain
// recipient; the first invitation of Dan is refused by the server. Both vaults are locked when
// the list shows them.
constexpr auto kProSharingPassword = "c0rrect Horse battery";

QCoro::Task<std::int64_t> enrolProVault(VaultListOrchestrator &registry, const QString &email,
                                        const QString &serverUrl) {
    const RedEvoraConfig config({.bankName = QStringLiteral("Acme")});
    const auto made = co_await registry.initNonValidatedRedEvora(email, serverUrl, config);
    const std::int64_t index = made.second;
    const auto challenges = co_await registry.getRedEvoraChallenges(index);
    if (!challenges || !std::holds_alternative<DeviceChallenge>(*challenges)) {
        throw std::runtime_error("the organisation asked no device challenge");
    }
    co_await registry.createRedEvoraData(index, QString::fromLatin1(kProSharingPassword),
                                         std::get<DeviceChallenge>(*challenges));
    co_return index;
}

QCoro::Task<void> makeProSharingVaults(QPointer<app::MainWindow> window, StandIns *standIns) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (!window || work.isEmpty() || !QFile::exists(work + QStringLiteral("/pro-sharing-wanted"))) {
        co_return;
    }
    try {
        CoreContext &core = window->app().core();
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        OrgServerStandIn &org = standIns->org.standIn();
        org.setBankConfig(QStringLiteral("Acme"));
        org.setAccessPolicy(OrgAccessPolicy::Authorized);
        org.addUser(QStringLiteral("ann@acme.example"));
        org.addUser(QStringLiteral("bob@acme.example"));
        // Users who can receive a shared vault without a vault on this device: any 32 bytes
        // make a sealed box's public key.
        for (const char *email : {"carl@acme.example", "dan@acme.example", "eve@acme.example"}) {
            const QByteArray key =
                QCryptographicHash::hash(QByteArray(email), QCryptographicHash::Sha256);
            org.addUser(QString::fromLatin1(email), QString::fromLatin1(key.toBase64()));
        }
        VaultListOrchestrator &registry = engine.vaultList();
        const QString url = standIns->org.baseUrl();
        // Bob first: Ann's invitation needs his sharing key.
        co_await enrolProVault(registry, QStringLiteral("bob@acme.example"), url);
        const std::int64_t ann =
            co_await enrolProVault(registry, QStringLiteral("ann@acme.example"), url);
        auto vault = engine.redEvora(ann);
        const QString root = QStringLiteral("0_0");
        co_await vault->createFolder(QStringLiteral("Team"), root);
        QString team;
        for (const auto &folder : vault->value().unlocked()->folders()) {
            team = folder.name() == QStringLiteral("Team") ? folder.id() : team;
        }
        co_await vault->createInternetAccount(QStringLiteral("ann"), QStringLiteral("Intranet"),
                                              std::nullopt, team, QStringLiteral("pw#4711"),
                                              std::nullopt, QStringList());
        co_await vault->makeFolderShared(team, QStringLiteral("Team"), root);
        std::optional<std::int64_t> shared;
        for (const auto &folder : vault->value().unlocked()->folders()) {
            if (folder.name() == QStringLiteral("Team") && folder.isSharedVault()) {
                shared = sharedVaultNumberOf(folder.id());
            }
        }
        if (!shared) {
            throw std::runtime_error("Team was not shared");
        }
        co_await vault->inviteRecipientToSharedVault(*shared, QStringLiteral("bob@acme.example"));
        if (const auto dan = org.userId(QStringLiteral("dan@acme.example"))) {
            org.script(QStringLiteral("add-recipient-to-shared-vault"),
                       OrgServerFault::error(403, QStringLiteral("forbidden")), 1,
                       RequestMatch().member("recipientId", *dan));
        }
        engine.lockAllVaults();
    } catch (const std::exception &failure) {
        std::printf("pro sharing vaults failed: %s %s\n", typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("pro sharing vaults ready\n");
    std::fflush(stdout);
}

// The professional journeys' fixtures, each made when its marker exists in "$JOURNEY_WORK":
// - "pro-enrol-wanted": the organisation "Acme" knows "zoe@acme.example" and mails a code to
//   every device asking for access. Its old address (the first line of "$JOURNEY_WORK/org-url")
//   answers the first configuration request with the new one (the second line); the
//   personal-sync stand-in knows the new one as an organisation server, and its first check of
//   it is slow, so that a person sees it being made. No vault is made: "pro enrol ready".
// - "pro-devices-wanted": "Acme - ann@acme.example" (master password "c0rrect Horse battery")
//   enrolled here, and another device of Ann's, "Ann's phone", that the organisation authorised
//   elsewhere: "pro devices ready".
// - "pro-reset-wanted": "Acme - ann@acme.example" enrolled here (the device holds a password
//   backup since its first data); a password reset waits for an administrator ("approve-reset"
//   on the order channel): "pro reset ready".
// The vaults are locked when the list shows them.
constexpr auto kProEmail = "ann@acme.example";

bool journeyMarker(const QString &work, const char *name) {
    return !work.isEmpty() && QFile::exists(work + QLatin1Char('/') + QString::fromLatin1(name));
}

// Writes a whole file, then renames it, so that a reader never sees half of it.
void publishFile(const QString &target, const QByteArray &text) {
    QFile file(target + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    file.write(text);
    file.close();
    QFile::remove(target);
    file.rename(target);
}

// A device of `email` enrolled on another machine, authorised by the organisation: the access
// request such a device sends, with a public key of the right length (never used to sign).
void addOtherDevice(OrgServerStandIn &org, const QString &email, const QString &name) {
    const QByteArray key =
        QCryptographicHash::hash(email.toUtf8() + name.toUtf8(), QCryptographicHash::Sha256);
    const OrgJson body{{"userEmail", email.toStdString()},
                       {"deviceId", "5f0c8a52-journey-other-device"},
                       {"deviceName", name.toStdString()},
                       {"deviceType", "smartphone"},
                       {"osFamily", "android"},
                       {"osNameAndVersion", "Android 14"},
                       {"installType", "store"},
                       {"appVersion", "6.0.0"},
                       {"devicePublicKey", key.toBase64().toStdString()}};
    OrgServerRequest request;
    request.path = QStringLiteral("/api2/request-device-access");
    request.body = QByteArray::fromStdString(body.dump());
    request.headers = {{"Content-Type", "application/json; Charset=UTF-8"},
                       {"Accept", "application/json"}};
    const OrgServerAnswer answer = org.handle(request);
    if (answer.status != 200) {
        throw std::runtime_error("the other device was refused: " + answer.body.toStdString());
    }
}

void prepareProEnrolment(StandIns &standIns, const QString &work) {
    OrgServerStandIn &org = standIns.org.standIn();
    org.setBankConfig(QStringLiteral("Acme"));
    org.setAccessPolicy(OrgAccessPolicy::MailSent);
    org.addUser(QStringLiteral("zoe@acme.example"));
    const QString moved = QStringLiteral("/old");
    standIns.org.addPrefix(moved);
    const QString oldUrl = standIns.org.baseUrl(moved);
    const QString newUrl = standIns.org.baseUrl();
    const OrgJson answer{{"bankName", "Acme"}, {"newUrl", newUrl.toStdString()}};
    org.script(QStringLiteral("bank-config"), OrgServerFault::json(200, answer));
    standIns.sync.model().allowProUrl(newUrl);
    standIns.sync.injectFault(QStringLiteral("/api/checkIsPro"),
                              HttpFault::delayed(std::chrono::milliseconds(2500)));
    publishFile(work + QStringLiteral("/org-url"), oldUrl.toUtf8() + '\n' + newUrl.toUtf8() + '\n');
}

QCoro::Task<void> makeProJourneyVaults(QPointer<app::MainWindow> window, StandIns *standIns) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    const char *what = journeyMarker(work, "pro-enrol-wanted")     ? "pro enrol"
                       : journeyMarker(work, "pro-devices-wanted") ? "pro devices"
                       : journeyMarker(work, "pro-reset-wanted")   ? "pro reset"
                                                                   : nullptr;
    if (!window || !what) {
        co_return;
    }
    try {
        if (journeyMarker(work, "pro-enrol-wanted")) {
            prepareProEnrolment(*standIns, work);
        } else {
            OrgServerStandIn &org = standIns->org.standIn();
            org.setBankConfig(QStringLiteral("Acme"));
            org.setAccessPolicy(OrgAccessPolicy::Authorized);
            org.setResetPolicy(OrgResetPolicy::AdminCheckFirst);
            const QString email = QString::fromLatin1(kProEmail);
            org.addUser(email);
            TrelvaneCore &engine = TrelvaneCore::instance(window->app().core());
            co_await enrolProVault(engine.vaultList(), email, standIns->org.baseUrl());
            if (journeyMarker(work, "pro-devices-wanted")) {
                addOtherDevice(org, email, QStringLiteral("Ann's phone"));
            }
            engine.lockAllVaults();
        }
    } catch (const std::exception &failure) {
        std::printf("%s failed: %s %s\n", what, typeid(failure).name(), failure.what());
        std::fflush(stdout);
        co_return;
    }
    std::printf("%s ready\n", what);
    std::fflush(stdout);
}

// The professional journeys' switches of the organisation stand-in: "$JOURNEY_WORK/org-faults",
// one order a line, each carried out once when it appears: "fail <operation>" (its next request
// answers 500), "delay <operation> <ms>" (its next answer waits that long) or "approve-reset
// <email>" (an administrator accepts the password reset that user's device last asked for, and
// the code is mailed). Each order done is told on the output as "org fault: <line>". Every mail
// of the organisation (a device's validation code, a password reset code) is told on the output
// as "org mail: <address> <code>", as the person would read it in the mailbox.
class OrgJourneyLink : public QObject {
  public:
    OrgJourneyLink(OrgServerHttp &org, const QString &work)
        : m_org(org), m_orders(work + QStringLiteral("/org-faults")) {
        auto *poll = new QTimer(this);
        QObject::connect(poll, &QTimer::timeout, this, [this] { readOrders(); });
        poll->start(100);
    }

  private:
    void tellMails() {
        const QList<OrgServerMail> &outbox = m_org.standIn().outbox();
        for (qsizetype i = m_mailed; i < outbox.size(); ++i) {
            std::printf("org mail: %s %s\n", qPrintable(outbox[i].to), qPrintable(outbox[i].code));
        }
        if (outbox.size() != m_mailed) {
            std::fflush(stdout);
        }
        m_mailed = outbox.size();
    }

    // The device whose reset request of `email` came last.
    bool approveLastReset(const QString &email) {
        const QList<OrgServerLogEntry> requests =
            m_org.standIn().requestsFor(QStringLiteral("request-password-reset"));
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            const OrgJson &body = it->body;
            if (body.is_object() && body.value("userEmail", std::string()) == email.toStdString() &&
                body.contains("deviceId")) {
                const QString device = QString::fromStdString(body["deviceId"].get<std::string>());
                return m_org.standIn().approveReset(email, device);
            }
        }
        return false;
    }

    void readOrders() {
        tellMails();
        QFile file(m_orders);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Only whole lines: the last one may still be being written.
        for (qsizetype i = m_done; i + 1 < lines.size(); ++i) {
            const QStringList words =
                QString::fromUtf8(lines[i].trimmed()).split(u' ', Qt::SkipEmptyParts);
            m_done = i + 1;
            if (words.size() == 2 && words[0] == QStringLiteral("fail")) {
                m_org.standIn().script(words[1],
                                       OrgServerFault::error(500, QStringLiteral("server_error")));
            } else if (words.size() == 3 && words[0] == QStringLiteral("delay")) {
                m_org.listener().injectFault(
                    OrgServerHttp::operationPath(words[1]),
                    HttpFault::delayed(std::chrono::milliseconds(words[2].toInt())));
            } else if (words.size() == 2 && words[0] == QStringLiteral("approve-reset") &&
                       approveLastReset(words[1])) {
                tellMails();
            } else {
                std::printf("org fault not understood: %s\n", lines[i].constData());
                std::fflush(stdout);
                continue;
            }
            std::printf("org fault: %s\n", lines[i].trimmed().constData());
            std::fflush(stdout);
        }
    }

    OrgServerHttp &m_org;
    QString m_orders;
    qsizetype m_done = 0;
    qsizetype m_mailed = 0;
};

void linkOrgJourney(StandIns &standIns) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    const bool wanted =
        journeyMarker(work, "pro-sharing-wanted") || journeyMarker(work, "pro-enrol-wanted") ||
        journeyMarker(work, "pro-devices-wanted") || journeyMarker(work, "pro-reset-wanted");
    if (!wanted) {
        return;
    }
    standIns.orgLink = std::make_unique<OrgJourneyLink>(standIns.org, work);
}

// The address of this process's personal-sync stand-in, in "$JOURNEY_WORK/sync-url", for a second
// process of the journey (another device) to reach the same server. Written whole, then renamed,
// so that a reader never sees half of it.
void publishSyncUrl(const PersonalSyncStandIn &sync) {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (work.isEmpty() || !qEnvironmentVariableIsEmpty("JOURNEY_SYNC_URL")) {
        return;
    }
    const QString target = work + QStringLiteral("/sync-url");
    QFile file(target + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    file.write(sync.baseUrl().toString().toUtf8() + '\n');
    file.close();
    QFile::remove(target);
    file.rename(target);
}

// The maker's web host of a journey: "$JOURNEY_WORK/maker-web-base", when the journey wrote it
// before the start, holds the address (scheme, host and port) of a loopback server of its own
// that takes the place of the maker's host (documents, release notes).
void pointMakerWebHost() {
    const QString work = qEnvironmentVariable("JOURNEY_WORK");
    if (work.isEmpty()) {
        return;
    }
    QFile file(work + QStringLiteral("/maker-web-base"));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QUrl base(QString::fromUtf8(file.readAll().trimmed()), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty()) {
        std::fprintf(stderr, "maker-web-base does not hold an address\n");
        return;
    }
    app::setMakerWebBaseForTests(base);
}

} // namespace
} // namespace trelvane::testing

int main(int argc, char **argv) {
    using namespace trelvane;
    app::ApplicationSetup setup;
    setup.prepare = [](CoreContext &context, app::StartOptions &options) -> std::shared_ptr<void> {
        auto standIns = std::make_shared<testing::StandIns>();
        if (!standIns->sync.start() || !standIns->org.start()) {
            std::fprintf(stderr, "the server stand-ins could not start\n");
            std::exit(2);
        }
        options.engine.syncServerUrl = standIns->sync.baseUrl();
        // A second device of a journey: the first process's stand-in is its server.
        const QString peerServer = qEnvironmentVariable("JOURNEY_SYNC_URL");
        if (!peerServer.isEmpty()) {
            options.engine.syncServerUrl = QUrl(peerServer, QUrl::StrictMode);
        }
        testing::StandIns *shared = standIns.get();
        testing::prepareMigrationJourney(context, *shared);
        options.onShown = [shared](app::MainWindow &window) {
            testing::addJourneyControl(window);
            testing::showPendingLink(window);
            testing::makeJourneyVaults(&window);
            testing::makeCredentialsVault(&window);
            testing::makeAccountsVault(&window);
            testing::makeLinksVault(&window);
            testing::makeMenusVault(&window, shared);
            testing::makeDevicesVault(&window);
            testing::makeContactsVault(&window);
            testing::makeSharingVaults(&window);
            testing::makeProSharingVaults(&window, shared);
            testing::makeProJourneyVaults(&window, shared);
            testing::addReadOnlyProVault(window, shared);
            testing::makeMigrationJourneyVaults(window, *shared);
        };
        testing::linkSyncJourney(*standIns);
        testing::linkOrgJourney(*standIns);
        testing::publishSyncUrl(standIns->sync);
        testing::pointMakerWebHost();
        return standIns;
    };
    return app::runApplication(argc, argv, std::move(setup));
}
