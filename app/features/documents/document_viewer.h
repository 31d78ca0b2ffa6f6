#pragma once
// The terms of use and the privacy policy: PDF documents of the maker's web host, downloaded once
// per run and shown page by page inside the window.

#include "app/shell/navigator.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QStackedWidget;

namespace trelvane {
class CoreContext;
}

namespace trelvane::app {

class AppContext;
class BigIconButton;

// Each pushes the viewer for the document of the interface's language.
void openTOS(AppContext &app);
void openPrivacyPolicy(AppContext &app);

enum class DocumentStatus { loading, failed, ready };

// The documents of the run, by address: the downloaded bytes and the document opened from them.
// Each address is downloaded once and opened once for the whole run; a failure stays until
// `retry` succeeds. One store per window (it lives as long as the window).
class DocumentStore : public QObject {
    Q_OBJECT
  public:
    static DocumentStore &of(AppContext &app);

    explicit DocumentStore(CoreContext &core, QObject *parent = nullptr);

    // Starts the download and the opening of `address` unless they are done or under way.
    void request(const QUrl &address);
    // Forgets the bytes and the document of `address`, then downloads and opens it again.
    void retry(const QUrl &address);

    // Loading for an address never requested.
    DocumentStatus status(const QUrl &address) const;
    // The opened document; null unless ready.
    QPdfDocument *document(const QUrl &address) const;

  signals:
    void changed(const QUrl &address);

  private:
    struct Entry {
        DocumentStatus status = DocumentStatus::loading;
        std::optional<QByteArray> bytes;
        QPointer<QPdfDocument> document;
        quint64 attempt = 0;
    };

    void start(const QUrl &address);
    QCoro::Task<void> load(QUrl address, quint64 attempt);
    QCoro::Task<bool> open(QUrl address, quint64 attempt);
    void settle(const QUrl &address, quint64 attempt, DocumentStatus status);

    CoreContext &m_core;
    QHash<QUrl, Entry> m_entries;
    quint64 m_attempts = 0;
};

// The viewer of one document: a spinner while it loads, the error with "Retry" when it failed,
// then its pages one at a time between a back and a forward button.
class PDFView : public Screen {
    Q_OBJECT
  public:
    PDFView(AppContext &app, const QUrl &address, const QString &title, QWidget *parent = nullptr);

    const QUrl &address() const { return m_address; }
    QLabel *title() const { return m_title; }
    QStackedWidget *states() const { return m_states; }
    QWidget *loadingPage() const { return m_loading; }
    QWidget *failurePage() const { return m_failure; }
    QWidget *pagesPage() const { return m_pages; }
    QPushButton *retryButton() const { return m_retry; }
    QPdfView *pdfView() const { return m_view; }
    BigIconButton *previousButton() const { return m_previous; }
    BigIconButton *nextButton() const { return m_next; }
    // The page shown, from 0.
    int currentPage() const;

    void showPreviousPage();
    void showNextPage();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void follow();
    void showPage(int page);
    void fitPage();
    void describePage();

    AppContext &m_app;
    QUrl m_address;
    QLabel *m_title;
    QStackedWidget *m_states;
    QWidget *m_loading;
    QWidget *m_failure;
    QWidget *m_pages;
    QPushButton *m_retry;
    QPdfView *m_view;
    BigIconButton *m_previous;
    BigIconButton *m_next;
};

} // namespace trelvane::app
