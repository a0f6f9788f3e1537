#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Commands.h"

namespace bfcli {

namespace fs = std::filesystem;

std::string Extension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string AsFilePath(const std::string& path) {
  if (path.find('/') != std::string::npos) return path;
  return "./" + path;
}

OutputFile::OutputFile(const std::string& target) : target_(AsFilePath(target)) {
  const fs::path t(target_);
  const std::string folder = t.parent_path().empty() ? "." : t.parent_path().string();
  if (!fs::is_directory(folder))
    throw InputError(target + ": the folder " + folder + " does not exist");
  if (access(folder.c_str(), W_OK) != 0)
    throw InputError(target + ": the folder " + folder + " cannot be written");
  if (fs::is_directory(t)) throw InputError(target + ": is a folder");
  temp_ = (t.parent_path() /
           ("." + t.stem().string() + ".tmp-" + std::to_string(getpid()) + t.extension().string()))
              .string();
  std::error_code ec;
  fs::remove(temp_, ec);
  // Permission bits do not tell everything (root, read-only mounts, /proc): try a file.
  const int probe = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (probe < 0)
    throw InputError(target + ": the folder " + folder +
                     " cannot be written: " + std::strerror(errno));
  close(probe);
  fs::remove(temp_, ec);
}

OutputFile::~OutputFile() {
  if (!committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void OutputFile::Write(const std::string& text) {
  std::FILE* f = std::fopen(temp_.c_str(), "wb");
  if (!f) throw InputError(target_ + ": cannot be written: " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                       std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  const int err = errno;
  if (std::fclose(f) != 0 || !written)
    throw InputError(target_ + ": cannot be written: " + std::strerror(written ? errno : err));
}

void OutputFile::Commit() {
  if (std::rename(temp_.c_str(), target_.c_str()) != 0)
    throw InputError(target_ + ": cannot be replaced: " + std::strerror(errno));
  committed_ = true;
}

}  // namespace bfcli
