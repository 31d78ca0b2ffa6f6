#pragma once
// Looks for secrets in the memory of this process (every readable mapping, through
// /proc/self/mem). Freed heap blocks keep most of their old content, so any 16-byte piece of a
// secret counts as a copy left behind. The pieces are kept masked: the scanner's own memory never
// holds the secret it looks for. One pass looks for every secret (needle) added, and tells them
// apart.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace trelvane::testing {

class ProcessMemoryScan {
  public:
    static constexpr std::size_t kPiece = 16;
    static constexpr std::uint8_t kMask = 0xA5;
    using Piece = std::array<std::uint8_t, kPiece>;

    // A place holding a piece of the needle added as `needle` (0 for the first one added).
    struct Place {
        std::uint64_t address;
        std::size_t needle;
    };

    ProcessMemoryScan() : m_filter((std::size_t{1} << kFilterBits) / 64) {}

    // `masked`: the secret's bytes, each XORed with kMask. Returns the needle's number.
    std::size_t addMaskedNeedle(const std::vector<std::uint8_t> &masked) {
        const std::size_t needle = m_needles++;
        for (std::size_t at = 0; at + kPiece <= masked.size(); ++at) {
            Piece piece{};
            std::copy_n(masked.begin() + static_cast<std::ptrdiff_t>(at), kPiece, piece.begin());
            m_pieces.emplace(piece, needle);
            std::uint64_t head = 0;
            std::memcpy(&head, piece.data(), sizeof head);
            const std::size_t slot = slotOf(head);
            m_filter[slot / 64] |= std::uint64_t{1} << (slot % 64);
        }
        return needle;
    }

    // How many places of the process's memory hold a piece of any needle; -1 when the memory
    // cannot be read.
    int hits() const {
        const std::vector<int> each = hitsPerNeedle();
        if (std::find(each.begin(), each.end(), -1) != each.end()) {
            return -1;
        }
        int all = 0;
        for (const int count : each) {
            all += count;
        }
        return all;
    }

    // The same, for each needle in the order added; all -1 when the memory cannot be read. With
    // TRELVANE_MEMORY_SCAN_DESCRIBE set, each place is told on the error output: its mapping, the
    // thread parked on that stack, the bytes around it and, under AddressSanitizer, where its
    // heap block was made and freed.
    std::vector<int> hitsPerNeedle() const {
        const std::optional<std::vector<Place>> found = places();
        if (!found) {
            return std::vector<int>(m_needles, -1);
        }
        std::vector<int> each(m_needles, 0);
        for (const Place &place : *found) {
            ++each[place.needle];
        }
        describe(*found);
        return each;
    }

    std::optional<std::vector<Place>> places() const {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const QStringList lines = QString::fromLatin1(maps.readAll()).split('\n');
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        if (mem < 0) {
            return std::nullopt;
        }
        const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
        const auto own = reinterpret_cast<std::uint64_t>(buffer.data());
        std::vector<Place> found;
        for (const QString &line : lines) {
            const QStringList fields = line.simplified().split(' ');
            if (fields.size() < 2 || !fields[1].startsWith('r') || line.contains("[vvar]") ||
                line.contains("[vsyscall]")) {
                continue;
            }
            const QStringList range = fields[0].split('-');
            std::uint64_t begin = range[0].toULongLong(nullptr, 16);
            const std::uint64_t end = range[1].toULongLong(nullptr, 16);
            if (isSanitizerShadow(begin, end) || isLoadedCode(fields, program)) {
                continue;
            }
            while (begin < end) {
                const std::size_t want = std::min<std::uint64_t>(buffer.size(), end - begin);
                const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(begin));
                if (got <= 0) {
                    break;
                }
                const std::size_t before = found.size();
                placesIn(buffer.data(), static_cast<std::size_t>(got), begin, found);
                // The scan's own buffer holds what it read last, not a copy the process keeps.
                found.erase(std::remove_if(found.begin() + static_cast<std::ptrdiff_t>(before),
                                           found.end(),
                                           [&](const Place &place) {
                                               return place.address >= own &&
                                                      place.address < own + buffer.size();
                                           }),
                            found.end());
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
    static bool isLoadedCode(const QStringList &fields, const QString &program) {
        if (fields.size() < 6 || fields[1].contains('w')) {
            return false;
        }
        const QString &path = fields[5];
        return path.contains(QLatin1String(".so")) || path == program;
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

    // The loop over every byte of the process: left uninstrumented, it reads only its own buffer.
    __attribute__((no_sanitize("address", "undefined"))) void
    placesIn(const std::uint8_t *data, std::size_t size, std::uint64_t address,
             std::vector<Place> &found) const {
        std::uint64_t mask64 = 0;
        std::memset(&mask64, kMask, sizeof mask64);
        const std::uint64_t *filter = m_filter.data();
        for (std::size_t at = 0; at + kPiece <= size; ++at) {
            std::uint64_t head = 0;
            std::memcpy(&head, data + at, sizeof head);
            const std::size_t slot = slotOf(head ^ mask64);
            if ((filter[slot / 64] & (std::uint64_t{1} << (slot % 64))) == 0) {
                continue;
            }
            Piece piece{};
            for (std::size_t k = 0; k < kPiece; ++k) {
                piece[k] = static_cast<std::uint8_t>(data[at + k] ^ kMask);
            }
            const auto match = m_pieces.find(piece);
            if (match != m_pieces.end()) {
                found.push_back({address + at, match->second});
                at += kPiece - 1;
            }
        }
    }

    static void describe([[maybe_unused]] const std::vector<Place> &places) {
        if (qEnvironmentVariableIsEmpty("TRELVANE_MEMORY_SCAN_DESCRIBE")) {
            return;
        }
        for (const Place &place : places) {
            std::fprintf(stderr, "Piece of needle %zu at %llx:\n", place.needle,
                         static_cast<unsigned long long>(place.address));
#if defined(__SANITIZE_ADDRESS__)
            __asan_describe_address(reinterpret_cast<void *>(place.address));
#endif
            describeThreadAndContext(place.address);
        }
    }

    // Where the address lies (its mapping; the thread whose stack it is, when one is parked there)
    // and the bytes around it, the piece itself masked: for finding who left a copy.
    static void describeThreadAndContext(std::uint64_t address) {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (maps.open(QIODevice::ReadOnly)) {
            for (const QString &line : QString::fromLatin1(maps.readAll()).split('\n')) {
                const QStringList range = line.section(' ', 0, 0).split('-');
                if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= address &&
                    address < range[1].toULongLong(nullptr, 16)) {
                    std::fprintf(stderr, "  map %s (top - 0x%llx)\n", qPrintable(line),
                                 static_cast<unsigned long long>(range[1].toULongLong(nullptr, 16) -
                                                                 address));
                    const std::uint64_t lo = range[0].toULongLong(nullptr, 16);
                    const std::uint64_t hi = range[1].toULongLong(nullptr, 16);
                    const QDir tasks(QStringLiteral("/proc/self/task"));
                    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                        QFile sc(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
                        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
                        if (!sc.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) {
                            continue;
                        }
                        const QStringList f =
                            QString::fromLatin1(sc.readAll()).simplified().split(' ');
                        const QString name = QString::fromLatin1(comm.readAll()).trimmed();
                        if (f.size() >= 8) {
                            const std::uint64_t sp = f[f.size() - 2].toULongLong(nullptr, 16);
                            if (sp >= lo && sp < hi) {
                                std::fprintf(stderr, "  thread %s '%s' sp top - 0x%llx\n",
                                             qPrintable(tid), qPrintable(name),
                                             static_cast<unsigned long long>(hi - sp));
                            }
                        } else {
                            std::fprintf(stderr, "  thread %s '%s' running (%s)\n", qPrintable(tid),
                                         qPrintable(name), qPrintable(f.join(' ')));
                        }
                    }
                }
            }
        }
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        std::uint8_t bytes[256];
        const std::uint64_t from = address - 128;
        if (mem >= 0 && ::pread(mem, bytes, sizeof bytes, static_cast<off_t>(from)) ==
                            static_cast<ssize_t>(sizeof bytes)) {
            for (std::size_t row = 0; row < sizeof bytes; row += 16) {
                std::fprintf(stderr, "  %llx:", static_cast<unsigned long long>(from + row));
                for (std::size_t k = 0; k < 16; ++k) {
                    const bool inPiece = from + row + k >= address && from + row + k < address + 16;
                    if (inPiece) {
                        std::fprintf(stderr, " **");
                    } else {
                        std::fprintf(stderr, " %02x", bytes[row + k]);
                    }
                }
                std::fprintf(stderr, "\n");
            }
        }
        if (mem >= 0) {
            ::close(mem);
        }
    }

    std::map<Piece, std::size_t> m_pieces;
    std::vector<std::uint64_t> m_filter;
    std::size_t m_needles = 0;
};

} // namespace trelvane::testing
