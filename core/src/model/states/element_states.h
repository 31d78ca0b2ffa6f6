#pragma once
// Display-ready states of folders, internet accounts, secure codes and connector accounts, built
// from the stored records. Equality is deliberately coarse (id, name, parent and whether the
// element lives in a shared vault): code that must notice any change (a password, a note) has to
// compare the members it cares about.

#include "model/element_id.h"
#include "model/vault_content/element_records.h"

#include <functional>
#include <optional>

namespace trelvane {

// A password's strength level; defined with the strength rating.
enum class Strength : int;

class CredentialElementState {
  public:
    virtual ~CredentialElementState() = default;

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const QString &parentID() const { return m_parentID; }
    bool isOneElementSharedVault() const { return m_isOneElementSharedVault; }
    // The element lives inside a shared vault.
    bool isShared() const { return ElementIDX::isShared(m_id); }

    // Whatever the kinds: same id, name and parent, both shared or both not.
    friend bool operator==(const CredentialElementState &a, const CredentialElementState &b) {
        return a.m_id == b.m_id && a.m_name == b.m_name && a.m_parentID == b.m_parentID &&
               a.isShared() == b.isShared();
    }
    std::size_t hash() const;
    // "CredentialElement{name: …, id: …, parentID: …, isShared: …}"
    virtual QString toString() const;

  protected:
    CredentialElementState(QString id, QString name, QString parentID, bool isOneElementSharedVault)
        : m_id(std::move(id)), m_name(std::move(name)), m_parentID(std::move(parentID)),
          m_isOneElementSharedVault(isOneElementSharedVault) {}
    CredentialElementState(const CredentialElementState &) = default;
    CredentialElementState &operator=(const CredentialElementState &) = default;

  private:
    QString m_id;
    QString m_name;
    QString m_parentID;
    bool m_isOneElementSharedVault;
};

class FolderState : public CredentialElementState {
  public:
    FolderState(QString id, QString name, QString parentID, bool isSharedVault)
        : CredentialElementState(std::move(id), std::move(name), std::move(parentID), false),
          m_isSharedVault(isSharedVault) {}
    static FolderState fromDTO(const FolderDTO &dto);

    // The folder stands for a shared vault placed in the tree.
    bool isSharedVault() const { return m_isSharedVault; }

    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> name{};
        std::optional<QString> parentID{};
    };
    // The shared-vault flag is kept; a folder is never the single element of a shared vault.
    FolderState copyWith(const Changes &changes) const;
    FolderState copyWith() const { return copyWith(Changes{}); }

  private:
    bool m_isSharedVault;
};

class InternetAccountState : public CredentialElementState {
  public:
    struct Fields {
        QString id;
        QString parentID;
        QString name;
        QStringList urls;
        QString login;
        QString password;
        OptionalText note;
        OptionalTotp totp;
        std::optional<Strength> strength;
        bool isOneElementSharedVault = false;
    };
    explicit InternetAccountState(Fields f);
    // Addresses that are exactly "https://" are placeholders and are left out.
    static InternetAccountState fromDTO(const InternetAccountDTO &dto,
                                        bool isOneElementSharedVault = false);

    const QStringList &urls() const { return m_urls; }
    const QString &login() const { return m_login; }
    const QString &password() const { return m_password; }
    const OptionalText &note() const { return m_note; }
    const OptionalTotp &totp() const { return m_totp; }
    // Null until the engine rates the account.
    const std::optional<Strength> &strength() const { return m_strength; }

    struct Changes {
        std::optional<QString> id{};
        std::optional<bool> isOneElementSharedVault{};
        std::optional<QString> login{};
        std::optional<QString> name{};
        // Functions, so that a null value can be set.
        std::function<OptionalText()> note{};
        std::optional<QString> parentID{};
        std::optional<QString> password{};
        // Absent keeps the strength: it cannot be set back to null.
        std::optional<Strength> strength{};
        std::function<OptionalTotp()> totp{};
        std::optional<QStringList> urls{};
    };
    InternetAccountState copyWith(const Changes &changes) const;
    InternetAccountState copyWith() const { return copyWith(Changes{}); }

    QString toString() const override;

  private:
    QStringList m_urls;
    QString m_login;
    QString m_password;
    OptionalText m_note;
    OptionalTotp m_totp;
    std::optional<Strength> m_strength;
};

class SecureCodeState : public CredentialElementState {
  public:
    struct Fields {
        QString id;
        QString parentID;
        QString name;
        QString code;
        OptionalText note;
        bool isOneElementSharedVault = false;
    };
    explicit SecureCodeState(Fields f);
    static SecureCodeState fromDTO(const SecureCodeDTO &dto, bool isOneElementSharedVault = false);

    const QString &code() const { return m_code; }
    const OptionalText &note() const { return m_note; }

    struct Changes {
        std::optional<QString> code{};
        std::optional<QString> id{};
        std::optional<bool> isOneElementSharedVault{};
        std::optional<QString> name{};
        // A function, so that a null note can be set.
        std::function<OptionalText()> note{};
        std::optional<QString> parentID{};
    };
    SecureCodeState copyWith(const Changes &changes) const;
    SecureCodeState copyWith() const { return copyWith(Changes{}); }

    // "SecureCodeState(code: ***, note: …, isOneElementSharedVault: …, parentID: …, id: …)"
    QString toString() const override;

  private:
    QString m_code;
    OptionalText m_note;
};

class ConnectorAccountState : public CredentialElementState {
  public:
    struct Fields {
        QString id;
        QString parentID;
        QString name;
        QString url;
        QString login;
        QString password;
        OptionalText note;
        JsonObjectList accountData;
        bool isOneElementSharedVault = false;
    };
    explicit ConnectorAccountState(Fields f);
    static ConnectorAccountState fromDTO(const ConnectorAccountDTO &dto,
                                         bool isOneElementSharedVault = false);

    // The partner's address, the user id there and the password.
    const QString &url() const { return m_url; }
    const QString &login() const { return m_login; }
    const QString &password() const { return m_password; }
    const OptionalText &note() const { return m_note; }
    const JsonObjectList &accountData() const { return m_accountData; }

    struct Changes {
        std::optional<JsonObjectList> accountData{};
        std::optional<QString> id{};
        std::optional<bool> isOneElementSharedVault{};
        std::optional<QString> name{};
        // A plain value: null keeps the current note.
        OptionalText note{};
        std::optional<QString> parentID{};
    };
    // The address, user id and password are always kept.
    ConnectorAccountState copyWith(const Changes &changes) const;
    ConnectorAccountState copyWith() const { return copyWith(Changes{}); }

  private:
    QString m_url;
    QString m_login;
    QString m_password;
    OptionalText m_note;
    JsonObjectList m_accountData;
};

} // namespace trelvane

template <> struct std::hash<trelvane::CredentialElementState> {
    std::size_t operator()(const trelvane::CredentialElementState &v) const noexcept {
        return v.hash();
    }
};
