/*
 * Takes the place of the network beneath a TrelvaneApi client. Both post methods append the
 * address and the dumped JSON to one list, then return the current answer. A test builds its
 * client with clientOver, sets the answer before a call and reads the list after it, while
 * outcomeOf turns a caught failure into text to compare.
 */
#pragma once
// A transport that records what the client sends and answers what the test scripted, so request
// bodies and answer readings are checked without a server.

#include "api/trelvane_api.h"
#include "api/trelvane_api_transport.h"
#include "cryptography/crypto_errors.h"
#include "exceptions/trelvane_core_exception.h"

#include <QString>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelvane::api_test {

class ScriptedTransport : public TrelvaneApiTransport {
  public:
    struct Sent {
        QString address;
        std::string body;
        bool silent = false;
    };

    std::vector<Sent> sent;
    // Until a test sets something else, calls succeed with an empty JSON object. Returning it
    // copies the member, so one answer serves repeated calls.
    TrelvaneApiResponse answer{QStringLiteral("{}"), 200, {}};

    QCoro::Task<TrelvaneApiResponse> post(QUrl address, Json body) override {
        sent.push_back({address.toString(), body.dump(), false});
        co_return answer;
    }
    QCoro::Task<TrelvaneApiResponse> silentPost(QUrl address, Json body) override {
        sent.push_back({address.toString(), body.dump(), true});
        co_return answer;
    }
};

// The caller keeps its own shared pointer to go on scripting the transport after the client is
// built.
inline std::shared_ptr<TrelvaneApi> clientOver(std::shared_ptr<ScriptedTransport> transport) {
    return std::make_shared<TrelvaneApi>(std::move(transport), AppFlavor::prod,
                                         QStringLiteral("7.1.0"),
                                         QUrl(QStringLiteral("https://sync.example.org")));
}

// What a failure was, in a form a table row can hold.
inline std::string outcomeOf(const std::exception_ptr &failure) {
    if (!failure) {
        return "ok";
    }
    // std::exception is caught last because std::out_of_range derives from it and would otherwise
    // lose its own label.
    try {
        std::rethrow_exception(failure);
    } catch (const TrelvaneCoreException &e) {
        std::string text = e.typeName();
        if (e.error()) {
            text += "(" + e.error()->toStdString() + ")";
        }
        return text;
    } catch (const JsonReadError &) {
        return "type error";
    } catch (const FormatError &) {
        return "format error";
    } catch (const UnimplementedFormatError &e) {
        return std::string("unimplemented: ") + e.what();
    } catch (const std::out_of_range &) {
        return "index error";
    } catch (const std::exception &e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace trelvane::api_test
