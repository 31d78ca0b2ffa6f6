#include "linux/native_http_client.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <coroutine>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trelvane::host {

class HttpTransfers;

namespace {

// libcurl is loaded at the first request, not linked: it brings about fifteen libraries (TLS,
// LDAP, SSH, RTMP) whose loading and set-up cost about 10 ms and 4 MiB, which a process that never
// reaches a server (an import, a vault only looked at offline) has no use for.
struct Curl {
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    QString error; // why it cannot be used; empty once it can
};

template <typename Function> bool resolve(void *library, Function &function, const char *name) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Curl load() {
    Curl api;
    decltype(&::curl_global_init) globalInit = nullptr;
    // Its ABI has been "4" since 2006; its symbols stay private to this file.
    void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
#define TRELVANE_CURL(name) resolve(library, api.name, "curl_" #name)
    const bool resolved = library && resolve(library, globalInit, "curl_global_init") &&
                          TRELVANE_CURL(easy_init) && TRELVANE_CURL(easy_cleanup) &&
                          TRELVANE_CURL(easy_setopt) && TRELVANE_CURL(easy_getinfo) &&
                          TRELVANE_CURL(easy_strerror) && TRELVANE_CURL(slist_append) &&
                          TRELVANE_CURL(slist_free_all) && TRELVANE_CURL(multi_init) &&
                          TRELVANE_CURL(multi_cleanup) && TRELVANE_CURL(multi_setopt) &&
                          TRELVANE_CURL(multi_add_handle) && TRELVANE_CURL(multi_remove_handle) &&
                          TRELVANE_CURL(multi_socket_action) && TRELVANE_CURL(multi_info_read);
#undef TRELVANE_CURL
    if (!resolved) {
        api.error = QStringLiteral("libcurl could not be loaded: %1")
                        .arg(QString::fromLocal8Bit(dlerror()));
    } else if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        api.error = QStringLiteral("libcurl could not start: %1")
                        .arg(QString::fromUtf8(api.easy_strerror(code)));
    }
    return api; // never unloaded: its global state outlives every client
}

// Loaded once for the process, by its first request.
const Curl &curl() {
    static const Curl loaded = load();
    return loaded;
}

// One request in flight; it lives in the frame of the coroutine that awaits it.
class Transfer {
  public:
    Transfer() : easy(curl().easy_init()) {}
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    CURL *easy;
    curl_slist *headers = nullptr;
    QByteArray body; // libcurl reads the request body from here, without a copy
    QByteArray content;
    QList<std::pair<QByteArray, QByteArray>> responseHeaders;
    char error[CURL_ERROR_SIZE] = {};
    CURLcode result = CURLE_OK;
    bool done = false;
    HttpTransfers *owner = nullptr; // while running
    std::coroutine_handle<> waiting;
};

// Awaited once the transfer was handed to HttpTransfers::start; resumed when it finished.
struct Finished {
    Transfer &transfer;
    bool await_ready() const noexcept { return transfer.done; }
    void await_suspend(std::coroutine_handle<> coroutine) noexcept { transfer.waiting = coroutine; }
    void await_resume() const noexcept {}
};

} // namespace

// libcurl's multi interface on this thread's event loop: socket notifiers tell it when a
// connection can be read or written, a timer when it asked to be called back.
class HttpTransfers : public QObject {
  public:
    HttpTransfers();
    ~HttpTransfers() override;
    HttpTransfers(const HttpTransfers &) = delete;
    HttpTransfers &operator=(const HttpTransfers &) = delete;

    // Starts the transfer; its awaiting coroutine is resumed once it finished.
    bool start(Transfer &transfer);
    // Stops it without an answer.
    void cancel(Transfer &transfer);

  private:
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *, long milliseconds, void *self);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);

    CURLM *m_multi;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_watches;
    std::set<Transfer *> m_running;
};

namespace {

Transfer::~Transfer() {
    if (owner) {
        owner->cancel(*this);
    }
    curl().easy_cleanup(easy);
    curl().slist_free_all(headers);
}

size_t onBody(char *data, size_t size, size_t count, void *transfer) {
    static_cast<Transfer *>(transfer)->content.append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// Header lines of every answer the request got arrive here; a status line starts a new answer
// (an interim 1xx, or a proxy's answer to CONNECT), so only the last answer's headers are kept.
size_t onHeader(char *data, size_t size, size_t count, void *userData) {
    auto *transfer = static_cast<Transfer *>(userData);
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/")) {
        transfer->responseHeaders.clear();
    } else if ((line.startsWith(' ') || line.startsWith('\t')) &&
               !transfer->responseHeaders.isEmpty()) {
        transfer->responseHeaders.last().second += ' ' + line.trimmed(); // folded line
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        transfer->responseHeaders.append(
            {line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

} // namespace

HttpTransfers::HttpTransfers() {
    m_multi = curl().multi_init();
    curl().multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpTransfers::onSocket);
    curl().multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl().multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpTransfers::onTimer);
    curl().multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // One request per connection: nothing is pipelined or multiplexed onto another's connection.
    curl().multi_setopt(m_multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this]() { act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpTransfers::~HttpTransfers() {
    for (Transfer *transfer : std::set<Transfer *>(m_running)) {
        cancel(*transfer);
    }
    curl().multi_cleanup(m_multi);
}

namespace {
std::atomic<int> transfersInFlight{0};
} // namespace

int NativeHttpClient::inFlight() {
    return transfersInFlight.load();
}

bool HttpTransfers::start(Transfer &transfer) {
    curl().easy_setopt(transfer.easy, CURLOPT_PRIVATE, &transfer);
    if (curl().multi_add_handle(m_multi, transfer.easy) != CURLM_OK) {
        return false;
    }
    transfer.owner = this;
    if (m_running.insert(&transfer).second) {
        ++transfersInFlight;
    }
    return true;
}

void HttpTransfers::cancel(Transfer &transfer) {
    curl().multi_remove_handle(m_multi, transfer.easy);
    transfer.owner = nullptr;
    if (m_running.erase(&transfer) > 0) {
        --transfersInFlight;
    }
}

int HttpTransfers::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *) {
    static_cast<HttpTransfers *>(self)->watch(socket, what);
    return 0;
}

int HttpTransfers::onTimer(CURLM *, long milliseconds, void *self) {
    QTimer &timer = static_cast<HttpTransfers *>(self)->m_timer;
    if (milliseconds < 0) {
        timer.stop();
    } else {
        timer.start(static_cast<int>(std::min<long>(milliseconds, 24L * 3600 * 1000)));
    }
    return 0;
}

void HttpTransfers::watch(curl_socket_t socket, int what) {
    const auto found = m_watches.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found != m_watches.end()) {
            // This may run inside one of these notifiers' own signal, hence deleteLater; disabled
            // at once, so a new socket given the same number can be watched meanwhile.
            for (QSocketNotifier *notifier : {found->second.read, found->second.write}) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            m_watches.erase(found);
        }
        return;
    }
    Watch &entry = found != m_watches.end() ? found->second : m_watches[socket];
    if (!entry.read) {
        entry.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        entry.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(entry.read, &QSocketNotifier::activated, this,
                [this, socket]() { act(socket, CURL_CSELECT_IN); });
        connect(entry.write, &QSocketNotifier::activated, this,
                [this, socket]() { act(socket, CURL_CSELECT_OUT); });
    }
    entry.read->setEnabled((what & CURL_POLL_IN) != 0);
    entry.write->setEnabled((what & CURL_POLL_OUT) != 0);
}

void HttpTransfers::act(curl_socket_t socket, int events) {
    int running = 0;
    curl().multi_socket_action(m_multi, socket, events, &running);
    std::vector<Transfer *> finished;
    int queued = 0;
    while (CURLMsg *message = curl().multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        char *data = nullptr;
        curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
        auto *transfer = reinterpret_cast<Transfer *>(data);
        transfer->result = message->data.result;
        cancel(*transfer); // the message is gone after this
        transfer->done = true;
        finished.push_back(transfer);
    }
    // Resumed last, outside libcurl's calls: a resumed coroutine may start other requests.
    for (Transfer *transfer : finished) {
        if (const std::coroutine_handle<> waiting = std::exchange(transfer->waiting, {})) {
            waiting.resume();
        }
    }
}

namespace {

ChannelValue failure(const QString &error) {
    ChannelValue answer = ChannelValue::object();
    answer["success"] = false;
    answer["error"] = channelText(error);
    return answer;
}

// RFC 9110 token characters (method and header names).
bool isToken(const QByteArray &text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool isHeaderValue(const QByteArray &value) {
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

qsizetype indexOfHeader(const HeaderList &headers, const QByteArray &name) {
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void setHeader(HeaderList &headers, const QByteArray &name, const QByteArray &value) {
    const qsizetype index = indexOfHeader(headers, name);
    if (index < 0) {
        headers.append({name, value});
    } else {
        headers[index].second = value;
    }
}

// The system's proxy for this address, as libcurl names it; empty for a direct connection.
// Loopback addresses are always reached directly.
struct Proxy {
    QByteArray address;
    QByteArray user;
    QByteArray password;
};

Proxy proxyFor(const QUrl &url) {
    const QString host = url.host();
    const QHostAddress address(host);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (!address.isNull() && address.isLoopback())) {
        return {};
    }
    for (const QNetworkProxy &proxy :
         QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url))) {
        QUrl proxyUrl;
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
            return {};
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            proxyUrl.setScheme(QStringLiteral("http"));
            break;
        case QNetworkProxy::Socks5Proxy:
            proxyUrl.setScheme(QStringLiteral("socks5h")); // names resolved by the proxy
            break;
        default:
            continue;
        }
        proxyUrl.setHost(proxy.hostName());
        if (proxy.port() != 0) {
            proxyUrl.setPort(proxy.port());
        }
        return {proxyUrl.toEncoded(), proxy.user().toUtf8(), proxy.password().toUtf8()};
    }
    return {};
}

} // namespace

NativeHttpClient::NativeHttpClient() = default;

NativeHttpClient::~NativeHttpClient() = default;

QCoro::Task<ChannelValue> NativeHttpClient::makeProxiedNativeRequest(ChannelValue arguments) {
    const QString scheme = requiredText(arguments, "scheme").toLower();
    const QString host = requiredText(arguments, "host");
    const QString pathAndQuery = requiredText(arguments, "path");
    const qint64 port = requiredInt(arguments, "port");
    const QString method = requiredText(arguments, "method");
    const std::optional<QString> data = optionalText(arguments, "data");
    const std::optional<QByteArray> dataBytes = optionalBytes(arguments, "dataBytes");
    const std::optional<QString> acceptHeader = optionalText(arguments, "acceptHeader");
    const qint64 timeoutSeconds = requiredInt(arguments, "timeoutSeconds");
    QStringList headersToFetch;
    if (hasMember(arguments, "responseHeadersToFetch") &&
        !arguments["responseHeadersToFetch"].is_null()) {
        const ChannelValue &names = arguments["responseHeadersToFetch"];
        if (!names.is_array()) {
            throw ChannelTypeError(QStringLiteral("type error: \"responseHeadersToFetch\" is not "
                                                  "a list"));
        }
        for (const ChannelValue &name : names) {
            headersToFetch.append(textOf(name, "responseHeadersToFetch"));
        }
    }

    // Other schemes (file:, data:, …) would let a server-supplied address read local data.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        co_return failure(QStringLiteral("Unsupported scheme: %1").arg(scheme));
    }
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host, QUrl::StrictMode);
    if (port > 0 && port <= 65535) {
        url.setPort(static_cast<int>(port));
    }
    const qsizetype question = pathAndQuery.indexOf(QLatin1Char('?'));
    url.setPath(question < 0 ? pathAndQuery : pathAndQuery.left(question), QUrl::TolerantMode);
    if (question >= 0) {
        url.setQuery(pathAndQuery.mid(question + 1), QUrl::TolerantMode);
    }
    if (!url.isValid() || url.host().isEmpty()) {
        co_return failure(QStringLiteral("Invalid address"));
    }

    const QByteArray verb = method.toLatin1();
    if (!isToken(verb)) {
        co_return failure(QStringLiteral("Invalid method"));
    }
    // A line break would start another header or end the request head.
    HeaderList headers;
    if (acceptHeader) {
        if (!isHeaderValue(acceptHeader->toUtf8())) {
            co_return failure(QStringLiteral("Invalid header: Accept"));
        }
        setHeader(headers, "Accept", acceptHeader->toUtf8());
    }
    if (hasMember(arguments, "headers") && !arguments["headers"].is_null()) {
        const ChannelValue &given = requiredMap(arguments, "headers");
        for (auto it = given.begin(); it != given.end(); ++it) {
            const QByteArray name = QByteArray::fromStdString(it.key());
            const QByteArray value = textOf(it.value(), "headers").toUtf8();
            if (!isToken(name) || !isHeaderValue(value)) {
                co_return failure(
                    QStringLiteral("Invalid header: %1").arg(QString::fromUtf8(name)));
            }
            setHeader(headers, name, value);
        }
    }

    if (!curl().error.isEmpty()) {
        co_return failure(QStringLiteral("The HTTP client could not start: %1").arg(curl().error));
    }
    if (!m_transfers) {
        m_transfers = std::make_unique<HttpTransfers>();
    }
    Transfer transfer;
    if (!transfer.easy) {
        co_return failure(QStringLiteral("The HTTP client could not start"));
    }
    CURL *easy = transfer.easy;
    transfer.body = data ? data->toUtf8() : dataBytes.value_or(QByteArray());
    const bool hasBody =
        !transfer.body.isEmpty() || verb == "POST" || verb == "PUT" || verb == "PATCH";
    QList<QByteArray> lines;
    for (const auto &[name, value] : headers) {
        // A 100-continue exchange can end in libcurl sending the request again.
        if (name.compare("Expect", Qt::CaseInsensitive) != 0) {
            lines.append(value.isEmpty() ? name + ';' : name + ": " + value); // ";": sent empty
        }
    }
    // "Name:" removes a header libcurl would add: no 100-continue, no made-up form type.
    lines.append("Expect:");
    if (hasBody && indexOfHeader(headers, "Content-Type") < 0) {
        lines.append("Content-Type:");
    }
    for (const QByteArray &line : lines) {
        transfer.headers = curl().slist_append(transfer.headers, line.constData());
    }

    curl().easy_setopt(easy, CURLOPT_URL, url.toEncoded().constData());
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    // Never a reused connection: libcurl sends a request again, body and all, when a reused
    // connection closes before the answer. HTTP/1.1 also keeps HTTP/2's retry of refused streams
    // out; a connection carries one request anyway.
    curl().easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // what libcurl can decode
    curl().easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    if (timeoutSeconds > 0) {
        curl().easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeoutSeconds));
    }
    // The proxy is always named, so libcurl applies no proxy variables of its own.
    const Proxy proxy = proxyFor(url);
    curl().easy_setopt(easy, CURLOPT_PROXY, proxy.address.constData());
    curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!proxy.user.isEmpty()) {
        curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.constData());
        curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.constData());
    }
    if (verb == "HEAD") {
        curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
        curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(transfer.body.size()));
        curl().easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.constData());
        if (verb != "POST") {
            curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
        }
    } else if (verb != "GET") {
        curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    }

    if (!m_transfers->start(transfer)) {
        co_return failure(QStringLiteral("The HTTP client could not start"));
    }
    Finished finished{transfer};
    co_await finished;

    if (transfer.result == CURLE_OPERATION_TIMEDOUT) {
        co_return failure(
            QStringLiteral("The request timed out after %1 seconds").arg(timeoutSeconds));
    }
    // Whatever stopped the exchange (no connection, TLS, an answer cut off in its body) is a
    // failure, never a shorter answer. Every HTTP status that arrived whole is an answer.
    long status = 0;
    curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.result != CURLE_OK || status <= 0) {
        const QString reason = QString::fromUtf8(transfer.error).trimmed();
        co_return failure(
            reason.isEmpty() ? QString::fromUtf8(curl().easy_strerror(transfer.result)) : reason);
    }
    ChannelValue responseHeaders = ChannelValue::object();
    for (const QString &name : headersToFetch) {
        QStringList values;
        for (const auto &[headerName, value] : transfer.responseHeaders) {
            if (headerName.compare(name.toLatin1(), Qt::CaseInsensitive) == 0) {
                values.append(QString::fromLatin1(value));
            }
        }
        if (!values.isEmpty()) {
            responseHeaders[name.toStdString()] = channelText(values.join(QStringLiteral(", ")));
        }
    }
    ChannelValue answer = ChannelValue::object();
    answer["success"] = true;
    answer["responseStatusCode"] = static_cast<qint64>(status);
    answer["responseContent"] = channelText(QString::fromUtf8(transfer.content));
    answer["responseContentAsBytes"] = channelBytes(transfer.content);
    answer["responseHeaders"] = std::move(responseHeaders);
    co_return answer;
}

} // namespace trelvane::host
