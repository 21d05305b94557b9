/*
 * Decides whether a URL may be opened and passes accepted ones to the launcher. OpenUrl asks
 * IsAllowed, which needs plain text and an exact allow-list match, records the outcome, then calls
 * launcher_ if one is set. LaunchWithSystem can serve as that launcher and repeats the text check,
 * since it can also be called directly.
 */
#include "platform/services/url_opener.h"

#include <algorithm>
#include <cerrno>

#include "engine/core/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace sf {

namespace {
bool PlainText(std::string_view url) {
  if (url.empty() || url.front() == '-') return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character.
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}
}  // namespace

bool LocalUrlOpener::IsAllowed(std::string_view url) const {
  return PlainText(url) && std::find(allowed_.begin(), allowed_.end(), url) != allowed_.end();
}

bool LocalUrlOpener::OpenUrl(std::string_view url) {
  if (!IsAllowed(url)) {
    log_.Record("url", {"refused", url});
    Log::Warning("URL opener: refused a link that is not a configured store link");
    return false;
  }
  log_.Record("url", {"open", url});
  if (launcher_ && !launcher_(std::string(url)))
    Log::Warning("URL opener: could not open " + std::string(url));
  // True means accepted: a failed launch is only logged.
  return true;
}

bool LocalUrlOpener::LaunchWithSystem(const std::string& url) {
  if (!PlainText(url)) return false;
#ifdef __EMSCRIPTEN__
  EM_ASM({ window.open(UTF8ToString($0), '_blank'); }, url.c_str());
  return true;
#else
  // Fork twice so the opener is adopted by init and never left a zombie;
  // argv is built here, so the URL reaches xdg-open as one argument.
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) close(null);
      }
      char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
      execvp("xdg-open", argv);
      // Reached only if exec fails; _exit skips the exit handlers and stdio buffers inherited from
      // the game.
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Success means the second fork worked; the exit status of xdg-open is not seen here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace sf
