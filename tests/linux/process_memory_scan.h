#pragma once
// Looks for a secret in the memory of this process (every readable mapping, through
// /proc/self/mem). Freed heap blocks keep most of their old content, so any 16-byte piece of the
// secret counts as a copy left behind. The pieces are kept masked: the scanner's own memory never
// holds the secret it looks for.

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace trelvane::testing {

class ProcessMemoryScan {
  public:
    static constexpr std::size_t kPiece = 16;
    static constexpr std::uint8_t kMask = 0xA5;
    using Piece = std::array<std::uint8_t, kPiece>;

    ProcessMemoryScan() : m_filter(std::size_t{1} << kFilterBits) {}

    // `masked`: the secret's bytes, each XORed with kMask.
    void addMaskedNeedle(const std::vector<std::uint8_t> &masked) {
        for (std::size_t at = 0; at + kPiece <= masked.size(); ++at) {
            Piece piece{};
            std::copy_n(masked.begin() + static_cast<std::ptrdiff_t>(at), kPiece, piece.begin());
            m_pieces.insert(piece);
            std::uint64_t head = 0;
            std::memcpy(&head, piece.data(), sizeof head);
            m_filter[slotOf(head)] = true;
        }
    }

    // Places in the process's memory where a piece of a needle is found.
    int hits() const {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QStringList lines = QString::fromLatin1(maps.readAll()).split('\n');
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        if (mem < 0) {
            return -1;
        }
        std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
        int found = 0;
        for (const QString &line : lines) {
            const QStringList fields = line.simplified().split(' ');
            if (fields.size() < 2 || !fields[1].startsWith('r') || line.contains("[vvar]") ||
                line.contains("[vsyscall]")) {
                continue;
            }
            const QStringList range = fields[0].split('-');
            std::uint64_t begin = range[0].toULongLong(nullptr, 16);
            const std::uint64_t end = range[1].toULongLong(nullptr, 16);
            if (isSanitizerShadow(begin, end) || isLoadedCode(fields)) {
                continue;
            }
            while (begin < end) {
                const std::size_t want = std::min<std::uint64_t>(buffer.size(), end - begin);
                const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(begin));
                if (got <= 0) {
                    break;
                }
                found += hitsIn(buffer.data(), static_cast<std::size_t>(got));
                const auto read = static_cast<std::uint64_t>(got);
                // Overlapping reads, so that a piece across two of them is seen.
                begin += begin + read < end && read > kPiece ? read - (kPiece - 1) : read;
            }
        }
        ::close(mem);
        std::fill(buffer.begin(), buffer.end(), 0);
        return found;
    }

  private:
    static constexpr int kFilterBits = 24;

    // A read-only mapping of a shared library or of the program: code and constants, which the
    // process never writes.
    static bool isLoadedCode(const QStringList &fields) {
        if (fields.size() < 6 || fields[1].contains('w')) {
            return false;
        }
        const QString &path = fields[5];
        return path.contains(QLatin1String(".so")) ||
               path == QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    }

    // AddressSanitizer's shadow of the address space (x86-64): terabytes that only ever hold
    // its bookkeeping, and would take hours to read.
    static bool isSanitizerShadow([[maybe_unused]] std::uint64_t begin,
                                  [[maybe_unused]] std::uint64_t end) {
#if defined(__SANITIZE_ADDRESS__)
        return begin >= 0x00007fff0000ULL && end <= 0x10007fff8000ULL;
#else
        return false;
#endif
    }
    static std::size_t slotOf(std::uint64_t maskedHead) {
        return static_cast<std::size_t>((maskedHead * 0x9E3779B97F4A7C15ULL) >> (64 - kFilterBits));
    }

    int hitsIn(const std::uint8_t *data, std::size_t size) const {
        std::uint64_t mask64 = 0;
        std::memset(&mask64, kMask, sizeof mask64);
        int found = 0;
        for (std::size_t at = 0; at + kPiece <= size; ++at) {
            std::uint64_t head = 0;
            std::memcpy(&head, data + at, sizeof head);
            if (!m_filter[slotOf(head ^ mask64)]) {
                continue;
            }
            Piece piece{};
            for (std::size_t k = 0; k < kPiece; ++k) {
                piece[k] = static_cast<std::uint8_t>(data[at + k] ^ kMask);
            }
            if (m_pieces.count(piece)) {
                ++found;
                at += kPiece - 1;
            }
        }
        return found;
    }

    std::set<Piece> m_pieces;
    std::vector<bool> m_filter;
};

} // namespace trelvane::testing
