#include "utils/secret_wipe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <sodium.h>

#include <array>
#include <chrono>
#include <new>
#include <vector>

namespace trelvane::secret {

void zero(void *data, std::size_t size) {
    if (data != nullptr && size > 0) {
        sodium_memzero(data, size);
    }
}

namespace {

// A thread's vector registers keep what its last vector code read or wrote (a cipher's last
// blocks, a copy's last bytes) while it goes on or waits; the next save of all registers (a
// signal delivered to it, the dynamic linker binding a function on its first call) writes them
// beneath its frame, where nothing zeroes them any more. All of them are the caller's to save
// under this platform's calling convention: a call may clear them.
__attribute__((noinline)) void clearVectorRegisters() {
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    if (avx) {
        // The whole of registers 0 to 15, the bits above 256 of AVX-512 processors included.
        asm volatile("vzeroall" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                           "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    } else {
        asm volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
                     "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                     "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
                     "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                     "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\t"
                     "pxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                           "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    }
    if (avx512) {
        // The C library's copies use registers 16 to 31 on these processors.
        asm volatile("vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
                     "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
                     "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
                     "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
                     "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
                     "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
                     "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
                     "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::
                         : "memory");
    }
#endif
}

} // namespace

// Not inlined, so that its frame lies where the callee frames of its caller lay; left
// uninstrumented, so that the array is on the thread's own stack.
__attribute__((noinline, no_sanitize("address"))) void zeroStackBeneath() {
    // Far deeper than the library calls it follows go.
    constexpr std::size_t kDepth = 4096;
    unsigned char below[kDepth];
    sodium_memzero(below, sizeof below);
    // The compiler may not drop the zeroing of an array that is read afterwards.
    asm volatile("" : : "r"(below) : "memory");
    clearVectorRegisters();
}

__attribute__((noinline, no_sanitize("address"))) void zeroWorkerStackBeneath() {
    constexpr std::size_t kDepth = 64 * 1024;
    unsigned char below[kDepth];
    sodium_memzero(below, sizeof below);
    // The compiler may not drop the zeroing of an array that is read afterwards.
    asm volatile("" : : "r"(below) : "memory");
    clearVectorRegisters();
}

void wipe(QString &text) {
    // A text of the program's constants has no block of its own (and none to write to).
    if (text.isDetached() && text.capacity() > 0) {
        // data() does not reallocate a text that is its characters' only holder.
        zero(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    }
    text = QString();
}

void wipe(std::optional<QString> &text) {
    if (text) {
        wipe(*text);
        text.reset();
    }
}

void wipe(QByteArray &bytes) {
    if (bytes.isDetached() && bytes.capacity() > 0) {
        zero(bytes.data(), static_cast<std::size_t>(bytes.capacity()));
    }
    bytes = QByteArray();
}

void wipe(std::string &text) {
    zero(text.data(), text.capacity());
    text.clear();
    text.shrink_to_fit();
}

void wipeTexts(Json &value) {
    // Depth first without recursion: decoded values may nest as deep as the reader allows.
    std::vector<Json *> pending{&value};
    while (!pending.empty()) {
        Json *current = pending.back();
        pending.pop_back();
        if (current->is_string()) {
            wipe(current->get_ref<std::string &>());
        } else if (current->is_array()) {
            for (Json &element : *current) {
                pending.push_back(&element);
            }
        } else if (current->is_object()) {
            // Member names are the format's, not the user's: only values are secret.
            for (auto &member : current->items()) {
                pending.push_back(&member.value());
            }
        }
    }
    value = nullptr;
}

namespace {

// Wipes the texts held by nobody else (or holding nothing) and drops them; keeps the others.
void wipeAlone(QList<QString> &texts) {
    for (qsizetype i = texts.size(); i-- > 0;) {
        if (texts[i].isDetached() || texts[i].capacity() == 0) {
            wipe(texts[i]);
            texts.removeAt(i);
        }
    }
}

// Holds texts let go of by their owner until nothing else holds them, checking at growing
// intervals; deleted with the application at the latest.
class ReleasedSecrets : public QObject {
  public:
    ReleasedSecrets(QList<QString> texts, QObject *parent)
        : QObject(parent), m_texts(std::move(texts)) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReleasedSecrets::check);
        m_timer.start(0);
    }
    ~ReleasedSecrets() override {
        for (QString &text : m_texts) {
            wipe(text);
        }
    }

  private:
    // After 0, 10, 50, 250 ms, 1 s and 5 s.
    static constexpr std::array<int, 5> kNextDelaysMs{10, 50, 250, 1000, 5000};

    void check() {
        wipeAlone(m_texts);
        if (m_texts.isEmpty() || m_round == kNextDelaysMs.size()) {
            deleteLater();
            return;
        }
        m_timer.start(kNextDelaysMs[m_round++]);
    }

    QList<QString> m_texts;
    QTimer m_timer;
    std::size_t m_round = 0;
};

} // namespace

void wipeWhenReleased(QList<QString> texts) {
    wipeAlone(texts);
    if (texts.isEmpty()) {
        return;
    }
    if (QCoreApplication *application = QCoreApplication::instance()) {
        new ReleasedSecrets(std::move(texts), application);
        return;
    }
    for (QString &text : texts) {
        wipe(text);
    }
}

void appendJson(Text &out, const Json &value) {
    using Serializer = nlohmann::detail::serializer<Json>;
    // The serializer's own buffers hold pieces of what it wrote: zeroed with it.
    alignas(Serializer) std::array<unsigned char, sizeof(Serializer)> storage;
    auto *serializer = new (storage.data()) Serializer(
        nlohmann::detail::output_adapter<char, Text>(out), ' ', Json::error_handler_t::replace);
    try {
        serializer->dump(value, false, false, 0);
    } catch (...) {
        serializer->~Serializer();
        zero(storage.data(), storage.size());
        throw;
    }
    serializer->~Serializer();
    zero(storage.data(), storage.size());
}

} // namespace trelvane::secret
