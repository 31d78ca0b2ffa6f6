#pragma once
// One selectable option of a creation step: a radio button beside a card holding the option's
// content. Tapping either chooses the option; the chosen card is framed in dark blue.

#include <QFrame>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QRadioButton;

namespace trelvane::app {

// The part that does not depend on the option's value type.
class VaultSetupCard : public QFrame {
    Q_OBJECT
  public:
    // `label`: the option's name for assistive technology (what a person reads on the card).
    VaultSetupCard(const QString &label, QWidget *content, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    QRadioButton *radio() const { return m_radio; }
    QWidget *content() const { return m_content; }

  signals:
    void tapped();

  protected:
    void setSelected(bool selected);
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void showSelected();

    QRadioButton *m_radio;
    QWidget *m_content;
    bool m_selected = false;
};

// `T`: the value type of the group of options.
template <typename T> class VaultSetupRadio : public VaultSetupCard {
  public:
    using OnChanged = std::function<void(std::optional<T>)>;

    VaultSetupRadio(T value, T groupValue, OnChanged onChanged, const QString &label,
                    QWidget *content, QWidget *parent = nullptr)
        : VaultSetupCard(label, content, parent), m_value(std::move(value)),
          m_onChanged(std::move(onChanged)) {
        setGroupValue(std::move(groupValue));
        connect(this, &VaultSetupCard::tapped, this, [this] {
            if (m_onChanged) {
                m_onChanged(m_value);
            }
        });
    }

    const T &value() const { return m_value; }
    // The group's current value: the card is selected when it is its own.
    void setGroupValue(T groupValue) { setSelected(groupValue == m_value); }

  private:
    T m_value;
    OnChanged m_onChanged;
};

// Keeps the group's value and tells each of its options; a change to no value is ignored.
template <typename T> class VaultSetupGroup {
  public:
    explicit VaultSetupGroup(T initial) : m_value(std::move(initial)) {}

    const T &value() const { return m_value; }
    void add(VaultSetupRadio<T> *option) { m_options.push_back(option); }
    void change(std::optional<T> value) {
        if (!value) {
            return;
        }
        m_value = std::move(*value);
        for (VaultSetupRadio<T> *option : m_options) {
            option->setGroupValue(m_value);
        }
    }

  private:
    T m_value;
    std::vector<VaultSetupRadio<T> *> m_options;
};

} // namespace trelvane::app
