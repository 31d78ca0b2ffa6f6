#pragma once
// Secrets (passwords, keys, decrypted content) are zeroed where they lie before their memory is
// let go: a freed block keeps its old content until it is used again. Qt's texts share their
// characters between copies: only the last holder may zero them, as zeroing shared characters
// would change what the other holders read. So each wipe below zeroes what it holds alone and
// only lets go of what it shares; wipeWhenReleased waits for the other holders to let go.

#include "utils/strict_json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace trelvane::secret {

// Zeroes the characters the text holds, spare capacity included, when it is their only holder,
// then empties it.
void wipe(QString &text);
void wipe(std::optional<QString> &text);
void wipe(QByteArray &bytes);
void wipe(std::string &text);
void zero(void *data, std::size_t size);

// Zeroes the stack beneath the caller's frame. Libraries keep buffers of their own there that they
// do not clear (libsodium's secret box leaves the first bytes of each message it seals or opens),
// and a worker thread's stack outlives the thread in the C library's cache of stacks. Clears the
// vector registers too: their last contents are written beneath the frame of whatever next saves
// them all.
void zeroStackBeneath();
// The same, deep enough for a whole job of a worker thread: the pool keeps the thread parked
// on that stack for a while, and what its jobs left there stays until another job writes over it.
void zeroWorkerStackBeneath();

// Wipes its text (QString, QByteArray, std::string) when it goes out of scope, however the scope
// is left.
template <class T> class WipedOnExit {
  public:
    explicit WipedOnExit(T &text) : m_text(text) {}
    ~WipedOnExit() { wipe(m_text); }
    WipedOnExit(const WipedOnExit &) = delete;
    WipedOnExit &operator=(const WipedOnExit &) = delete;

  private:
    T &m_text;
};

// Every text value a JSON value holds zeroed where it lies; the value is null afterwards.
void wipeTexts(Json &value);

// The text's characters zeroed as soon as nothing else holds them: at once when `texts` are their
// only holders, else on later turns of the event loop for a few seconds (a screen that showed them
// goes away after its last event), after which they are let go as they are.
void wipeWhenReleased(QList<QString> texts);

// An allocator whose blocks are zeroed before they are freed, so that a growing text leaves no
// copy of what it held in the blocks it outgrew.
template <class T> struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U> WipingAllocator(const WipingAllocator<U> &) noexcept {}
    T *allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T *block, std::size_t count) noexcept {
        zero(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }
    template <class U> bool operator==(const WipingAllocator<U> &) const noexcept { return true; }
};

// UTF-8 text of secrets (decrypted content, serialised records), zeroed as it grows and when it
// goes.
using Text = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// `value` written as compact JSON at the end of `out`, with no copy of it elsewhere.
void appendJson(Text &out, const Json &value);

} // namespace trelvane::secret
