// Qt's own texts in Bulgarian: the standard buttons of message boxes and
// dialogs ("Отказ" beside "OK"), the file, print and font dialogs, the
// context menus of edits.  They come from the Qt translations installed on
// the system (Debian's qt6-translations-l10n).
#pragma once

#include <memory>

class QTranslator;

// Installs the Bulgarian translation of Qt's texts into the application; it
// stays installed while the returned translator lives.  Nothing when the
// translation is not installed: Qt's texts then stay English.
std::unique_ptr<QTranslator> InstallQtTranslations();
