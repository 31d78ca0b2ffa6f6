#pragma once
// The settings store: one JSON object in "v6-settings.json", loaded once and then held in memory,
// every change rewriting the file protected for the current user. One lock serialises every
// operation, so read-modify-write is atomic against other settings operations.

#include "api/local_persistors/data_protection.h"
#include "utils/async_mutex.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace trelvane {

class ErrorReporter;

class SimpleStorage {
  public:
    using FileResolver = std::function<QCoro::Task<QString>()>; // path of "v6-settings.json"
    using ReporterLookup = std::function<std::shared_ptr<ErrorReporter>()>;

    SimpleStorage(FileResolver file, std::shared_ptr<DataProtection> protection,
                  ReporterLookup reporter);

    // The stored value, or nothing; a value of another JSON type raises nlohmann's type_error (an
    // integer is never read from a real or a boolean, nor out of its type's range).
    template <typename T> QCoro::Task<std::optional<T>> get(QString key) {
        auto value = co_await getJson(std::move(key));
        if (!value) {
            co_return std::nullopt;
        }
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            const std::optional<std::int64_t> integer = integerOf(*value);
            if (!integer || !std::in_range<T>(*integer)) {
                throw nlohmann::json::type_error::create(
                    302, std::string("type must be an integer, but is ") + value->type_name(),
                    &*value);
            }
        }
        co_return value->template get<T>();
    }
    QCoro::Task<std::optional<nlohmann::ordered_json>> getJson(QString key);
    // A setting read as an integer. A value of another JSON type (a real, a boolean, a text) reads
    // as absent and is reported once per key, without its value.
    QCoro::Task<std::optional<std::int64_t>> getIntegerOrAbsent(QString key);
    QCoro::Task<void> set(QString key, nlohmann::ordered_json value);
    QCoro::Task<void> deleteAllSettingsAssociatedWithVault(int vaultIndex);

    static QString buildKeyForVault(int vaultIndex, const QString &name);

    // Parses a settings text, removing trailing characters until it parses. `onBadFormat` runs
    // once when the text had to be repaired. Valid JSON that is not an object raises.
    static nlohmann::ordered_json parseSettingsText(std::string text,
                                                    const std::function<void()> &onBadFormat);

  private:
    static std::optional<std::int64_t> integerOf(const nlohmann::ordered_json &value);
    QCoro::Task<nlohmann::ordered_json *> load();
    QCoro::Task<void> writeCache();

    FileResolver m_file;
    std::shared_ptr<DataProtection> m_protection;
    ReporterLookup m_reporter;
    AsyncMutex m_lock;
    std::optional<nlohmann::ordered_json> m_cache;
    std::set<std::string> m_reportedKeys; // keys whose wrongly typed value was reported
};

} // namespace trelvane
