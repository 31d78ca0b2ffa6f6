// Ratings of stored accounts' passwords.

#include "features/password_strength/account_password_strength.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace trelvane;

namespace {

QString hostOf(const QString &address) {
    // A stand-in for the lenient address parser: the text between "//" and the next "/".
    const auto start = address.indexOf(QStringLiteral("//"));
    if (start < 0) {
        return {};
    }
    const QString rest = address.mid(start + 2);
    return rest.left(rest.indexOf(u'/'));
}

// Counts failure reports and keeps the text of the last one. The callback captures this object by
// pointer, so the object has to outlive it and stay in place while it is in use.
struct Reports {
    int count = 0;
    std::string lastMessage;
    RatingFailureReport callback() {
        return [this](std::exception_ptr error) {
            ++count;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                lastMessage = e.what();
            }
        };
    }
};

// Takes the duplicate count right after the password, so that short calls can leave out the
// account details. Without a given Reports, failures go to a local one that is not read; they then
// show up only as Strength::unknown in the caller's comparison.
Strength rate(const QString &password, std::optional<int> duplicates = std::nullopt,
              const QStringList &urls = {}, const QString &login = {}, const QString &name = {},
              Reports *reports = nullptr) {
    Reports local;
    return _getAccountPasswordStrength(password, urls, login, name, duplicates, hostOf,
                                       (reports ? reports : &local)->callback());
}

} // namespace

TEST(AccountPasswordStrengthTest, TextForm) {
    EXPECT_EQ(strengthText(Strength::weak), QStringLiteral("Strength.weak"));
    EXPECT_EQ(strengthText(Strength::medium), QStringLiteral("Strength.medium"));
    EXPECT_EQ(strengthText(Strength::strong), QStringLiteral("Strength.strong"));
    EXPECT_EQ(strengthText(Strength::unknown), QStringLiteral("Strength.unknown"));
}

TEST(AccountPasswordStrengthTest, LevelsFromRoundedLogarithm) {
    // The logarithm is rounded to a whole number before the level is chosen: 7.49 becomes 7 and is
    // weak, 7.5 becomes 8 and is medium, 12.49 becomes 12 and stays medium, 12.5 becomes 13 and is
    // strong.
    const std::pair<double, Strength> cases[] = {
        {0, Strength::weak},      {7.49, Strength::weak}, {7.5, Strength::medium},
        {8, Strength::medium},    {12, Strength::medium}, {12.49, Strength::medium},
        {12.5, Strength::strong}, {13, Strength::strong}, {308.25, Strength::strong}};
    for (const auto &[log10, level] : cases) {
        EXPECT_EQ(strengthForGuessesLog10(log10), level) << log10;
    }
}

TEST(AccountPasswordStrengthTest, DuplicateRule) {
    // No count and a count of 0 leave the level alone. One or two duplicates lower strong to
    // medium, three turn strong and medium into weak, and unknown stays unknown even with five.
    const struct {
        Strength level;
        std::optional<int> duplicates;
        Strength expected;
    } cases[] = {
        {Strength::strong, std::nullopt, Strength::strong},
        {Strength::strong, 0, Strength::strong},
        {Strength::strong, 1, Strength::medium},
        {Strength::strong, 2, Strength::medium},
        {Strength::strong, 3, Strength::weak},
        {Strength::medium, 0, Strength::medium},
        {Strength::medium, 3, Strength::weak},
        {Strength::weak, 0, Strength::weak},
        {Strength::unknown, 5, Strength::unknown},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(applyDuplicateRule(c.level, c.duplicates), c.expected);
    }
}

TEST(AccountPasswordStrengthTest, RatesPasswords) {
    // An empty password is strong by itself, but the duplicate rule still runs on that result: 1
    // duplicate gives medium, 3 give weak.
    EXPECT_EQ(rate(QString()), Strength::strong);
    EXPECT_EQ(rate(QString(), 1), Strength::medium);
    EXPECT_EQ(rate(QString(), 3), Strength::weak);
    EXPECT_EQ(rate(QStringLiteral("password")), Strength::weak);
    // The exponents noted here round to 6, 9 and 13, which gives weak, medium and strong.
    EXPECT_EQ(rate(QStringLiteral("mypassword1990")), Strength::weak);  // 10^5.6
    EXPECT_EQ(rate(QStringLiteral("kitchen-Lamp7")), Strength::medium); // 10^9.2
    EXPECT_EQ(rate(QStringLiteral("Ve8#quill-tR0")), Strength::strong); // 10^13.0
    EXPECT_EQ(rate(QStringLiteral("horse-Staple-quantum-41-violet")), Strength::strong);
    EXPECT_EQ(rate(QStringLiteral("horse-Staple-quantum-41-violet"), 1), Strength::medium);
    // 50 characters: not evaluated, strong, even one long repetition; 49 are evaluated.
    EXPECT_EQ(rate(QString(50, u'a')), Strength::strong);
    EXPECT_EQ(rate(QString(49, u'a')), Strength::weak);
}

TEST(AccountPasswordStrengthTest, AccountDetailsAreUserInputs) {
    // The host of the only address, typed as the password: rank 1, two guesses.
    EXPECT_EQ(rate(QStringLiteral("shop.example.org"), std::nullopt,
                   {QStringLiteral("https://shop.example.org/login")}),
              Strength::weak);
    // Without account details this password is medium, so a weak rating below has to come from the
    // login or name passed with it.
    const QString password = QStringLiteral("Qzlwmbrtvk");
    EXPECT_EQ(rate(password), Strength::medium);
    EXPECT_EQ(rate(password, std::nullopt, {}, QStringLiteral("qzlwmbrtvk@mail.example")),
              Strength::weak);
    // Case is ignored: an upper-case login still matches the mixed-case password.
    EXPECT_EQ(rate(password, std::nullopt, {}, QStringLiteral("QZLWMBRTVK")), Strength::weak);
    EXPECT_EQ(rate(password, std::nullopt, {}, QString(), QStringLiteral("qzlwmbrtvk")),
              Strength::weak);
    // The part after "@" is not an input.
    EXPECT_EQ(rate(password, std::nullopt, {}, QStringLiteral("someone@qzlwmbrtvk")),
              Strength::medium);
}

TEST(AccountPasswordStrengthTest, FailureIsReportedOnceAndRatedUnknown) {
    Reports reports;
    const HostOfAddress failing = [](const QString &) -> QString {
        throw std::runtime_error("address parser failed");
    };
    // One address is passed so that the failing parser has something to be called for. Three
    // duplicates would make a rated password weak; the expected unknown shows that the duplicate
    // rule does not turn a failure into a level.
    const Strength s =
        _getAccountPasswordStrength(QStringLiteral("secret-pass"), {QStringLiteral("x")}, {}, {}, 3,
                                    failing, reports.callback());
    EXPECT_EQ(s, Strength::unknown);
    EXPECT_EQ(reports.count, 1);
    EXPECT_EQ(reports.lastMessage, "address parser failed");
}
