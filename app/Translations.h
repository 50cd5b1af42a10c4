#pragma once

#include <QStringList>

class QCoreApplication;

// The languages of the user interface. The texts in the sources are Chinese, the default;
// English comes from the translation compiled in from i18n/.
enum class UiLanguage { Chinese, English };

// The language for the user's preferred languages (locale names, most preferred first, as
// QLocale::uiLanguages gives them): the first of them that is Chinese or English, Chinese when
// none is.
[[nodiscard]] UiLanguage uiLanguageFor(const QStringList& preferredLanguages);

// Chooses the language from the locale's preferred languages and, for English, installs the
// compiled-in translation on the application. Call before the documents load.
UiLanguage installTranslation(QCoreApplication& app);

// "Chinese" or "English", for the debug output.
[[nodiscard]] const char* uiLanguageName(UiLanguage language);
