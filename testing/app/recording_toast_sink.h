#pragma once
// A toast sink for tests: keeps every toast asked for instead of drawing it.

#include "app/shell/trelvane_notifications.h"

#include <QList>
#include <QPair>
#include <QString>

namespace trelvane::testing {

class RecordingToastSink : public app::ToastSink {
  public:
    struct Toast {
        QString text;
        app::NotificationType type;
        bool operator==(const Toast &) const = default;
    };

    void showToast(const QString &text, app::NotificationType type) override {
        shown.clear();
        shown.append({text, type});
        all.append({text, type});
    }
    void showToasts(const QList<QPair<QString, app::NotificationType>> &entries) override {
        for (const auto &entry : entries) {
            shown.append({entry.first, entry.second});
            all.append({entry.first, entry.second});
        }
    }

    // What would be on screen now (no timer runs here), oldest first.
    QList<Toast> shown;
    // Every toast ever asked for, in order.
    QList<Toast> all;
};

} // namespace trelvane::testing
