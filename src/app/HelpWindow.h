#pragma once

#include <QWidget>

class IniSettings;
class QCheckBox;
class QPushButton;
class QTextBrowser;

// The help window: how to copy the records off a phone and how to read them here. Its check box
// "下次不再显示" decides whether the main window opens it by itself at the next start.
class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    HelpWindow(IniSettings& settings, QWidget* parent = nullptr);

    QCheckBox* notAgainBox() const { return m_notAgain; }
    QPushButton* closeButton() const { return m_close; }
    QTextBrowser* helpText() const { return m_text; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    IniSettings& m_settings;
    QTextBrowser* m_text;
    QCheckBox* m_notAgain;
    QPushButton* m_close;
};
