/*
 * Gives a test its own directory on disk, with helpers that fill it and read it back. The
 * constructor creates the directory and the destructor removes the tree. Failures while setting up
 * or using fixtures are thrown, whereas errors during removal are dropped, since a destructor must
 * not throw.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testkit {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X's, so it needs a buffer of its own to change.
  std::string tmpl = (fs::temp_directory_path() / "zandoro-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
  }
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Tests may take permissions away (read-only files and directories); give them back so the
  // tree can be removed even when not running as root.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // A directory gets its permissions back before the increment that descends into it, so a locked
  // one can still be listed.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Links are passed over because changing permissions follows them and could reach a target
    // outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a failed write while it can still be thrown; the stream's destructor
  // would hide it.
  if (!out.flush()) throw std::runtime_error("cannot write " + (path_ / name).string());
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (path_ / name).string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MakeSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path exactly is refused too, as strcpy also needs room for the closing
  // NUL.
  if (path.native().size() >= sizeof address.sun_path) {
    throw std::runtime_error("socket path too long: " + path.string());
  }
  std::strcpy(address.sun_path, path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Kept now because close may overwrite errno.
  const int bind_error = errno;
  ::close(fd);  // the socket's file stays
  if (bound != 0) {
    throw std::system_error(bind_error, std::generic_category(), "bind " + path.string());
  }
}

}  // namespace testkit
