#pragma once
// A page of the route stack with an app bar: the way back and the page's title. A press on the
// way back is a back request of the user, which the page may refuse.

#include "app/shell/navigator.h"

#include <QString>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace trelvane::app {

class AppContext;

class AppBarScreen : public Screen {
    Q_OBJECT
  public:
    // An empty `title` gives a bar with the way back only.
    AppBarScreen(AppContext &app, const QString &title, QWidget *parent = nullptr);

    AppContext &app() const { return m_app; }
    QToolButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    // Where the page's content goes, below the bar, without margins.
    QVBoxLayout *body() const { return m_body; }

  private:
    AppContext &m_app;
    QToolButton *m_back;
    QLabel *m_title;
    QVBoxLayout *m_body;
};

// The fields of a form scrolling in the page, over a Save button pinned at the bottom.
class FormWithPinnedSave : public QWidget {
    Q_OBJECT
  public:
    // `fields` is taken over. The button shows "Save" with a check mark.
    explicit FormWithPinnedSave(QWidget *fields, QWidget *parent = nullptr);

    QWidget *fields() const { return m_fields; }
    QPushButton *saveButton() const { return m_save; }

  private:
    QWidget *m_fields;
    QPushButton *m_save;
};

} // namespace trelvane::app
