#pragma once
#include <QString>

namespace orvane {

// Setup.ini: which preset is current and how the main window was sized.
struct AppSettings {
    QString SelSettings = QStringLiteral("Default(640x480)");
    int WinWidth = 858;
    int WinHeight = 590;
    int WinState = 0;  // 0 normal, 1 minimized, 2 maximized
    bool AllowSameFolder = false;  // kept from run to run; nothing else uses it

    bool operator==(const AppSettings&) const = default;
};

QString appSettingsPath(const QString& programFolder);

// Missing file, section or keys give the defaults. Throws only when an
// existing file cannot be read.
AppSettings LoadAppSettings(const QString& programFolder);
// Writes the five keys, keeping other keys and sections of an existing file.
// Throws on failure (the caller at exit ignores it).
void SaveAppSettings(const QString& programFolder, const AppSettings& settings);

} // namespace orvane
