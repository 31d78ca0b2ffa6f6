#pragma once
// The settings store: one JSON object in "v6-settings.json", loaded once and then held in memory,
// every change rewriting the file protected for the current user. One lock serialises every
// operation, so read-modify-write is atomic against other settings operations.

#include "api/local_persistors/data_protection.h"
#include "utils/async_mutex.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trelvane {

class ErrorReporter;

class SimpleStorage {
  public:
    using FileResolver = std::function<QCoro::Task<QString>()>; // path of "v6-settings.json"
    using ReporterLookup = std::function<std::shared_ptr<ErrorReporter>()>;

    SimpleStorage(FileResolver file, std::shared_ptr<DataProtection> protection,
                  ReporterLookup reporter);

    // The stored value, or nothing; a value of another JSON type raises nlohmann's type_error.
    template <typename T> QCoro::Task<std::optional<T>> get(QString key) {
        auto value = co_await getJson(std::move(key));
        if (!value) {
            co_return std::nullopt;
        }
        co_return value->template get<T>();
    }
    QCoro::Task<std::optional<nlohmann::ordered_json>> getJson(QString key);
    QCoro::Task<void> set(QString key, nlohmann::ordered_json value);
    QCoro::Task<void> deleteAllSettingsAssociatedWithVault(int vaultIndex);

    static QString buildKeyForVault(int vaultIndex, const QString &name);

    // Parses a settings text, removing trailing characters until it parses. `onBadFormat` runs
    // once when the text had to be repaired. Valid JSON that is not an object raises.
    static nlohmann::ordered_json parseSettingsText(std::string text,
                                                    const std::function<void()> &onBadFormat);

  private:
    QCoro::Task<nlohmann::ordered_json *> load();
    QCoro::Task<void> writeCache();

    FileResolver m_file;
    std::shared_ptr<DataProtection> m_protection;
    ReporterLookup m_reporter;
    AsyncMutex m_lock;
    std::optional<nlohmann::ordered_json> m_cache;
};

} // namespace trelvane
