#include "doorkit/serial/stdio_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/serial/line_helpers.h"
#include "tests/support/fake_clock.h"

namespace gramble::serial {
namespace {

using testing::AllByteValues;
using testing::ReadFrom;
using testing::RealClock;
using testing::Receive;
using testing::Stopwatch;
using testing::WriteAll;

bool Blocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

// The BBS's connection as two pipes: the test writes what the caller types into in_[1] and
// reads what the door sends from out_[0].
class StdioPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
  }
  void TearDown() override {
    port_.reset();
    for (int* fd : {&in_[0], &in_[1], &out_[0], &out_[1]}) CloseEnd(*fd);
  }

  std::int16_t Open(int stall_ms = 5000) {
    port_ = MakeStdioPortOn(RealClock(), in_[0], out_[1], stall_ms);
    std::int16_t status = 0;
    port_->OpenPort(0, status, 0, kFlowBoth);
    return status;
  }
  static void CloseEnd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::unique_ptr<SerialPort> port_;
};

// The port's sleeps and its stall limit are counted on the clock it was given, a slice at a
// time so that the stop check is looked at between slices.
TEST_F(StdioPortTest, WaitsAndTheStallLimitGoByThePortsClock) {
  FakeClock clock({2026, 6, 15, 12, 0, 0});
  std::int64_t longest_wait_ms = 0;
  clock.on_advance = [&](std::int64_t) {
    longest_wait_ms = std::max(longest_wait_ms, clock.last_wait_ms);
  };
  port_ = MakeStdioPortOn(clock, in_[0], out_[1], 60 * 1000);
  std::int16_t status = 0;
  port_->OpenPort(0, status, 0, kFlowBoth);

  port_->WaitSeconds(3);
  EXPECT_EQ(clock.waited_ms, 3000);
  EXPECT_EQ(longest_wait_ms, kWaitSliceMs);

  clock.waited_ms = 0;
  port_->SendString(std::string(1 << 20, 'x'));  // far more than the pipe holds; nobody reads
  EXPECT_TRUE(port_->CarrierLossRaised());
  EXPECT_GE(clock.waited_ms, 60 * 1000);
  EXPECT_LT(clock.waited_ms, 60 * 1000 + kWaitSliceMs);
  EXPECT_EQ(longest_wait_ms, kWaitSliceMs);
}

TEST_F(StdioPortTest, PresentOnlyWhenBothDescriptorsAreOpen) {
  int spare[2];
  ASSERT_EQ(pipe(spare), 0);
  const int closed = spare[0];
  close(spare[0]);
  close(spare[1]);
  struct Case {
    const char* name;
    int in;
    int out;
    std::int16_t status;
  };
  const Case cases[] = {{"both open", in_[0], out_[1], kFossilPresent},
                        {"input closed", closed, out_[1], 0},
                        {"output closed", in_[0], closed, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = MakeStdioPortOn(RealClock(), c.in, c.out, 5000);
    std::int16_t status = -1;
    port->OpenPort(1, status, 0, kFlowBoth);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(port->IsOpen(), c.status == kFossilPresent);
    port->SendString("x");
    EXPECT_EQ(port->NoCarrier(), 0);
    EXPECT_FALSE(port->CarrierLossRaised());
  }
  EXPECT_EQ(ReadFrom(out_[0], 2, 50), "x") << "only the open port sends";
}

TEST_F(StdioPortTest, EveryByteValuePassesBothWaysUnchanged) {
  ASSERT_EQ(Open(), kFossilPresent);
  const std::string all = AllByteValues();
  ASSERT_TRUE(WriteAll(in_[1], all));
  EXPECT_EQ(Receive(*port_, all.size()), all);
  port_->SendString(all);
  EXPECT_EQ(ReadFrom(out_[0], all.size()), all);
  EXPECT_FALSE(port_->CarrierLossRaised());
}

TEST_F(StdioPortTest, NothingWaitingReadsZeroAtOnceOnBlockingDescriptors) {
  Open();
  Stopwatch watch;
  EXPECT_EQ(port_->ReadChar(), 0);
  EXPECT_EQ(port_->DataWaiting(), 0);
  EXPECT_EQ(port_->NoCarrier(), 0);
  port_->PurgeInput();
  EXPECT_LT(watch.WallMs(), 100);
  EXPECT_TRUE(Blocking(in_[0]));
  EXPECT_TRUE(Blocking(out_[1]));
  EXPECT_EQ(port_->WaitHandle(), in_[0]);
}

TEST_F(StdioPortTest, ABurstLongerThanOneReadArrivesWholeAndLeavesNothingReadable) {
  Open();
  const std::string burst = testing::Burst();
  ASSERT_TRUE(WriteAll(in_[1], burst + burst));
  const std::string got = Receive(*port_, 2 * burst.size());
  EXPECT_TRUE(got == burst + burst) << got.size() << " bytes of " << 2 * burst.size();
  EXPECT_EQ(port_->DataWaiting(), 0);
  EXPECT_FALSE(testing::Readable(*port_));
  EXPECT_FALSE(port_->CarrierLossRaised());
}

TEST_F(StdioPortTest, PurgeInputDropsWhatWasNotRead) {
  Open();
  ASSERT_TRUE(WriteAll(in_[1], "abc"));
  ASSERT_EQ(Receive(*port_, 1), "a");
  ASSERT_TRUE(WriteAll(in_[1], "def"));
  port_->PurgeInput();
  EXPECT_EQ(port_->DataWaiting(), 0);
  ASSERT_TRUE(WriteAll(in_[1], "g"));
  EXPECT_EQ(Receive(*port_, 1), "g");
}

TEST_F(StdioPortTest, BytesTypedBeforeTheEndOfInputAreStillRead) {
  Open();
  ASSERT_TRUE(WriteAll(in_[1], "ab"));
  CloseEnd(in_[1]);
  EXPECT_EQ(port_->NoCarrier(), 0);
  EXPECT_EQ(port_->ReadChar(), 'a');
  EXPECT_EQ(port_->ReadChar(), 'b');
  EXPECT_FALSE(port_->CarrierLossRaised());
  EXPECT_EQ(port_->NoCarrier(), 1);
  EXPECT_TRUE(port_->CarrierLossRaised());
}

// Each way the BBS's side can go away; afterwards every operation returns at once.
TEST(StdioCarrierLoss, EveryKindOfHangUp) {
  signal(SIGPIPE, SIG_IGN);
  struct Line {
    int in = -1;
    int out = -1;
    std::vector<int> fds;  // all the test opened
    std::function<void()> hang_up;
  };
  struct Case {
    const char* name;
    std::function<void(Line&)> make;
  };
  const Case cases[] = {
      {"end of input",
       [](Line& l) {
         int in[2], out[2];
         ASSERT_EQ(pipe(in), 0);
         ASSERT_EQ(pipe(out), 0);
         l = {in[0], out[1], {in[0], out[0], out[1]}, [w = in[1]] { close(w); }};
       }},
      {"broken output pipe",
       [](Line& l) {
         int in[2], out[2];
         ASSERT_EQ(pipe(in), 0);
         ASSERT_EQ(pipe(out), 0);
         l = {in[0], out[1], {in[0], in[1], out[1]}, [r = out[0]] { close(r); }};
       }},
      {"socket peer closes",
       [](Line& l) {
         int sv[2];
         ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
         l = {sv[0], sv[0], {sv[0]}, [peer = sv[1]] { close(peer); }};
       }},
      {"terminal hangs up",
       [](Line& l) {
         int master, slave;
         ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
         l = {slave, slave, {slave}, [master] { close(master); }};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    c.make(line);
    ASSERT_TRUE(line.hang_up);
    auto port = MakeStdioPortOn(RealClock(), line.in, line.out, 5000);
    std::int16_t status = 0;
    port->OpenPort(1, status, 0, kFlowBoth);
    ASSERT_EQ(status, kFossilPresent);
    port->SendString("hello");
    EXPECT_FALSE(port->CarrierLossRaised());

    line.hang_up();
    Stopwatch watch;
    port->SendString("bye");
    EXPECT_TRUE(port->CarrierLossRaised());
    EXPECT_EQ(port->NoCarrier(), 1);
    EXPECT_EQ(port->DataWaiting(), 0);
    EXPECT_EQ(port->ReadChar(), 0);
    port->PurgeInput();
    port->SendString(std::string(100000, 'z'));
    EXPECT_LT(watch.WallMs(), 200);
    port.reset();
    for (int fd : line.fds) close(fd);
  }
}

TEST_F(StdioPortTest, OutputNobodyReadsStallsIntoCarrierLoss) {
  Open(200);
  Stopwatch watch;
  port_->SendString(std::string(1 << 20, 'z'));
  EXPECT_TRUE(port_->CarrierLossRaised());
  EXPECT_GE(watch.WallMs(), 150);
  EXPECT_LT(watch.WallMs(), 1500);
  EXPECT_LT(watch.CpuMs(), 50) << "the wait spun";
  EXPECT_TRUE(Blocking(out_[1]));
  EXPECT_EQ(port_->NoCarrier(), 1);

  Stopwatch again;
  port_->SendString("more");
  EXPECT_LT(again.WallMs(), 50);
}

TEST_F(StdioPortTest, ResetLeavesTheConnectionAlone) {
  Open();
  port_->ClosePort();
  EXPECT_FALSE(port_->IsOpen());
  port_->SendString("while closed");
  EXPECT_EQ(ReadFrom(out_[0], 1, 50), "");
  EXPECT_NE(fcntl(in_[0], F_GETFD), -1);
  EXPECT_NE(fcntl(out_[1], F_GETFD), -1);

  std::int16_t status = 0;
  port_->OpenPort(1, status, 0, kFlowBoth);
  EXPECT_EQ(status, kFossilPresent);
  ASSERT_TRUE(WriteAll(in_[1], "again"));
  EXPECT_EQ(Receive(*port_, 5), "again");
  port_->SendString("back");
  EXPECT_EQ(ReadFrom(out_[0], 4), "back");
}

// A pseudo-terminal from the BBS: raw while the door runs, through the reset, and as it was
// afterwards.
TEST(StdioTerminal, RawUntilThePortIsDestroyed) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & (ICANON | ECHO | ISIG), 0u);
  auto port = MakeStdioPortOn(RealClock(), slave, slave, 5000);
  std::int16_t status = 0;
  port->OpenPort(1, status, 0, kFlowBoth);
  port->ClosePort();
  port->OpenPort(1, status, 0, kFlowBoth);

  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // Ctrl-C and a lone CR arrive as bytes, nothing is echoed, LF goes out without a CR.
  ASSERT_TRUE(WriteAll(master, "\x03\r"));
  EXPECT_EQ(Receive(*port, 2), "\x03\r");
  port->SendString("\n");
  EXPECT_EQ(ReadFrom(master, 2, 100), "\n");

  port.reset();
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(t.c_lflag, before.c_lflag);
  EXPECT_EQ(t.c_oflag, before.c_oflag);
  EXPECT_EQ(t.c_iflag, before.c_iflag);
  close(master);
  close(slave);
}

// The BBS's pseudo-terminal with the caller holding output by XOFF, when the BBS stops the
// node: the send gives up at once.
TEST(StdioTerminal, TerminateSignalDuringAnXoffStallEndsTheWaitAtOnce) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto port = MakeStdioPortOn(RealClock(), slave, slave, 60 * 1000);
  std::int16_t status = 0;
  port->OpenPort(1, status, 0, kFlowBoth);
  const testing::TerminateSignal terminate;
  port->SetStopCheck(testing::TerminateSignal::Raised);
  ASSERT_TRUE(WriteAll(master, "\x13x"));
  ASSERT_EQ(Receive(*port, 1), "x");

  std::thread bbs = testing::TerminateSignal::SendAfter(200);
  Stopwatch watch;
  port->SendString("hello");
  bbs.join();
  EXPECT_GE(watch.WallMs(), 150);
  EXPECT_LT(watch.WallMs(), 1500);
  EXPECT_FALSE(port->CarrierLossRaised());

  Stopwatch after;
  port->SendString("farewell");
  port->WaitSeconds(5);
  EXPECT_LT(after.WallMs(), 200);
  port.reset();
  close(master);
  close(slave);
}

}  // namespace
}  // namespace gramble::serial
