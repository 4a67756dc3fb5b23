#include "tests/support/fake_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gramble::serial {
namespace {

class FakePortTest : public ::testing::Test {
 protected:
  void SetUp() override { port_.OpenPort(2, status_, 0, kFlowBoth); }

  FakePort port_;
  std::int16_t status_ = 0;
};

TEST_F(FakePortTest, FedBytesComeBackInOrderAsUnsigned) {
  port_.Feed(std::string("a\xff\x13", 3));
  EXPECT_EQ(port_.PendingInput(), 3u);
  EXPECT_EQ(port_.DataWaiting(), 1);
  EXPECT_EQ(port_.ReadChar(), 'a');
  EXPECT_EQ(port_.ReadChar(), 255);
  EXPECT_EQ(port_.ReadChar(), 19);
  EXPECT_EQ(port_.DataWaiting(), 0);
  EXPECT_EQ(port_.ReadChar(), 0);

  port_.Feed("xyz");
  port_.PurgeInput();
  EXPECT_EQ(port_.ReadChar(), 0);
  EXPECT_FALSE(port_.CarrierLossRaised());
}

TEST_F(FakePortTest, HangUpDropsTheCarrierAfterTheGivenBytes) {
  struct Case {
    const char* name;
    std::size_t after;
    std::vector<std::string> sends;
    std::string sent;
    bool raised;
    int no_carrier;
  };
  const Case cases[] = {
      {"at once", 0, {"hello"}, "", true, 1},
      {"inside a string", 3, {"hello"}, "hel", true, 1},
      {"at its last byte", 5, {"hello"}, "hello", false, 1},
      {"noticed by the next send", 5, {"hello", "x"}, "hello", true, 1},
      {"across sends", 4, {"ab", "cd", "ef"}, "abcd", true, 1},
      {"not reached", 10, {"hello"}, "hello", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePort port;
    std::int16_t status = 0;
    port.OpenPort(1, status, 0, kFlowBoth);
    port.HangUp(c.after);
    for (const std::string& s : c.sends) port.SendString(s);
    EXPECT_EQ(port.Sent(), c.sent);
    EXPECT_EQ(port.CarrierLossRaised(), c.raised);
    EXPECT_EQ(port.NoCarrier(), c.no_carrier);
    EXPECT_EQ(port.CarrierLossRaised(), c.raised || c.no_carrier == 1);
  }
}

TEST_F(FakePortTest, HungUpLineReadsNothingAndRaises) {
  port_.Feed("abc");
  port_.HangUp();
  EXPECT_EQ(port_.DataWaiting(), 0);
  EXPECT_TRUE(port_.CarrierLossRaised());
  port_.ClearCarrierLoss();
  EXPECT_EQ(port_.ReadChar(), 0);
  EXPECT_TRUE(port_.CarrierLossRaised());
  port_.ClearCarrierLoss();
  port_.SendString("");
  EXPECT_TRUE(port_.CarrierLossRaised());
}

TEST_F(FakePortTest, ClosedPortSendsNothingAndHasNoCarrierToLose) {
  port_.ClosePort();
  EXPECT_FALSE(port_.IsOpen());
  port_.HangUp();
  port_.Feed("a");
  port_.SendString("lost");
  EXPECT_EQ(port_.Sent(), "");
  EXPECT_EQ(port_.NoCarrier(), 0);
  EXPECT_EQ(port_.DataWaiting(), 0);
  EXPECT_FALSE(port_.CarrierLossRaised());
}

TEST_F(FakePortTest, OpenReportsTheConfiguredStatusAndCountsOpens) {
  EXPECT_EQ(status_, kFossilPresent);
  EXPECT_EQ(port_.OpenCount(), 1);
  EXPECT_EQ(port_.LastPortNumber(), 2);
  port_.ClosePort();
  port_.open_status = 0;
  port_.OpenPort(3, status_, 0, kFlowBoth);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(port_.OpenCount(), 2);
  EXPECT_EQ(port_.LastPortNumber(), 3);
  EXPECT_TRUE(port_.IsOpen());
}

TEST_F(FakePortTest, DtrFollowsSetDtrAndSurvivesAReset) {
  EXPECT_TRUE(port_.Dtr());
  port_.SetDtr(0);
  EXPECT_FALSE(port_.Dtr());
  port_.SetDtr(1);
  port_.ClosePort();
  port_.OpenPort(2, status_, 0, kFlowBoth);
  EXPECT_TRUE(port_.Dtr());
}

TEST_F(FakePortTest, WaitSecondsReportsEveryWait) {
  std::vector<int> waits;
  port_.on_wait = [&](int n) { waits.push_back(n); };
  port_.WaitSeconds(300);
  port_.WaitSeconds(0);
  port_.WaitSeconds(2);
  EXPECT_EQ(waits, (std::vector<int>{300, 0, 2}));
}

TEST_F(FakePortTest, TakeSentHandsOverAndClears) {
  port_.SendString("one");
  EXPECT_EQ(port_.TakeSent(), "one");
  port_.SendString("two");
  EXPECT_EQ(port_.Sent(), "two");
}

}  // namespace
}  // namespace gramble::serial
