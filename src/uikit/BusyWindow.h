#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// TForm7: the shared borderless "please wait" window shown during long tasks on the window's thread.
class TForm7 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm7(QWidget* mainWindow);

    void setTip(const QString& tip);
    QString tip() const;
    // Centres on the main window, shows without blocking and starts the animation.
    void showBusy();
    void hideBusy();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    QWidget* m_mainWindow;
    QLabel* m_tipLabel;
    int m_animationTimer = 0;
    int m_frame = 0;
};

// The busy protocol as a scope: disables the starting window and shows the busy window with a tip;
// leaving the scope, also by an exception, enables the window again and hides the busy window.
class BusyScope {
  public:
    BusyScope(TForm7& busy, QWidget* startingWindow, const QString& tip);
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope();

    // Lets pending window events run between steps of the work.
    static void processEvents();
    // The same without user input, which waits until the work is done: for work that reads the
    // open chat on another thread, which a click elsewhere could close meanwhile.
    static void processEventsWithoutInput();

  private:
    TForm7& m_busy;
    QWidget* m_startingWindow;
};
