/*
 * Stacks dialogs and bottom sheets over a dimmed window and hands each one's answer back to the
 * coroutine that opened it. LayerHost::open() adds an entry for the layer and waits; a button,
 * Escape, a click on the scrim, the owner's end and a direct close all lead to
 * LayerHost::finish(), which removes the entry, hides the layer and completes the answer.
 * refresh() derives the rest from the entry list: the last layer alone is enabled, and the widget
 * beneath is covered while there are entries. cover() and uncover() keep their state on the widget
 * itself, so that separate parts can cover the same one.
 */
#include "app/shell/layer_host.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {

namespace {

constexpr int kDialogMaxWidth = 560;
constexpr int kDialogMinWidth = 280;
constexpr int kSheetMaxWidth = 640;

// Assistive technologies see a layer as a dialog, as they would a top-level one. A layer without
// a title is named by its first text, the question a confirmation asks.
class LayerAccessible : public QAccessibleWidget {
  public:
    explicit LayerAccessible(Layer *layer) : QAccessibleWidget(layer, QAccessible::Dialog) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty()) {
            return text;
        }
        // isHidden() tells whether the label itself was hidden, not whether the layer is on
        // screen. With a title the heading would come first, but then the name is not empty and
        // the search is not reached.
        for (const QLabel *label : widget()->findChildren<QLabel *>()) {
            if (!label->text().isEmpty() && !label->isHidden()) {
                return label->text();
            }
        }
        return text;
    }
};

QAccessibleInterface *layerAccessible(const QString &, QObject *object) {
    if (auto *layer = qobject_cast<Layer *>(object)) {
        return new LayerAccessible(layer);
    }
    // Null leaves the object to the other accessibility factories.
    return nullptr;
}

void installLayerAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(layerAccessible);
        return true;
    }();
    (void)installed;
}

// The names of the widget's present covers; unset when there are none.
constexpr char kCoveredBy[] = "trelvaneCoveredBy";
// Written at the first cover and read back at the last uncover.
constexpr char kEnabledUncovered[] = "trelvaneEnabledUncovered";

} // namespace

void cover(QWidget *widget, const char *by) {
    QStringList covers = widget->property(kCoveredBy).toStringList();
    // Taken at the first cover only: a later one would see the disabling done by the first and
    // record the widget as disabled by its owner. For example, after covers by "layers" and
    // "loading" the list holds two names; uncovering "loading" leaves "layers" and the widget
    // stays disabled, and uncovering "layers" restores the recorded state.
    if (covers.isEmpty()) {
        // Disabled by its own owner, or only through a disabled parent: enabled to its parent or
        // not.
        widget->setProperty(kEnabledUncovered, !widget->testAttribute(Qt::WA_ForceDisabled));
    }
    const QString name = QString::fromLatin1(by);
    // A name counts once, so refresh() can cover again at each change and a single uncover still
    // undoes it.
    if (!covers.contains(name)) {
        covers.append(name);
        widget->setProperty(kCoveredBy, covers);
    }
    widget->setEnabled(false);
}

void uncover(QWidget *widget, const char *by) {
    QStringList covers = widget->property(kCoveredBy).toStringList();
    // Without this check, a call on a widget that is not covered would read the unset state as
    // false and disable it.
    if (!covers.removeOne(QString::fromLatin1(by))) {
        return;
    }
    if (!covers.isEmpty()) {
        widget->setProperty(kCoveredBy, covers);
        return;
    }
    const bool enabled = widget->property(kEnabledUncovered).toBool();
    widget->setProperty(kCoveredBy, QVariant());
    widget->setProperty(kEnabledUncovered, QVariant());
    widget->setEnabled(enabled);
}

Layer::Layer(Kind kind, QWidget *parent) : QFrame(parent), m_kind(kind) {
    setObjectName(kind == Kind::dialog ? QStringLiteral("dialogLayer")
                                       : QStringLiteral("sheetLayer"));
    // Lets the layer itself take the focus when it has no control to give it to, so that Escape
    // still reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
}

void Layer::finish(const QVariant &answer) {
    emit finishRequested(answer);
}

void Layer::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape never reaches what lies beneath an open layer.
        event->accept();
        if (m_dismissible) {
            emit dismissRequested();
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

// A click inside a layer is never a click outside it.
void Layer::mousePressEvent(QMouseEvent *event) {
    // An ignored press would climb to the host, which treats presses as clicks on the scrim.
    event->accept();
}

DialogLayer::DialogLayer(const QString &title, QWidget *parent)
    : Layer(Kind::dialog, parent), m_content(new QVBoxLayout), m_buttons(new QHBoxLayout) {
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 8);
    layout->setSpacing(16);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("dialogTitle"));
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        layout->addWidget(heading);
    }
    m_content->setSpacing(12);
    layout->addLayout(m_content);
    m_buttons->setSpacing(8);
    // The stretch comes first and takes the spare width, which pushes the buttons added later to
    // the end of the row.
    m_buttons->addStretch();
    layout->addLayout(m_buttons);
}

QLabel *DialogLayer::addMessage(const QString &text) {
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("dialogMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    m_content->addWidget(label);
    return label;
}

QPushButton *DialogLayer::addButton(const QString &label, const QVariant &answer,
                                    const QString &objectName, const char *variant) {
    auto *button = new QPushButton(label.toUpper(), this);
    button->setObjectName(objectName);
    button->setProperty("variant", QString::fromLatin1(variant));
    button->setAutoDefault(false);
    // The connection keeps its own copy of the answer. finish() only emits a signal, so the button
    // closes nothing until the layer has been passed to LayerHost::open().
    connect(button, &QPushButton::clicked, this, [this, answer] { finish(answer); });
    m_buttons->addWidget(button);
    return button;
}

LayerHost::LayerHost(QWidget *parent) : QWidget(parent) {
    installLayerAccessibility();
    setObjectName(QStringLiteral("layerHost"));
    setFocusPolicy(Qt::NoFocus);
    hide();
}

LayerHost::~LayerHost() {
    // Every waiting flow resumes, with no answer.
    closeAll();
}

QCoro::Task<QVariant> LayerHost::open(Layer *layer, QWidget *owner) {
    // Shared between the entry, through which finish() completes it, and this coroutine, which
    // waits on it.
    auto answer = Completion<QVariant>::make();
    add(layer, owner, answer);
    co_return co_await answer->wait();
}

void LayerHost::add(Layer *layer, QWidget *owner, std::shared_ptr<Completion<QVariant>> answer) {
    // Recorded for the first layer only, and before refresh() disables what lies beneath. Closing
    // the last layer then returns to the control used before any of them opened.
    if (m_entries.empty()) {
        m_focusBefore = QApplication::focusWidget();
    }
    layer->setParent(this);
    Entry entry;
    entry.layer = layer;
    entry.answer = std::move(answer);
    QPointer<Layer> target(layer);
    if (owner) {
        // Queued: the owner is fully gone, and every pointer to it cleared, before its flow
        // resumes.
        entry.ownerGone = connect(owner, &QObject::destroyed, this, [this, target] {
            QMetaObject::invokeMethod(
                this,
                [this, target] {
                    // A null pointer must not go on to close(): finish() would match it with any
                    // entry whose layer is gone.
                    if (target) {
                        close(target);
                    }
                },
                Qt::QueuedConnection);
        });
    }
    connect(layer, &Layer::finishRequested, this,
            [this, target](const QVariant &value) { finish(target, value); });
    connect(layer, &Layer::dismissRequested, this, [this, target] { finish(target, QVariant()); });
    m_entries.push_back(std::move(entry));
    refresh();
    // setParent() hides a widget, so the layer has to be shown explicitly.
    layer->show();
    place(layer);
    layer->raise();
    const auto children = layer->findChildren<QWidget *>();
    // Takes the first match in findChildren() order, which need not be the tab order. A control
    // that takes the focus by click alone lacks the Tab bit and is passed over.
    auto first = std::find_if(children.begin(), children.end(), [layer](QWidget *child) {
        return (child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(layer) &&
               child->isEnabled();
    });
    if (first != children.end()) {
        (*first)->setFocus(Qt::OtherFocusReason);
    } else {
        layer->setFocus(Qt::OtherFocusReason);
    }
}

void LayerHost::close(Layer *layer) {
    finish(layer, QVariant());
}

void LayerHost::closeAll() {
    while (!m_entries.empty()) {
        // Each turn removes one entry, even one whose layer is gone, since a null pointer matches
        // an entry with a null layer. The list is read afresh each time because a resumed flow may
        // change it.
        finish(m_entries.back().layer, QVariant());
    }
}

bool LayerHost::dismissTop() {
    if (m_entries.empty()) {
        return false;
    }
    Layer *layer = m_entries.back().layer;
    if (layer && layer->isDismissible()) {
        close(layer);
    }
    // True even when the top layer is not dismissible: the request counts as taken.
    return true;
}

Layer *LayerHost::top() const {
    return m_entries.empty() ? nullptr : m_entries.back().layer.data();
}

void LayerHost::finish(Layer *layer, const QVariant &answer) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [layer](const Entry &entry) { return entry.layer == layer; });
    // A layer already finished has no entry, so closing it again does nothing and its answer is
    // completed once.
    if (it == m_entries.end()) {
        return;
    }
    // Moved out and erased before the flow resumes: that flow may open or close layers, which
    // would invalidate the iterator.
    Entry entry = std::move(*it);
    m_entries.erase(it);
    disconnect(entry.ownerGone);
    if (entry.layer) {
        // Nothing the layer emits while it waits for deletion reaches the host any more.
        entry.layer->disconnect(this);
        entry.layer->hide();
        // Deferred, because this can run inside a key event of the layer or a click of one of its
        // buttons.
        entry.layer->deleteLater();
    }
    // Done before the answer is completed: after the last layer, the flow resumes with the widget
    // beneath uncovered, and a layer it opens next records the focus anew.
    refresh();
    // The awaiting flow resumes here, before the layer is deleted.
    entry.answer->complete(answer);
}

void LayerHost::refresh() {
    const bool open = !m_entries.empty();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].layer) {
            m_entries[i].layer->setEnabled(i + 1 == m_entries.size());
        }
    }
    if (m_covered) {
        if (open) {
            cover(m_covered, "layers");
        } else {
            uncover(m_covered, "layers");
        }
    }
    if (open) {
        if (!isVisible()) {
            show();
        }
        raise();
        // The loading overlay and the toasts stay above every layer.
        if (auto *above = parentWidget()) {
            // The order matters: the toasts are raised last and end above the overlay.
            for (const char *name : {"loadingOverlay", "toastHost"}) {
                if (auto *widget = above->findChild<QWidget *>(QString::fromLatin1(name),
                                                               Qt::FindDirectChildrenOnly)) {
                    widget->raise();
                }
            }
        }
        return;
    }
    hide();
    // Checked after uncover() above: until then a control beneath counts as disabled and would not
    // get the focus back.
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled()) {
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
    m_focusBefore = nullptr;
}

void LayerHost::place(Layer *layer) {
    const QRect area = rect();
    if (layer->kind() == Layer::Kind::dialog) {
        // Leaves 40 on each side within the limits: an area 1000 wide gives 560, one of 600 gives
        // 520, and one of 200 gives 200, because the lower limit shrinks with the area and the
        // dialog never gets wider than it.
        const int width =
            std::clamp(area.width() - 80, std::min(kDialogMinWidth, area.width()), kDialogMaxWidth);
        // heightForWidth() is not positive when the layout's height does not depend on its width;
        // the size hint serves then.
        const int height = std::min(layer->heightForWidth(width) > 0 ? layer->heightForWidth(width)
                                                                     : layer->sizeHint().height(),
                                    area.height() - 48);
        layer->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
        return;
    }
    // In an area of 800 by 600 a sheet is 640 wide, starts 80 from the left and is at most 337
    // high (600 * 9 / 16, rounded down), with its bottom on the area's edge.
    const int width = std::min(area.width(), kSheetMaxWidth);
    const int height = std::min(layer->heightForWidth(width) > 0 ? layer->heightForWidth(width)
                                                                 : layer->sizeHint().height(),
                                area.height() * 9 / 16);
    layer->setGeometry((area.width() - width) / 2, area.height() - height, width, height);
}

void LayerHost::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

// A click on the scrim is a click outside the top layer.
void LayerHost::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // The click and the layer's geometry share the host's coordinates, as layers are its direct
    // children.
    if (!m_entries.empty() && m_entries.back().layer &&
        !m_entries.back().layer->geometry().contains(event->position().toPoint()) &&
        m_entries.back().layer->isDismissible()) {
        close(m_entries.back().layer);
    }
}

void LayerHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (const auto &entry : m_entries) {
        // Lower layers are placed too, so that they fit when those above them close.
        if (entry.layer) {
            place(entry.layer);
        }
    }
}

} // namespace trelvane::app
