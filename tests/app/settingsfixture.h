#pragma once
// A test that points the window's settings file into its own temporary folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "app/form1.h"

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override { SetSettingsPathForTesting(path_); }
    void TearDown() override { SetSettingsPathForTesting(folder_.filePath("unused.ini")); }

    // Replaces the settings file's content with `bytes`.
    void Put(const QByteArray& bytes) {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder_;
    QString path_ = folder_.filePath("kavrino.ini");
};
