#pragma once
// The tabs of the vault screen and one segment of its tab bar.

#include "app/theme/assets.h"

#include <QToolButton>

namespace trelvane::app {

enum class VaultTab { credentials, payment, devices, contacts };

// The tab's title, translated.
QString vaultTabTitle(VaultTab tab);
const SvgGenImage &vaultTabIcon(VaultTab tab);

// One segment: the tab's icon (white when selected, dark blue otherwise) with its title as
// tooltip, and an orange attention dot on the icon. Only a segment that is not selected takes
// the keyboard focus; Enter on it selects its tab and moves the focus on.
class VaultTabSegment : public QToolButton {
    Q_OBJECT
  public:
    VaultTabSegment(VaultTab tab, QWidget *parent = nullptr);

    VaultTab tab() const { return m_tab; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setDotShown(bool shown);
    bool dotShown() const { return m_dot; }

  signals:
    void activated(trelvane::app::VaultTab tab);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    void refreshIcon();

    VaultTab m_tab;
    bool m_selected = false;
    bool m_dot = false;
};

} // namespace trelvane::app
