#pragma once
// The server answers of a fuzz input: "<operation><status><body>" followed by further
// "\0<status><body>" answers for the requests that come after the first. The last answer is
// repeated for any further request.

#include "fuzz/fuzz_support.h"

#include "api/proxied_request.h"

#include <QList>

#include <array>
#include <string_view>

namespace trelvane::fuzz {

inline QList<TrelvaneApiResponse> answersOf(std::string_view bytes) {
    // Statuses the clients tell apart, each picked by one byte ("A" for 200, ...).
    static constexpr std::array<int, 12> kStatuses = {200, 201, 204, 299, 300, 400,
                                                      401, 403, 404, 409, 429, 500};
    QList<TrelvaneApiResponse> answers;
    while (true) {
        const std::size_t end = bytes.find('\0');
        const Selected status = select(bytes.substr(0, end), kStatuses.size());
        answers.append(TrelvaneApiResponse{textOf(status.rest), kStatuses[status.choice], {}});
        if (end == std::string_view::npos) {
            return answers;
        }
        bytes.remove_prefix(end + 1);
    }
}

// Hands out the answers in order, then the last one again.
class AnswerScript {
  public:
    explicit AnswerScript(QList<TrelvaneApiResponse> answers) : m_answers(std::move(answers)) {}
    TrelvaneApiResponse next() {
        const TrelvaneApiResponse &answer = m_answers[m_next];
        if (m_next + 1 < m_answers.size()) {
            ++m_next;
        }
        return answer;
    }

  private:
    QList<TrelvaneApiResponse> m_answers;
    qsizetype m_next = 0;
};

} // namespace trelvane::fuzz
