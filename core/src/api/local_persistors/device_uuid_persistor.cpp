/*
 * Returns the identifier stored in the file, or makes and writes one when the file does not exist.
 */
#include "api/local_persistors/device_uuid_persistor.h"

#include "api/local_persistors/file_io.h"

#include <QFile>
#include <QUuid>

namespace trelvane {

QCoro::Task<QString> DeviceUUIDPersistor::get() {
    // Held across the await, so two first calls cannot create different identifiers.
    auto guard = co_await m_lock.lock();
    const QString path = co_await m_file();
    if (QFile::exists(path)) {
        co_return QString::fromUtf8(readWholeFile(path));
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    writeWholeFile(path, id.toUtf8());
    co_return id;
}

} // namespace trelvane
