#pragma once
// Keeps the keyboard focus of the window on a control a person can see and use.
//
// When the focused control goes away (a deleted row, a closed layer, a popped page, the loading
// overlay hidden after what it covered was removed) the focus moves to the nearest control still
// there: the page's or layer's own last control when it is still shown, else the first control
// inside the nearest surviving container of the lost one (the list of a deleted row), else the
// first control of the top layer or of the current page. A page that comes to the top without
// the focus gets it the same way. Scroll areas are never focus stops themselves (they have no
// name to announce): the controls inside them are.

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace trelvane::app {

class LayerHost;
class Navigator;

class FocusKeeper : public QObject {
    Q_OBJECT
  public:
    FocusKeeper(QWidget &window, Navigator &navigator, LayerHost &layers, QWidget &overlay);
    ~FocusKeeper() override;

    // The first control inside `scope` that Tab reaches: shown, enabled and taking the focus by
    // Tab. Null when there is none.
    static QWidget *firstControl(QWidget *scope);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void onFocusChanged(QWidget *old, QWidget *now);
    void scheduleCheck();
    // Moves the focus when it is nowhere, on a hidden or disabled widget, or beneath the top.
    void check();
    // Where the focus belongs now: the top layer, else the current page.
    QWidget *scope() const;
    bool holdsFocusWell(QWidget *focus) const;
    // The control to focus inside `scope`, or null.
    QWidget *replacement(QWidget *scope) const;

    QWidget &m_window;
    QPointer<Navigator> m_navigator;
    QPointer<LayerHost> m_layers;
    QPointer<QWidget> m_overlay;
    // The last focused widget and its containers, nearest first: one trail for the pages, one
    // for the layers.
    std::vector<QPointer<QWidget>> m_pageTrail;
    std::vector<QPointer<QWidget>> m_layerTrail;
    bool m_checkPending = false;
};

} // namespace trelvane::app
