#pragma once
// The live rating of a typed password: a teal bar that fills with the score (animated), its label
// (WEAK, STRONG, VERY STRONG), the estimator's warning and its suggestions.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace trelvane::app {

class StrengthBar;

class PasswordStrengthIndicator : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAnimationMs = 200;

    explicit PasswordStrengthIndicator(QWidget *parent = nullptr);

    // `score`: 0 to 4 (0 when the estimate has none); the suggestions lose their duplicates.
    void setEstimate(double score, const QString &warning, const QStringList &suggestions);

    // 0.1 for score 0 up to 1 for score 4.
    static double levelForScore(double score);
    // The label before upper-casing: "Weak", "Strong" or "Very strong".
    static QString labelForScore(double score);

    double level() const;
    double targetLevel() const { return m_target; }
    // The label as shown (upper case).
    QString labelText() const;
    QString warningText() const;
    QStringList suggestions() const { return m_suggestions; }

  protected:
    void changeEvent(QEvent *event) override;

  private:
    void refreshTexts();

    StrengthBar *m_bar;
    QLabel *m_label;
    QWidget *m_warningRow;
    QLabel *m_warningIcon;
    QLabel *m_warning;
    QLabel *m_suggestionsTitle;
    QLabel *m_suggestionLines;
    QVariantAnimation *m_animation;
    double m_score = 0;
    double m_target = 0.1;
    QStringList m_suggestions;
};

} // namespace trelvane::app
