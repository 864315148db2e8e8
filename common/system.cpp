/*
 * Implements the real System over POSIX calls. capture spawns a program with posix_spawnp, with
 * its standard output on a pipe and its standard error on /dev/null, reads the pipe to end of
 * file, then reaps the child. The file checks use stat and throw TypeError for a path holding a
 * NUL byte. read_file and list_dir raise the interpreter's IOError and OSError kinds, with
 * strerror text and the path. real_system hands out one shared RealSystem, built on first use.
 */
#include "common/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/errors.h"

extern char** environ;

namespace nv {

namespace {

Error os_error(int err) { return OSError(err, std::strerror(err)); }

Error io_error(int err, const std::string& path) {
  return Error(ErrorKind::IO, std::string(std::strerror(err)) + ": " + path, err);
}

// A path or word with a NUL byte in it would reach the system cut short at
// the NUL, naming another file or word: refused, with the interpreter's
// TypeError.  `call` is the interpreter's call that refuses it.
const char* c_path(const std::string& path, const char* call) {
  if (path.find('\0') != std::string::npos)
    throw TypeError(std::string(call) + " argument 1 must be encoded string without null bytes, not str");
  return path.c_str();
}

class RealSystem : public System {
 public:
  std::optional<std::string> capture(const std::vector<std::string>& argv) override {
    // An empty argv raises OSError with ENOENT, as a program that cannot be found would.
    if (argv.empty()) throw os_error(ENOENT);
    for (const auto& a : argv)
      if (a.find('\0') != std::string::npos) throw TypeError("execv() arg 2 must contain only strings");
    // O_CLOEXEC keeps these descriptors out of the child; only the dup2 copies on descriptors 1
    // and 2 survive the exec.
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull < 0) throw os_error(errno);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      int e = errno;
      ::close(devnull);
      throw os_error(e);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ::close(devnull);
    // posix_spawnp returns its error number instead of setting errno, so rc itself is given to
    // OSError.
    if (rc != 0) {
      ::close(fds[0]);
      throw os_error(rc);
    }

    // The parent's write end is closed above, so this read meets end of file once the child's
    // copies of the pipe are closed.
    std::string out;
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        break;
      }
    }
    ::close(fds[0]);
    int status = 0;
    // waitpid is retried after EINTR; any other failure raises OSError.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) throw os_error(errno);
    }
    // A nonzero status or a death by signal gives no value, even when output was read.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
    return std::nullopt;
  }

  int shell(const std::string& line) override { return std::system(line.c_str()); }

  bool is_file(const std::string& path) override {
    struct stat st;
    return ::stat(c_path(path, "stat()"), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool is_dir(const std::string& path) override {
    struct stat st;
    return ::stat(c_path(path, "stat()"), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(c_path(path, "stat()"), &st) == 0;
  }

  std::string read_file(const std::string& path) override {
    // The call name given to c_path is the one the interpreter's TypeError names for this
    // operation.
    int fd = ::open(c_path(path, "file()"), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw io_error(errno, path);
    std::string out;
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        int e = errno;
        ::close(fd);
        throw io_error(e, path);
      }
    }
    ::close(fd);
    return out;
  }

  std::vector<std::string> list_dir(const std::string& path) override {
    DIR* d = ::opendir(c_path(path, "listdir()"));
    if (!d) throw OSError(errno, std::string(std::strerror(errno)) + ": " + path);
    std::vector<std::string> out;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      // readdir gives names in directory order, unsorted.
      if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(d);
    return out;
  }
};

}  // namespace

std::shared_ptr<System> real_system() {
  // The local static is built once, even when first calls come at the same time, and every caller
  // shares it.
  static std::shared_ptr<System> sys = std::make_shared<RealSystem>();
  return sys;
}

}  // namespace nv
