#include "app/Translations.h"

#include "util/LogCategories.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

UiLanguage uiLanguageFor(const QStringList& preferredLanguages)
{
    // Walk the whole list, as gettext does with LANGUAGE: "de:en" asks for English before the
    // default, while "de" alone falls back to the source texts.
    for (const QString& name : preferredLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Chinese)
            return UiLanguage::Chinese;
        if (language == QLocale::English)
            return UiLanguage::English;
    }
    return UiLanguage::Chinese;
}

UiLanguage installTranslation(QCoreApplication& app)
{
    // QLocale() is the system locale unless a caller set another default; on Unix its
    // languages come from LANGUAGE, then LC_ALL, LC_MESSAGES and LANG.
    const UiLanguage language = uiLanguageFor(QLocale().uiLanguages());
    if (language == UiLanguage::Chinese)
        return language;
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/remote-debugger_en.qm"))) {
        // Only a build without the i18n resource gets here: the source texts still work.
        qCWarning(lcApp) << "English translation missing from the resources; the interface stays Chinese.";
        delete translator;
        return UiLanguage::Chinese;
    }
    QCoreApplication::installTranslator(translator);
    return language;
}

const char* uiLanguageName(UiLanguage language)
{
    return language == UiLanguage::English ? "English" : "Chinese";
}
