/*
 * Installs one translation resource, the Chinese one if the locale lookup gives Chinese, else the
 * English one, and returns the language.
 */
#include "cli/ExecLanguage.h"

#include <QString>

UiLanguage installExecTranslation(QCoreApplication& app)
{
    const UiLanguage language = localeUiLanguage(UiLanguage::English);
    installTranslationFile(app, language == UiLanguage::Chinese ? QStringLiteral(":/i18n/rd-exec_zh_CN.qm")
                                                                : QStringLiteral(":/i18n/remote-debugger_en.qm"));
    return language;
}
