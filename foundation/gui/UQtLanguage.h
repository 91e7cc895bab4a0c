#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons "Ja"/"Nein"/"Abbrechen", file, font and print dialogs,
// context menus of edits) in German, from the translations that Qt ships. Call once after the
// application object exists; false when no German catalogue was found, and Qt's texts then
// stay English.
bool InstallQtTranslations(QCoreApplication *app);
