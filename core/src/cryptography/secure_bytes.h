#pragma once
// Key material in libsodium guarded memory: locked in RAM, guard pages around it, wiped and freed
// on release. Not copyable, so a key never silently multiplies.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace trelvane {

class SecureBytes {
  public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size); // zero-filled
    static SecureBytes fromBytes(const void *data, std::size_t size);
    static SecureBytes fromByteArray(const QByteArray &bytes) {
        return fromBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    ~SecureBytes();
    SecureBytes(SecureBytes &&other) noexcept;
    SecureBytes &operator=(SecureBytes &&other) noexcept;
    SecureBytes(const SecureBytes &) = delete;
    SecureBytes &operator=(const SecureBytes &) = delete;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::uint8_t *data() { return m_data; }
    const std::uint8_t *data() const { return m_data; }
    // A plain copy; only for values that are about to leave guarded memory anyway.
    QByteArray toByteArray() const;
    void wipe();

    // Guard-page protection: no access at all while a key is only held, read-only while used.
    void protectNoAccess();
    void protectReadOnly();
    void protectReadWrite();

  private:
    std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

// sodium_init once per process; safe to call from any thread and any number of times.
bool ensureSodiumInitialized();

} // namespace trelvane
