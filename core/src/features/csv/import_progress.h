#pragma once
// How far an import has come, for the screen that shows it while the engine works. The engine
// moves it from stage to stage on the event-loop thread; the worker that parses the file only
// advances a shared position, which is read here a few times a second, so that even a huge file
// gives a handful of updates and never one event per row.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

namespace trelvane {

// Characters of the text read so far, advanced by the parsing worker.
using ParsePosition = std::atomic<qsizetype>;

class ImportProgress : public QObject {
    Q_OBJECT
  public:
    enum class Stage { waiting, parsing, adding };

    explicit ImportProgress(QObject *parent = nullptr) : QObject(parent) {
        m_poll.setInterval(kPollMs);
        connect(&m_poll, &QTimer::timeout, this, &ImportProgress::poll);
    }

    Stage stage() const { return m_stage; }
    // While parsing: the share of the text read, 0 to 100. It never goes back, although the CSV
    // reader reads the text again when its first guess of the delimiter was wrong.
    int percent() const { return m_percent; }
    // While adding: how many entries the file gave.
    qsizetype entries() const { return m_entries; }

    // The parsing of a text of `length` characters starts; the worker advances the position it
    // is given (and only that).
    std::shared_ptr<ParsePosition> startParsing(qsizetype length) {
        m_stage = Stage::parsing;
        m_position = std::make_shared<ParsePosition>(0);
        m_length = length;
        m_percent = 0;
        m_poll.start();
        emit changed();
        return m_position;
    }
    // The file gave `entries` entries, which the vault takes now.
    void startAdding(qsizetype entries) {
        m_poll.stop();
        m_position.reset();
        m_stage = Stage::adding;
        m_entries = entries;
        emit changed();
    }

  signals:
    void changed();

  private:
    static constexpr int kPollMs = 100;

    void poll() {
        if (!m_position || m_length <= 0) {
            return;
        }
        const qsizetype read =
            std::clamp<qsizetype>(m_position->load(std::memory_order_relaxed), 0, m_length);
        const int percent = static_cast<int>(read * 100 / m_length);
        if (percent > m_percent) {
            m_percent = percent;
            emit changed();
        }
    }

    QTimer m_poll;
    Stage m_stage = Stage::waiting;
    std::shared_ptr<ParsePosition> m_position;
    qsizetype m_length = 0;
    int m_percent = 0;
    qsizetype m_entries = 0;
};

} // namespace trelvane
