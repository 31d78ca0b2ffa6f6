#pragma once
// The show/hide button of secret fields, over a boolean shared with the field: true means the
// text is hidden. A press inverts it; the field that follows the same notifier hides or shows its
// text.

#include <QObject>
#include <QPushButton>
#include <QString>

#include <optional>

namespace trelvane::app {

class BoolNotifier : public QObject {
    Q_OBJECT
  public:
    explicit BoolNotifier(bool value, QObject *parent = nullptr)
        : QObject(parent), m_value(value) {}

    bool value() const { return m_value; }
    // Emits changed only when the value changes.
    void setValue(bool value) {
        if (value == m_value) {
            return;
        }
        m_value = value;
        emit changed(value);
    }

  signals:
    void changed(bool value);

  private:
    bool m_value;
};

class ObscureTextButton : public QPushButton {
    Q_OBJECT
  public:
    // While hidden: the open eye and "Show <label>"; while shown: the crossed eye and "Hide
    // <label>"; no tooltip without a label.
    ObscureTextButton(BoolNotifier *hidden, int iconSize = 24,
                      std::optional<QString> label = std::nullopt, QWidget *parent = nullptr);

  private:
    void refresh();

    BoolNotifier *m_hidden;
    std::optional<QString> m_label;
};

} // namespace trelvane::app
