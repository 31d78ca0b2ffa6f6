#pragma once
// Dialogs and bottom sheets are layers inside the main window, over a scrim, never top-level
// windows: the loading overlay and the toasts stay above them, a click outside closes them, and
// returning to the vault list closes them all.
//
// The host owns every layer. A flow that awaits a layer always resumes: with the answer given to
// Layer::finish, or with no answer (an invalid QVariant) when the layer is dismissed (Escape, a
// click outside), closed from outside (closeAll, close) or when the widget that opened it goes
// away. The host completes that answer before it deletes the layer. Screens never delete a layer
// themselves.

#include "app/shell/completion.h"

#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace trelvane::app {

// The dialogs' scrim and the loading overlay disable what they cover, so that neither a click nor
// an assistive technology's action reaches it. `cover` names who covers: a widget under several
// covers comes back only when the last one goes, with the enabled state it had before the first.
void cover(QWidget *widget, const char *by);
void uncover(QWidget *widget, const char *by);

class Layer : public QFrame {
    Q_OBJECT
  public:
    enum class Kind { dialog, sheet };

    explicit Layer(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Dismissible layers (the default) close with no answer on Escape and on a click outside.
    bool isDismissible() const { return m_dismissible; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    // Closes the layer with `answer`.
    void finish(const QVariant &answer);

  signals:
    void finishRequested(const QVariant &answer);
    void dismissRequested();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    Kind m_kind;
    bool m_dismissible = true;
};

// A dialog made of a title, a content area and a row of buttons on the right, each closing the
// dialog with its answer. Button labels show in upper case.
class DialogLayer : public Layer {
    Q_OBJECT
  public:
    explicit DialogLayer(const QString &title, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return m_content; }
    // A plain-text paragraph of the content.
    QLabel *addMessage(const QString &text);
    QPushButton *addButton(const QString &label, const QVariant &answer, const QString &objectName,
                           const char *variant = "text");

  private:
    QVBoxLayout *m_content;
    QHBoxLayout *m_buttons;
};

class LayerHost : public QWidget {
    Q_OBJECT
  public:
    explicit LayerHost(QWidget *parent);
    // What lies beneath the layers: disabled while one is open.
    void setCovered(QWidget *covered) { m_covered = covered; }
    ~LayerHost() override;

    // Shows `layer` above the others and waits for its answer. `owner`, when given, is the widget
    // whose flow awaits: when it goes away the layer closes with no answer.
    QCoro::Task<QVariant> open(Layer *layer, QWidget *owner = nullptr);

    // Closes `layer` with no answer.
    void close(Layer *layer);
    // Closes every layer with no answer, the top one first.
    void closeAll();
    // Escape or back: closes the top layer with no answer when it is dismissible. False when no
    // layer is open.
    bool dismissTop();

    Layer *top() const;
    int count() const { return static_cast<int>(m_entries.size()); }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    struct Entry {
        QPointer<Layer> layer;
        std::shared_ptr<Completion<QVariant>> answer;
        QMetaObject::Connection ownerGone;
    };

    void add(Layer *layer, QWidget *owner, std::shared_ptr<Completion<QVariant>> answer);
    void finish(Layer *layer, const QVariant &answer);
    void refresh();
    void place(Layer *layer);

    QPointer<QWidget> m_covered;
    QPointer<QWidget> m_focusBefore;
    std::vector<Entry> m_entries;
};

} // namespace trelvane::app
