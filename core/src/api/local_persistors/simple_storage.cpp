/*
 * Keeps the settings as one JSON object that the first operation reads from disk and later ones
 * find in m_cache. Reads and changes take m_lock and then call load; changes edit the cached
 * object and end with writeCache, which serialises and protects the whole of it. load and
 * writeCache take no lock themselves, so they may run only while the caller holds it.
 */
#include "api/local_persistors/simple_storage.h"

#include "api/local_persistors/damaged_json.h"
#include "api/local_persistors/file_io.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "utils/strict_json.h"

#include <QFile>

#include <limits>
#include <stdexcept>

namespace trelvane {

namespace {
std::string keyOf(const QString &key) {
    return key.toStdString();
}
} // namespace

SimpleStorage::SimpleStorage(FileResolver file, std::shared_ptr<DataProtection> protection,
                             ReporterLookup reporter)
    : m_file(std::move(file)), m_protection(std::move(protection)),
      m_reporter(std::move(reporter)) {}

QString SimpleStorage::buildKeyForVault(int vaultIndex, const QString &name) {
    // Vault 3 and HAS_PASSWORD give VAULT_3_HAS_PASSWORD. deleteAllSettingsAssociatedWithVault
    // builds the same prefix by itself, so the two must change together.
    return QStringLiteral("VAULT_%1_%2").arg(vaultIndex).arg(name);
}

nlohmann::ordered_json SimpleStorage::parseSettingsText(std::string text,
                                                        const std::function<void()> &onBadFormat) {
    // Nothing when the text is malformed.
    const auto attempt = [](std::string_view candidate) -> std::optional<nlohmann::ordered_json> {
        // An empty file or a bare {} counts as an empty store, without a bad format call.
        if (candidate.size() <= 2) {
            return nlohmann::ordered_json::object();
        }
        try {
            auto parsed = json::parse(candidate);
            // This exception passes both handlers below and leaves parseSettingsText, so a text
            // such as [1,2] raises and is not repaired.
            if (!parsed.is_object()) {
                throw std::runtime_error("settings file does not hold a JSON object");
            }
            return parsed;
        } catch (const nlohmann::json::parse_error &) {
            return std::nullopt;
        } catch (const JsonDepthError &) {
            return std::nullopt;
        }
    };
    if (auto parsed = attempt(text)) {
        return std::move(*parsed);
    }
    // Runs before the repair, so the caller learns of the damage even when nothing can be salvaged
    // and an empty object is returned.
    onBadFormat();
    // Cutting characters off the end: only the text's first value can ever parse.
    if (const auto length = longestPrefixThatMayParse(text)) {
        if (auto parsed = attempt(std::string_view(text).substr(0, *length))) {
            return std::move(*parsed);
        }
    }
    return nlohmann::ordered_json::object();
}

// The returned pointer leads into m_cache, so it is to be used only while m_lock is held.
QCoro::Task<nlohmann::ordered_json *> SimpleStorage::load() {
    if (m_cache) {
        co_return &*m_cache;
    }
    const QString path = co_await m_file();
    if (!QFile::exists(path)) {
        // A missing file is cached as an empty store and not created here; the first change writes
        // it.
        m_cache = nlohmann::ordered_json::object();
        co_return &*m_cache;
    }
    QByteArray stored = readWholeFile(path);
    QByteArray plain = stored;
    if (m_protection->isProtected(stored)) {
        // A failure reaches the caller and nothing is cached: the next operation tries again, and
        // a content that could not be opened is never replaced by an empty store.
        plain = co_await m_protection->unprotect(stored);
    }
    bool badFormat = false;
    auto parsed = parseSettingsText(plain.toStdString(), [&] { badFormat = true; });
    if (badFormat) {
        // The text is never reported: it holds the keys of paired browser extensions.
        if (auto reporter = m_reporter ? m_reporter() : nullptr) {
            co_await reporter->reportException(
                traceHere(),
                std::make_exception_ptr(std::runtime_error("Settings file bad format")));
        }
    }
    // Reached only after opening and parsing have succeeded, so an exception leaves the cache
    // unset. Repaired content stays in memory until the next change rewrites the file.
    m_cache = std::move(parsed);
    co_return &*m_cache;
}

QCoro::Task<void> SimpleStorage::writeCache() {
    const QString path = co_await m_file();
    // Needs a preceding load, since m_cache is dereferenced without a check.
    const QByteArray plain = QByteArray::fromStdString(m_cache->dump());
    writeWholeFile(path, co_await m_protection->protect(plain));
}

QCoro::Task<std::optional<nlohmann::ordered_json>> SimpleStorage::getJson(QString key) {
    auto guard = co_await m_lock.lock();
    auto *settings = co_await load();
    auto it = settings->find(keyOf(key));
    if (it == settings->end()) {
        co_return std::nullopt;
    }
    // Returns a copy, which stays valid after the lock is released.
    co_return *it;
}

std::optional<std::int64_t> SimpleStorage::integerOf(const nlohmann::ordered_json &value) {
    // Tested first because is_number_integer is also true for unsigned numbers. Without the range
    // check 9223372036854775808, one above the largest signed value, would come out negative.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<std::int64_t>> SimpleStorage::getIntegerOrAbsent(QString key) {
    const std::optional<nlohmann::ordered_json> value = co_await getJson(key);
    if (!value) {
        co_return std::nullopt;
    }
    if (const std::optional<std::int64_t> integer = integerOf(*value)) {
        co_return integer;
    }
    // insert yields true only for a key not seen before, so later reads of the same bad value stay
    // quiet for the life of this object.
    if (m_reportedKeys.insert(keyOf(key)).second) {
        if (auto reporter = m_reporter ? m_reporter() : nullptr) {
            co_await reporter->reportException(
                traceHere(), std::make_exception_ptr(std::runtime_error(
                                 "Settings value of the wrong type: " + keyOf(key))));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> SimpleStorage::set(QString key, nlohmann::ordered_json value) {
    auto guard = co_await m_lock.lock();
    auto *settings = co_await load();
    (*settings)[keyOf(key)] = std::move(value);
    co_await writeCache();
}

QCoro::Task<void> SimpleStorage::deleteAllSettingsAssociatedWithVault(int vaultIndex) {
    auto guard = co_await m_lock.lock();
    auto *settings = co_await load();
    // The trailing underscore keeps vault 1 apart from vault 12, as VAULT_12_HAS_PASSWORD does not
    // start with VAULT_1_.
    const std::string prefix = QStringLiteral("VAULT_%1_").arg(vaultIndex).toStdString();
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    for (auto it = settings->begin(); it != settings->end(); ++it) {
        // With position 0, rfind can match only at the start of the key, which makes it a prefix
        // test.
        if (it.key().rfind(prefix, 0) != 0) {
            kept[it.key()] = it.value();
        }
    }
    *settings = std::move(kept);
    co_await writeCache();
}

} // namespace trelvane
