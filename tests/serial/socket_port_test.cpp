// The telnet-socket backend on a TCP connection over the loopback, as a BBS hands it over: the
// test holds the caller's end. The descriptor's flags stay the BBS's, the connection outlives
// the port, and every way the connection ends is carrier loss.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "doorkit/serial/telnet.h"
#include "tests/serial/line_helpers.h"

namespace gramble::serial {
namespace {

using testing::AllByteValues;
using testing::ReadFrom;
using testing::RealClock;
using testing::Receive;
using testing::Stopwatch;
using testing::WriteAll;

class SocketPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SIGPIPE stays deadly here: a send to a closed connection must not raise it.
    signal(SIGPIPE, SIG_DFL);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    caller_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(caller_, reinterpret_cast<sockaddr*>(&address), length), 0);
    door_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(door_, 0);
    close(listener);
    flags_ = fcntl(door_, F_GETFL);
  }
  void TearDown() override {
    port_.reset();
    EXPECT_EQ(fcntl(door_, F_GETFL), flags_) << "the BBS's descriptor flags changed";
    signal(SIGPIPE, SIG_IGN);
    if (caller_ >= 0) close(caller_);
    close(door_);
  }

  void Open(int stall_ms = 5000) {
    port_ = MakeSocketPort(RealClock(), door_, stall_ms);
    std::int16_t status = 0;
    port_->OpenPort(0, status, 0, kFlowBoth);
    ASSERT_TRUE(port_->IsOpen());
  }
  void CloseByCaller() {
    close(caller_);
    caller_ = -1;
  }
  // The caller's side resets the connection instead of closing it.
  void ResetByCaller() {
    const linger abort{1, 0};
    setsockopt(caller_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(caller_);
    caller_ = -1;
  }

  int caller_ = -1;
  int door_ = -1;
  int flags_ = 0;
  std::unique_ptr<SerialPort> port_;
};

TEST_F(SocketPortTest, EveryByteValuePassesBothWaysWith255Doubled) {
  Open();
  ASSERT_TRUE(WriteAll(caller_, "\xff\xfb\x01" + TelnetEscape(AllByteValues()) + "\xff\xf1"));
  EXPECT_EQ(Receive(*port_, 256), AllByteValues());
  EXPECT_FALSE(testing::Readable(*port_));

  port_->SendString(AllByteValues());
  EXPECT_EQ(ReadFrom(caller_, 257), AllByteValues() + "\xff");
  EXPECT_FALSE(port_->CarrierLossRaised());
  EXPECT_EQ(port_->NoCarrier(), 0);
}

TEST_F(SocketPortTest, ACommandCutBetweenPacketsAndAPurgeInTheMiddle) {
  Open();
  ASSERT_TRUE(WriteAll(caller_, "a\xff"));
  EXPECT_EQ(Receive(*port_, 2, 200), "a");
  ASSERT_TRUE(WriteAll(caller_,
                       "\xff"
                       "b\xff\xfa\x18"));
  EXPECT_EQ(Receive(*port_, 3, 200),
            "\xff"
            "b");
  // The purge drops what waits, not the decoder's place in the subnegotiation.
  port_->PurgeInput();
  ASSERT_TRUE(WriteAll(caller_,
                       "xterm\xff\xf0"
                       "c"));
  EXPECT_EQ(Receive(*port_, 2, 200), "c");
}

TEST_F(SocketPortTest, FloodsOfCommandsAndAnEndlessSubnegotiation) {
  Open();
  const std::size_t megabyte = 1u << 20;
  std::string flood;
  while (flood.size() < megabyte) flood += "\xff\xfd\x03\xff\xf1";
  const std::string endless = "\xff\xfa\x18" + std::string(megabyte, 'q');
  std::thread caller([&] { WriteAll(caller_, flood + "x" + endless); });
  // The commands give nothing; the subnegotiation is given up after its limit (its option byte
  // counted), and what follows is data.
  const std::size_t expected = 1 + megabyte - (TelnetDecoder::kMaxSubnegotiation - 1);
  const std::string got = Receive(*port_, expected + 1, 300);
  caller.join();
  EXPECT_EQ(got.size(), expected);
  EXPECT_EQ(got.substr(0, 2), "xq");
  EXPECT_EQ(got.find_first_not_of('q', 1), std::string::npos);
}

TEST_F(SocketPortTest, EveryEndOfTheConnectionIsCarrierLoss) {
  const struct Case {
    const char* name;
    bool reset;
  } cases[] = {
      {"the caller closes", false},
      {"the caller resets", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open();
    ASSERT_TRUE(WriteAll(caller_, "bye"));
    EXPECT_EQ(Receive(*port_, 3), "bye");
    if (c.reset) {
      ResetByCaller();
    } else {
      CloseByCaller();
    }
    Stopwatch watch;
    while (port_->NoCarrier() == 0 && watch.WallMs() < 2000) usleep(1000);
    EXPECT_EQ(port_->NoCarrier(), 1);
    EXPECT_TRUE(port_->CarrierLossRaised());
    EXPECT_EQ(port_->DataWaiting(), 0);
    port_->ClearCarrierLoss();
    // A send after the end neither kills the door with SIGPIPE nor waits.
    port_->SendString(std::string(100000, 'z'));
    EXPECT_TRUE(port_->CarrierLossRaised());
    EXPECT_LT(watch.WallMs(), 2500);
  }
}

// Keys not yet taken keep the port from reading the end of the connection: the sends find it.
TEST_F(SocketPortTest, ASendIntoAClosedConnectionIsCarrierLoss) {
  Open();
  ASSERT_TRUE(WriteAll(caller_, "abc"));
  EXPECT_EQ(Receive(*port_, 1), "a");
  // The first send after the close is still taken, the caller's side answers it with a reset,
  // and a send after that is a broken pipe.
  CloseByCaller();
  for (int i = 0; i < 50 && !port_->CarrierLossRaised(); ++i) {
    port_->SendString("anyone there?");
    usleep(2000);
  }
  EXPECT_TRUE(port_->CarrierLossRaised());
  port_->ClearCarrierLoss();
  port_->SendString("still there?");
  EXPECT_TRUE(port_->CarrierLossRaised());
  EXPECT_EQ(Receive(*port_, 3), "bc") << "what came before the end is still read";
}

TEST_F(SocketPortTest, TheResetKeepsTheConnectionAndDtrOffEndsIt) {
  Open();
  port_->ClosePort();
  EXPECT_FALSE(port_->IsOpen());
  EXPECT_EQ(port_->WaitHandle(), -1);
  port_->SendString("while closed");
  EXPECT_EQ(ReadFrom(caller_, 1, 50), "");
  std::int16_t status = 0;
  port_->OpenPort(0, status, 0, kFlowBoth);
  ASSERT_TRUE(WriteAll(caller_, "k"));
  EXPECT_EQ(Receive(*port_, 1), "k");

  // No modem on a socket: the log-off is this DTR drop, not a modem's hang-up.
  EXPECT_FALSE(port_->HasModem());
  port_->SendString("Thanks for calling");
  port_->SetDtr(0);
  // What was sent arrives, then the end of the connection.
  EXPECT_EQ(ReadFrom(caller_, 100), "Thanks for calling");
  char byte = 0;
  EXPECT_EQ(read(caller_, &byte, 1), 0);
  EXPECT_EQ(port_->NoCarrier(), 1);
  EXPECT_NE(fcntl(door_, F_GETFD), -1) << "the BBS's descriptor was closed";
}

// Copying the output out costs the sanitized build more than the plain one; a wait that spun
// would cost the whole stall on top, in either build.
#ifdef __SANITIZE_ADDRESS__
constexpr long kStallCpuLimitMs = 250;
#else
constexpr long kStallCpuLimitMs = 100;
#endif

TEST_F(SocketPortTest, OutputNobodyReadsStallsIntoCarrierLossOrStopsWhenTold) {
  Open(500);
  Stopwatch watch;
  port_->SendString(std::string(16 << 20, 'z'));
  EXPECT_TRUE(port_->CarrierLossRaised());
  EXPECT_GE(watch.WallMs(), 450);
  EXPECT_LT(watch.WallMs(), 2000);
  EXPECT_LT(watch.CpuMs(), kStallCpuLimitMs) << "the wait spun";

  TearDown();
  SetUp();
  Open(60 * 1000);
  bool stop = false;
  port_->SetStopCheck([&] { return stop; });
  std::thread bbs([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  Stopwatch told;
  port_->SendString(std::string(16 << 20, 'z'));
  bbs.join();
  EXPECT_LT(told.WallMs(), 1500);
  EXPECT_FALSE(port_->CarrierLossRaised());
}

}  // namespace
}  // namespace gramble::serial
