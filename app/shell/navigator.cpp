/*
 * Keeps a vector of routes in step with the stacked widget: the back of the vector is the page on
 * show, index 0 the home page. Pushing appends a route, with a completion when the caller waits
 * for a result. The popping methods go through remove, which brings up the page beneath, schedules
 * the old one for deletion, announces it and resumes the waiter. A user's back request enters by
 * maybePop, which asks the overlay, the layers and the page first.
 */
#include "app/shell/navigator.h"

#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"

#include <algorithm>

namespace trelvane::app {

Navigator::Navigator(LayerHost &layers, LoadingNotifier &loading, QWidget *parent)
    : QStackedWidget(parent), m_layers(layers), m_loading(loading) {
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator() {
    // Whoever waits for a page's result resumes, with none, once every page is gone.
    std::vector<Route> routes = std::move(m_routes);
    // Emptied explicitly, so code that runs while the pages are deleted finds no routes: current()
    // and root() give null.
    m_routes.clear();
    for (auto &route : routes) {
        delete route.page.data();
    }
    for (auto &route : routes) {
        if (route.result) {
            route.result->complete(QVariant());
        }
    }
}

void Navigator::setRoot(Screen *root) {
    Q_ASSERT(m_routes.empty());
    m_routes.push_back({root, nullptr});
    addWidget(root);
    setCurrentWidget(root);
    emit pushed(root);
}

void Navigator::push(Screen *page) {
    m_routes.push_back({page, nullptr});
    addWidget(page);
    setCurrentWidget(page);
    emit pushed(page);
}

QCoro::Task<QVariant> Navigator::pushForResult(Screen *page) {
    auto result = Completion<QVariant>::make();
    m_routes.push_back({page, result});
    addWidget(page);
    setCurrentWidget(page);
    emit pushed(page);
    // The route and this coroutine share the completion, so it outlives the route that remove or
    // the destructor drops.
    co_return co_await result->wait();
}

bool Navigator::pop(const QVariant &result) {
    if (m_routes.size() <= 1) {
        return false;
    }
    remove(m_routes.size() - 1, result);
    return true;
}

void Navigator::popUntil(const std::function<bool(Screen *)> &keep) {
    while (m_routes.size() > 1 && !keep(m_routes.back().page)) {
        remove(m_routes.size() - 1, QVariant());
    }
}

void Navigator::popToRoot() {
    m_layers.closeAll();
    while (m_routes.size() > 1) {
        remove(m_routes.size() - 1, QVariant());
    }
}

int Navigator::removeIf(const std::function<bool(Screen *)> &matches) {
    int removed = 0;
    for (std::size_t i = m_routes.size(); i-- > 1;) {
        // The size is checked again because `matches` or a handler of popped may itself pop pages:
        // with four pages, i runs 3, 2, 1, and an index no longer in the stack is skipped.
        if (i < m_routes.size() && matches(m_routes[i].page)) {
            remove(i, QVariant());
            ++removed;
        }
    }
    return removed;
}

bool Navigator::maybePop() {
    if (m_loading.isLoading()) {
        return false;
    }
    if (m_layers.top()) {
        // Read before dismissTop, which may take the layer away. A layer that is not dismissible
        // refuses the request, and the page beneath stays.
        const bool dismissible = m_layers.top()->isDismissible();
        m_layers.dismissTop();
        return dismissible;
    }
    if (m_routes.size() <= 1 || !m_routes.back().page->mayPop()) {
        return false;
    }
    return pop();
}

void Navigator::remove(std::size_t index, const QVariant &result) {
    // Callers pass an index of 1 or more, so a page is left to show. The route leaves the vector
    // before popped is emitted, so handlers see the new stack. Taking out index 1 of three leaves
    // the top page current.
    Route route = std::move(m_routes[index]);
    m_routes.erase(m_routes.begin() + static_cast<std::ptrdiff_t>(index));
    // The page beneath comes up while the leaving one is still in the stack: the focus goes back
    // to the control it had there, instead of wherever the focus chain leads from a hidden page.
    setCurrentWidget(m_routes.back().page);
    if (route.page) {
        removeWidget(route.page);
        route.page->hide();
        // Deleted later: the pop may come from one of the page's own buttons.
        route.page->deleteLater();
    }
    emit popped(route.page);
    if (route.result) {
        route.result->complete(result);
    }
}

Screen *Navigator::current() const {
    return m_routes.empty() ? nullptr : m_routes.back().page.data();
}

Screen *Navigator::root() const {
    return m_routes.empty() ? nullptr : m_routes.front().page.data();
}

QList<Screen *> Navigator::pages() const {
    QList<Screen *> pages;
    for (const auto &route : m_routes) {
        if (route.page) {
            pages.append(route.page);
        }
    }
    return pages;
}

bool Navigator::shows(const QWidget *widget) const {
    for (const QWidget *inside = widget; inside != nullptr; inside = inside->parentWidget()) {
        // The nearest page decides: a removed page awaiting deletion is off the routes, so its
        // widgets count as gone.
        if (const auto *page = qobject_cast<const Screen *>(inside)) {
            return std::any_of(m_routes.begin(), m_routes.end(),
                               [page](const Route &route) { return route.page == page; });
        }
    }
    return widget != nullptr;
}

} // namespace trelvane::app
