// One Qt application object (offscreen platform unless told otherwise) for a whole test program, gone before
// the program's static objects are. Include from exactly one file of the test program.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

namespace kelvaro::test {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Offscreen unless the run names a platform (the virtual display's runs name xcb).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override { delete app_; }

  private:
    int argc_ = 1;
    char name_[16] = "kelvaro-tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

inline const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace kelvaro::test
