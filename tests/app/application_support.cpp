// One TApplication per test executable of this folder, and a settings file path of its own in a
// temporary folder, so that tests running in parallel never share a settings file.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "app/form1.h"
#include "platform/application.h"

namespace {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<TApplication>(argc_, argv_);
        folder_ = std::make_unique<QTemporaryDir>();
        SetSettingsPathForTesting(folder_->filePath(QStringLiteral("kavrino.ini")));
    }
    void TearDown() override {
        SetSettingsPathForTesting(QString());
        folder_.reset();
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[16] = "app_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<TApplication> app_;
    std::unique_ptr<QTemporaryDir> folder_;
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
