#pragma once

#include <QApplication>

class Dialogs;

// The application object. An error that escapes a user action is shown in an error box titled with
// the application title, and the program goes on.
class TalvikApplication : public QApplication {
  public:
    TalvikApplication(int& argc, char** argv);

    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

    // The application title: the caption of the general error box and of the program's plain boxes.
    static QString title();

    // Shows an error that no handler caught.
    static void showUncaughtError(Dialogs* dialogs, const QString& text);

  private:
    Dialogs* m_dialogs = nullptr;
};
