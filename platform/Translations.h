#pragma once

#include <QStringList>

class QCoreApplication;
class QString;

// The languages of the user interface. The console's texts in the sources are Chinese, its
// default; English comes from the translation compiled in from i18n/. rd-exec's own texts are
// English with a Chinese translation (cli/ExecLanguage.h).
enum class UiLanguage { Chinese, English };

// The language for the user's preferred languages (locale names, most preferred first, as
// QLocale::uiLanguages gives them): the first of them that is Chinese or English, `fallback`
// when none is.
[[nodiscard]] UiLanguage uiLanguageFor(const QStringList& preferredLanguages, UiLanguage fallback = UiLanguage::Chinese);

// The language the locale asks for (QLocale().uiLanguages()), `fallback` when it names neither.
[[nodiscard]] UiLanguage localeUiLanguage(UiLanguage fallback);

// Installs the compiled-in translation `resource` (":/i18n/....qm") on the application. False,
// with a warning, when the build lacks it: the source texts stay.
bool installTranslationFile(QCoreApplication& app, const QString& resource);

// Qt's own catalogues in Chinese (dialog buttons, the QML file dialog), looked up in `folders`
// in order; returns how many were installed (none where the system lacks them).
int installQtChineseTranslations(QCoreApplication& app, const QStringList& folders);
// Where Qt's catalogues are: Qt's translations folder, then "translations" beside the program.
[[nodiscard]] QStringList qtTranslationFolders();

// The console: chooses the language from the locale's preferred languages and, for English,
// installs the compiled-in translation on the application; for Chinese, Qt's own Chinese
// catalogues where the system has them. Call before the documents load.
UiLanguage installTranslation(QCoreApplication& app);

// "Chinese" or "English", for the debug output.
[[nodiscard]] const char* uiLanguageName(UiLanguage language);
