// One TApplication for each test executable of this folder, made before the first test.

#include <gtest/gtest.h>

#include <memory>

#include "platform/application.h"

namespace {

class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<TApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "platform_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<TApplication> app_;
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
