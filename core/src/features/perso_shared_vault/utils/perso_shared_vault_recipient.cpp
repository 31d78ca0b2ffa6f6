/*
 * Expands the record definition macro over the recipient's three fields.
 */
#include "features/perso_shared_vault/utils/perso_shared_vault_recipient.h"

namespace trelvane {

TRELVANE_RECORD_DEFINITION(PersoSharedVaultRecipient, TRELVANE_PERSO_SHARED_VAULT_RECIPIENT_FIELDS)

} // namespace trelvane
