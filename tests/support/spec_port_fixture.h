// A comm driver port made from a port spec on COM<Number>, opened by the test and
// closed, with its spec forgotten, after it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "orvplat/comm.h"
#include "orvplat/headless.h"

namespace orvtest {

template <int16_t Number>
class SpecPortTest : public ::testing::Test {
protected:
    void SetUp() override { orv::headless::reset(); }
    void TearDown() override {
        if (id >= 0) CloseComm(id);
        orv::setPortSpec(Number, nullptr);
        orv::headless::reset();
    }
    int16_t open(const std::string& spec) {
        orv::setPortSpec(Number, spec.c_str());
        id = OpenComm(("COM" + std::to_string(Number)).c_str(), 4096, 4096);
        return id;
    }
    int16_t id = -1;
};

}  // namespace orvtest
