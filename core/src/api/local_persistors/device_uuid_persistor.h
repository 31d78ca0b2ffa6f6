#pragma once
// The device identifier ("v6-uuid"): a version-4 UUID made on first use and kept for the life of
// the data folder.

#include "utils/async_mutex.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace trelvane {

class DeviceUUIDPersistor {
  public:
    using FileResolver = std::function<QCoro::Task<QString>()>; // path of "v6-uuid"
    explicit DeviceUUIDPersistor(FileResolver file) : m_file(std::move(file)) {}

    QCoro::Task<QString> get();

  private:
    FileResolver m_file;
    AsyncMutex m_lock;
};

} // namespace trelvane
