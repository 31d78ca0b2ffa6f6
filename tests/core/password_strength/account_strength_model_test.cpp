/*
 * Builds an account record with a fixed address, login and name, varies the password, and rates it
 * once as a record and once as the state converted from that record. Both calls get the same
 * duplicate count and must reach the same level, so a field lost in the conversion or read by only
 * one of the two functions shows up as a differing rating.
 */
#include "features/password_strength/account_password_strength.h"
#include "model/states/element_states.h"
#include "model/vault_content/element_records.h"
#include "utils/core_context.h"

#include <gtest/gtest.h>

using namespace trelvane;

// Records and states rate alike, and the hosts of their addresses count as known words.
TEST(AccountStrengthModelTest, RecordsAndStatesRateFromTheirOwnFields) {
    CoreContext context;
    const auto account = [](QString password) {
        return InternetAccountDTO(
            InternetAccountDTO::Fields{.id = "a",
                                       .parentID = "0_0",
                                       .name = "Bank",
                                       .urls = {"HTTPS://www.mybank.example/x"},
                                       .login = "jane.doe@mail.example",
                                       .password = std::move(password),
                                       .note = std::nullopt,
                                       .totpV2 = std::nullopt});
    };
    // The last two cases show that the duplicate count is passed on: one duplicate lowers the
    // strong password to medium, and three make the empty password weak, which would be strong
    // without them.
    struct Case {
        const char *password;
        std::optional<int> duplicates;
        Strength expected;
    } cases[] = {
        {"www.mybank.example", std::nullopt, Strength::weak}, // the address's host
        {"jane.doe", std::nullopt, Strength::weak},           // the login before "@"
        {"correct-Horse-battery-staple-42", std::nullopt, Strength::strong},
        {"correct-Horse-battery-staple-42", 1, Strength::medium},
        {"", 3, Strength::weak},
    };
    for (const auto &c : cases) {
        const auto dto = account(QString::fromUtf8(c.password));
        EXPECT_EQ(getAccountDTOPasswordStrength(context, dto, c.duplicates), c.expected)
            << c.password;
        EXPECT_EQ(getAccountStatePasswordStrength(context, InternetAccountState::fromDTO(dto),
                                                  c.duplicates),
                  c.expected)
            << c.password;
    }
}
