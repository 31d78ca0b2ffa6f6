/*
 * Builds the vault in memory as one event list, folders before the accounts that name them as
 * parents, plus matching metadata; no input is random or read from the clock, so equal arguments
 * describe equal vaults.
 */
#pragma once
// The content of a large personal vault, the same for every benchmark that opens one: `folders`
// folders under the root and `accounts` internet accounts spread over them.

#include "features/perso_vault/raw_perso_vault_content.h"

namespace trelvane::bench {

// kFolders must be above zero whenever kAccounts is, since each account picks its parent by a
// remainder of kFolders.
inline RawPersoVaultContent largePersoVaultContent(int kFolders, int kAccounts) {
    RawPersoVaultContent content;
    std::int64_t index = 0;
    const DateTime date = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL, false);
    for (int i = 0; i < kFolders; ++i) {
        // The key runs on through both loops: with 200 folders they take 0 to 199 and the first
        // account 200.
        content.eventList.emplace(
            index++, TrelvaneEvent::createFolder({.elId = QStringLiteral("1_%1").arg(i),
                                                  .name = QStringLiteral("Folder %1").arg(i),
                                                  .parentID = QStringLiteral("0_0")}));
    }
    for (int i = 0; i < kAccounts; ++i) {
        // Account ids start after the folder ids, so none collide: with 200 folders, account 201
        // gets id 1_401 and parent 1_1.
        content.eventList.emplace(
            index++, TrelvaneEvent::createInternetAccount(
                         {.elId = QStringLiteral("1_%1").arg(kFolders + i),
                          .name = QStringLiteral("Account %1").arg(i),
                          .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
                          .login = QStringLiteral("user%1@mail.example").arg(i),
                          .pwd = QStringLiteral("p4ss-%1-word").arg(i),
                          .note = std::nullopt,
                          .totp = std::nullopt,
                          .parentID = QStringLiteral("1_%1").arg(i % kFolders),
                          .date = date}));
    }
    // lastElementIndex is one above the highest id suffix used: 200 folders and 10,000 accounts
    // end at 1_10199 and give 10200.
    content.metadata = PersoVaultMetadata({.currentDeviceIndex = 1,
                                           .syncID = QStringLiteral("sync"),
                                           .syncAuthCode = QStringLiteral("auth"),
                                           .syncKey = QStringLiteral("a2V5"),
                                           .lastElementIndex = kFolders + kAccounts});
    return content;
}

} // namespace trelvane::bench
