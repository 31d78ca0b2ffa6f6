#include "testing/org_server/org_server_checks.h"

#include "cryptography/secure_bytes.h"

#include <QRegularExpression>
#include <QStringList>

#include <sodium.h>

namespace trelvane::testing {

namespace {

bool hasType(const OrgJson &value, OrgMemberType type) {
    switch (type) {
    case OrgMemberType::Text:
        return value.is_string();
    case OrgMemberType::TextOrNull:
        return value.is_string() || value.is_null();
    case OrgMemberType::Integer:
        // True for signed and unsigned integers; a number written as 3.0 is parsed as floating
        // point and does not pass.
        return value.is_number_integer();
    case OrgMemberType::Boolean:
        return value.is_boolean();
    case OrgMemberType::Array:
        return value.is_array();
    case OrgMemberType::Object:
        return value.is_object();
    }
    return false;
}

// Completes the sentence "member ... is not ...", so a new type needs a case both here and in
// hasType().
const char *typeName(OrgMemberType type) {
    switch (type) {
    case OrgMemberType::Text:
        return "a text";
    case OrgMemberType::TextOrNull:
        return "a text or null";
    case OrgMemberType::Integer:
        return "an integer";
    case OrgMemberType::Boolean:
        return "a boolean";
    case OrgMemberType::Array:
        return "a list";
    case OrgMemberType::Object:
        return "an object";
    }
    return "?";
}

QString keyList(const OrgJson &body) {
    QStringList keys;
    for (const auto &item : body.items()) {
        keys << QString::fromStdString(item.key());
    }
    return keys.join(QLatin1Char(','));
}

} // namespace

// Compares the members one by one in the body's iteration order, so a known name in the wrong
// place is a fault just like an unknown one.
std::optional<QString> checkMemberLayout(const OrgJson &body,
                                         const std::vector<OrgMemberSpec> &members,
                                         const std::optional<OrgMemberSpec> &trailing) {
    if (!body.is_object()) {
        return QStringLiteral("the body is not a JSON object");
    }
    std::vector<OrgMemberSpec> expected = members;
    // The trailing member is optional: with 4 members and a trailing one, a body of 5 must end
    // with it and a body of 4 must do without. A body of 3 or 6 fails the count below, reported
    // against the 4.
    if (trailing && body.size() == members.size() + 1) {
        expected.push_back(*trailing);
    }
    // Equal sizes also keep expected[index++] in range in the loop below.
    if (body.size() != expected.size()) {
        return QStringLiteral("members %1, expected %2 members")
            .arg(keyList(body))
            .arg(expected.size());
    }
    std::size_t index = 0;
    for (const auto &item : body.items()) {
        const OrgMemberSpec &member = expected[index++];
        if (item.key() != member.name) {
            // index has already moved on, so positions count from 1. The three texts go into one
            // arg() call because that replaces them in a single pass; a key that contains "%3" is
            // then not taken for a placeholder.
            return QStringLiteral("member %1 is \"%2\", expected \"%3\" (members %4)")
                .arg(index)
                .arg(QString::fromStdString(item.key()), QString::fromLatin1(member.name),
                     keyList(body));
        }
        if (!hasType(item.value(), member.type)) {
            return QStringLiteral("member \"%1\" is not %2")
                .arg(QString::fromLatin1(member.name), QString::fromLatin1(typeName(member.type)));
        }
    }
    return std::nullopt;
}

bool isSealedKeyText(const QString &text) {
    const auto box = decodeStrictBase64(text);
    // Tests the length only and opens nothing. A sealed box is crypto_box_SEALBYTES (48) longer
    // than its message, so a 44-byte message must give 92 bytes.
    return box && box->size() == 44 + static_cast<qsizetype>(crypto_box_SEALBYTES);
}

std::optional<QString> checkVaultStats(const OrgJson &stats) {
    static const std::vector<OrgMemberSpec> counters = {
        {"nbAccounts", OrgMemberType::Integer},
        {"nbCodes", OrgMemberType::Integer},
        {"nbAccountsStrong", OrgMemberType::Integer},
        {"nbAccountsMedium", OrgMemberType::Integer},
        {"nbAccountsWeak", OrgMemberType::Integer},
        {"nbAccountsWithDuplicatedPassword", OrgMemberType::Integer},
        {"nbAccountsWithNoPassword", OrgMemberType::Integer},
        {"nbAccountsRed", OrgMemberType::Integer},
        {"nbAccountsOrange", OrgMemberType::Integer},
        {"nbAccountsGreen", OrgMemberType::Integer},
    };
    // All the counters are required, in the order listed, and there is no trailing member.
    if (auto fault = checkMemberLayout(stats, counters, std::nullopt)) {
        return QStringLiteral("vaultStats: ") + *fault;
    }
    return std::nullopt;
}

std::optional<QString> checkContentDetails(const OrgJson &details) {
    static const std::vector<OrgMemberSpec> top = {{"accounts", OrgMemberType::Array},
                                                   {"codes", OrgMemberType::Array}};
    static const std::vector<OrgMemberSpec> account = {{"id", OrgMemberType::Text},
                                                       {"urls", OrgMemberType::Array},
                                                       {"name", OrgMemberType::Text},
                                                       {"login", OrgMemberType::TextOrNull}};
    static const std::vector<OrgMemberSpec> code = {{"id", OrgMemberType::Text},
                                                    {"name", OrgMemberType::Text}};
    // Scheme "://" host and nothing else: no user, port, path, query or fragment.
    static const QRegularExpression reducedUrl(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.\-]*://(\[[0-9A-Fa-f:.]+\]|[^/?#@:\[\]\s]*)$)"));
    // Must come first: the loops below index "accounts" and "codes" on a const value, which is
    // valid only when the members exist. The check of each account does the same for "urls".
    if (auto fault = checkMemberLayout(details, top, std::nullopt)) {
        return QStringLiteral("contentDetails: ") + *fault;
    }
    for (const auto &entry : details["accounts"]) {
        if (auto fault = checkMemberLayout(entry, account, std::nullopt)) {
            return QStringLiteral("contentDetails account: ") + *fault;
        }
        for (const auto &url : entry["urls"]) {
            // get<std::string>() throws on other types, so a wrong type is reported here first.
            if (!url.is_string()) {
                return QStringLiteral("contentDetails account: a url is not a text");
            }
            const QString text = QString::fromStdString(url.get<std::string>());
            if (!reducedUrl.match(text).hasMatch()) {
                return QStringLiteral("contentDetails account: url \"%1\" is not reduced to "
                                      "scheme and host")
                    .arg(text);
            }
        }
    }
    for (const auto &entry : details["codes"]) {
        if (auto fault = checkMemberLayout(entry, code, std::nullopt)) {
            return QStringLiteral("contentDetails code: ") + *fault;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> openSignedMessage(const QString &signedBase64,
                                            const QByteArray &publicKey) {
    ensureSodiumInitialized();
    auto signedMessage = decodeStrictBase64(signedBase64);
    // The signature (64 bytes) stands in front of the message, so anything shorter would give a
    // negative size below. The key's length is tested here because crypto_sign_open() takes no
    // length for it and reads a fixed number of bytes.
    if (!signedMessage || signedMessage->size() < static_cast<qsizetype>(crypto_sign_BYTES) ||
        publicKey.size() != static_cast<qsizetype>(crypto_sign_PUBLICKEYBYTES)) {
        return std::nullopt;
    }
    // 74 signed bytes leave room for a message of 10. Exactly 64 give an empty message, which is a
    // success and differs from nullopt.
    QByteArray message(signedMessage->size() - static_cast<qsizetype>(crypto_sign_BYTES), '\0');
    unsigned long long messageLength = 0;
    if (crypto_sign_open(reinterpret_cast<unsigned char *>(message.data()), &messageLength,
                         reinterpret_cast<const unsigned char *>(signedMessage->constData()),
                         static_cast<unsigned long long>(signedMessage->size()),
                         reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0) {
        return std::nullopt;
    }
    message.truncate(static_cast<qsizetype>(messageLength));
    return message;
}

// Compares the decoded bytes. A text that does not decode equals nothing, not even an identical
// text.
bool proofsEqual(const QString &expected, const QString &given) {
    auto expectedBytes = decodeStrictBase64(expected);
    auto givenBytes = decodeStrictBase64(given);
    if (!expectedBytes || !givenBytes || expectedBytes->size() != givenBytes->size()) {
        return false;
    }
    // Takes one length for both buffers, hence the size test above. Its running time does not
    // depend on where the bytes differ, and 0 means equal.
    return sodium_memcmp(expectedBytes->constData(), givenBytes->constData(),
                         static_cast<std::size_t>(expectedBytes->size())) == 0;
}

} // namespace trelvane::testing
