// Runs a test body in a child process (fork), so that it can be killed, run
// under other limits, or play a second copy of the game; what it writes to
// its pipe end comes back to the parent as its report.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace sf::testing_support {

struct Child {
  pid_t pid = -1;
  int out = -1;  // read end of the child's report
};

// The child runs body(fd) and exits with status 0; it never returns into the
// test.
inline Child Spawn(const std::function<void(int fd)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// Everything the child wrote, once it closed its end (exited).
inline std::string ReadReport(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Waits for the child; its exit status, or minus the signal that ended it.
inline int Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

inline void Say(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) ::_exit(3);
}

}  // namespace sf::testing_support
