#pragma once

class QGuiApplication;
class QIcon;

// Prepares the application for the desktop, after its identity and before the documents load:
// the version (the project version), the desktop file name that ties the window to its
// installed desktop entry, the window icon and the language of the user's locale. Writes the
// version and the language in one debug line.
void applyDesktopIntegration(QGuiApplication& app);

// The console's icon in every size compiled in (16 to 256 pixels).
[[nodiscard]] QIcon applicationIcon();
