/*
 * Draws one segment of the vault's tab bar and reports when the user asks for its tab. A click,
 * the Enter key and an assistive technology's press all end in the activated signal. The segment
 * does not select itself: its look changes when its owner calls setSelected. The accessible class
 * reads the selection back from the segment, so what is announced agrees with what is drawn.
 */
#include "app/features/vault/vault_tab.h"

#include "app/theme/trelvane_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace trelvane::app {
namespace {

// Used for the icon and for placing the dot at its corner, so the two move together.
constexpr int kIconSize = 24;

// Assistive technologies see a page tab, selected when its tab is shown; pressing it shows its
// tab as a click does.
class VaultTabAccessible : public QAccessibleWidget {
  public:
    explicit VaultTabAccessible(VaultTabSegment *segment)
        : QAccessibleWidget(segment, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = segment()->isSelected();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) {
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        if (actionName == pressAction()) {
            // Pressing the tab already shown does nothing, and the return keeps the base class
            // from also clicking the button.
            if (widget()->isEnabled() && !segment()->isSelected()) {
                emit segment()->activated(segment()->tab());
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

  private:
    // The cast holds because the constructor accepts only a VaultTabSegment.
    VaultTabSegment *segment() const { return static_cast<VaultTabSegment *>(widget()); }
};

QAccessibleInterface *vaultTabAccessible(const QString &, QObject *object) {
    if (auto *segment = qobject_cast<VaultTabSegment *>(object)) {
        return new VaultTabAccessible(segment);
    }
    // Null tells Qt that this factory does not handle the object, so it looks for another
    // interface.
    return nullptr;
}

} // namespace

QString vaultTabTitle(VaultTab tab) {
    switch (tab) {
    case VaultTab::credentials:
        return VaultTabSegment::tr("Credentials");
    case VaultTab::payment:
        return VaultTabSegment::tr("Payment");
    case VaultTab::devices:
        return VaultTabSegment::tr("Synchronized devices");
    // Contacts leave the switch for the final return, so the function gives a title on every path
    // without a default case.
    case VaultTab::contacts:
        break;
    }
    return VaultTabSegment::tr("Trusted contacts");
}

const SvgGenImage &vaultTabIcon(VaultTab tab) {
    switch (tab) {
    case VaultTab::credentials:
        return Assets::icons::keys;
    case VaultTab::payment:
        return Assets::icons::creditCard;
    case VaultTab::devices:
        return Assets::icons::devices;
    case VaultTab::contacts:
        break;
    }
    return Assets::icons::users;
}

VaultTabSegment::VaultTabSegment(VaultTab tab, QWidget *parent) : QToolButton(parent), m_tab(tab) {
    // The static initialiser runs once per process, so the factory is installed with the first
    // segment and not again for each.
    static const bool accessible = [] {
        QAccessible::installFactory(vaultTabAccessible);
        return true;
    }();
    (void)accessible;
    // Indexed by the tab's enum value: the names must keep the order of VaultTab, and a new tab
    // needs a name here.
    static const char *const kNames[] = {"vaultTabCredentials", "vaultTabPayment",
                                         "vaultTabDevices", "vaultTabContacts"};
    setObjectName(QString::fromLatin1(kNames[static_cast<int>(tab)]));
    setToolTip(vaultTabTitle(tab));
    setAccessibleName(vaultTabTitle(tab));
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setAutoRaise(true);
    setIconSize(QSize(kIconSize, kIconSize));
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, [this] { emit activated(m_tab); });
    setSelected(false);
}

void VaultTabSegment::setSelected(bool selected) {
    const bool changed = selected != m_selected;
    m_selected = selected;
    // Done even when the selection is unchanged: clicking the selected tab makes the checkable
    // button uncheck itself, and this call checks it again.
    setChecked(selected);
    setFocusPolicy(selected ? Qt::NoFocus : Qt::StrongFocus);
    setStyleSheet(selected ? QStringLiteral("QToolButton { background: %1; border: none; "
                                            "border-radius: 6px; }")
                                 .arg(colors::primary.name())
                           : QStringLiteral("QToolButton { background: transparent; border: none; "
                                            "border-radius: 6px; } QToolButton:focus { "
                                            "background: #DCE6F2; }"));
    refreshIcon();
    // The event names the state that changed, not its new value. Listeners read that from
    // isSelected, so m_selected is set beforehand.
    if (changed && QAccessible::isActive()) {
        QAccessible::State states;
        states.selected = true;
        QAccessibleStateChangeEvent event(this, states);
        QAccessible::updateAccessibility(&event);
    }
}

void VaultTabSegment::setDotShown(bool shown) {
    if (shown == m_dot) {
        return;
    }
    m_dot = shown;
    update();
}

void VaultTabSegment::refreshIcon() {
    // The colour is part of the rendered image, so the icon is made again for each selection:
    // white on the filled background, else the primary colour.
    setIcon(QIcon(vaultTabIcon(m_tab).svg(QSize(kIconSize, kIconSize),
                                          m_selected ? QColor(Qt::white) : colors::primary,
                                          devicePixelRatioF())));
}

void VaultTabSegment::keyPressEvent(QKeyEvent *event) {
    if (!m_selected && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // The signal's receivers may delete this segment, so it is checked before the focus moves
        // on. The move is needed because a selected segment no longer accepts focus.
        QPointer<VaultTabSegment> self = this;
        emit activated(m_tab);
        if (self) {
            focusNextChild();
        }
        return;
    }
    QToolButton::keyPressEvent(event);
}

void VaultTabSegment::paintEvent(QPaintEvent *event) {
    // The button is painted first, so that the dot lies on top of the icon.
    QToolButton::paintEvent(event);
    if (!m_dot) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::accent);
    const QPoint iconCentre = rect().center();
    // Centred on the icon's top right corner: in a segment of 100 by 40 the centre is (49, 19), so
    // the dot sits at (61, 7) with a radius of 4.5.
    painter.drawEllipse(QPointF(iconCentre.x() + kIconSize / 2.0, iconCentre.y() - kIconSize / 2.0),
                        4.5, 4.5);
}

} // namespace trelvane::app
