/*
 * Owns at most one sodium_malloc allocation per object, through a pointer and a size that change
 * together. Null with size zero is the empty state, left by default construction, a zero size or a
 * move, and the methods accept it. A buffer starts writable; callers fill it first and restrict
 * its pages afterwards.
 */
#include "cryptography/secure_bytes.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

namespace trelvane {

bool ensureSodiumInitialized() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

SecureBytes::SecureBytes(std::size_t size) : m_size(size) {
    if (size == 0) {
        return;
    }
    ensureSodiumInitialized();
    m_data = static_cast<std::uint8_t *>(sodium_malloc(size));
    if (!m_data) {
        m_size = 0;
        throw std::bad_alloc();
    }
    // sodium_malloc fills new memory with a fixed non-zero pattern, so the promised zeros have to
    // be written here.
    sodium_memzero(m_data, size);
}

SecureBytes SecureBytes::fromBytes(const void *data, std::size_t size) {
    SecureBytes bytes(size);
    if (size) {
        std::memcpy(bytes.m_data, data, size);
    }
    return bytes;
}

SecureBytes::~SecureBytes() {
    if (m_data) {
        sodium_free(m_data); // wipes before freeing
    }
}

SecureBytes::SecureBytes(SecureBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

SecureBytes &SecureBytes::operator=(SecureBytes &&other) noexcept {
    if (this != &other) {
        if (m_data) {
            sodium_free(m_data);
        }
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

QByteArray SecureBytes::toByteArray() const {
    return m_data ? QByteArray(reinterpret_cast<const char *>(m_data), qsizetype(m_size))
                  : QByteArray();
}

void SecureBytes::wipe() {
    if (m_data) {
        // The pages must be writable at this point: after protectReadOnly or protectNoAccess this
        // write would end the process.
        sodium_memzero(m_data, m_size);
    }
}

void SecureBytes::protectNoAccess() {
    if (m_data) {
        sodium_mprotect_noaccess(m_data);
    }
}
void SecureBytes::protectReadOnly() {
    if (m_data) {
        sodium_mprotect_readonly(m_data);
    }
}
void SecureBytes::protectReadWrite() {
    if (m_data) {
        sodium_mprotect_readwrite(m_data);
    }
}

} // namespace trelvane
