#pragma once
// One entry read from an import file (CSV or KeePass XML): an internet account or a secure code,
// with the folder path the importer creates for it ("/" separates levels, empty is the root).

#include <QHashFunctions>
#include <QString>

#include <utility>
#include <variant>

namespace trelvane {

class CSVParseResult {
  public:
    struct InternetAccount {
        QString displayName;
        QString url;
        QString login;
        QString password;
        QString note;
        QString path;
        bool operator==(const InternetAccount &) const = default;
    };
    struct SecureCode {
        QString displayName;
        QString code;
        QString note;
        QString path;
        bool operator==(const SecureCode &) const = default;
    };

    static CSVParseResult internetAccount(QString displayName, QString url, QString login,
                                          QString password, QString note, QString path) {
        return CSVParseResult(InternetAccount{std::move(displayName), std::move(url),
                                              std::move(login), std::move(password),
                                              std::move(note), std::move(path)});
    }
    static CSVParseResult secureCode(QString displayName, QString code, QString note,
                                     QString path) {
        return CSVParseResult(
            SecureCode{std::move(displayName), std::move(code), std::move(note), std::move(path)});
    }

    bool isInternetAccount() const { return std::holds_alternative<InternetAccount>(m_value); }
    bool isSecureCode() const { return std::holds_alternative<SecureCode>(m_value); }
    // Only valid for the matching kind; check isInternetAccount()/isSecureCode() or use when().
    const InternetAccount &asInternetAccount() const { return std::get<InternetAccount>(m_value); }
    const SecureCode &asSecureCode() const { return std::get<SecureCode>(m_value); }

    // Fields common to both kinds.
    const QString &displayName() const;
    const QString &note() const;
    const QString &path() const;

    // Dispatch on the kind: each callback receives the fields in declaration order.
    template <typename OnAccount, typename OnCode>
    decltype(auto) when(OnAccount &&internetAccount, OnCode &&secureCode) const {
        if (const auto *a = std::get_if<InternetAccount>(&m_value)) {
            return std::forward<OnAccount>(internetAccount)(a->displayName, a->url, a->login,
                                                            a->password, a->note, a->path);
        }
        const auto &c = std::get<SecureCode>(m_value);
        return std::forward<OnCode>(secureCode)(c.displayName, c.code, c.note, c.path);
    }

    // For logs: the password and the code are masked, so that a logged entry never carries them.
    QString toString() const;

    bool operator==(const CSVParseResult &) const = default;

  private:
    explicit CSVParseResult(InternetAccount a) : m_value(std::move(a)) {}
    explicit CSVParseResult(SecureCode c) : m_value(std::move(c)) {}

    std::variant<InternetAccount, SecureCode> m_value;
};

size_t qHash(const CSVParseResult &result, size_t seed = 0) noexcept;

} // namespace trelvane
