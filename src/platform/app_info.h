#pragma once

#include <QString>
#include <optional>

// The running build as packaged: its version name and build number.
class AppInfo {
public:
    // "0.1.0"; empty when unknown.
    static QString version();
    // The build number's text as packaged ("1").
    static QString buildText();
    // The build number read as an integer; 0 when it is not one.
    static int buildNumber();
    // version + "+" + build; empty when either is unknown.
    static QString versionText();

    // Pretends to be another build (tests); nullopt restores the real one.
    static void setForTests(std::optional<QString> version, std::optional<QString> build);
};
