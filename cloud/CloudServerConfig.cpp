#include "cloud/CloudServerConfig.h"
const char* cloudHostName() { return ""; }
