#pragma once
// The host's protected store for the items the engine asks of it by name (the application key of
// the protected secrets above all). Items live in the Secret Service when one answers on the
// session bus; otherwise each lives in a file readable only by the user (0600, folder 0700),
// outside the data folder so that a copy of that folder never carries the key. A marker file
// remembers that an item was put in the Secret Service, so that a session where the service does
// not answer reports an error instead of an absent item (which would make a second key).

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace trelvane::host {

class HostKeyStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct HostKeyStoreOptions {
    QString fallbackFolder;       // where item files live when there is no Secret Service
    bool useSecretService = true; // false: never ask the Secret Service (isolated contexts)
};

class HostKeyStore {
  public:
    explicit HostKeyStore(HostKeyStoreOptions options);

    // Nothing when the item was never stored. Raises HostKeyStoreError on a refused item name or
    // a store that cannot be read.
    QCoro::Task<std::optional<QString>> read(QString itemKey);
    QCoro::Task<void> write(QString itemKey, QString value);

    const HostKeyStoreOptions &options() const { return m_options; }

  private:
    QString itemFile(const QString &itemKey) const;
    QString markerFile(const QString &itemKey) const;

    HostKeyStoreOptions m_options;
};

} // namespace trelvane::host
