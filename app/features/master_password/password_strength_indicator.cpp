/*
 * Draws a password score as an animated bar with a word on it, above an optional warning and a
 * list of advice. setEstimate is the entry point: it keeps the score, fills the texts and starts
 * the animation, whose steps go to the bar's setLevel and so to a repaint. The word is rebuilt
 * from the kept score in refreshTexts, which also runs at construction and on a language change,
 * so the score must be stored before it is called.
 */
#include "app/features/master_password/password_strength_indicator.h"

#include "app/theme/icons.h"
#include "app/theme/trelvane_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace trelvane::app {

namespace strengthIndicatorDetail {
// The level drawn for score 0, so an empty rating still shows a tenth of the bar. The header's
// initial m_target of 0.1 must equal it: a first estimate of 0 then finds its target already
// reached and starts no animation.
constexpr double kMinLevel = 0.1;
constexpr int kBarHeight = 32;
constexpr double kBarShare = 0.6;
constexpr qreal kRadius = 16;
constexpr qreal kBorder = 2;
} // namespace strengthIndicatorDetail
namespace sid = strengthIndicatorDetail;

// The box and its fill, centred in the row; 60 % of the window's width wide.
class StrengthBar : public QWidget {
  public:
    explicit StrengthBar(QWidget *parent) : QWidget(parent) { setFixedHeight(sid::kBarHeight); }

    void setLevel(double level) {
        m_level = level;
        update();
    }
    double level() const { return m_level; }

  protected:
    // The box is sized from the window, not from this widget, then centred in the widget. In a
    // window 500 wide it is 300 wide; if the bar itself is 460 wide, it starts at x = 80.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = window()->width() * sid::kBarShare;
        const QRectF box((this->width() - width) / 2, 0, width, sid::kBarHeight);
        QColor teal = colors::secondary;
        // The level sets the opacity as well as the width, so a low score is both short and faint.
        // setAlphaF takes only 0 to 1, hence the clamp.
        teal.setAlphaF(static_cast<float>(std::clamp(m_level, 0.0, 1.0)));

        QPainterPath outline;
        outline.addRoundedRect(box, sid::kRadius, sid::kRadius);
        painter.setClipPath(outline);
        // At level 0.55 a box 300 wide is filled for 165.
        const QRectF fill(box.left(), box.top(), box.width() * m_level, box.height());
        if (m_level >= 1.0) {
            painter.fillPath(outline, teal);
        } else {
            // Square right end until full: the left corners come from the rounded clip.
            painter.fillRect(fill, teal);
        }
        // The border is stroked without the clip and inset by half its pen width, with the radius
        // reduced to match. The 2 wide line thus stays inside the box, which is as tall as the
        // widget; centred on the edge, its outer half would be cut off at the top and bottom.
        painter.setClipping(false);
        painter.setPen(QPen(teal, sid::kBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            box.adjusted(sid::kBorder / 2, sid::kBorder / 2, -sid::kBorder / 2, -sid::kBorder / 2),
            sid::kRadius - sid::kBorder / 2, sid::kRadius - sid::kBorder / 2);
    }

  private:
    double m_level = sid::kMinLevel;
};

PasswordStrengthIndicator::PasswordStrengthIndicator(QWidget *parent)
    : QWidget(parent), m_bar(new StrengthBar(this)), m_label(new QLabel(m_bar)),
      m_warningRow(new QWidget(this)), m_warningIcon(new QLabel(m_warningRow)),
      m_warning(new QLabel(m_warningRow)), m_suggestionsTitle(new QLabel(this)),
      m_suggestionLines(new QLabel(this)), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("passwordStrengthIndicator"));
    m_bar->setObjectName(QStringLiteral("passwordStrengthBar"));
    m_label->setObjectName(QStringLiteral("passwordStrengthLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    QFont strong = m_label->font();
    strong.setBold(true);
    m_label->setFont(strong);
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(m_label, 0, Qt::AlignCenter);

    m_warningIcon->setPixmap(icons::warning(colors::accent).pixmap(20, 20));
    m_warningIcon->setFixedSize(20, 20);
    m_warning->setObjectName(QStringLiteral("passwordStrengthWarning"));
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    // Room for two lines of text, so a long warning cannot push the suggestions further down.
    m_warning->setMaximumHeight(m_warning->fontMetrics().lineSpacing() * 2 + 2);
    auto *warningLayout = new QHBoxLayout(m_warningRow);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningLayout->addWidget(m_warning, 1);

    m_suggestionsTitle->setObjectName(QStringLiteral("passwordStrengthSuggestionsTitle"));
    m_suggestionsTitle->setTextFormat(Qt::PlainText);
    QFont bold = m_suggestionsTitle->font();
    bold.setBold(true);
    m_suggestionsTitle->setFont(bold);
    m_suggestionLines->setObjectName(QStringLiteral("passwordStrengthSuggestions"));
    m_suggestionLines->setTextFormat(Qt::PlainText);
    m_suggestionLines->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_bar);
    layout->addWidget(m_warningRow);
    layout->addWidget(m_suggestionsTitle);
    layout->addWidget(m_suggestionLines);

    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step passes through here, which makes the bar's own level the one on screen
    // while m_target holds where it is heading.
    connect(m_animation, &QVariantAnimation::valueChanged, m_bar,
            [this](const QVariant &value) { m_bar->setLevel(value.toDouble()); });

    // No estimate has come yet, so the advice rows start hidden and take no space; setEstimate
    // shows those that have text.
    m_warningRow->hide();
    m_suggestionsTitle->hide();
    m_suggestionLines->hide();
    refreshTexts();
}

double PasswordStrengthIndicator::levelForScore(double score) {
    return sid::kMinLevel + std::clamp(score, 0.0, 4.0) / 4 * (1 - sid::kMinLevel);
}

// Fractions fall to the lower word: 2.9 is still weak and 3.9 is strong, not very strong.
QString PasswordStrengthIndicator::labelForScore(double score) {
    if (score < 3) {
        return tr("Weak");
    }
    if (score >= 4) {
        return tr("Very strong");
    }
    return tr("Strong");
}

void PasswordStrengthIndicator::setEstimate(double score, const QString &warning,
                                            const QStringList &suggestions) {
    m_score = score;
    m_suggestions.clear();
    // The first occurrence keeps its place: "a", "b", "a" becomes "a", "b". The list is expected
    // to be short, as each entry is searched for in those already kept.
    for (const QString &suggestion : suggestions) {
        if (!m_suggestions.contains(suggestion)) {
            m_suggestions.append(suggestion);
        }
    }
    m_warning->setText(warning);
    m_warningRow->setVisible(!warning.isEmpty());
    QStringList lines;
    for (const QString &suggestion : std::as_const(m_suggestions)) {
        lines.append(QStringLiteral("- ") + suggestion);
    }
    m_suggestionLines->setText(lines.join(QLatin1Char('\n')));
    m_suggestionsTitle->setVisible(!m_suggestions.isEmpty());
    m_suggestionLines->setVisible(!m_suggestions.isEmpty());

    const double target = levelForScore(score);
    // Exact comparison works because both values come from levelForScore. An estimate with an
    // unchanged score leaves a running animation alone instead of restarting it at each keystroke.
    if (target != m_target) {
        m_target = target;
        m_animation->stop();
        // Starts from the level now drawn, not from the former target: an animation from 0.1 to
        // 0.55 interrupted at 0.3 goes on from 0.3 without a jump.
        m_animation->setStartValue(m_bar->level());
        m_animation->setEndValue(target);
        m_animation->start();
    }
    refreshTexts();
}

double PasswordStrengthIndicator::level() const {
    return m_bar->level();
}

QString PasswordStrengthIndicator::labelText() const {
    return m_label->text();
}

// isVisibleTo ignores whether the indicator itself is on screen, so the warning can be read before
// the window is shown.
QString PasswordStrengthIndicator::warningText() const {
    return m_warningRow->isVisibleTo(this) ? m_warning->text() : QString();
}

// Only the texts owned here are translated again. The warning and suggestions arrive already
// worded, so they change with the next setEstimate.
void PasswordStrengthIndicator::refreshTexts() {
    const QString label = QLocale().toUpper(labelForScore(m_score));
    m_label->setText(label);
    m_label->setAccessibleName(label);
    m_bar->setAccessibleName(label);
    m_suggestionsTitle->setText(tr("Suggestions:"));
}

void PasswordStrengthIndicator::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) {
        refreshTexts();
    }
    QWidget::changeEvent(event);
}

} // namespace trelvane::app
