// Pipes on all three standard streams, pumped with poll() so neither side can block the other.
#include "run_nodeprep.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace gramble::testing {

namespace {

// Far more than 300 entries' worth of screens; a program that loops at the end of its input
// reaches it quickly and is stopped instead of hanging the test.
constexpr std::size_t kRunawayOutput = 64u << 20;

class Child {
 public:
  Child(const std::string& working_directory) {
    signal(SIGPIPE, SIG_IGN);  // a program that ended early must not kill the test on a write
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2 failed");
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      signal(SIGPIPE, SIG_DFL);
      if (chdir(working_directory.c_str()) != 0) _exit(126);
      execl(NODEPREP_BINARY, "nodeprep", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    fcntl(stdin_, F_SETFL, O_NONBLOCK);
  }

  ~Child() {
    for (int fd : {stdin_, stdout_, stderr_}) {
      if (fd >= 0) close(fd);
    }
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Reads output until it holds text beyond what earlier waits found, or the program ends.
  void WaitFor(std::string_view text) {
    while (!result_.runaway && stdout_ >= 0) {
      const std::size_t found = result_.output.find(text, searched_from_);
      if (found != std::string::npos) {
        searched_from_ = found + text.size();
        return;
      }
      Pump(std::string_view());
    }
  }

  void Type(std::string_view input) {
    while (!input.empty() && stdin_ >= 0 && !result_.runaway) input = Pump(input);
  }

  RunResult Finish() {
    close(stdin_);
    stdin_ = -1;
    while ((stdout_ >= 0 || stderr_ >= 0) && !result_.runaway) Pump(std::string_view());
    if (result_.runaway) kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    result_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result_;
  }

 private:
  // One round of poll(): writes what it can of pending, reads what is there; returns the rest.
  std::string_view Pump(std::string_view pending) {
    pollfd fds[3] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}, {-1, POLLOUT, 0}};
    if (!pending.empty()) fds[2].fd = stdin_;
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) return pending;
      throw std::runtime_error("poll failed");
    }
    Drain(fds[0], stdout_, result_.output);
    Drain(fds[1], stderr_, result_.errors);
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t written = write(stdin_, pending.data(), pending.size());
      if (written > 0) {
        pending.remove_prefix(static_cast<std::size_t>(written));
      } else if (errno == EPIPE) {
        // The program stopped reading: the rest of the script goes nowhere.
        close(stdin_);
        stdin_ = -1;
        pending = std::string_view();
      }
    }
    if (result_.output.size() + result_.errors.size() > kRunawayOutput) result_.runaway = true;
    return pending;
  }

  static void Drain(const pollfd& polled, int& fd, std::string& into) {
    if (polled.fd < 0 || polled.revents == 0) return;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::size_t searched_from_ = 0;
  RunResult result_;
};

}  // namespace

RunResult RunNodeprep(const std::string& working_directory, const std::vector<ScriptPart>& script) {
  Child child(working_directory);
  for (const ScriptPart& part : script) {
    if (!part.wait_for.empty()) child.WaitFor(part.wait_for);
    if (part.then) part.then();
    child.Type(part.input);
  }
  return child.Finish();
}

RunResult RunNodeprep(const std::string& working_directory, const std::string& input) {
  return RunNodeprep(working_directory, std::vector<ScriptPart>{{"", nullptr, input}});
}

}  // namespace gramble::testing
