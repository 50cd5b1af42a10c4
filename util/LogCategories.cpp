/*
 * Defines the logging categories, whose names, such as "rd.http", filter rules match.
 */
#include "util/LogCategories.h"

Q_LOGGING_CATEGORY(lcApp, "rd.app")
Q_LOGGING_CATEGORY(lcSession, "rd.session")
Q_LOGGING_CATEGORY(lcCloud, "rd.cloud")
Q_LOGGING_CATEGORY(lcHttp, "rd.http")
Q_LOGGING_CATEGORY(lcUi, "rd.ui")
