#pragma once
// The copy button: copies its value through copyToClipboard, which tells the user with a toast.
// Without a label text it is an icon button whose tooltip is "Copy " and the label; with one, a
// raised button showing the copy icon and that text.

#include <QPushButton>
#include <QString>

#include <optional>

namespace trelvane::app {

class ClipboardButton : public QPushButton {
    Q_OBJECT
  public:
    static constexpr int kIconSize = 20;

    // `label` names the value in the interface language ("Password"); an absent value copies
    // nothing.
    ClipboardButton(std::optional<QString> value, const QString &label, bool sensitive,
                    std::optional<QString> labelText = std::nullopt, QWidget *parent = nullptr);

    void setValue(std::optional<QString> value) { m_value = std::move(value); }
    const QString &label() const { return m_label; }

  private:
    std::optional<QString> m_value;
    QString m_label;
    bool m_sensitive;
};

} // namespace trelvane::app
