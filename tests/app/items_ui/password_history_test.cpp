// The password history screen: its dates in both languages, each tile's mask of its own, the
// copy, and the restore button that the current password does not have.
#include "app/features/internet_account/password_history.h"
#include "app/shell/app_context.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"
#include "testing/app/recording_toast_sink.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace trelvane::app::password_history_test {
namespace {

using test_support::waitUntil;

// The screen tests push a PasswordHistory page into a hosted app and work its tiles by clicks. The
// fixture gives the page a callback that appends each restored password to a list, so a click that
// must do nothing shows as an unchanged list. Copies are read from the application's clipboard
// once a toast has announced them. The date format is tested apart, without a window. Entries made
// here differ only in password and day: day 3 is 3 January 2024 at 15:07, shown in English as
// 1/3/2024 3:07 PM.
PasswordHistoryEntry entry(const QString &password, int day) {
    return PasswordHistoryEntry({.elementID = QStringLiteral("acc"),
                                 .password = password,
                                 .date = *DateTime::local(2024, 1, day, 15, 7)});
}

TEST(PasswordHistoryDate, IsTheNumericDateAndTimeOfTheLanguage) {
    // English puts the month first, without padding, on a 12-hour clock; French puts the day
    // first, with two digits, on a 24-hour clock. Five past midnight is the edge case: its hour
    // reads 12 AM, not 0.
    const struct {
        int hour;
        int minute;
        const char *language;
        const char *text;
    } cases[] = {
        {15, 7, "en", "1/5/2024 3:07 PM"}, {15, 7, "fr", "05/01/2024 15:07"},
        {9, 30, "en", "1/5/2024 9:30 AM"}, {9, 30, "fr", "05/01/2024 09:30"},
        {0, 5, "en", "1/5/2024 12:05 AM"},
    };
    for (const auto &c : cases) {
        const QDateTime date = DateTime::local(2024, 1, 5, c.hour, c.minute)->toQDateTime();
        EXPECT_EQ(passwordHistoryDate(date, QString::fromLatin1(c.language)), c.text);
    }
}

struct HistoryFixture {
    HistoryFixture() { app.window->app().setToastSink(&toasts); }

    // The callback captures the fixture, so the page may be clicked only while the fixture lives.
    // Events are processed before returning so that the page is laid out when a test measures or
    // clicks it.
    PasswordHistory *open(QList<PasswordHistoryEntry> entries) {
        auto *page =
            new PasswordHistory(app.window->app(), std::move(entries),
                                [this](const QString &password) { restored.append(password); });
        app.navigator().push(page);
        QCoreApplication::processEvents();
        return page;
    }

    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    QStringList restored;
};

TEST(PasswordHistoryScreen, ListsTheEntriesHiddenAndRestoresAllButTheLast) {
    HistoryFixture fx;
    PasswordHistory *page =
        fx.open({entry(QStringLiteral("oldest"), 3), entry(QStringLiteral("older-one"), 4),
                 entry(QStringLiteral("current"), 5)});
    EXPECT_EQ(page->titleLabel()->text(), "Password history");
    // The indices below rely on the tiles coming in the order of the entries: tiles[0] is the
    // oldest, tiles[2] the current password.
    const auto tiles = page->findChildren<PasswordHistoryTile *>();
    ASSERT_EQ(tiles.size(), 3);
    // The column: 12 at the sides, 24 above and below, 8 between two tiles.
    auto *column = qobject_cast<QVBoxLayout *>(tiles[0]->parentWidget()->layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->contentsMargins(), QMargins(12, 24, 12, 24));
    EXPECT_EQ(column->spacing(), 8);
    // QRect::bottom() is top + height - 1, hence the extra 1. A tile at 24 with height 50 has its
    // bottom at 73; the next one at 82 gives 82 - 73 - 1 = 8.
    EXPECT_EQ(tiles[1]->geometry().top() - tiles[0]->geometry().bottom() - 1, 8);

    EXPECT_EQ(tiles[0]->dateLabel()->text(), "1/3/2024 3:07 PM");
    for (PasswordHistoryTile *tile : tiles) {
        EXPECT_TRUE(tile->isPasswordHidden());
        EXPECT_EQ(tile->restoreButton()->accessibleName(), "Restore password");
        EXPECT_EQ(tile->obscureButton()->accessibleName(), "Show password");
        EXPECT_EQ(tile->copyButton()->accessibleName(), "Copy Password");
    }
    // One star for each of the nine characters of "older-one". The accessible name is masked too,
    // or a screen reader would speak the hidden password.
    EXPECT_EQ(tiles[1]->subtitle()->fullText(), "*********");
    EXPECT_EQ(tiles[1]->subtitle()->accessibleName(), "*********");

    // Revealing one tile leaves the others hidden; a tap on the card hides it again.
    fx.app.clickAt(tiles[1]->obscureButton());
    EXPECT_EQ(tiles[1]->subtitle()->fullText(), "older-one");
    EXPECT_EQ(tiles[1]->obscureButton()->accessibleName(), "Hide password");
    EXPECT_TRUE(tiles[0]->isPasswordHidden());
    EXPECT_TRUE(tiles[2]->isPasswordHidden());
    fx.app.clickAt(tiles[1]->card()->area());
    EXPECT_TRUE(tiles[1]->isPasswordHidden());
    // The tap on the card works both ways: it hid the revealed tile above and reveals this hidden
    // one.
    fx.app.clickAt(tiles[0]->card()->area());
    EXPECT_EQ(tiles[0]->subtitle()->fullText(), "oldest");

    // Restore gives the entry's password; the last entry is the current password.
    fx.app.clickAt(tiles[1]->restoreButton());
    EXPECT_EQ(fx.restored, QStringList{"older-one"});
    EXPECT_FALSE(tiles[2]->restoreButton()->isEnabled());
    fx.app.clickAt(tiles[2]->restoreButton());
    EXPECT_EQ(fx.restored, QStringList{"older-one"});

    // The copy gives the password itself, hidden or not.
    fx.app.clickAt(tiles[2]->copyButton());
    // The copy may end after the click returns, so the toast is awaited before the clipboard is
    // read. This tile was not revealed, so finding "current" shows that the mask is not what gets
    // copied.
    ASSERT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "current");
    EXPECT_EQ(fx.toasts.all.last().text, "Password copied to clipboard");
}

// The one entry is both first and last, and the rule for the last one wins: it is the current
// password.
TEST(PasswordHistoryScreen, ASingleEntryCannotBeRestored) {
    HistoryFixture fx;
    PasswordHistory *page = fx.open({entry(QStringLiteral("only"), 5)});
    const auto tiles = page->findChildren<PasswordHistoryTile *>();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_FALSE(tiles[0]->restoreButton()->isEnabled());
    fx.app.clickAt(tiles[0]->restoreButton());
    EXPECT_TRUE(fx.restored.isEmpty());
}

} // namespace
} // namespace trelvane::app::password_history_test
