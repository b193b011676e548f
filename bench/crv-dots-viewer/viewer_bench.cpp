// Benchmark of crv-dots-viewer (not a test). In one run, each figure against
// a baseline measured in this same process on this machine:
//   1. a new page receiving the listing of a folder of many files, against
//      reading those files;
//   2. rename-to-frame latency for one page, against a bare inotify reader
//      woken by the same rename;
//   3. one rename announced to many connected pages.
//
//   crv-dots-viewer-bench [--files 10000] [--size 20480] [--listings 5] [--pages 200] [--rounds 50]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
  int files = 10000;
  std::size_t size = 20 * 1024;
  int listings = 5;
  int pages = 200;
  int rounds = 50;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (value <= 0) throw std::invalid_argument(fmt::format("{} needs a positive number", name));
    if (name == "--files") {
      options.files = static_cast<int>(value);
    } else if (name == "--size") {
      options.size = static_cast<std::size_t>(value);
    } else if (name == "--pages") {
      options.pages = static_cast<int>(value);
    } else if (name == "--listings") {
      options.listings = static_cast<int>(value);
    } else if (name == "--rounds") {
      options.rounds = static_cast<int>(value);
    } else {
      throw std::invalid_argument(fmt::format("unknown option {}", name));
    }
  }
  return options;
}

// The first three fields of /proc/loadavg: figures of a loaded machine are
// read with it.
std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return file ? fmt::format("{} {} {}", one, five, fifteen) : std::string("unknown");
}

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

class TempTree {
 public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "crv-dots-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path folder(const char* name) const {
    fs::create_directories(root_ / name);
    return root_ / name;
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Graph text of about the given size, with quotes, tabs and line breaks for
// the JSON writer to escape, as real dumps have.
std::string graph_text(int index, std::size_t size) {
  std::string text = fmt::format("digraph pipeline{} {{\n", index);
  for (int line = 0; text.size() + 2 < size; ++line) {
    text += fmt::format("  \"element{}_src\" -> \"sink{}\" [label=\"video/x-raw\\nformat=(string)I420\\t{}\"];\n",
                        line, index, line);
  }
  text.resize(size - 2);
  text += "}\n";
  return text;
}

std::vector<fs::path> make_graphs(const fs::path& folder, const Options& options) {
  std::vector<fs::path> paths;
  for (int i = 0; i < options.files; ++i) {
    const fs::path path = folder / fmt::format("sub{}", i % 10) / fmt::format("graph{}.dot", i);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << graph_text(i, options.size);
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000 + i, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    paths.push_back(path);
  }
  return paths;
}

std::string read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(fmt::format("cannot open {}", path.string()));
  struct stat info {};
  ::fstat(fd, &info);
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  const auto got = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// The baseline of the listing: each file opened and read whole.
std::size_t read_files(const std::vector<fs::path>& paths) {
  std::size_t total = 0;
  for (const auto& path : paths) total += read_file(path).size();
  return total;
}

// The same, every text kept in memory at once, as the listing must before
// its first frame: fresh memory for all of it.
std::size_t read_and_keep_files(const std::vector<fs::path>& paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const auto& path : paths) texts.push_back(read_file(path));
  return texts.size();
}

int free_port() {
  asio::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// The real program, serving one folder on a loopback port.
class Viewer {
 public:
  explicit Viewer(const fs::path& dots) : port_(free_port()) {
    const std::string port = std::to_string(port_);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::setenv("NO_COLOR", "1", 1);
      ::execl(CRV_DOTS_VIEWER, CRV_DOTS_VIEWER, "--address", "127.0.0.1", "--port", port.c_str(), "--dotdir",
              dots.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      asio::io_context context;
      tcp::socket socket(context);
      boost::system::error_code error;
      socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)), error);
      if (!error) break;
      if (Clock::now() > deadline) throw std::runtime_error("the viewer did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  ~Viewer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

class Page {
 public:
  explicit Page(int port) : ws_(context_) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    ws_.next_layer().connect(endpoint);
    ws_.read_message_max(0);
    ws_.handshake(fmt::format("127.0.0.1:{}", port), "/ws/");
  }
  std::size_t read() {
    buffer_.clear();
    return ws_.read(buffer_);
  }
  void drop() {
    boost::system::error_code ignored;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  }

 private:
  asio::io_context context_;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
};

// A page that reads as fast as a client can: its own handshake, then large
// reads of the socket, counting the frames in them without copying them.
// This is the listing's anchor on the client side: nothing but the bytes.
class RawPage {
 public:
  explicit RawPage(int port) : socket_(context_), buffer_(kChunk) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  }
  // Sends the upgrade request and reads the answer's head.
  void upgrade() {
    const std::string request = fmt::format(
        "GET /ws/ HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
        socket_.remote_endpoint().port());
    asio::write(socket_, asio::buffer(request));
    for (;;) {
      fill();
      const std::string_view seen(buffer_.data(), filled_);
      if (const auto end = seen.find("\r\n\r\n"); end != std::string_view::npos) {
        if (!seen.starts_with("HTTP/1.1 101")) throw std::runtime_error("the upgrade was refused");
        consumed_ = end + 4;
        return;
      }
    }
  }
  // Waits for count more whole frames.
  void read_frames(int count) {
    while (count > 0) {
      if (const auto size = frame_size()) {
        if (filled_ - consumed_ >= *size) {
          consumed_ += *size;
          --count;
          continue;
        }
        skip_ = *size - (filled_ - consumed_);
        filled_ = consumed_ = 0;
        while (skip_ > 0) {
          const auto got = socket_.read_some(asio::buffer(buffer_.data(), std::min(skip_, buffer_.size())));
          skip_ -= got;
        }
        --count;
        continue;
      }
      fill();
    }
  }

 private:
  static constexpr std::size_t kChunk = 4 << 20;

  // The size of the frame at the front with its head, once its head is in.
  std::optional<std::size_t> frame_size() const {
    const auto* at = reinterpret_cast<const unsigned char*>(buffer_.data() + consumed_);
    const std::size_t have = filled_ - consumed_;
    if (have < 2) return std::nullopt;
    const std::size_t length = at[1] & 0x7F;
    const std::size_t head = length == 126 ? 4 : length == 127 ? 10 : 2;
    if (have < head) return std::nullopt;
    std::size_t payload = length;
    if (length >= 126) {
      payload = 0;
      for (std::size_t i = 2; i < head; ++i) payload = payload << 8 | at[i];
    }
    return head + payload;
  }
  void fill() {
    if (consumed_ == filled_) {
      consumed_ = filled_ = 0;
    } else if (filled_ == buffer_.size()) {
      std::memmove(buffer_.data(), buffer_.data() + consumed_, filled_ - consumed_);
      filled_ -= consumed_;
      consumed_ = 0;
    }
    filled_ += socket_.read_some(asio::buffer(buffer_.data() + filled_, buffer_.size() - filled_));
  }

  asio::io_context context_;
  tcp::socket socket_;
  std::vector<char> buffer_;
  std::size_t filled_ = 0;
  std::size_t consumed_ = 0;
  std::size_t skip_ = 0;
};

// Readers that each wait for one frame per round on their own thread, as
// many pages in as many browsers would.
class PageReaders {
 public:
  PageReaders(int port, int count) : arrivals_(static_cast<std::size_t>(count)) {
    for (int i = 0; i < count; ++i) pages_.push_back(std::make_unique<Page>(port));
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, i] {
        try {
          for (;;) {
            pages_[static_cast<std::size_t>(i)]->read();
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            arrivals_[static_cast<std::size_t>(i)] = now;
            ++arrived_;
            changed_.notify_all();
          }
        } catch (const std::exception&) {
          // The page was dropped at the end.
        }
      });
    }
    // The server registers a page just after answering its handshake; give
    // the last one that moment before anything is renamed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  PageReaders(const PageReaders&) = delete;
  PageReaders& operator=(const PageReaders&) = delete;
  ~PageReaders() {
    for (auto& page : pages_) page->drop();
    for (auto& thread : threads_) thread.join();
  }

  // Runs action, then waits until every page has a frame; the arrival times.
  std::vector<Clock::time_point> round(const std::function<void()>& action) {
    {
      std::lock_guard lock(mutex_);
      arrived_ = 0;
    }
    action();
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ == arrivals_.size(); })) {
      throw std::runtime_error("a page got no frame");
    }
    return arrivals_;
  }

 private:
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> arrivals_;
  std::size_t arrived_ = 0;
};

// The baseline of the latency: a thread blocked on an inotify descriptor,
// the least any watcher can do.
class BareInotifyReader {
 public:
  explicit BareInotifyReader(const fs::path& folder)
      : fd_(::inotify_init1(IN_CLOEXEC)), stop_(::eventfd(0, EFD_CLOEXEC)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    thread_ = std::thread([this] {
      alignas(inotify_event) char buffer[4096];
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
      while (::poll(fds, 2, -1) > 0 && fds[1].revents == 0) {
        if (::read(fd_, buffer, sizeof buffer) <= 0) continue;
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        last_ = now;
        seen_ = true;
        changed_.notify_all();
      }
    });
  }
  BareInotifyReader(const BareInotifyReader&) = delete;
  BareInotifyReader& operator=(const BareInotifyReader&) = delete;
  ~BareInotifyReader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
    ::close(fd_);
  }
  void arm() {
    std::lock_guard lock(mutex_);
    seen_ = false;
  }
  Clock::time_point wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return seen_; });
    return last_;
  }

 private:
  int fd_;
  int stop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point last_;
  bool seen_ = false;
};

struct Renamer {
  fs::path staging;
  fs::path folder;
  int next = 0;

  // Writes a graph outside the folder; the returned action renames it in.
  std::function<void()> prepare(Clock::time_point& renamed_at) {
    const fs::path from = staging / fmt::format("tmp{}", next);
    const fs::path to = folder / fmt::format("renamed{}.dot", next);
    ++next;
    std::ofstream(from, std::ios::binary) << graph_text(next, 2048);
    return [from, to, &renamed_at] {
      renamed_at = Clock::now();
      fs::rename(from, to);
    };
  }
};

void listing_figure(const TempTree& tree, const Options& options) {
  const fs::path dots = tree.folder("listing");
  const auto paths = make_graphs(dots, options);
  read_files(paths);  // both measurements start from a warm page cache

  double read_best = 1e300;
  double keep_best = 1e300;
  double listing_best = 1e300;
  double first_best = 1e300;
  std::vector<double> ratios;
  std::size_t bytes = 0;
  Viewer viewer(dots);
  // Each listing against the reading just before it, so that the load of
  // the moment weighs on both alike.
  for (int attempt = 0; attempt < options.listings; ++attempt) {
    const auto read_start = Clock::now();
    bytes = read_files(paths);
    const double read = ms(Clock::now() - read_start);
    read_best = std::min(read_best, read);
    const auto keep_start = Clock::now();
    read_and_keep_files(paths);
    keep_best = std::min(keep_best, ms(Clock::now() - keep_start));

    RawPage page(viewer.port());
    const auto listing_start = Clock::now();
    page.upgrade();
    page.read_frames(1);
    // The server queues the whole listing before it writes: the first frame
    // tells the time spent walking, reading and writing the texts.
    first_best = std::min(first_best, ms(Clock::now() - listing_start));
    page.read_frames(options.files - 1);
    const double listing = ms(Clock::now() - listing_start);
    listing_best = std::min(listing_best, listing);
    ratios.push_back(listing / read);
  }
  fmt::print("listing: {} files, {:.1f} MB, best of {} listings\n", options.files, static_cast<double>(bytes) / 1e6,
             options.listings);
  fmt::print("  reading the files in this process   {:9.1f} ms\n", read_best);
  fmt::print("  reading them, keeping every text    {:9.1f} ms\n", keep_best);
  fmt::print("  a new page: its first frame         {:9.1f} ms\n", first_best);
  fmt::print("  a new page receiving the listing    {:9.1f} ms\n", listing_best);
  fmt::print("  ratio to reading                    {:9.2f} x  (aim: within 2x)\n", listing_best / read_best);
  fmt::print("  median of each listing's ratio      {:9.2f} x\n", median(ratios));
  fmt::print("  ratio to reading and keeping        {:9.2f} x\n", listing_best / keep_best);
}

void latency_figures(const TempTree& tree, const Options& options) {
  const fs::path dots = tree.folder("announce");
  Viewer viewer(dots);
  Renamer renamer{tree.folder("staging"), dots};

  std::vector<double> bare;
  std::vector<double> frame;
  {
    BareInotifyReader reader(dots);
    PageReaders page(viewer.port(), 1);
    for (int round = 0; round < options.rounds; ++round) {
      Clock::time_point renamed_at;
      const auto rename = renamer.prepare(renamed_at);
      reader.arm();
      const auto arrivals = page.round(rename);
      bare.push_back(ms(reader.wait() - renamed_at));
      frame.push_back(ms(arrivals[0] - renamed_at));
    }
  }
  const double bare_ms = median(bare);
  const double frame_ms = median(frame);
  fmt::print("rename to frame, median of {} renames\n", options.rounds);
  fmt::print("  bare inotify reader woken           {:9.3f} ms\n", bare_ms);
  fmt::print("  page receiving the NewDot frame     {:9.3f} ms\n", frame_ms);
  fmt::print("  difference                          {:9.3f} ms  (aim: within 2 ms)\n", frame_ms - bare_ms);
  fmt::print("  ratio                               {:9.2f} x\n", frame_ms / bare_ms);

  std::vector<double> last;
  std::vector<double> middle;
  {
    PageReaders pages(viewer.port(), options.pages);
    const int rounds = std::max(5, options.rounds / 5);
    for (int round = 0; round < rounds; ++round) {
      Clock::time_point renamed_at;
      const auto arrivals = pages.round(renamer.prepare(renamed_at));
      std::vector<double> each;
      for (const auto& arrival : arrivals) each.push_back(ms(arrival - renamed_at));
      last.push_back(*std::max_element(each.begin(), each.end()));
      middle.push_back(median(each));
    }
    fmt::print("one rename announced to {} pages, median of {} renames\n", options.pages, rounds);
  }
  fmt::print("  median page                         {:9.3f} ms\n", median(middle));
  fmt::print("  last page                           {:9.3f} ms\n", median(last));
  fmt::print("  last page against one page          {:9.2f} x\n", median(last) / frame_ms);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse_options(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    TempTree tree;
    fmt::print("load average before the run: {}\n", load_average());
    listing_figure(tree, options);
    latency_figures(tree, options);
    return 0;
  } catch (const std::exception& failure) {
    fmt::print(stderr, "crv-dots-viewer-bench: {}\n", failure.what());
    return 1;
  }
}
