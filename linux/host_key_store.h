#pragma once
// The host's protected store for the items the engine asks of it by name (the application key of
// the protected secrets above all). Items live in the Secret Service when one answers on the
// session bus; otherwise each lives in a file readable only by the user (0600, folder 0700),
// outside the data folder so that a copy of that folder never carries the key. A marker file
// remembers that an item was put in the Secret Service: while it exists, a Secret Service that
// does not answer, or answers without the item (keyring reset, unlock dismissed), is an error,
// never an absent item (which would make the engine create a second key and orphan everything
// protected under the first). Item values are secrets: they are wiped wherever they pass.

#include "platform_interface/secret_text.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace trelvane::host {

class HostKeyStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The Secret Service as the store uses it. Calls block (the session bus, an unlock), so the
// store makes them on a worker thread.
class SecretServiceAccess {
  public:
    struct Lookup {
        bool answered = false; // false: no Secret Service on the session bus
        std::optional<SecretText> value;
    };
    virtual ~SecretServiceAccess() = default;
    // Raises HostKeyStoreError when the service answers with an error.
    virtual Lookup lookUp(const QString &itemKey) = 0;
    // False when no Secret Service answers; raises HostKeyStoreError when it refuses the item.
    virtual bool store(const QString &itemKey, const SecretText &value) = 0;
};

// The Secret Service of the session bus, through libsecret.
std::shared_ptr<SecretServiceAccess> sessionSecretService();

struct HostKeyStoreOptions {
    QString fallbackFolder;       // where item files live when there is no Secret Service
    bool useSecretService = true; // false: never ask the Secret Service (isolated contexts)
    std::shared_ptr<SecretServiceAccess> secretService; // none: the session bus's
};

class HostKeyStore {
  public:
    explicit HostKeyStore(HostKeyStoreOptions options);

    // Nothing when the item was never stored. Raises HostKeyStoreError on a refused item name, a
    // store that cannot be read, or an item the Secret Service should hold but does not give.
    QCoro::Task<std::optional<SecretText>> read(QString itemKey);
    QCoro::Task<void> write(QString itemKey, SecretText value);

    const HostKeyStoreOptions &options() const { return m_options; }

  private:
    QString itemFile(const QString &itemKey) const;
    QString markerFile(const QString &itemKey) const;

    HostKeyStoreOptions m_options;
    std::shared_ptr<SecretServiceAccess> m_secretService;
};

} // namespace trelvane::host
