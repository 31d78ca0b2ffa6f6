/*
 * Lets a bottom sheet grow to the height of its content. The content goes into a scroll area
 * filling the sheet, and a helper object owned by the sheet measures it later, from the event
 * loop. The first measurement that finds a parent also starts watching that parent, whose resizes
 * ask for another one.
 */
#include "app/shell/fitted_sheet.h"
#include "app/shell/layer_host.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {

namespace {

class SheetScrollArea : public QScrollArea {
  public:
    explicit SheetScrollArea(QWidget *parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Reports the content's full size, where the base class would limit its hint.
    QSize sizeHint() const override {
        return widget() != nullptr ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};

class SheetFitter : public QObject {
  public:
    SheetFitter(Layer *sheet, QWidget *content)
        : QObject(sheet), m_sheet(sheet), m_content(content) {}

    void fitLater() {
        QTimer::singleShot(0, this, [this] { fit(); });
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_host && event->type() == QEvent::Resize) {
            // After the host placed its layers for the new size.
            fitLater();
        }
        return false;
    }

  private:
    void fit() {
        QWidget *host = m_sheet->parentWidget();
        if (host == nullptr) {
            return;
        }
        // The parent is looked up at each fit, so the filter is installed once per host, not on
        // every resize.
        if (m_host != host) {
            m_host = host;
            host->installEventFilter(this);
        }
        const int width = m_sheet->width();
        // Wrapped lines make the content taller in a narrower sheet.
        const int wanted =
            std::max({m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : 0,
                      m_content->sizeHint().height(), m_content->minimumSizeHint().height()}) +
            2 * m_sheet->frameWidth();
        const int height = std::min(wanted, host->height() - kTopGap);
        // Only ever enlarges, keeping the bottom edge on the host's. In a host 800 high, a sheet
        // of 400 wanting 600 moves to y = 200; one wanting 900 is held to 752, at y = 48, and
        // scrolls.
        if (height > m_sheet->height()) {
            m_sheet->setGeometry(m_sheet->x(), host->height() - height, width, height);
        }
    }

    // Some of the window stays visible above the sheet, where a click closes it.
    static constexpr int kTopGap = 48;
    Layer *m_sheet;
    QWidget *m_content;
    QPointer<QWidget> m_host;
};

} // namespace

QScrollArea *putInFittedSheet(Layer *sheet, QWidget *content) {
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new SheetScrollArea(sheet);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    auto *fitter = new SheetFitter(sheet, content);
    fitter->fitLater();
    return scroll;
}

} // namespace trelvane::app
