#pragma once
// The sharing key pair that a professional migration makes is used long before the content that
// holds it reaches the server: the user's copies of the new shared-vaults' keys are sealed to it,
// the shared-vault keys the server kept in the legacy form are sealed to it again, and its public
// key is announced. It is kept protected at rest from before its first use until that content is
// on the server, so that a migration that fails or stops in between takes the same pair again on
// its next run; otherwise those keys would never open again.
//
// One protected file per migrating vault in the data folder, {"public", "private"}:
// "v6-legacyVault<legacy id>.pendingSharingKeyPair.txt" for a legacy vault,
// "v6-vault<index>.pendingSharingKeyPair.txt" for a vault enrolled in this version; each goes
// with its vault's other files when that vault is deleted.

#include "cryptography/base64_key_pair.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace trelvane {

class CoreContext;

class PendingSharingKeyPair {
  public:
    // For the legacy vault `id`, or (`enrolled`) for the vault of index `id`.
    PendingSharingKeyPair(CoreContext &context, std::int64_t id, bool enrolled);

    // The pair kept by an earlier run, else a new pair, stored before it is returned (a failed
    // write raises: the pair must not be used unkept). A kept file that cannot be read is
    // reported and replaced: the keys sealed to it are lost either way.
    QCoro::Task<Base64KeyPair> takeOrMake();
    // The pair kept, if any.
    QCoro::Task<std::optional<Base64KeyPair>> kept();
    // Once the content holding the pair is on the server; a missing file is no failure.
    QCoro::Task<void> forget();

  private:
    QCoro::Task<QString> path() const;

    CoreContext &m_context;
    QString m_name;
};

} // namespace trelvane
