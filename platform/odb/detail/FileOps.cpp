/*
 * Swaps a file's content so that a reader finds either the old bytes or the new ones. ReplaceFile
 * takes an open temporary file from MakeTempBeside, fills, flushes and closes it, renames it over
 * the target and then calls SyncFolder. The order matters: the target changes only at the rename,
 * so a failure before it costs no more than the temporary file.
 */
#include "detail/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "detail/FaultHook.h"
#include "detail/Location.h"

namespace bf_odb_detail {

namespace {

mode_t NewFileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can be read only by setting it, so it is put straight back. With a mask of 022 the
  // result is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string BaseName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int MakeTempBeside(const std::string& path, std::string& tempPath, std::string& error) {
  const std::string folder = FolderOf(path);
  // The same folder means the same file system, without which rename could not swap the file in
  // one step.
  std::string pattern = folder + "/." + BaseName(path) + ".tmp-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    error = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
    return -1;
  }
  tempPath = buf.data();
  // mkstemp gives access to the owner alone, so the wanted permissions are set before any content
  // is written.
  if (::fchmod(fd, NewFileMode(path)) != 0) {
    error = "cannot set the permissions of " + tempPath + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tempPath.c_str());
    return -1;
  }
  return fd;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool ReplaceFile(const std::string& path, const std::string& bytes, const char* point,
                 std::string& error) {
  std::string temp;
  const int fd = MakeTempBeside(path, temp, error);
  if (fd < 0) return false;
  auto fail = [&](const std::string& what) {
    // errno is read before close and unlink, which may change it.
    error = what + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + temp);
    }
    // write may take fewer bytes than asked; the loop goes on with the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush " + temp);
  // This does not go through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    error = "cannot close " + temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  FaultPoint(point);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

}  // namespace bf_odb_detail
