// A linked, running device for the device-command tests through the plug-in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/PluginKit.h"
#include "tests/support/RecordingRtdb.h"

namespace commandstest {

class RunningDevice : public ::testing::Test {
protected:
    static constexpr int kTimeParam = 3;

    void SetUp() override {
        const auto cfg = plugintest::time_config(kTimeParam);
        ASSERT_EQ(0, dev->InitDevice(cfg.data(), static_cast<int>(cfg.size())));
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        dev.status();  // the first collect releases the receive thread
    }
    int command(const std::string& text) { return dev->DevIOCtrl(text.c_str()); }

    plugintest::FastSleep fast;
    vantrel::testsupport::RecordingRtdb db;
    vantrel::standin::ScriptedLink link;
    plugintest::Device dev{&db};
};

}  // namespace commandstest
