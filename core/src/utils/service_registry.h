#pragma once
// The registry of process-wide services, looked up by type (and a few values by name).
// It lives in a CoreContext rather than in a global, so tests can run several engines at once.

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace trelvane {

class ServiceNotRegistered : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class ServiceRegistry {
  public:
    template <typename T> void registerSingleton(std::shared_ptr<T> service) {
        m_services[std::type_index(typeid(T))] = std::move(service);
    }
    template <typename T> std::shared_ptr<T> tryGet() const {
        auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    template <typename T> std::shared_ptr<T> get() const {
        auto service = tryGet<T>();
        if (!service) {
            throw ServiceNotRegistered(std::string("service not registered: ") + typeid(T).name());
        }
        return service;
    }
    template <typename T> bool isRegistered() const {
        return m_services.count(std::type_index(typeid(T))) != 0;
    }

    void registerValue(const QString &name, const QVariant &value) { m_values.insert(name, value); }
    QVariant value(const QString &name) const { return m_values.value(name); }
    bool hasValue(const QString &name) const { return m_values.contains(name); }

  private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
    QHash<QString, QVariant> m_values;
};

} // namespace trelvane
