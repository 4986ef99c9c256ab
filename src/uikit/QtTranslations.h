#pragma once

class QCoreApplication;

// Loads Qt's own Chinese texts (file dialogs, standard buttons, context menus) so that the
// toolkit's dialogs speak the program's language. False when the translation files are missing:
// the program then runs with the toolkit's English texts.
bool installQtTranslations(QCoreApplication& app);
