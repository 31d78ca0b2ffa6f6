/*
 * Builds the sheet that proposes four secrets, lets the person change the length and returns the
 * one pressed. PasswordGenerator keeps the length in one member: the buttons and the slider change
 * it through setLength, which refreshes the label and thumb and then draws new proposals into the
 * rows. A pressed row sends its text through chosen; showPasswordGeneratorBottomSheet turns that
 * signal, or closeRequested, into the layer's answer. For a chosen proposal it then starts the
 * clipboard copy and returns the text to the waiting caller.
 */
#include "app/features/internet_account/password_generator_sheet.h"
#include "app/shell/fitted_sheet.h"

#include "app/desktop/clipboard_copy.h"
#include "app/features/master_password/password_estimator.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/theme/trelvane_theme.h"
#include "app/widgets/control_icons.h"
#include "utils/passphrase.h"
#include "utils/trelvane_password_generator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace trelvane::app {

namespace {

constexpr int kGeneratorIconSize = 24;

// Two arrows chasing each other around a circle.
QIcon generatorSyncIcon(const QColor &color) {
    // Drawn in a unit square with y growing downwards. drawArc counts sixteenths of a degree
    // counter-clockwise from the right: the first arc runs from 20 to 160 degrees over the top,
    // the second from 200 to 340 under the bottom, which leaves a 40 degree gap on either side for
    // an arrowhead.
    return controlIcons::drawnIcon(color, [](QPainter &p, const QColor &c) {
        p.setPen(controlIcons::roundPen(c, 0.09));
        p.setBrush(Qt::NoBrush);
        const QRectF circle(0.2, 0.2, 0.6, 0.6);
        p.drawArc(circle, 20 * 16, 140 * 16);
        p.drawArc(circle, 200 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Sits where the upper arc ends: at 160 degrees the circle is at about (0.22, 0.40), and
        // the triangle points down from there. The other head mirrors it through the centre and
        // points up, so both turn counter-clockwise.
        QPainterPath head;
        head.moveTo(0.08, 0.40);
        head.lineTo(0.30, 0.40);
        head.lineTo(0.19, 0.56);
        head.closeSubpath();
        p.drawPath(head);
        QPainterPath tail;
        tail.moveTo(0.92, 0.60);
        tail.lineTo(0.70, 0.60);
        tail.lineTo(0.81, 0.44);
        tail.closeSubpath();
        p.drawPath(tail);
    });
}

QIcon generatorSignIcon(const QColor &color, bool plus) {
    return controlIcons::drawnIcon(color, [plus](QPainter &p, const QColor &c) {
        p.setPen(controlIcons::roundPen(c, 0.1));
        p.drawLine(QPointF(0.25, 0.5), QPointF(0.75, 0.5));
        if (plus) {
            p.drawLine(QPointF(0.5, 0.25), QPointF(0.5, 0.75));
        }
    });
}

// A box with an arrow leaving it, turned a quarter turn counter-clockwise: the arrow leaves by
// the top left.
void drawGeneratorLaunchTurned(QPainter &p, const QRectF &area, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A point goes through these from the last to the first: centre the unit square on the origin,
    // stretch it to the area, turn it, move it to the area's centre. Leaving the stretch aside,
    // the arrow tip (0.84, 0.16) becomes (0.34, -0.34), then (-0.34, -0.34) after the turn: top
    // left.
    p.translate(area.center());
    p.rotate(-90);
    p.scale(area.width(), area.height());
    p.translate(-0.5, -0.5);
    p.setPen(controlIcons::roundPen(color, 0.09));
    p.setBrush(Qt::NoBrush);
    QPainterPath box;
    box.moveTo(0.45, 0.18);
    box.lineTo(0.18, 0.18);
    box.lineTo(0.18, 0.82);
    box.lineTo(0.82, 0.82);
    box.lineTo(0.82, 0.55);
    p.drawPath(box);
    p.drawLine(QPointF(0.45, 0.55), QPointF(0.84, 0.16));
    p.drawLine(QPointF(0.58, 0.16), QPointF(0.84, 0.16));
    p.drawLine(QPointF(0.84, 0.16), QPointF(0.84, 0.42));
    p.restore();
}

QToolButton *generatorIconButton(const QIcon &icon, const QString &tip, const QString &objectName,
                                 QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(kGeneratorIconSize, kGeneratorIconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QFrame *generatorDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    return line;
}

} // namespace

// GeneratorProposalRow

GeneratorProposalRow::GeneratorProposalRow(const QString &title, const QString &recommendation,
                                           QWidget *parent)
    : QAbstractButton(parent) {
    // The text serves the button itself; paintEvent does not draw it, the labels below show the
    // words.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Asks for a repaint when the pointer enters or leaves, which keeps the tint in paintEvent in
    // step with underMouse.
    setAttribute(Qt::WA_Hover);
    m_content = new QWidget(this);
    // Lets presses on the labels fall through to the row; otherwise the child widgets would stand
    // between the pointer and the button.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout(m_content);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, m_content);
    titleLabel->setObjectName(QStringLiteral("proposalTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    texts->addWidget(titleLabel);
    if (!recommendation.isEmpty()) {
        auto *advice = new QLabel(recommendation, m_content);
        advice->setObjectName(QStringLiteral("proposalRecommendation"));
        advice->setTextFormat(Qt::PlainText);
        advice->setWordWrap(true);
        advice->setStyleSheet(QStringLiteral("font-size: 12px; font-style: italic;"));
        texts->addWidget(advice);
    }
    m_proposal = new QLabel(m_content);
    m_proposal->setObjectName(QStringLiteral("proposal"));
    m_proposal->setTextFormat(Qt::PlainText);
    m_proposal->setWordWrap(true);
    m_proposal->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    texts->addWidget(m_proposal);
    row->addWidget(m_content, 1);
    // Room for the launch mark painted at the end.
    row->addSpacing(kGeneratorIconSize);
}

void GeneratorProposalRow::setProposal(const QString &proposal) {
    m_proposal->setText(proposal);
    // Read aloud as it shows.
    m_proposal->setAccessibleName(proposal);
    // A new text may wrap to another number of lines, so the surrounding layout has to ask for the
    // height again.
    updateGeometry();
}

QString GeneratorProposalRow::proposal() const {
    return m_proposal->text();
}

QSize GeneratorProposalRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize GeneratorProposalRow::minimumSizeHint() const {
    // Wrapped texts: the height follows the width (heightForWidth), not a narrowest guess.
    return {0, 0};
}

void GeneratorProposalRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (isDown() || underMouse()) {
        p.fillRect(rect(), QColor(0x2C, 0x53, 0x84, isDown() ? 40 : 16));
    }
    if (hasFocus()) {
        p.setPen(QPen(colors::primary, 1, Qt::DotLine));
        // With a one-pixel pen, drawRect reaches one pixel past the width and height, so taking 2
        // off the far edges leaves a margin of one pixel on all four sides.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    // Lies in the space kept at the end of the layout, inside the same 16 pixel margin: in a row
    // 360 wide it spans 320 to 344.
    const QRectF mark(width() - 16 - kGeneratorIconSize, (height() - kGeneratorIconSize) / 2.0,
                      kGeneratorIconSize, kGeneratorIconSize);
    drawGeneratorLaunchTurned(p, mark, colors::primary);
}

// PasswordGenerator

PasswordGenerator::PasswordGenerator(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("passwordGenerator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 8);
    m_regenerate = generatorIconButton(generatorSyncIcon(colors::primary), tr("Regenerate"),
                                       QStringLiteral("passwordGenerator.regenerate"), this);
    connect(m_regenerate, &QToolButton::clicked, this, &PasswordGenerator::regenerate);
    header->addWidget(m_regenerate);
    auto *title = new QLabel(tr("Password generator"), this);
    title->setObjectName(QStringLiteral("passwordGenerator.title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    header->addWidget(title, 1);
    m_close = generatorIconButton(controlIcons::close(colors::primary), tr("Close"),
                                  QStringLiteral("passwordGenerator.close"), this);
    connect(m_close, &QToolButton::clicked, this, &PasswordGenerator::closeRequested);
    header->addWidget(m_close);
    layout->addLayout(header);

    // Rows appear in the order of these calls. The helper captures by reference and must not
    // outlive the constructor; the click handler copies the row pointer instead and reads the
    // proposal when pressed, so it sends what is on show after the latest regeneration.
    const auto addRow = [&](const QString &rowTitle, const QString &recommendation,
                            const QString &objectName) {
        layout->addWidget(generatorDivider(this));
        auto *row = new GeneratorProposalRow(rowTitle, recommendation, this);
        row->setObjectName(objectName);
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            const QString proposal = row->proposal();
            emit chosen(proposal);
        });
        layout->addWidget(row);
        return row;
    };
    m_with = addRow(tr("With special characters"), tr("12 characters minimum recommended"),
                    QStringLiteral("passwordGenerator.withSpecialCharacters"));
    m_without = addRow(tr("Without special characters"), tr("13 characters minimum recommended"),
                       QStringLiteral("passwordGenerator.withoutSpecialCharacters"));
    m_pin = addRow(tr("Numeric pin"), QString(), QStringLiteral("passwordGenerator.numericPin"));
    m_passphrase =
        addRow(tr("Easy to remember"), tr("6 words minimum recommended (length 10 on the slider)"),
               QStringLiteral("passwordGenerator.easyToRemember"));
    layout->addWidget(generatorDivider(this));

    auto *lengthRow = new QHBoxLayout;
    lengthRow->setContentsMargins(16, 8, 16, 0);
    lengthRow->setSpacing(4);
    auto *customize = new QLabel(tr("Customize length"), this);
    customize->setObjectName(QStringLiteral("passwordGenerator.customizeLength"));
    customize->setTextFormat(Qt::PlainText);
    lengthRow->addWidget(customize);
    m_lengthLabel = new QLabel(this);
    m_lengthLabel->setObjectName(QStringLiteral("passwordGenerator.length"));
    m_lengthLabel->setTextFormat(Qt::PlainText);
    m_lengthLabel->setAlignment(Qt::AlignCenter);
    m_lengthLabel->setMinimumWidth(28);
    m_lengthLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lengthRow->addWidget(m_lengthLabel);
    m_minus = generatorIconButton(generatorSignIcon(colors::primary, false), tr("Shorter"),
                                  QStringLiteral("passwordGenerator.minus"), this);
    connect(m_minus, &QToolButton::clicked, this, &PasswordGenerator::shorter);
    lengthRow->addWidget(m_minus);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("passwordGenerator.slider"));
    m_slider->setAccessibleName(tr("Customize length"));
    // Must come before the valueChanged connection. A new slider stands at 0, so setting the range
    // moves it to 8 and emits the signal; a connected handler would take that for a choice and
    // replace the initial length of 16.
    m_slider->setRange(kMinLength, kMaxLength);
    m_slider->setSingleStep(2);
    m_slider->setPageStep(2);
    m_slider->setTickInterval(2);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setCursor(Qt::PointingHandCursor);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_showingLength) {
            setSliderValue(value);
        }
    });
    lengthRow->addWidget(m_slider, 1);
    m_plus = generatorIconButton(generatorSignIcon(colors::primary, true), tr("Longer"),
                                 QStringLiteral("passwordGenerator.plus"), this);
    connect(m_plus, &QToolButton::clicked, this, &PasswordGenerator::longer);
    lengthRow->addWidget(m_plus);
    layout->addLayout(lengthRow);

    // Both need the widgets built above: the first puts the length in the label and on the slider,
    // the second fills the rows, which have been empty until now.
    showLength();
    regenerate();
}

// Steps by one, so odd lengths are reached here though the slider stops at even ones. At the lower
// bound nothing happens and the proposals stay.
void PasswordGenerator::shorter() {
    if (m_length > kMinLength) {
        setLength(m_length - 1);
    }
}

void PasswordGenerator::longer() {
    if (m_length < kMaxLength) {
        setLength(m_length + 1);
    }
}

// From a length of 15, a step up reports 17 and settles on 16, and a step down reports 13 and
// settles on 14. Rounding towards the current length cannot leave the range, because both bounds
// are even: 29 gives 28 or 30.
void PasswordGenerator::setSliderValue(int value) {
    value = std::clamp(value, kMinLength, kMaxLength);
    // Between two stops (a drag, or a step away from an odd length): the stop on the way.
    if ((value - kMinLength) % 2 != 0) {
        value = value > m_length ? value - 1 : value + 1;
    }
    if (value != m_length) {
        setLength(value);
    } else {
        // The move was too small to reach another stop: 16 to 17 comes back to 16. The proposals
        // are kept, but the thumb has to be put back on the length.
        showLength();
    }
}

// Does no bounds check: the callers have done it. The length is stored first because the two calls
// after it read the member.
void PasswordGenerator::setLength(int length) {
    m_length = length;
    showLength();
    regenerate();
}

void PasswordGenerator::showLength() {
    const QString text = QString::number(m_length);
    m_lengthLabel->setText(text);
    m_lengthLabel->setAccessibleName(text);
    // An odd length from the buttons leaves the thumb between two stops.
    m_showingLength = true;
    // setValue emits valueChanged before it returns, hence the flag around it. Without the flag,
    // going from 16 to 15 with the button would reach setSliderValue(15), be rounded to 16 and
    // undo the step.
    m_slider->setValue(m_length);
    m_showingLength = false;
}

void PasswordGenerator::regenerate() {
    m_without->setProposal(
        TrelvanePasswordGenerator::generateRandomPasswordWithoutSpecialCharacters(m_length));
    m_with->setProposal(TrelvanePasswordGenerator::generateRandomPassword(m_length));
    // Takes no length, so moving the slider gives a new PIN without asking for a longer one.
    m_pin->setProposal(TrelvanePasswordGenerator::generateRandomDigicode());
    m_passphrase->setProposal(Passphrase::generate(localeText(interfaceLocale()), m_length));
}

QCoro::Task<std::optional<QString>> showPasswordGeneratorBottomSheet(QWidget *owner) {
    AppContext *app = tryGlobalAppRef();
    if (app == nullptr) {
        co_return std::nullopt;
    }
    auto *sheet = new Layer(Layer::Kind::sheet);
    sheet->setObjectName(QStringLiteral("passwordGeneratorSheet"));
    sheet->setAccessibleName(PasswordGenerator::tr("Password generator"));
    auto *generator = new PasswordGenerator;
    putInFittedSheet(sheet, generator);
    QObject::connect(generator, &PasswordGenerator::chosen, sheet,
                     [sheet](const QString &proposal) { sheet->finish(proposal); });
    // An invalid QVariant stands for closing without a choice; the test after the wait tells it
    // from a proposal, which arrives as a string.
    QObject::connect(generator, &PasswordGenerator::closeRequested, sheet,
                     [sheet] { sheet->finish(QVariant()); });
    const QVariant answer = co_await app->layers().open(sheet, owner);
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    QString proposal = answer.toString();
    // The copy runs on its own, under the loading overlay, and tells how it went; the form has
    // the proposal at once.
    copyToClipboard(proposal, PasswordGenerator::tr("Password"), true);
    co_return proposal;
}

} // namespace trelvane::app
