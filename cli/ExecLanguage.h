#pragma once

#include "platform/Translations.h"

class QCoreApplication;

// rd-exec speaks one language: Chinese when the locale asks for it first, English otherwise.
// Under Chinese its own texts (English in the sources) come from i18n/rd-exec_zh_CN.ts and the
// console's texts it repeats stay as written; under English the console's texts come from
// i18n/remote-debugger_en.ts. What the box or the cloud sends is never translated.
UiLanguage installExecTranslation(QCoreApplication& app);
