#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "base/door_error.h"
#include "doorkit/serial/serial_port.h"
#include "tests/serial/line_helpers.h"

namespace gramble::serial {
namespace {

using testing::AllByteValues;
using testing::ReadFrom;
using testing::RealClock;
using testing::Receive;
using testing::Stopwatch;
using testing::WriteAll;

constexpr int kPort = 7;
constexpr char kXoff = 19;
constexpr char kXon = 17;

// A pseudo-terminal as the caller's line: the test plays the modem on the master side and
// keeps a slave descriptor open, as a BBS that holds the line does.
class UartPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    char name[64];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slave_path_ = name;
    setenv("GRAMBLE_COM7", name, 1);
  }
  void TearDown() override {
    port_.reset();
    CloseMaster();
    if (slave_ >= 0) close(slave_);
    unsetenv("GRAMBLE_COM7");
  }

  void Open(int flow = kFlowNone, int stall_ms = 5000, std::int32_t speed = 0) {
    port_ = MakeUartPort(RealClock(), stall_ms);
    std::int16_t status = 0;
    port_->OpenPort(kPort, status, speed, flow);
    ASSERT_TRUE(port_->IsOpen());
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  termios SlaveSettings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::unique_ptr<SerialPort> port_;
};

TEST(UartDevicePath, PortNumberOrEnvironment) {
  struct Case {
    int port;
    const char* env;
    const char* path;
  };
  const Case cases[] = {
      {1, nullptr, "/dev/ttyS0"},
      {4, nullptr, "/dev/ttyS3"},
      {2, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {3, "", "/dev/ttyS2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const std::string name = "GRAMBLE_COM" + std::to_string(c.port);
    if (c.env != nullptr) setenv(name.c_str(), c.env, 1);
    EXPECT_EQ(UartDevicePath(c.port), c.path);
    unsetenv(name.c_str());
  }
}

// A port that cannot be opened, or is no terminal: error 68, naming the device and the variable
// that named it (or would).
TEST(UartOpen, FailureNamesTheDeviceAndItsVariable) {
  struct Case {
    int port;
    const char* device;  // GRAMBLE_COM<port>; nullptr: unset
    std::string what;
  };
  const Case cases[] = {
      {9, "/nonexistent/ttyX",
       "serial port 9: /nonexistent/ttyX (GRAMBLE_COM9) cannot be opened: No such file or "
       "directory"},
      {9, "/dev/null", "serial port 9: /dev/null (GRAMBLE_COM9) is not a terminal"},
      {200, nullptr,
       "serial port 200: /dev/ttyS199 (no GRAMBLE_COM200 set to name another device) cannot be "
       "opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string variable = "GRAMBLE_COM" + std::to_string(c.port);
    if (c.device != nullptr) {
      setenv(variable.c_str(), c.device, 1);
    } else {
      unsetenv(variable.c_str());
      if (access(UartDevicePath(c.port).c_str(), F_OK) == 0) continue;
    }
    auto port = MakeUartPort(RealClock());
    std::int16_t status = 0;
    try {
      port->OpenPort(c.port, status, 0, kFlowBoth);
      ADD_FAILURE() << "opened";
    } catch (const DoorFailure& e) {
      EXPECT_EQ(e.Number(), kErrDeviceUnavailable);
      EXPECT_EQ(std::string(e.what()), c.what);
    }
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->WaitHandle(), -1);
    unsetenv(variable.c_str());
  }
}

TEST_F(UartPortTest, EveryByteValuePassesBothWaysUnchanged) {
  Open(kFlowNone);
  const std::string all = AllByteValues();
  ASSERT_TRUE(WriteAll(master_, all));
  EXPECT_EQ(Receive(*port_, all.size()), all);
  port_->SendString(all);
  EXPECT_EQ(ReadFrom(master_, all.size()), all);
  EXPECT_FALSE(port_->CarrierLossRaised());
}

TEST_F(UartPortTest, NothingWaitingReadsZeroAtOnce) {
  Open(kFlowBoth);
  Stopwatch watch;
  EXPECT_EQ(port_->ReadChar(), 0);
  EXPECT_EQ(port_->DataWaiting(), 0);
  EXPECT_EQ(port_->NoCarrier(), 0);
  EXPECT_LT(watch.WallMs(), 100);

  ASSERT_TRUE(WriteAll(master_, "k"));
  EXPECT_EQ(Receive(*port_, 1), "k");
  EXPECT_EQ(port_->ReadChar(), 0);
  EXPECT_FALSE(port_->CarrierLossRaised());
}

// A caller's burst longer than one read of the port: all of it arrives, and once it is taken
// the line no longer polls readable, so the wait for the next key sleeps.
TEST_F(UartPortTest, ABurstLongerThanOneReadArrivesWholeAndLeavesNothingReadable) {
  Open(kFlowBoth);
  const std::string burst = testing::Burst();
  ASSERT_TRUE(WriteAll(master_, burst));
  std::string got = Receive(*port_, burst.size());
  EXPECT_EQ(got.size(), burst.size());
  EXPECT_TRUE(got == burst) << "bytes changed on the way";
  EXPECT_EQ(port_->DataWaiting(), 0);
  EXPECT_FALSE(testing::Readable(*port_));

  ASSERT_TRUE(WriteAll(master_, burst + burst));
  got = Receive(*port_, 2 * burst.size());
  EXPECT_TRUE(got == burst + burst) << got.size() << " bytes of " << 2 * burst.size();
  EXPECT_FALSE(testing::Readable(*port_));
  EXPECT_FALSE(port_->CarrierLossRaised());
}

TEST_F(UartPortTest, PurgeInputDropsWhatWasNotRead) {
  Open(kFlowNone);
  ASSERT_TRUE(WriteAll(master_, "abc"));
  ASSERT_EQ(Receive(*port_, 1), "a");
  ASSERT_TRUE(WriteAll(master_, "def"));
  usleep(50 * 1000);
  port_->PurgeInput();
  EXPECT_EQ(port_->DataWaiting(), 0);
  ASSERT_TRUE(WriteAll(master_, "g"));
  EXPECT_EQ(Receive(*port_, 1), "g");
}

TEST_F(UartPortTest, OpenSetsRawModeAndTheFlowControlAsked) {
  struct Case {
    int flow;
    bool xon_xoff;
    bool rts_cts;
  };
  const Case cases[] = {{kFlowNone, false, false},
                        {kFlowXonXoff, true, false},
                        {kFlowRtsCts, false, true},
                        {kFlowBoth, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    Open(c.flow);
    const termios t = SlaveSettings();
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.xon_xoff);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.xon_xoff);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rts_cts);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & HUPCL, 0u);
    port_.reset();
  }
}

TEST_F(UartPortTest, SpeedZeroKeepsTheLineSpeed) {
  termios t = SlaveSettings();
  cfsetspeed(&t, B2400);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
  Open(kFlowBoth, 5000, 0);
  t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  port_.reset();
  Open(kFlowBoth, 5000, 19200);
  t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
}

TEST_F(UartPortTest, XoffFromTheCallerPausesOutputOnlyWithXonXoff) {
  struct Case {
    int flow;
    bool pauses;
  };
  const Case cases[] = {
      {kFlowNone, false}, {kFlowRtsCts, false}, {kFlowXonXoff, true}, {kFlowBoth, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    Open(c.flow, 200);
    // The "x" behind the XOFF shows that the XOFF went through the line discipline.
    ASSERT_TRUE(WriteAll(master_, std::string{kXoff, 'x'}));
    const std::string typed = c.pauses ? std::string("x") : std::string{kXoff, 'x'};
    EXPECT_EQ(Receive(*port_, typed.size()), typed);
    EXPECT_EQ(port_->DataWaiting(), 0);

    Stopwatch watch;
    port_->SendString("hello");
    EXPECT_EQ(port_->CarrierLossRaised(), c.pauses);
    EXPECT_EQ(port_->NoCarrier(), c.pauses ? 1 : 0);
    if (c.pauses) {
      EXPECT_GE(watch.WallMs(), 150);
      EXPECT_LT(watch.WallMs(), 1500);
      EXPECT_LT(watch.CpuMs(), 50) << "the wait spun";
      // The stalled line counts as gone: the next send does not wait again.
      Stopwatch again;
      port_->SendString("more");
      EXPECT_LT(again.WallMs(), 50);
      EXPECT_EQ(ReadFrom(master_, 1, 100), "");
      ASSERT_TRUE(WriteAll(master_, std::string{kXon}));
    } else {
      EXPECT_EQ(ReadFrom(master_, 5), "hello");
    }
    port_.reset();
  }
}

TEST_F(UartPortTest, XonBeforeTheStallLimitLetsOutputGoOn) {
  Open(kFlowBoth, 2000);
  ASSERT_TRUE(WriteAll(master_, std::string{kXoff, 'x'}));
  ASSERT_EQ(Receive(*port_, 1), "x");
  std::thread caller([this] {
    usleep(150 * 1000);
    WriteAll(master_, std::string{kXon});
  });
  Stopwatch watch;
  port_->SendString("hello");
  caller.join();
  EXPECT_GE(watch.WallMs(), 100);
  EXPECT_FALSE(port_->CarrierLossRaised());
  EXPECT_EQ(ReadFrom(master_, 5), "hello");
}

// A BBS stopping the node while the caller holds output with XOFF: the send gives up at once
// instead of waiting out the stall limit, and nothing of the port waits after that.
TEST_F(UartPortTest, TerminateSignalDuringAnXoffStallEndsTheWaitAtOnce) {
  Open(kFlowBoth, 60 * 1000);
  const testing::TerminateSignal terminate;
  port_->SetStopCheck(testing::TerminateSignal::Raised);
  ASSERT_TRUE(WriteAll(master_, std::string{kXoff, 'x'}));
  ASSERT_EQ(Receive(*port_, 1), "x");

  std::thread bbs = testing::TerminateSignal::SendAfter(200);
  Stopwatch watch;
  port_->SendString("hello");
  bbs.join();
  EXPECT_TRUE(testing::TerminateSignal::Raised());
  EXPECT_GE(watch.WallMs(), 150);
  EXPECT_LT(watch.WallMs(), 1500);
  EXPECT_LT(watch.CpuMs(), 50) << "the wait spun";
  EXPECT_FALSE(port_->CarrierLossRaised()) << "the caller is still there";

  Stopwatch after;
  port_->SendString("farewell");
  port_->WaitSeconds(5);
  port_->ClosePort();
  EXPECT_LT(after.WallMs(), 200);
}

TEST_F(UartPortTest, HangUpWhileIdleIsCarrierLoss) {
  Open(kFlowBoth);
  CloseMaster();
  EXPECT_EQ(port_->NoCarrier(), 1);
  EXPECT_TRUE(port_->CarrierLossRaised());
  port_->ClearCarrierLoss();
  EXPECT_EQ(port_->DataWaiting(), 0);
  EXPECT_TRUE(port_->CarrierLossRaised());
  port_->ClearCarrierLoss();
  EXPECT_EQ(port_->ReadChar(), 0);
  EXPECT_TRUE(port_->CarrierLossRaised());
  port_->ClearCarrierLoss();
  Stopwatch watch;
  port_->SendString(std::string(100000, 'z'));
  port_->SetDtr(0);
  port_->PurgeInput();
  port_->ClosePort();
  EXPECT_TRUE(port_->CarrierLossRaised());
  EXPECT_LT(watch.WallMs(), 200);
  EXPECT_EQ(port_->NoCarrier(), 0) << "no port is open";
}

TEST_F(UartPortTest, HangUpInTheMiddleOfOutputEndsTheSend) {
  Open(kFlowBoth, 5000);
  // Nobody reads the master, so the output fills the line and waits for room.
  std::thread modem([this] {
    usleep(100 * 1000);
    CloseMaster();
  });
  Stopwatch watch;
  port_->SendString(std::string(1 << 20, 'z'));
  modem.join();
  EXPECT_TRUE(port_->CarrierLossRaised());
  EXPECT_GE(watch.WallMs(), 50);
  EXPECT_LT(watch.WallMs(), 2000);
  EXPECT_EQ(port_->NoCarrier(), 1);
}

TEST_F(UartPortTest, ResetClosesWithoutHangUpAndOpensAgain) {
  termios before = SlaveSettings();
  before.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before), 0);
  Open(kFlowBoth);
  port_->ClosePort();
  EXPECT_FALSE(port_->IsOpen());

  const termios after = SlaveSettings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag & ~HUPCL);

  port_->SendString("while closed");
  EXPECT_EQ(port_->NoCarrier(), 0);
  EXPECT_EQ(ReadFrom(master_, 1, 100), "");

  std::int16_t status = 0;
  port_->OpenPort(kPort, status, 0, kFlowBoth);
  ASSERT_TRUE(WriteAll(master_, "again"));
  EXPECT_EQ(Receive(*port_, 5), "again");
  port_->SendString("back");
  EXPECT_EQ(ReadFrom(master_, 4), "back");
  EXPECT_FALSE(port_->CarrierLossRaised());

  port_.reset();
  EXPECT_EQ(SlaveSettings().c_lflag, before.c_lflag) << "the destructor restores too";
}

}  // namespace
}  // namespace gramble::serial

namespace gramble::serial {
namespace {

// A BBS whose pseudo-terminal only the door holds open: closing the port in the idle-window
// reset must not tell the BBS side that the caller hung up.
TEST(UartPortOnAPseudoTerminal, ResetDoesNotHangUpTheOtherSide) {
  int master = -1, slave = -1;
  char name[64];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("GRAMBLE_COM8", name, 1);
  auto port = MakeUartPort(RealClock(), 5000);
  std::int16_t status = 0;
  port->OpenPort(8, status, 0, kFlowNone);
  close(slave);  // from here on the door holds the only descriptor of the line
  EXPECT_FALSE(port->ReleasedOnClose()) << "the reset has no device to wait for";

  port->ClosePort();
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0) << "the other side saw a hang-up during the reset";

  port->OpenPort(8, status, 0, kFlowNone);
  port->SendString("back");
  EXPECT_EQ(testing::ReadFrom(master, 4, 1000), "back");
  EXPECT_EQ(port->NoCarrier(), 0);

  port.reset();
  close(master);
  unsetenv("GRAMBLE_COM8");
}

}  // namespace
}  // namespace gramble::serial

namespace gramble::serial {
namespace {

// A serial line the BBS opened and handed over as a descriptor (blocking, as the BBS left it):
// the door works it through the same backend, leaves its flags alone, never closes it and puts
// its settings back, so the caller is still on the line when the door returns.
TEST(UartPortOnAnInheritedDescriptor, WorksTheLineAndHandsItBackAsItWas) {
  signal(SIGPIPE, SIG_IGN);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  before.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  const int flags = fcntl(slave, F_GETFL);
  ASSERT_EQ(flags & O_NONBLOCK, 0);

  auto port = MakeUartPortOn(RealClock(), slave, 5000);
  std::int16_t status = 0;
  port->OpenPort(3, status, 0, kFlowNone);
  ASSERT_TRUE(port->IsOpen());
  EXPECT_FALSE(port->ReleasedOnClose()) << "the BBS's descriptor is never closed";
  EXPECT_EQ(port->DataWaiting(), 0) << "nothing waiting must not block";
  ASSERT_TRUE(WriteAll(master, AllByteValues()));
  EXPECT_EQ(Receive(*port, 256), AllByteValues());
  // More than one chunk of output, read by the caller as it comes.
  const std::string screen(5000, 's');
  std::thread caller([&] { EXPECT_EQ(ReadFrom(master, screen.size()), screen); });
  port->SendString(screen);
  caller.join();
  EXPECT_FALSE(port->CarrierLossRaised());

  // The idle-window reset, then the door's return to the BBS.
  port->ClosePort();
  port->OpenPort(3, status, 0, kFlowNone);
  port->SendString("again");
  EXPECT_EQ(ReadFrom(master, 5), "again");
  port.reset();
  EXPECT_EQ(fcntl(slave, F_GETFL), flags);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0) << "the BBS's descriptor was closed";
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag) << "HUPCL is the BBS's to keep";
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0) << "the caller's side saw a hang-up";
  close(slave);
  close(master);
}

// The caller hangs up while the door waits on the inherited line.
TEST(UartPortOnAnInheritedDescriptor, HangUpIsCarrierLoss) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto port = MakeUartPortOn(RealClock(), slave, 5000);
  std::int16_t status = 0;
  port->OpenPort(3, status, 0, kFlowNone);
  close(master);
  EXPECT_EQ(port->NoCarrier(), 1);
  EXPECT_EQ(port->DataWaiting(), 0);
  EXPECT_TRUE(port->CarrierLossRaised());
  port.reset();
  close(slave);
}

}  // namespace
}  // namespace gramble::serial
