/*
 * Passes each message on to the toast sink, looked up through globalAppRef() at every call, so
 * nothing is kept here between calls.
 */
#include "app/shell/trelvane_notifications.h"

#include "app/shell/app_context.h"

namespace trelvane::app::TrelvaneNotifications {

void info(const QString &text) {
    globalAppRef().toasts().showToast(text, NotificationType::info);
}

void success(const QString &text) {
    globalAppRef().toasts().showToast(text, NotificationType::success);
}

void error(const QString &text) {
    globalAppRef().toasts().showToast(text, NotificationType::error);
}

void lastingSuccess(const QString &text) {
    globalAppRef().toasts().showLastingToast(text, NotificationType::success);
}

void notifyMultiple(const QList<QPair<QString, NotificationType>> &entries) {
    QList<QPair<QString, NotificationType>> ordered;
    for (const auto &entry : entries) {
        // Searching the list built so far, rather than using a sorted map, keeps the order of
        // first appearance: (a, info), (b, error), (a, success) becomes (a, success), (b, error).
        auto same = std::find_if(ordered.begin(), ordered.end(),
                                 [&](const auto &kept) { return kept.first == entry.first; });
        if (same != ordered.end()) {
            same->second = entry.second;
        } else {
            ordered.append(entry);
        }
    }
    globalAppRef().toasts().showToasts(ordered);
}

} // namespace trelvane::app::TrelvaneNotifications
