#pragma once
// A multi-line field that grows with its text (three lines at least) so that the page, not the
// field, scrolls; Ctrl+Enter saves, Enter starts a new line.

#include <QPlainTextEdit>

#include <functional>

namespace trelvane::app {

class GrowingNoteEdit : public QPlainTextEdit {
  public:
    GrowingNoteEdit(std::function<void()> onSave, QWidget *parent);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void fitHeight();

    std::function<void()> m_onSave;
};

} // namespace trelvane::app
