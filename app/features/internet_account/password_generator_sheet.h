#pragma once
// The password generator: a bottom sheet of four fresh proposals of one length. The chosen one is
// the sheet's answer and is also copied to the clipboard.

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace trelvane::app {

// One proposal: its title, an optional recommendation and the proposal itself; pressing it
// chooses the proposal.
class GeneratorProposalRow : public QAbstractButton {
    Q_OBJECT
  public:
    GeneratorProposalRow(const QString &title, const QString &recommendation,
                         QWidget *parent = nullptr);

    void setProposal(const QString &proposal);
    QString proposal() const;
    QLabel *proposalLabel() const { return m_proposal; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QLabel *m_proposal;
    QWidget *m_content;
};

// The sheet's content: the header, the four proposals and the length row.
class PasswordGenerator : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinLength = 8;
    static constexpr int kMaxLength = 30;
    static constexpr int kInitialLength = 16;

    explicit PasswordGenerator(QWidget *parent = nullptr);

    int length() const { return m_length; }
    // From the buttons: by one, within the bounds.
    void shorter();
    void longer();
    // A value of the slider: stops are the even lengths.
    void setSliderValue(int value);
    // Draws the four proposals again, in the order without, with, PIN, passphrase.
    void regenerate();

    GeneratorProposalRow *withSpecialCharacters() const { return m_with; }
    GeneratorProposalRow *withoutSpecialCharacters() const { return m_without; }
    GeneratorProposalRow *numericPin() const { return m_pin; }
    GeneratorProposalRow *easyToRemember() const { return m_passphrase; }
    QSlider *slider() const { return m_slider; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QToolButton *regenerateButton() const { return m_regenerate; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *lengthLabel() const { return m_lengthLabel; }

  signals:
    void chosen(const QString &proposal);
    void closeRequested();

  private:
    void setLength(int length);
    void showLength();

    int m_length = kInitialLength;
    bool m_showingLength = false;
    GeneratorProposalRow *m_with;
    GeneratorProposalRow *m_without;
    GeneratorProposalRow *m_pin;
    GeneratorProposalRow *m_passphrase;
    QSlider *m_slider;
    QToolButton *m_minus;
    QToolButton *m_plus;
    QToolButton *m_regenerate;
    QToolButton *m_close;
    QLabel *m_lengthLabel;
};

// Opens the sheet over the current screen: the chosen proposal, or nothing when it was closed
// without a choice. `owner`: the widget whose flow waits. A chosen proposal is also copied as a
// secret, wiped after a while when the current vault's preference says so.
QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet(QWidget *owner);

} // namespace trelvane::app
