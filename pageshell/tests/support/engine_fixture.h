#pragma once

#include "call_recorder.h"
#include "test_engine.h"

#include "pageshell/cef_wgt.h"

#include <gtest/gtest.h>

#include <memory>

namespace pageshell_test {

// A started engine serving kivra://app/ from tests/data, with a call recorder as the call handler.
class EngineFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A shown widget on the URL, once its browser exists and the page has loaded.
    ui::CefWgt* openPage(const QString& url);
    QWebEnginePage* pageOf(ui::CefWgt* widget) const;

    TestInitializer engine_;
    CallRecorder recorder_;
    std::vector<std::unique_ptr<ui::CefWgt>> widgets_;
};

} // namespace pageshell_test
