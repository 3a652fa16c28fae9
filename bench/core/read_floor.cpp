// The floor a tree search cannot go below: list the tree on one thread, then
// read every regular file on N threads with pread into a buffer, nothing
// else: no line ends, no comparison, no results. compare.py times it beside
// mizutori-scan and ripgrep.
//
//     read_floor THREADS TREE
//
// Prints the files and bytes read. Links are not followed and the walk stays
// on one file system, as mizutori-scan's does.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void List(const std::string& dir, dev_t device, std::vector<std::string>& files) {
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) return;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (entry->d_type == DT_REG) {
      files.push_back(path);
    } else if (entry->d_type == DT_DIR) {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && st.st_dev == device) List(path, device, files);
    }
  }
  ::closedir(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: read_floor THREADS TREE\n", stderr);
    return 2;
  }
  const unsigned threads = static_cast<unsigned>(std::atoi(argv[1]));
  struct stat root;
  if (threads == 0 || ::stat(argv[2], &root) != 0) return 2;
  std::vector<std::string> files;
  List(argv[2], root.st_dev, files);
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned long long> bytes{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::vector<char> buffer(256 * 1024);
      unsigned long long mine = 0;
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        off_t at = 0;
        for (ssize_t got; (got = ::pread(fd, buffer.data(), buffer.size(), at)) > 0;) {
          at += got;
          mine += static_cast<unsigned long long>(got);
        }
        ::close(fd);
      }
      bytes += mine;
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::printf("%zu files, %llu bytes\n", files.size(), bytes.load());
  return 0;
}
