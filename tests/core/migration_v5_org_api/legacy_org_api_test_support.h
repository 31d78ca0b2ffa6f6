/*
 * Runs the legacy client without a network. A test queues answers with script(), builds a client
 * with makeApi(), which hands it the server's transport, then runs a call through await or
 * outcomeOf and looks at requests(). Answers must be queued before the call, since each request
 * takes the oldest one left. The fixture's SetUp prepares the context that the clients are built
 * on.
 */
#pragma once
// A legacy organisation client wired to a scripted server: each request takes the next scripted
// answer and is recorded (address and the body's JSON text) for the assertions.

#include "api/pro_address.h"
#include "errors/error_reporter.h"
#include "exceptions/trelvane_core_exception.h"
#include "linux/linux_host.h"
#include "migrations/from_v5_to_v6/legacy_org_api.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"
#include "utils/core_context.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trelvane::legacy_org_test {

using trelvane::testing::await;

struct Answer {
    int status = 200;
    QString body;
    QString reasonPhrase;
};

inline Answer json(int status, const Json &body) {
    return Answer{status, QString::fromStdString(body.dump()), QString()};
}

struct SentRequest {
    QUrl address;
    QString body; // the JSON text as it would be sent
};

class ScriptedServer {
  public:
    void script(const QList<Answer> &answers) {
        for (const Answer &answer : answers) {
            m_answers.push_back(answer);
        }
    }
    const QList<SentRequest> &requests() const { return m_requests; }
    int remaining() const { return static_cast<int>(m_answers.size()); }

    // The function keeps a pointer to this server, so the server has to outlive every client that
    // was given it.
    TrelvaneProApi::Transport transport() {
        return [this](QUrl address, Json body) -> QCoro::Task<TrelvaneApiResponse> {
            return respond(std::move(address), std::move(body));
        };
    }

  private:
    QCoro::Task<TrelvaneApiResponse> respond(QUrl address, Json body) {
        // Recorded before the queue is checked, so a request without an answer still shows up in
        // requests().
        m_requests.append(SentRequest{address, QString::fromStdString(body.dump())});
        if (m_answers.empty()) {
            // Leaves through the awaited task; outcomeOf shows it as "error: no scripted answer
            // for" and the address.
            throw std::runtime_error("no scripted answer for " + address.toString().toStdString());
        }
        // Copied, because pop_front destroys the queued element.
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        co_return TrelvaneApiResponse{answer.body, answer.status, answer.reasonPhrase};
    }

    std::deque<Answer> m_answers;
    QList<SentRequest> m_requests;
};

// Keeps breadcrumbs as well as reports.
using LogReporter = testing::RecordingReporter;

// The outcome of a task as one line: "ok: <result>" or "<Exception>: <carried text>".
template <typename F> QString outcomeOf(F run) {
    try {
        return QStringLiteral("ok: ") + await(run());
    } catch (const NewEmailAddressException &error) {
        // Handlers are tried from top to bottom, so the exceptions with details of their own come
        // before the general ones and std::exception stays last.
        return QStringLiteral("NewEmailAddressException: ") + error.newEmailAddress();
    } catch (const AuthBlockedException &error) {
        // Written in UTC, so the expected text does not depend on the machine's time zone.
        return QStringLiteral("AuthBlockedException: ") +
               error.nextRetryDate().toUTC().toString(Qt::ISODate);
    } catch (const TrelvaneCoreException &error) {
        return QString::fromLatin1(error.typeName()) + QStringLiteral(": ") + error.toString();
    } catch (const ServerAddressError &) {
        return QStringLiteral("ServerAddressError");
    } catch (const JsonReadError &error) {
        return QStringLiteral("JsonReadError: ") + QString::fromStdString(error.member());
    } catch (const FormatError &) {
        return QStringLiteral("FormatError");
    } catch (const std::exception &error) {
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    }
}

class LegacyOrgApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_host = std::make_unique<host::RegisteredLinuxHost>(host::registerLinuxHost(m_context));
        // The client sends this value as "appVersion", so the expected bodies must name the same
        // one.
        m_context.registry().registerValue(QStringLiteral("APP_VERSION"), QStringLiteral("6.1.0"));
        m_context.registry().registerSingleton<ErrorReporter>(m_reporter);
    }

    std::unique_ptr<RedEvoraApiV5>
    makeApi(std::optional<QString> session = std::nullopt,
            const QString &serverUrl = QStringLiteral(" https://org.example.com/ ")) {
        return std::make_unique<RedEvoraApiV5>(
            m_context, serverUrl, QStringLiteral("ann@example.org"), QStringLiteral("device-5"),
            std::move(session), m_server.transport());
    }

    // Declared before m_host, which is made from it, so the host is destroyed first.
    CoreContext m_context;
    std::unique_ptr<host::RegisteredLinuxHost> m_host;
    std::shared_ptr<LogReporter> m_reporter = std::make_shared<LogReporter>();
    ScriptedServer m_server;
};

} // namespace trelvane::legacy_org_test
