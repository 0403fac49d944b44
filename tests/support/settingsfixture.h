#pragma once
// A test whose main window reads and writes a settings file in a temporary folder of its own,
// so that tests running in parallel never share one.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "app/form1.h"

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override;

    // Replaces the settings file's content with `bytes`.
    void Put(const QByteArray& bytes);

    QTemporaryDir folder_;
    QString path_ = folder_.filePath("kavrino.ini");
    // What a window of this test is made with: this test's settings file, and the processors
    // for a run. A test may change either before it makes a window.
    WindowOptions options_{{path_, false}, 0};
};

// One value of an INI file, or nothing; sections and keys compare without letter case.
std::optional<std::string> IniValue(const QString& path, const std::string& section, const std::string& key);
