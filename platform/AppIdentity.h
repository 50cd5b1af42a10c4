#pragma once

#include <QString>

// Gives the application the identity under which its settings persist between runs. The
// console and rd-exec share it, so that rd-exec finds the user name and the remembered password
// the console keeps. Call after the application object exists.
void applyApplicationIdentity();

// The service name under which the credential store keeps the remembered password:
// the application's identity (organisation and application name).
[[nodiscard]] QString credentialServiceName();

// The user name the console remembers (settings group "Destination", key "user"); empty when none.
[[nodiscard]] QString rememberedUserName();

// The file of the commands kept between runs: beside the user's settings file, in the folder of
// the application identity's INI settings (Linux: ~/.config/Velmora Co., Ltd/Remote
// Debugger.history; Windows: the same under %APPDATA%). A test that moves the settings with
// QSettings::setPath moves it too.
[[nodiscard]] QString commandHistoryPath();
