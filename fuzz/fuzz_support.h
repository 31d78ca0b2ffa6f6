#pragma once
// Shared by the fuzz harnesses. A harness is one libFuzzer entry point,
// `LLVMFuzzerTestOneInput`; the seed test of the ordinary suite compiles each harness again with
// that name replaced (tests/core/fuzz_seeds). A harness catches exactly the failures its reader
// documents: anything else (another exception, a broken property) ends the run, so that the
// fuzzer keeps the input.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace trelvane::fuzz {

// The input as bytes, as text read as UTF-8 (malformed sequences replaced, as Qt reads files).
inline std::string_view bytesOf(const std::uint8_t *data, std::size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}
inline QByteArray byteArrayOf(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline QString textOf(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Readers that await coroutines need an application object; the test program has its own.
inline void ensureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        static QCoreApplication *application = new QCoreApplication(argc, argv);
        (void)application;
    }
}

// A property every input must keep; a broken one aborts with its name.
inline void check(bool holds, const char *property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property broken: %s\n", property);
        std::abort();
    }
}

// The first byte picks one of `count` ways to read the rest: "A" the first, "B" the second, and
// so on (any byte picks one). An empty input picks the first.
struct Selected {
    std::size_t choice;
    std::string_view rest;
};
inline Selected select(std::string_view bytes, std::size_t count) {
    if (bytes.empty()) {
        return {0, bytes};
    }
    const unsigned byte = static_cast<unsigned char>(bytes.front());
    return {(byte + 256 - 'A') % 256 % count, bytes.substr(1)};
}

} // namespace trelvane::fuzz
