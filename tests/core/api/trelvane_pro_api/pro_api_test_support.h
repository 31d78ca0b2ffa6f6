#pragma once
// A client wired to a scripted server: each request takes the next scripted answer, and every
// request is recorded (address and body) for the assertions. Breadcrumbs are captured by a
// recording error reporter; the device signing key is a real Ed25519 pair.

#include "api/pro_address.h"
#include "api/trelvane_pro_api.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>
#include <sodium.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace trelvane::pro_test {

using trelvane::testing::await;

struct Answer {
    int status = 200;
    QString body;
};

inline Answer json(int status, const Json &body) {
    return Answer{status, QString::fromStdString(body.dump())};
}
inline Answer ok(const Json &body) {
    return json(200, body);
}

struct SentRequest {
    QUrl address;
    Json body;
    QString path() const { return address.path().section(u'/', -1); }
};

class ScriptedServer {
  public:
    void script(QList<Answer> answers) {
        for (Answer &answer : answers) {
            m_answers.push_back(std::move(answer));
        }
    }
    // Answers requests of one path from now on, before the script.
    void answerPath(const QString &path, std::function<Answer(const Json &)> handler) {
        m_handlers[path] = std::move(handler);
    }
    const QList<SentRequest> &requests() const { return m_requests; }
    QStringList paths() const {
        QStringList out;
        for (const SentRequest &request : m_requests) {
            out.append(request.path());
        }
        return out;
    }
    int remaining() const { return static_cast<int>(m_answers.size()); }

    TrelvaneProApi::Transport transport() {
        return [this](QUrl address, Json body) -> QCoro::Task<TrelvaneApiResponse> {
            return respond(std::move(address), std::move(body));
        };
    }

  private:
    QCoro::Task<TrelvaneApiResponse> respond(QUrl address, Json body) {
        m_requests.append(SentRequest{address, body});
        const QString path = address.path().section(u'/', -1);
        Answer answer;
        if (auto handler = m_handlers.find(path); handler != m_handlers.end()) {
            answer = handler->second(body);
        } else if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        } else {
            throw std::runtime_error("no scripted answer for " + path.toStdString());
        }
        co_return TrelvaneApiResponse{answer.body, answer.status, QString()};
    }

    std::deque<Answer> m_answers;
    std::map<QString, std::function<Answer(const Json &)>> m_handlers;
    QList<SentRequest> m_requests;
};

class RecordingReporter : public ErrorReporter {
  public:
    QCoro::Task<QString> reportException(QString, std::exception_ptr) override {
        ++reports;
        co_return QStringLiteral("debug_log");
    }
    QCoro::Task<void> addLog(QString message) override {
        logs.append(message);
        co_return;
    }
    QStringList logs;
    int reports = 0;
};

inline RedEvoraPublicDescription description(const QString &serverUrl) {
    RedEvoraPublicDescription::Fields fields;
    fields.index = 3;
    fields.deviceId = QStringLiteral("device-1");
    fields.email = QStringLiteral("ann@example.org");
    fields.config = RedEvoraConfig(RedEvoraConfig::Fields{QStringLiteral("Acme")});
    fields.serverUrl = serverUrl;
    fields.deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>();
    return RedEvoraPublicDescription(std::move(fields));
}

// Whether `signedBase64` is `challengeBase64` signed (combined mode) by `publicKeyBase64`.
inline bool verifiesChallenge(const QString &signedBase64, const QString &challengeBase64,
                              const QString &publicKeyBase64) {
    const QByteArray signedBytes = QByteArray::fromBase64(signedBase64.toLatin1());
    const QByteArray publicKey = QByteArray::fromBase64(publicKeyBase64.toLatin1());
    if (signedBytes.size() < static_cast<qsizetype>(crypto_sign_BYTES) ||
        publicKey.size() != static_cast<qsizetype>(crypto_sign_PUBLICKEYBYTES)) {
        return false;
    }
    QByteArray message(signedBytes.size() - static_cast<qsizetype>(crypto_sign_BYTES), '\0');
    unsigned long long length = 0;
    if (crypto_sign_open(reinterpret_cast<unsigned char *>(message.data()), &length,
                         reinterpret_cast<const unsigned char *>(signedBytes.constData()),
                         static_cast<unsigned long long>(signedBytes.size()),
                         reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0) {
        return false;
    }
    return message == QByteArray::fromBase64(challengeBase64.toLatin1());
}

// A challenge with the parameters this client accepts (libsodium's interactive limits).
inline Json fullChallengeAnswer() {
    return Json{{"deviceChallenge", "ZGV2aWNlLWNoYWxsZW5nZQ=="},
                {"passwordChallenge", "cGFzc3dvcmQtY2hhbGxlbmdlLTMyLWJ5dGVzLWxvbmcuLi4="},
                {"passwordDerivationSalt", "AAECAwQFBgcICQoLDA0ODw=="},
                {"dataFormat", "formatP003"},
                {"derivationAlgorithm", "argon2id13"},
                {"cpuCost", crypto_pwhash_argon2id_opslimit_interactive()},
                {"memoryCost", crypto_pwhash_argon2id_memlimit_interactive()},
                {"hasPasswordBackup", false}};
}

class ProApiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { await(TrelvaneCryptographyV2::init()); }

    void SetUp() override {
        m_context.registry().registerValue(QStringLiteral("APP_VERSION"), QStringLiteral("6.1.0"));
        m_context.registry().registerSingleton<ErrorReporter>(m_reporter);
        m_keys = TrelvaneCryptographyV2::generateSigningKeyPair();
        m_api = makeApi(QStringLiteral("https://org.example.com"));
    }

    std::unique_ptr<TrelvaneProApi> makeApi(const QString &serverUrl) {
        TrelvaneProApi::DeviceSigningKeyReader reader =
            [this](std::int64_t index) -> QCoro::Task<std::optional<Base64KeyPair>> {
            return readKeys(index);
        };
        return std::make_unique<TrelvaneProApi>(m_context, description(serverUrl),
                                                std::move(reader), m_server.transport());
    }

    QCoro::Task<std::optional<Base64KeyPair>> readKeys(std::int64_t index) {
        m_keyReads.append(index);
        if (!m_hasKeys) {
            co_return std::nullopt;
        }
        co_return std::optional<Base64KeyPair>(m_keys); // a copy: g++ 12 moves from members here
    }

    CoreContext m_context;
    std::shared_ptr<RecordingReporter> m_reporter = std::make_shared<RecordingReporter>();
    ScriptedServer m_server;
    Base64KeyPair m_keys{QString(), QString()};
    bool m_hasKeys = true;
    QList<std::int64_t> m_keyReads;
    std::unique_ptr<TrelvaneProApi> m_api;
};

// The outcome of a task as one line: "ok: <result>" or "<Exception>: <text>".
template <typename F> QString outcomeOf(F run) {
    try {
        return QStringLiteral("ok: ") + await(run());
    } catch (const NewEmailAddressException &error) {
        return QStringLiteral("NewEmailAddressException: ") + error.newEmailAddress();
    } catch (const AuthBlockedException &error) {
        return QStringLiteral("AuthBlockedException: ") +
               DateTime::fromQDateTime(error.nextRetryDate()).toUtc().toString();
    } catch (const ConnectorAccountConnectionRefusedException &error) {
        return QStringLiteral("ConnectorAccountConnectionRefusedException: ") +
               QString::number(error.status());
    } catch (const ServerBigProblemException &error) {
        return QStringLiteral("ServerBigProblemException: ") + error.text();
    } catch (const TrelvaneCoreException &error) {
        return QString::fromLatin1(error.typeName()) + QStringLiteral(": ") + error.toString();
    } catch (const WeakPasswordDerivationError &error) {
        return QStringLiteral("WeakPasswordDerivationError: ") + QString::fromUtf8(error.what());
    } catch (const ProClientError &error) {
        return QStringLiteral("ProClientError: ") + QString::fromUtf8(error.what());
    } catch (const ServerAddressError &error) {
        return QStringLiteral("ServerAddressError: ") + QString::fromUtf8(error.what());
    } catch (const JsonReadError &error) {
        return QStringLiteral("JsonReadError: ") + QString::fromStdString(error.member());
    } catch (const FormatError &) {
        return QStringLiteral("FormatError");
    } catch (const std::exception &error) {
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    }
}

} // namespace trelvane::pro_test
