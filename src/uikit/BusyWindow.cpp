/*
 * TForm7 is a frameless, always-on-top tool window that shows a tip under a row of twelve dots,
 * with one bright dot stepping along on a 60 ms timer while shown. BusyScope pairs showBusy with
 * disabling the starting window, and its destructor undoes both. Its static helpers let queued
 * events run.
 */
#include "uikit/BusyWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {
const QColor kFill(0xF2, 0xF9, 0xFD);
const QColor kFrame(0x00, 0x99, 0xCC);
constexpr int kFrameWidth = 3;
constexpr int kDots = 12;
}  // namespace

TForm7::TForm7(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow),
      m_tipLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("Form7"));
    setFixedSize(382, 105);
    // The window appears without taking activation, so the window below keeps the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_tipLabel->setObjectName(QStringLiteral("tipLabel"));
    m_tipLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_tipLabel->font();
    font.setBold(true);
    m_tipLabel->setFont(font);
    QPalette palette = m_tipLabel->palette();
    palette.setColor(QPalette::WindowText, kFrame);
    m_tipLabel->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    // The 48-pixel top margin keeps the tip label below the dots, which are drawn at y 30 with
    // radius 5.
    layout->setContentsMargins(12, 48, 12, 12);
    layout->addWidget(m_tipLabel);
}

void TForm7::setTip(const QString& tip) {
    m_tipLabel->setText(tip);
}

QString TForm7::tip() const {
    return m_tipLabel->text();
}

void TForm7::showBusy() {
    // Without a main window, the busy window centres on its screen's available area.
    const QRect area = m_mainWindow ? m_mainWindow->frameGeometry() : screen()->availableGeometry();
    move(area.center() - rect().center());
    show();
    raise();
    // This check keeps a second showBusy from starting another timer.
    if (!m_animationTimer)
        m_animationTimer = startTimer(60);
}

void TForm7::hideBusy() {
    if (m_animationTimer) {
        killTimer(m_animationTimer);
        m_animationTimer = 0;
    }
    hide();
}

void TForm7::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_animationTimer) {
        m_frame = (m_frame + 1) % kDots;
        update();
    }
}

void TForm7::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kFill);
    painter.setPen(QPen(kFrame, kFrameWidth));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    // A row of dots with a bright one running along it: the progress animation.
    const int spacing = 18;
    // With 12 dots 18 pixels apart, the row spans 198 pixels, so left is width / 2 - 99.
    const int left = width() / 2 - (kDots - 1) * spacing / 2;
    for (int i = 0; i < kDots; ++i) {
        // This is how far dot i trails the bright one, with wrap-around. With m_frame 2, dot 2
        // gets 0 (alpha 255), dots 1 and 0 get 1 and 2 (alpha 150), and dot 11 gets 3 (alpha 50).
        const int distance = (m_frame - i + kDots) % kDots;
        QColor color = kFrame;
        color.setAlpha(distance == 0 ? 255 : distance < 3 ? 150 : 50);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPoint(left + i * spacing, 30), 5, 5);
    }
}

BusyScope::BusyScope(TForm7& busy, QWidget* startingWindow, const QString& tip)
    : m_busy(busy), m_startingWindow(startingWindow) {
    m_busy.setTip(tip);
    m_busy.showBusy();
    if (m_startingWindow)
        m_startingWindow->setEnabled(false);
    // Events run at once, so the busy window and the disabled state are painted before the work
    // starts.
    processEvents();
}

BusyScope::~BusyScope() {
    if (m_startingWindow)
        m_startingWindow->setEnabled(true);
    m_busy.hideBusy();
}

void BusyScope::processEvents() {
    QApplication::processEvents();
}

void BusyScope::processEventsWithoutInput() {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
