#pragma once
// The route stack: one page shown at a time, the home page at the bottom for the whole run.
//
// Programmatic operations (push, pop, popUntil, popToRoot, removeByType) always act. A back
// request of the user (Escape, the mouse's back button, a page's back arrow) goes through
// maybePop, which the loading overlay, an open layer and the page itself may refuse.

#include "app/shell/completion.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace trelvane::app {

class LayerHost;
class LoadingNotifier;

// A page of the route stack.
class Screen : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    // Asked before a back request of the user pops this page; false keeps it (the page may then
    // say why, for example in a dialog).
    virtual bool mayPop() { return true; }
};

class Navigator : public QStackedWidget {
    Q_OBJECT
  public:
    Navigator(LayerHost &layers, LoadingNotifier &loading, QWidget *parent);
    ~Navigator() override;

    // The home page; set once, never popped.
    void setRoot(Screen *root);

    void push(Screen *page);
    // Pushes `page` and waits until it leaves the stack: the result it was popped with, or no
    // result (an invalid QVariant) when it left any other way.
    QCoro::Task<QVariant> pushForResult(Screen *page);

    // Pops the top page (never the home page), giving `result` to whoever pushed it for one.
    bool pop(const QVariant &result = QVariant());
    // Pops until `keep` holds for the top page, or only the home page is left.
    void popUntil(const std::function<bool(Screen *)> &keep);
    // Closes every layer, then pops every page above the home page.
    void popToRoot();
    // Removes every page (never the home page) of type T, wherever it stands.
    template <typename T> int removeByType() {
        return removeIf([](Screen *page) { return qobject_cast<T *>(page) != nullptr; });
    }
    int removeIf(const std::function<bool(Screen *)> &matches);

    // A back request of the user: closes the top dismissible layer, or pops the top page when
    // nothing refuses. False when refused or when there was nothing to pop.
    bool maybePop();

    Screen *current() const;
    Screen *root() const;
    // The pages, the home page first.
    QList<Screen *> pages() const;
    // Whether `widget` is still part of the interface: a page on the stack or a widget inside
    // one; a widget outside every page (in a layer, say) counts while it exists. False for null.
    bool shows(const QWidget *widget) const;
    template <typename T> T *find() const {
        for (Screen *page : pages()) {
            if (auto *match = qobject_cast<T *>(page)) {
                return match;
            }
        }
        return nullptr;
    }

  signals:
    void pushed(trelvane::app::Screen *page);
    void popped(trelvane::app::Screen *page);

  private:
    struct Route {
        QPointer<Screen> page;
        std::shared_ptr<Completion<QVariant>> result;
    };

    void remove(std::size_t index, const QVariant &result);

    LayerHost &m_layers;
    LoadingNotifier &m_loading;
    std::vector<Route> m_routes;
};

} // namespace trelvane::app
