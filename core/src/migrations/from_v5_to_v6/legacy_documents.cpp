// The document pictures of a legacy personal vault, exported as picture files before the vault is
// converted: the current format has no documents.
#include "migrations/from_v5_to_v6/legacy_perso_vault.h"

#include "migrations/from_v5_to_v6/legacy_secrets.h"

#include "cryptography/legacy_cryptography_v1.h"
#include "exceptions/trelvane_core_exception.h"
#include "utils/core_context.h"
#include "utils/text_conversions.h"
#include "utils/trelvane_files.h"
#include "utils/trelvane_files_io.h"
#include "utils/worker.h"

#include <QDir>
#include <QStringDecoder>

#include <exception>

namespace trelvane {

namespace legacy_documents {

// The raw form starts with the 16-byte initialisation vector.
constexpr qsizetype kRawHeaderLength = 16;
constexpr qsizetype kRawKeyLength = 32;

// The letters and digits of the title, which alone reach the exported file's name.
QString pictureLabel(const std::optional<QString> &title) {
    if (!title) {
        return QStringLiteral("null");
    }
    QString label;
    for (const QChar c : *title) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            label.append(c);
        }
    }
    return label;
}

// A document id comes from the decrypted content: refused before it becomes part of a path.
QString checkedName(const QString &name) {
    if (!isPlainFileName(name)) {
        throw InvalidFileNameError(name);
    }
    return name;
}

// The Base64 picture stands between the first comma and the next one, if any.
QByteArray pictureBytes(const QString &text, const QString &legacyName) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        throw CorruptedVaultDataException(
            QStringLiteral("The document picture %1 holds no picture").arg(legacyName));
    }
    QStringView encoded = QStringView(text).mid(comma + 1);
    const qsizetype next = encoded.indexOf(QLatin1Char(','));
    if (next >= 0) {
        encoded = encoded.left(next);
    }
    return safeBase64Decode(encoded);
}

} // namespace legacy_documents

bool PersoVaultV5::hasDocuments() const {
    if (!m_jsonMap || !m_jsonMap->documents) {
        return false;
    }
    for (const std::optional<NDocument> &document : *m_jsonMap->documents) {
        if (document) {
            return true;
        }
    }
    return false;
}

QCoro::Task<void> PersoVaultV5::getDocuments(QString folder) {
    if (!m_jsonMap || !m_jsonMap->bigStuffAesKey || !m_jsonMap->documents) {
        co_return;
    }
    QByteArray key = safeBase64Decode(*m_jsonMap->bigStuffAesKey);
    // A copy: the content may be read again by someone else while this awaits.
    const LegacySlots<NDocument> documents = *m_jsonMap->documents;
    const QString legacyId = QString::number(m_description.id());
    const QDir target(folder);
    std::exception_ptr failure;
    try {
        for (const std::optional<NDocument> &document : documents) {
            if (!document || !document->value) {
                continue;
            }
            const QString label = legacy_documents::pictureLabel(document->value->title);
            for (const QString &side : {QStringLiteral("_front"), QStringLiteral("_back")}) {
                const QString legacyName = legacy_documents::checkedName(
                    QStringLiteral("user") + legacyId + QStringLiteral(".document_") +
                    document->id + side);
                const QString exportName = legacy_documents::checkedName(
                    label + QLatin1Char('_') + legacyId + QLatin1Char('_') + document->id + side +
                    QStringLiteral(".jpg"));
                std::optional<QString> text = co_await _readEncryptedFile(legacyName, key);
                if (!text) {
                    continue;
                }
                legacy_secrets::WipedOnExit wipedText(*text);
                QByteArray picture = legacy_documents::pictureBytes(*text, legacyName);
                const QString path = target.filePath(exportName);
                auto write = [path, picture] { writeFileAtomically(path, picture); };
                co_await runOnWorker(std::move(write));
                legacy_secrets::wipe(picture);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    legacy_secrets::wipe(key);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<std::optional<QString>> PersoVaultV5::_readEncryptedFile(QString name, QByteArray key) {
    CoreContext &context = m_context;
    const QString path = co_await TrelvaneFiles::getV5File(context, name);
    auto read = [path] { return readWholeFileIfExists(path); };
    const std::optional<QByteArray> bytes = co_await runOnWorker(std::move(read));
    if (!bytes) {
        co_return std::nullopt;
    }

    // The text form, under the whole key.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(*bytes);
    if (!decoder.hasError()) {
        if (text.isEmpty()) {
            co_return std::nullopt;
        }
        std::optional<DecryptionResult> opened;
        try {
            opened =
                co_await TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(context, text, key);
        } catch (const std::exception &) {
            // The host could not read it as text: the raw form below may still open.
        }
        if (opened) {
            if (!opened->authenticationSuccess()) {
                co_return std::nullopt;
            }
            if (opened->value()) {
                co_return opened->takeValue();
            }
        }
    }

    // The raw form: the header and the rest, each in Base64, under the key's first half.
    if (bytes->size() < legacy_documents::kRawHeaderLength) {
        throw CorruptedVaultDataException(
            QStringLiteral("The document picture %1 is too short").arg(name));
    }
    const QString joined =
        QString::fromLatin1(bytes->left(legacy_documents::kRawHeaderLength).toBase64()) +
        QString::fromLatin1(bytes->mid(legacy_documents::kRawHeaderLength).toBase64());
    QByteArray halfKey = key.left(legacy_documents::kRawKeyLength);
    std::optional<DecryptionResult> raw;
    std::exception_ptr failure;
    try {
        raw =
            co_await TrelvaneCryptographyV1::decryptStringWithKeyOrThrow(context, joined, halfKey);
    } catch (...) {
        failure = std::current_exception();
    }
    legacy_secrets::wipe(halfKey);
    if (failure) {
        std::rethrow_exception(failure);
    }
    DecryptionResult &opened = *raw;
    if (!opened.authenticationSuccess()) {
        co_return std::nullopt;
    }
    if (!opened.value()) {
        throw DecryptionException(
            QStringLiteral("The document picture %1 opened without content").arg(name));
    }
    co_return opened.takeValue();
}

} // namespace trelvane
