#include "frame/protocol_table.h"

#include <gtest/gtest.h>

namespace orv::xfer {
namespace {

TEST(ProtocolTable, EveryProtocolRunsBothWaysAndNothingElseRuns) {
    for (int16_t p = 0; p < kProtocolCount; ++p) {
        EXPECT_NE(findRoutine(p, 1), nullptr) << "protocol " << p;
        EXPECT_NE(findRoutine(p, 2), nullptr) << "protocol " << p;
        EXPECT_EQ(findRoutine(p, 0), nullptr) << "protocol " << p;
        EXPECT_EQ(findRoutine(p, 3), nullptr) << "protocol " << p;
        ASSERT_NE(findProtocol(p), nullptr);
        EXPECT_EQ(findProtocol(p)->facts, protocolFacts(p));
    }
    for (int16_t p : {int16_t{-1}, int16_t{kProtocolCount}, int16_t{32767}}) {
        EXPECT_EQ(findProtocol(p), nullptr) << "protocol " << p;
        EXPECT_EQ(findRoutine(p, 1), nullptr) << "protocol " << p;
        EXPECT_EQ(findRoutine(p, 2), nullptr) << "protocol " << p;
    }
}

// Where the host decides the direction, one exchange serves both; elsewhere each
// direction has its own routine.
TEST(ProtocolTable, AHostThatDecidesRunsOneExchange) {
    for (int16_t p = 0; p < kProtocolCount; ++p) {
        const ProtocolDescriptor& d = *findProtocol(p);
        EXPECT_EQ(d.send == d.receive, d.facts->hostDecides) << d.facts->name;
    }
}

}  // namespace
}  // namespace orv::xfer
