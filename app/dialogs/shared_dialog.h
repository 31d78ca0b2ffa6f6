#pragma once
// The dialog layer of the shared dialogs: the shell's dialog whose content scrolls when the window
// is too low for it, with room for a control of its own in the button row; the context of their
// texts.

#include "app/shell/layer_host.h"

#include <QImage>
#include <QScrollArea>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace trelvane::app {

class SharedDialog : public DialogLayer {
    Q_OBJECT
  public:
    explicit SharedDialog(const QString &title, QWidget *parent = nullptr);

    // The scrolling content, one part under the other, 12 apart.
    QVBoxLayout *body() const { return m_body; }
    QScrollArea *bodyScroll() const { return m_scroll; }
    // A plain-text paragraph of the scrolling content.
    QLabel *addParagraph(const QString &text);

    // Adds `control` at the end of the button row.
    void addButtonControl(QWidget *control);
    // A button of the row that does not close the dialog by itself (its owner decides).
    QPushButton *addActionButton(const QString &label, const QString &objectName,
                                 const char *variant = "text");

  private:
    QScrollArea *m_scroll;
    QVBoxLayout *m_body;
};

// A QR code of a text: the smallest version at the lowest correction level, black square modules
// on a transparent ground, drawn without smoothing inside a square with a margin of 10.
class QrCodeView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSide = 200;
    static constexpr int kMargin = 10;

    explicit QrCodeView(const QString &text, QWidget *parent = nullptr);

    // The code drawn at `side` pixels; a null image when the text cannot be encoded.
    static QImage render(const QString &text, int side = kSide);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString m_text;
};

} // namespace trelvane::app
