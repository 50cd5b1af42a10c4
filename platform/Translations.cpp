#include "platform/Translations.h"

#include "util/LogCategories.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

UiLanguage uiLanguageFor(const QStringList& preferredLanguages, UiLanguage fallback)
{
    // Walk the whole list, as gettext does with LANGUAGE: "de:en" asks for English before the
    // default, while "de" alone falls back.
    for (const QString& name : preferredLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Chinese)
            return UiLanguage::Chinese;
        if (language == QLocale::English)
            return UiLanguage::English;
    }
    return fallback;
}

UiLanguage localeUiLanguage(UiLanguage fallback)
{
    // QLocale() is the system locale unless a caller set another default; on Unix its
    // languages come from LANGUAGE, then LC_ALL, LC_MESSAGES and LANG.
    return uiLanguageFor(QLocale().uiLanguages(), fallback);
}

bool installTranslationFile(QCoreApplication& app, const QString& resource)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(resource)) {
        // Only a build without the i18n resource gets here: the source texts still work.
        qCWarning(lcApp) << "Translation" << resource << "missing from the resources; the source texts stay.";
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QStringList qtTranslationFolders()
{
    // Debian's qttranslations5-l10n installs into Qt's own folder; a Windows deployment
    // (windeployqt) puts the catalogues into "translations" beside the executable.
    return {QLibraryInfo::location(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

int installQtChineseTranslations(QCoreApplication& app, const QStringList& folders)
{
    // Qt's own texts: the buttons of the message dialogs (qtbase), the QML file and message
    // dialogs (qtquickcontrols), the Controls 2 widgets and QML runtime messages.
    static const char* const catalogues[] = {"qtbase", "qtdeclarative", "qtquickcontrols", "qtquickcontrols2"};
    int installed = 0;
    for (const char* catalogue : catalogues) {
        auto* translator = new QTranslator(&app);
        bool loaded = false;
        for (const QString& folder : folders) {
            if (translator->load(QString::fromLatin1(catalogue) + QStringLiteral("_zh_CN"), folder)) {
                loaded = true;
                break;
            }
        }
        if (!loaded) {
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        ++installed;
    }
    if (installed == 0)
        qCInfo(lcApp) << "Qt's Chinese translations are not installed (Debian: qttranslations5-l10n):"
                      << "Qt's own dialog texts stay English.";
    return installed;
}

UiLanguage installTranslation(QCoreApplication& app)
{
    const UiLanguage language = localeUiLanguage(UiLanguage::Chinese);
    if (language == UiLanguage::Chinese) {
        installQtChineseTranslations(app, qtTranslationFolders());
        return language;
    }
    return installTranslationFile(app, QStringLiteral(":/i18n/remote-debugger_en.qm")) ? language : UiLanguage::Chinese;
}

const char* uiLanguageName(UiLanguage language)
{
    return language == UiLanguage::English ? "English" : "Chinese";
}
