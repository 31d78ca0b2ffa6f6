// Exporting the document pictures of an opened legacy personal vault from real encrypted legacy
// files: names, skipped sides, the raw form, replacing an earlier export, and the refusals.
#include "tests/core/migration_v5_perso_open/legacy_perso_fixture.h"

#include "exceptions/trelvane_core_exception.h"
#include "linux/legacy_cipher.h"
#include "linux/linux_host.h"
#include "migrations/from_v5_to_v6/legacy_perso_vault.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>

namespace trelvane::migration_v5_documents_test {
namespace {

using trelvane::testing::await;
using trelvane::testing::LegacyPersoFolder;

// The id is spelled out again in the literals below: legacy files are named "user7.document_..."
// and exported pictures carry "_7_" between title and document id, so a change here must reach
// those strings too.
constexpr std::int64_t kId = 7;
const QString kPassword = QStringLiteral("l3gacy passw0rd");

// Gives the same 64 bytes on every call, so the vault content, the encrypted files and the
// expectations agree without sharing state.
QByteArray documentKey() {
    QByteArray key(64, '\0');
    for (int i = 0; i < key.size(); ++i) {
        // The cast keeps the low eight bits: byte 0 is 3, byte 32 is 227, and byte 63 is 444 - 256
        // = 188. Since 7 is odd no value repeats, so the two halves differ and a test can tell
        // which one was used.
        key[i] = static_cast<char>(i * 7 + 3);
    }
    return key;
}

// What version 5 encrypted: a data URL whose Base64 part is the picture.
QString pictureText(const QByteArray &picture) {
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(picture.toBase64());
}

// The Linux host, with the raw form's decryption (under half a key, which the Linux cipher does
// not take) answered by the test.
class RawFormHost : public TrelvaneCorePlatform {
  public:
    explicit RawFormHost(std::shared_ptr<TrelvaneCorePlatform> real) : m_real(std::move(real)) {}

    QCoro::Task<std::optional<QString>> getFilesDir(QString flavor) override {
        co_return co_await m_real->getFilesDir(std::move(flavor));
    }
    QCoro::Task<KeychainGetResult> getKeychainItem(QString key, QString flavor,
                                                   bool legacy) override {
        co_return co_await m_real->getKeychainItem(std::move(key), std::move(flavor), legacy);
    }
    QCoro::Task<QByteArray> deriveBitsFromPassword(QString password, QByteArray salt,
                                                   qint64 iterations, qint64 length) override {
        co_return co_await m_real->deriveBitsFromPassword(std::move(password), std::move(salt),
                                                          iterations, length);
    }
    // The key's length picks the path: 32 bytes is the raw form and is answered from `rawAnswers`,
    // while any other length goes to the wrapped host, as the 64-byte document key does.
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key) override {
        if (key.size() == 32) {
            // Recorded before the lookup, so an ask without a prepared answer still shows up in
            // `rawAsks`.
            rawAsks << qMakePair(text, key);
            const auto answer = rawAnswers.find(text);
            if (answer != rawAnswers.end()) {
                co_return answer->second;
            }
            // A raw text that no test prepared is a failed decryption handed back as a result, not
            // an exception.
            co_return DecryptionResult::error();
        }
        co_return co_await m_real->decryptStringWithKey(std::move(text), std::move(key));
    }

    QList<QPair<QString, QByteArray>> rawAsks;
    std::map<QString, DecryptionResult> rawAnswers;

  private:
    std::shared_ptr<TrelvaneCorePlatform> m_real;
};

// The class name of what `run` raises ("none" when it completes).
std::string raised(const std::function<void()> &run) {
    // Handlers are tried in order, so the general one must stay last; before the others it would
    // take every exception derived from std::exception and the specific names would be lost.
    try {
        run();
    } catch (const TrelvaneCoreException &error) {
        return error.typeName();
    } catch (const InvalidFileNameError &) {
        return "InvalidFileNameError";
    } catch (const std::exception &error) {
        return std::string("other: ") + error.what();
    }
    return "none";
}

// A test first calls `opened`, which writes vault 7 and authenticates, then places picture files
// in the legacy folder, and then runs `getDocuments` into `exportFolder()`. The encrypted side and
// the exported side are separate folders, so listing the exports never counts legacy files.
class LegacyDocuments : public ::testing::Test {
  public:
    void SetUp() override {
        // The host that `linuxHost` registered has to be fetched before the next line replaces it;
        // the wrapper keeps it alive and forwards to it.
        host = std::make_shared<RawFormHost>(TrelvaneCorePlatform::instance(context));
        TrelvaneCorePlatform::setInstance(context, host);
        // The files folder is known only by asking the host, which is why `legacy` is an optional
        // filled here and not a plain member.
        legacy.emplace(await(TrelvaneFiles::filesDir(context)));
        ASSERT_TRUE(QDir().mkpath(exportFolder()));
    }

    QString exportFolder() const { return root.filePath(QStringLiteral("exported-pictures")); }
    QString exported(const QString &name) const { return QDir(exportFolder()).filePath(name); }
    QStringList exportedNames() const {
        // QDir::System also lists links whose target is gone, so a dangling link left in the
        // export folder would be noticed. Names starting with a dot are not listed.
        QStringList names = QDir(exportFolder()).entryList(QDir::Files | QDir::System);
        names.sort();
        return names;
    }
    static QByteArray bytesOf(const QString &path) {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from an empty one, which would give
        // an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The vault opened with `documents` (a JSON array text) and the document key when given.
    std::unique_ptr<PersoVaultV5> opened(const QString &documents, bool withKey = true) {
        // The object stays open here so that the key can be appended; the brace is closed after
        // the `if`. With "[]" and no key the content becomes {"documents":[]}.
        QString content = QStringLiteral(R"({"documents":%1)").arg(documents);
        if (withKey) {
            content += QStringLiteral(R"(,"bigStuffAesKey":"%1")")
                           .arg(QString::fromLatin1(documentKey().toBase64()));
        }
        content += QLatin1Char('}');
        // The file has to exist before the vault is authenticated below. Each call writes the same
        // vault 7 again, so within one test the latest content is the one on disk.
        legacy->writeVault(kId, kPassword, content, LegacyPersoFolder::SaltIn::file);
        auto vault = std::make_unique<PersoVaultV5>(
            context, PersoVaultPublicDescriptionV5(kId, QStringLiteral("Perso")));
        await(vault->authenticateWithPasswordV5(kPassword));
        return vault;
    }
    // A picture file in its text form, encrypted under `key`.
    void writePicture(const QString &documentId, const QString &side, const QString &text,
                      const QByteArray &key = documentKey()) const {
        // `side` brings its own underscore: "a1" and "_front" give "user7.document_a1_front".
        // Passing another `key` makes a file that the vault's own key cannot decrypt.
        legacy->write(QStringLiteral("user7.document_") + documentId + side,
                      host::LegacyCipher::encryptWithKey(text, key).toUtf8());
    }

    // Declaration order matters from here on: the context takes its path from `root`, and the
    // Linux host is registered on that context. Destruction runs the other way, so the folder is
    // removed last.
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(context);
    std::shared_ptr<RawFormHost> host;
    std::optional<LegacyPersoFolder> legacy;
};

// Covers which entries count and how names are built. The title keeps its ASCII letters and
// digits, so "Carte d'identité n°1" becomes "Cartedidentitn1", followed by the vault id, the
// document id and the side. A value without title gives "null"; an entry without id or without
// value gives no file.
TEST_F(LegacyDocuments, EachPresentDocumentGivesItsPicturesNamedAfterItsTitle) {
    const QByteArray front = QByteArrayLiteral("\xff\xd8 front picture");
    const QByteArray back = QByteArrayLiteral("\xff\xd8 back picture");
    const QByteArray onlyFront = QByteArrayLiteral("\xff\xd8 passport");
    auto vault = opened(QStringLiteral(R"([
        {"id":"a1","value":{"title":"Carte d'identité n°1"}},
        {"value":{"title":"An unreadable entry: an empty slot"}},
        {"id":"b2","value":{}},
        {"id":"c3"},
        {"id":"d4","value":{"title":"Unreadable"}}])"));
    // No picture file has been written yet, so the answer comes from the vault's content and not
    // from the files in the folder.
    EXPECT_TRUE(vault->hasDocuments());
    // A second comma ends the picture.
    writePicture("a1", "_front", pictureText(front) + QStringLiteral(",trailing"));
    writePicture("a1", "_back", pictureText(back));
    writePicture("b2", "_front", pictureText(onlyFront));
    // This file can be decrypted, so its absence from the export comes from the entry having no
    // value. "b2" is the opposite case: its back was never written, and the missing side is passed
    // over without an error.
    writePicture("c3", "_front", pictureText("never exported"));
    // Skipped sides: one under another key, one empty.
    writePicture("d4", "_front", pictureText("other key"), QByteArray(64, 'x'));
    legacy->write("user7.document_d4_back", QByteArray());

    await(vault->getDocuments(exportFolder()));

    EXPECT_EQ(exportedNames(),
              (QStringList{"Cartedidentitn1_7_a1_back.jpg", "Cartedidentitn1_7_a1_front.jpg",
                           "null_7_b2_front.jpg"}));
    EXPECT_EQ(bytesOf(exported("Cartedidentitn1_7_a1_front.jpg")), front);
    EXPECT_EQ(bytesOf(exported("Cartedidentitn1_7_a1_back.jpg")), back);
    EXPECT_EQ(bytesOf(exported("null_7_b2_front.jpg")), onlyFront);
    // The `struct` keyword is needed because a function named `stat` hides the type of the same
    // name.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(exported("null_7_b2_front.jpg")).constData(), &status), 0);
    // The mask keeps the permission bits alone: the exported picture can be read and written by
    // its owner and by nobody else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The legacy files stay.
    EXPECT_TRUE(QFileInfo::exists(
        QDir(await(TrelvaneFiles::filesDir(context))).filePath("user7.document_a1_front")));
}

// An entry counts as a document only with an id that is not null, and an object in place of the
// array counts as no documents.
TEST_F(LegacyDocuments, WhetherThereAreDocumentsAndWithoutTheKeyNothingIsWritten) {
    EXPECT_FALSE(
        opened(QStringLiteral(R"([{"value":{"title":"no id"}}, {"id":null}])"))->hasDocuments());
    EXPECT_FALSE(opened(QStringLiteral("[]"))->hasDocuments());
    EXPECT_FALSE(opened(QStringLiteral("{}"))->hasDocuments());

    auto withoutKey = opened(QStringLiteral(R"([{"id":"a1","value":{"title":"ID"}}])"), false);
    // The picture is there and well formed, so the empty export below can only come from the
    // missing key. The export then completes without raising anything.
    writePicture("a1", "_front", pictureText("picture"));
    EXPECT_TRUE(withoutKey->hasDocuments());
    await(withoutKey->getDocuments(exportFolder()));
    EXPECT_TRUE(exportedNames().isEmpty());
}

TEST_F(LegacyDocuments, ARawPictureIsReadWithTheFirstHalfOfTheKey) {
    auto vault = opened(QStringLiteral(R"([{"id":"r1","value":{"title":"Raw"}}])"));
    // Not UTF-8, so the text form gives up at once.
    const QByteArray header = QByteArray(16, '\xfe');
    const QByteArray rest = QByteArrayLiteral("\x80\x81 ciphertext and tag");
    legacy->write("user7.document_r1_front", header + rest);
    // The two parts are encoded separately and then joined. The 16 header bytes give 24 characters
    // ending in "==", so padding sits in the middle of the text; encoding header and rest in one
    // go would give another string and the prepared answer would not be found.
    const QString expectedText =
        QString::fromLatin1(header.toBase64()) + QString::fromLatin1(rest.toBase64());
    // The decrypted raw form is again a data URL, so the picture is taken from after its comma as
    // in the text form.
    host->rawAnswers.emplace(expectedText, DecryptionResult::success(pictureText("raw picture")));

    await(vault->getDocuments(exportFolder()));

    // One ask in all: the missing back side causes none. The assertion also guards the indexing
    // below.
    ASSERT_EQ(host->rawAsks.size(), 1);
    EXPECT_EQ(host->rawAsks[0].first, expectedText);
    EXPECT_EQ(host->rawAsks[0].second, documentKey().left(32));
    EXPECT_EQ(exportedNames(), QStringList{"Raw_7_r1_front.jpg"});
    EXPECT_EQ(bytesOf(exported("Raw_7_r1_front.jpg")), QByteArray("raw picture"));
}

TEST_F(LegacyDocuments, ASecondExportReplacesTheFirstWithoutWritingThroughALink) {
    auto vault = opened(QStringLiteral(R"([{"id":"a1","value":{"title":"ID"}}])"));
    writePicture("a1", "_front", pictureText("first"));
    writePicture("a1", "_back", pictureText("first back"));
    await(vault->getDocuments(exportFolder()));
    EXPECT_EQ(bytesOf(exported("ID_7_a1_front.jpg")), QByteArray("first"));

    // The back's name now points elsewhere: the export replaces the link, not its target.
    const QString outside = root.filePath(QStringLiteral("outside"));
    {
        // The inner scope closes the file, so its content is on disk before the export runs.
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    // The exported file has to go first, since QFile::link does not replace an existing name.
    ASSERT_TRUE(QFile::remove(exported("ID_7_a1_back.jpg")));
    ASSERT_TRUE(QFile::link(outside, exported("ID_7_a1_back.jpg")));
    // Only the front gets new content. The back keeps its legacy file, so finding "first back"
    // under its name again shows that this export wrote it anew in place of the link.
    writePicture("a1", "_front", pictureText("second"));
    await(vault->getDocuments(exportFolder()));

    EXPECT_EQ(bytesOf(exported("ID_7_a1_front.jpg")), QByteArray("second"));
    EXPECT_EQ(bytesOf(exported("ID_7_a1_back.jpg")), QByteArray("first back"));
    EXPECT_FALSE(QFileInfo(exported("ID_7_a1_back.jpg")).isSymLink());
    EXPECT_EQ(bytesOf(outside), QByteArray("untouched"));
    // Still one file per side: the replacement leaves neither a second version nor a temporary
    // file beside them.
    EXPECT_EQ(exportedNames().size(), 2);
}

TEST_F(LegacyDocuments, AFailureStopsTheExportAndKeepsWhatWasWritten) {
    // `documentId` goes into the middle one of three documents, `writeBadFile` prepares its
    // picture, and `expected` is the name that `raised` returns.
    struct Case {
        const char *name;
        QString documentId;
        std::function<void(LegacyDocuments &)> writeBadFile;
        std::string expected;
    };
    // The first two cases write no file, so the refusal comes from the name alone. In the second,
    // the C++ literal holds two backslashes, which JSON reads as one, so the id is "sub", a
    // backslash and "x". The last case has three bytes that are not UTF-8, which leads to the raw
    // form, where a 16-byte header is expected.
    const std::vector<Case> cases{
        {"an id leaving the folder", QStringLiteral("../../escaped"), [](LegacyDocuments &) {},
         "InvalidFileNameError"},
        {"an id with a separator", QStringLiteral("sub\\\\x"), [](LegacyDocuments &) {},
         "InvalidFileNameError"},
        {"a text without comma", QStringLiteral("b2"),
         [](LegacyDocuments &test) { test.writePicture("b2", "_front", "no comma here"); },
         "CorruptedVaultDataException"},
        {"a raw file shorter than its header", QStringLiteral("b2"),
         [](LegacyDocuments &test) {
             test.legacy->write("user7.document_b2_front", QByteArrayLiteral("\xff\xfe\xfd"));
         },
         "CorruptedVaultDataException"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the export folder is emptied each time; otherwise the
        // first case's picture would satisfy the later ones. The legacy folder is kept, and the
        // last case overwrites the "b2" file of the one before.
        QDir(exportFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(exportFolder()));
        auto vault = opened(QStringLiteral(R"([{"id":"a1","value":{"title":"First"}},
            {"id":"%1","value":{"title":"Bad"}}, {"id":"c3","value":{"title":"Last"}}])")
                                .arg(c.documentId));
        writePicture("a1", "_front", pictureText("first"));
        writePicture("c3", "_front", pictureText("last"));
        c.writeBadFile(*this);

        EXPECT_EQ(raised([&] { await(vault->getDocuments(exportFolder())); }), c.expected);
        // The documents are handled in list order: "a1" was exported before the failure and stays,
        // while "c3" has a good picture but was never reached.
        EXPECT_EQ(exportedNames(), QStringList{"First_7_a1_front.jpg"});
        EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escaped_front"))));
    }
}

} // namespace
} // namespace trelvane::migration_v5_documents_test
