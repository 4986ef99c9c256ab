#pragma once

class QCoreApplication;

// Loads Qt's own Chinese texts (file dialogs, standard buttons, context menus), with the few the
// toolkit's catalogue lacks, so that the toolkit's dialogs speak the program's language. False when
// the translation files are missing: the program then runs with the toolkit's English texts.
bool installQtTranslations(QCoreApplication& app);

// Makes the dates and file type names the file dialogs show Chinese (the system locale's dates,
// the default locale). Call before the application object is made: the toolkit reads the locale
// then.
void chooseChineseLocale();
