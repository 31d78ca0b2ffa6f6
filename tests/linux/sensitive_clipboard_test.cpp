// Sensitive copies through the channel: marked for clipboard managers, cleared after their time to
// live unless the user copied something else meanwhile.
#include "linux/linux_host.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "utils/core_context.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

// Sends sensitive text through the platform interface to the registered Linux host and reads the
// real application clipboard back. The fixture sets up a context on a temporary folder, registers
// the host on it, and empties the clipboard before each test. Clearing happens later, so a test
// has to run the event loop: one polls until the text is gone, the others wait past the one-second
// life and check that the text stayed.
class SensitiveCopy : public ::testing::Test {
  protected:
    void SetUp() override { clipboard()->clear(); }

    static QClipboard *clipboard() { return QGuiApplication::clipboard(); }
    void copy(const QString &text, qint64 seconds) {
        await(TrelvaneCorePlatform::instance(context)->copySensitiveDataToClipboard(text, seconds));
    }
    // Runs the event loop until the clipboard holds `expected`, or a few seconds went by.
    static bool clipboardBecomes(const QString &expected) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 5000) {
            if (clipboard()->text() == expected) {
                return true;
            }
            trelvane::testing::processEventsFor(std::chrono::milliseconds(50));
        }
        return false;
    }

    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    host::RegisteredLinuxHost host = host::registerLinuxHost(context);
};

} // namespace

TEST_F(SensitiveCopy, IsMarkedSecretAndClearedAfterItsTimeToLive) {
    copy("s3cret", 1);
    const QMimeData *mime = clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "s3cret");
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_TRUE(clipboardBecomes(QString()));
}

TEST_F(SensitiveCopy, ACopyReplacedMeanwhileIsLeftAlone) {
    copy("s3cret", 1);
    clipboard()->setText("the user's own copy");
    // 1500 ms is past the one-second life, so a clearing still pending would have struck by now.
    trelvane::testing::processEventsFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(clipboard()->text(), "the user's own copy");
}

TEST_F(SensitiveCopy, ZeroSecondsIsNeverClearedAndANewCopyReplacesThePendingClearing) {
    copy("same", 1);
    // The text is the same on purpose: a clearing left over from the first copy that only compared
    // texts would wipe this one too.
    copy("same", 0);
    trelvane::testing::processEventsFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(clipboard()->text(), "same");
}
