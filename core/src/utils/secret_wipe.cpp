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

// Not inlined, so that its frame lies where the callee frames of its caller lay; left
// uninstrumented, so that the array is on the thread's own stack.
__attribute__((noinline, no_sanitize("address"))) void zeroStackBeneath() {
    // Far deeper than the library calls it follows go.
    constexpr std::size_t kDepth = 4096;
    unsigned char below[kDepth];
    sodium_memzero(below, sizeof below);
    // The compiler may not drop the zeroing of an array that is read afterwards.
    asm volatile("" : : "r"(below) : "memory");
}

__attribute__((noinline, no_sanitize("address"))) void zeroWorkerStackBeneath() {
    constexpr std::size_t kDepth = 64 * 1024;
    unsigned char below[kDepth];
    sodium_memzero(below, sizeof below);
    // The compiler may not drop the zeroing of an array that is read afterwards.
    asm volatile("" : : "r"(below) : "memory");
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
