#pragma once
// The one copy operation of copy buttons and item tiles, and the current vault's preference for
// protected copies.
//
// A sensitive value goes to the host's protected clipboard (marked for clipboard managers as a
// secret, and wiped after 45 seconds unless the vault's preference is off, or unless the clipboard
// no longer holds it); any other value goes to the ordinary clipboard.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

// The context of the copy's texts.
class ClipboardCopy {
    Q_DECLARE_TR_FUNCTIONS(trelvane::app::ClipboardCopy)
};

// Copies `value` and tells the user with a toast: "<label> copied to clipboard", or the error
// "Could not copy content to clipboard.: <reason>". No value: nothing happens, no toast. The
// decision to wipe is the current vault's preference, read at the moment of the copy. Never
// raises. The interface language is that of the installed translators.
QCoro::Task<void> copyToClipboard(std::optional<QString> value, QString label, bool sensitive);

// The stored preference of one vault, by index (absent means on).
struct SecureClipboardSetting {
    std::function<QCoro::Task<bool>(std::int64_t)> read;
    std::function<QCoro::Task<void>(std::int64_t, bool)> write;

    // The settings store of `core`.
    static SecureClipboardSetting of(CoreContext &core);
};

// The preference of the vault that was current when the holder was built: on at first, then the
// stored value once read, which is written back once. The vault index is taken once, at
// construction, and used for both the read and every write, so a read that answers after the
// user opened another vault never lands in that other vault's setting.
class ShouldUseSecureClipboard : public QObject {
    Q_OBJECT
  public:
    // The current vault of the running application, its settings store.
    explicit ShouldUseSecureClipboard(QObject *parent = nullptr);
    ShouldUseSecureClipboard(std::int64_t vaultIndex, SecureClipboardSetting setting,
                             QObject *parent = nullptr);

    std::int64_t vaultIndex() const { return m_vaultIndex; }
    bool value() const { return m_value; }
    // Stores `value` for this holder's vault (without waiting) and shows it.
    void setValue(bool value);

  signals:
    void changed(bool value);

  private:
    QCoro::Task<void> load();

    std::int64_t m_vaultIndex;
    SecureClipboardSetting m_setting;
    bool m_value = true;
};

// Device-integrity flags: fixed at start-up; a desktop is never a rooted phone, so the warning
// sheet is never shown and every integrity check passes.
namespace deviceIntegrity {
inline constexpr bool isJailbroken = false;
inline constexpr bool showJailbreakWarning = false;
} // namespace deviceIntegrity

} // namespace trelvane::app
