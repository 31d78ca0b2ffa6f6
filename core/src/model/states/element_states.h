#pragma once
// Display-ready states of folders, internet accounts, secure codes and connector accounts, built
// from the stored records. Equality is deliberately coarse (id, name, parent and whether the
// element lives in a shared vault): code that must notice any change (a password, a note) has to
// compare the members it cares about.
// A state never changes once built, so its copies share one block of values: the screens hold
// the items of a large vault several times over (rated lists, tree, rows) for the price of one.

#include "model/element_id.h"
#include "model/vault_content/element_records.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

#include <functional>
#include <optional>

namespace trelvane {

// A password's strength level; defined with the strength rating.
enum class Strength : int;

class CredentialElementState {
  public:
    virtual ~CredentialElementState() = default;

    const QString &id() const { return m_d->id; }
    const QString &name() const { return m_d->name; }
    const QString &parentID() const { return m_d->parentID; }
    bool isOneElementSharedVault() const { return m_d->isOneElementSharedVault; }
    // The element lives inside a shared vault.
    bool isShared() const { return ElementIDX::isShared(m_d->id); }

    // Whatever the kinds: same id, name and parent, both shared or both not.
    friend bool operator==(const CredentialElementState &a, const CredentialElementState &b) {
        return a.id() == b.id() && a.name() == b.name() && a.parentID() == b.parentID() &&
               a.isShared() == b.isShared();
    }
    std::size_t hash() const;
    // "CredentialElement{name: …, id: …, parentID: …, isShared: …}"
    virtual QString toString() const;

  protected:
    // The values of one element, behind every copy of its state; each kind adds its own.
    struct Data : QSharedData {
        Data(QString id, QString name, QString parentID, bool isOneElementSharedVault)
            : id(std::move(id)), name(std::move(name)), parentID(std::move(parentID)),
              isOneElementSharedVault(isOneElementSharedVault) {}
        virtual ~Data() = default;
        QString id;
        QString name;
        QString parentID;
        bool isOneElementSharedVault;
    };
    explicit CredentialElementState(Data *d) : m_d(d) {}
    // No move: a moved-from state still holds its values (copies only add a reference).
    CredentialElementState(const CredentialElementState &) = default;
    CredentialElementState &operator=(const CredentialElementState &) = default;
    const Data &data() const { return *m_d; }

  private:
    QExplicitlySharedDataPointer<const Data> m_d;
};

class FolderState : public CredentialElementState {
  public:
    FolderState(QString id, QString name, QString parentID, bool isSharedVault)
        : CredentialElementState(
              new FolderData(std::move(id), std::move(name), std::move(parentID), isSharedVault)) {}
    static FolderState fromDTO(const FolderDTO &dto);

    // The folder stands for a shared vault placed in the tree.
    bool isSharedVault() const { return folderData().isSharedVault; }

    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> name{};
        std::optional<QString> parentID{};
    };
    // The shared-vault flag is kept; a folder is never the single element of a shared vault.
    FolderState copyWith(const Changes &changes) const;
    FolderState copyWith() const { return copyWith(Changes{}); }

  private:
    struct FolderData : Data {
        FolderData(QString id, QString name, QString parentID, bool isSharedVault)
            : Data(std::move(id), std::move(name), std::move(parentID), false),
              isSharedVault(isSharedVault) {}
        bool isSharedVault;
    };
    const FolderData &folderData() const { return static_cast<const FolderData &>(data()); }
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

    const QStringList &urls() const { return accountData().urls; }
    const QString &login() const { return accountData().login; }
    const QString &password() const { return accountData().password; }
    const OptionalText &note() const { return accountData().note; }
    const OptionalTotp &totp() const { return accountData().totp; }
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
    struct AccountData : Data {
        explicit AccountData(Fields &&f)
            : Data(std::move(f.id), std::move(f.name), std::move(f.parentID),
                   f.isOneElementSharedVault),
              urls(std::move(f.urls)), login(std::move(f.login)), password(std::move(f.password)),
              note(std::move(f.note)), totp(std::move(f.totp)) {}
        QStringList urls;
        QString login;
        QString password;
        OptionalText note;
        OptionalTotp totp;
    };
    const AccountData &accountData() const { return static_cast<const AccountData &>(data()); }

    // Beside the shared values: rating an account gives a copy that shares all of them.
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

    const QString &code() const { return codeData().code; }
    const OptionalText &note() const { return codeData().note; }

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
    struct CodeData : Data {
        explicit CodeData(Fields &&f)
            : Data(std::move(f.id), std::move(f.name), std::move(f.parentID),
                   f.isOneElementSharedVault),
              code(std::move(f.code)), note(std::move(f.note)) {}
        QString code;
        OptionalText note;
    };
    const CodeData &codeData() const { return static_cast<const CodeData &>(data()); }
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
    const QString &url() const { return connectorData().url; }
    const QString &login() const { return connectorData().login; }
    const QString &password() const { return connectorData().password; }
    const OptionalText &note() const { return connectorData().note; }
    const JsonObjectList &accountData() const { return connectorData().accountData; }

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
    struct ConnectorData : Data {
        explicit ConnectorData(Fields &&f)
            : Data(std::move(f.id), std::move(f.name), std::move(f.parentID),
                   f.isOneElementSharedVault),
              url(std::move(f.url)), login(std::move(f.login)), password(std::move(f.password)),
              note(std::move(f.note)), accountData(std::move(f.accountData)) {}
        QString url;
        QString login;
        QString password;
        OptionalText note;
        JsonObjectList accountData;
    };
    const ConnectorData &connectorData() const {
        return static_cast<const ConnectorData &>(data());
    }
};

} // namespace trelvane

template <> struct std::hash<trelvane::CredentialElementState> {
    std::size_t operator()(const trelvane::CredentialElementState &v) const noexcept {
        return v.hash();
    }
};
