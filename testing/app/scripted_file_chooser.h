#pragma once
// A file chooser for tests: answers each request with the next scripted answer (nothing, as a
// cancelled dialog, once the script is used up) and keeps the requests.

#include "app/shell/file_chooser.h"

#include <QList>

#include <deque>

namespace trelvane::testing {

class ScriptedFileChooser : public app::FileChooser {
  public:
    enum class Kind { save, open, folder };
    struct Request {
        Kind kind;
        app::FileRequest request;
    };

    void answer(std::optional<QString> path) { m_answers.push_back(std::move(path)); }

    QCoro::Task<std::optional<QString>> saveFile(app::FileRequest request) override {
        co_return next(Kind::save, std::move(request));
    }
    QCoro::Task<std::optional<QString>> openFile(app::FileRequest request) override {
        co_return next(Kind::open, std::move(request));
    }
    QCoro::Task<std::optional<QString>> chooseFolder(app::FileRequest request) override {
        co_return next(Kind::folder, std::move(request));
    }

    QList<Request> requests;

  private:
    std::optional<QString> next(Kind kind, app::FileRequest request) {
        requests.append({kind, std::move(request)});
        if (m_answers.empty()) {
            return std::nullopt;
        }
        auto path = std::move(m_answers.front());
        m_answers.pop_front();
        return path;
    }

    std::deque<std::optional<QString>> m_answers;
};

} // namespace trelvane::testing
