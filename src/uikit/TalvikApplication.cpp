/*
 * Sets the application's names, installs the toolkit's Chinese texts, and wraps each event
 * delivery: an exception escaping a handler becomes an error box, or a warning when no dialog
 * service is set, and the program goes on. A JobStopped is swallowed quietly.
 */
#include "uikit/TalvikApplication.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/StopToken.h"
#include "uikit/QtTranslations.h"

#include <exception>

TalvikApplication::TalvikApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(title());
    setApplicationDisplayName(title());
    installQtTranslations(*this);
}

QString TalvikApplication::title() {
    return QStringLiteral("Talvik");
}

void TalvikApplication::showUncaughtError(Dialogs* dialogs, const QString& text) {
    if (dialogs)
        dialogs->messageBox(activeWindow(), title(), text, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    else
        qWarning("%s", qPrintable(text));
}

bool TalvikApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const JobStopped&) {
        // A stop asked for is no error.
    } catch (const std::exception& error) {
        showUncaughtError(m_dialogs, errorText(error));
    } catch (...) {
        showUncaughtError(m_dialogs, unknownErrorText());
    }
    // Reached only after a caught exception, so the event then counts as not handled.
    return false;
}
