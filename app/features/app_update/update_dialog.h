#pragma once
// The update dialog: a new version is available, or (blocking) the running version is no longer
// allowed. "UPDATE" opens the maker's download page in the browser and the dialog stays open;
// "LATER", only when not blocking, closes it. A blocking dialog cannot be left: Escape, back and
// a click outside do nothing.

#include "app/shell/layer_host.h"

#include <qcoro/qcorotask.h>

namespace trelvane::app {

class ForceAppUpdateDialog : public DialogLayer {
    Q_OBJECT
  public:
    ForceAppUpdateDialog(const QString &currentVersion, const QString &expectedVersion,
                         bool isBlocking, QWidget *parent = nullptr);

    bool isBlocking() const { return m_blocking; }

  private:
    bool m_blocking;
};

// Opens the dialog above the others and completes when it closes. `owner`: see LayerHost::open.
QCoro::Task<void> showAppUpdateDialog(LayerHost &layers, QString currentVersion,
                                      QString expectedVersion, bool isBlocking,
                                      QWidget *owner = nullptr);

} // namespace trelvane::app
