#include "app/Translations.h"

#include "util/LogCategories.h"

#include <QCoreApplication>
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

UiLanguage installTranslation(QCoreApplication& app)
{
    const UiLanguage language = localeUiLanguage(UiLanguage::Chinese);
    if (language == UiLanguage::Chinese)
        return language;
    return installTranslationFile(app, QStringLiteral(":/i18n/remote-debugger_en.qm")) ? language : UiLanguage::Chinese;
}

const char* uiLanguageName(UiLanguage language)
{
    return language == UiLanguage::English ? "English" : "Chinese";
}
