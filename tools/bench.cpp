// The benchmark of the rewriting passes: the whole program against the floor of its per-record
// contract (one pread, the compares and one pwrite per record, nothing else), side by side on
// copies of one data set, with the results checked byte for byte.
//
//   bench [--records N] [--rounds R] [--program PATH] [--keep] [--results-only]
//   bench --write-data DIRECTORY N   (the data set of N records a file and the byte script, alone)
//
// Each round runs, in a turning order, the floor loop, the program with standard output
// redirected to /dev/null, and the program drawing on a tmux pane (standard input is always the
// byte script), at N records a file, and the redirected program at N/10 records for the cost
// per record. It prints the median times, their ratios and the program's peak resident memory,
// and exits 1 when a result differs from the floor's or a target is missed (with --results-only,
// only when a result differs: the quick check of a test run, where timings mean nothing).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The data files as the passes know them: record length and the level-4 code positions.
struct Layout {
  const char* name;
  int length;
  std::vector<int> positions;  // 1-based, low byte first
  int progress_row;
};
const std::array<Layout, 2> kLayouts{{
    {"indiv2.dat", 92, {22, 34, 46, 58}, 18},
    {"marr2.dat", 28, {17}, 19},
}};

// The replacements of the run, integers so that the floor loop needs no rounding. The second
// and third pairs show that replacements do not chain.
struct Pair {
  std::int16_t from, to;
};
constexpr std::array<Pair, 3> kPairs{{{1201, 1202}, {777, 4242}, {4242, 9}}};
constexpr int kMatchEvery = 10;  // one code in ten holds a from-code

// Targets, as ratios to the floor loop measured in the same run.
constexpr double kRedirectedTarget = 1.10;
constexpr double kTerminalTarget = 1.15;
constexpr double kLinearityTarget = 12.0;
constexpr long kPeakTargetKib = 4 * 1024;

// The byte script on standard input: the path, level 4, the pairs, 0,0 and C.
std::string input_script() {
  std::string script = "data\r4";
  for (const Pair& pair : kPairs) script += std::to_string(pair.from) + "," + std::to_string(pair.to) + "\r";
  return script + "0,0\rC";
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// Stores a code low byte first at a 1-based position.
void put_code(unsigned char* record, int position, std::int16_t code) {
  auto bits = static_cast<std::uint16_t>(code);
  record[position - 1] = static_cast<unsigned char>(bits & 0xFF);
  record[position] = static_cast<unsigned char>(bits >> 8);
}

// A code that is none of the from-codes, as most codes are.
std::int16_t plain_code(std::mt19937& random) {
  while (true) {
    auto code = static_cast<std::int16_t>(std::uniform_int_distribution<int>(1, 30000)(random));
    if (std::none_of(kPairs.begin(), kPairs.end(), [code](const Pair& p) { return p.from == code; }))
      return code;
  }
}

// Writes one data file of `records` whole records and a partial one: letters for the names and
// dates, codes at every code position of both levels, one in ten a from-code.
void write_data_file(const std::string& path, const Layout& layout, long records, std::mt19937& random) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) fail(path);
  std::vector<unsigned char> record(static_cast<std::size_t>(layout.length));
  for (long r = 1; r <= records; ++r) {
    for (auto& byte : record) byte = static_cast<unsigned char>('A' + random() % 26);
    for (int position : layout.positions) {
      put_code(record.data(), position - 2, plain_code(random));  // the level-3 code beside it
      bool match = random() % kMatchEvery == 0;
      put_code(record.data(), position, match ? kPairs[random() % kPairs.size()].from : plain_code(random));
    }
    std::fwrite(record.data(), 1, record.size(), out);
  }
  std::fwrite(record.data(), 1, record.size() / 3, out);  // a partial record, never touched
  if (std::fclose(out) != 0) fail(path);
}

// The data files of n records each in `directory`/data, seeded by n as the bench's own, and the
// byte script beside them in `directory`/script.
void write_data_set(const fs::path& directory, long n) {
  fs::create_directories(directory / "data");
  std::mt19937 random(static_cast<unsigned>(n));
  for (const Layout& layout : kLayouts)
    write_data_file((directory / "data" / layout.name).string(), layout, n, random);
  std::ofstream(directory / "script", std::ios::binary) << input_script();
}

// Copies a file.
void copy_file(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) fail(from + " -> " + to);
  std::vector<char> buffer(1 << 20);
  ssize_t n;
  while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) fail(to);
  if (n < 0) fail(from);
  ::close(in);
  ::close(out);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The floor: the per-record contract of a pass and nothing else, in plain C.
void floor_file(const std::string& path, const Layout& layout) {
  int fd = ::open(path.c_str(), O_RDWR);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) fail(path);
  long long records = status.st_size / layout.length;
  unsigned char record[92];
  auto length = static_cast<std::size_t>(layout.length);
  for (long long r = 2; r <= records; ++r) {
    off_t offset = (r - 1) * layout.length;
    if (::pread(fd, record, length, offset) != layout.length) fail(path);
    for (int position : layout.positions) {
      auto code = static_cast<std::int16_t>(record[position - 1] | record[position] << 8);
      for (const Pair& pair : kPairs)
        if (pair.from == code) put_code(record, position, pair.to);
    }
    if (::pwrite(fd, record, length, offset) != layout.length) fail(path);
  }
  ::close(fd);
}

struct Timing {
  double seconds = 0;
  double user_seconds = 0;    // processor time in the process
  double system_seconds = 0;  // and in the kernel for it
  long peak_kib = 0;
  int status = -1;
};

// Runs a program in `directory` with standard input from `input` and standard output to
// `output` ("" leaves it as it is), and times it from fork to reaping.
Timing timed_run(const std::vector<std::string>& command, const std::string& directory,
                 const std::string& input, const std::string& output) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(126);
    int in = ::open(input.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) _exit(126);
    if (!output.empty()) {
      int out = ::open(output.c_str(), O_WRONLY);
      if (out < 0 || ::dup2(out, 1) < 0) _exit(126);
    }
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) fail("wait4");
  Timing timing;
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.user_seconds =
      static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  timing.system_seconds =
      static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  timing.peak_kib = usage.ru_maxrss;
  timing.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return timing;
}

// The timer: runs a command as timed_run does and leaves the timing in a file; with
// `wait_after`, it then waits to be ended, so a tmux pane still shows the program's screen.
// It is a process of its own because a child's peak resident memory includes that of the
// process it was forked from: forked from this small timer, the figure is the program's own.
int run_timer(const std::vector<std::string>& args) {
  const std::string& result = args[0];
  bool wait_after = args[4] == "wait";
  std::vector<std::string> command(args.begin() + 5, args.end());
  Timing timing = timed_run(command, args[1], args[2], args[3] == "-" ? "" : args[3]);
  {
    std::ofstream out(result + ".part");
    out << timing.seconds << " " << timing.user_seconds << " " << timing.system_seconds << " "
        << timing.peak_kib << " " << timing.status << "\n";
  }
  fs::rename(result + ".part", result);
  if (wait_after) ::sleep(600);
  return 0;
}

// The timing the timer left, then removed.
Timing timer_result(const fs::path& result) {
  std::istringstream fields(read_whole(result.string()));
  Timing timing;
  fields >> timing.seconds >> timing.user_seconds >> timing.system_seconds >> timing.peak_kib >>
      timing.status;
  fs::remove(result);
  return timing;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string shell_output(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

// The number display text of a whole record number below 10^7, as the pane shows it.
std::string shown_number(long n) { return std::string(10, ' ') + std::to_string(n); }

// The workspace of one measurement: the pristine data and the directories the runs change.
struct Bench {
  std::string self;
  std::string program;
  fs::path work;
  long records = 1'000'000;
  int rounds = 6;
  bool results_only = false;
  std::string script;
  int tmux_serial = 0;

  fs::path data_set(long n) const { return work / ("set-" + std::to_string(n)); }

  // The data set of n records a file, written once.
  void make_data_set(long n) const {
    fs::create_directories(data_set(n));
    std::mt19937 random(static_cast<unsigned>(n));
    for (const Layout& layout : kLayouts)
      write_data_file((data_set(n) / layout.name).string(), layout, n, random);
  }

  // A fresh copy of the data set n in run/<name>/data. Everything written so far is then made
  // durable, so that no write-back of the copy or of an earlier run (the floor loop leaves its
  // writes to the page cache, the program syncs its own at close) falls into the next timing.
  fs::path fresh_copy(long n, const std::string& name) const {
    fs::path run = work / "run" / name;
    fs::create_directories(run / "data");
    for (const Layout& layout : kLayouts)
      copy_file((data_set(n) / layout.name).string(), (run / "data" / layout.name).string());
    ::sync();
    return run;
  }

  // The timer's words for a command run in `directory`.
  std::vector<std::string> timer_command(const fs::path& directory, const std::string& output,
                                         bool wait_after, const std::vector<std::string>& command) const {
    std::vector<std::string> words{self,
                                   "--timed",
                                   (work / "result").string(),
                                   directory.string(),
                                   (work / "script").string(),
                                   output,
                                   wait_after ? "wait" : "exit"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
  }

  // Runs a command through the timer, with standard output to /dev/null.
  Timing timed_by_timer(const fs::path& directory, const std::vector<std::string>& command) const {
    Timing timer = timed_run(timer_command(directory, "/dev/null", false, command), directory.string(),
                             "/dev/null", "/dev/null");
    if (timer.status != 0) return timer;
    return timer_result(work / "result");
  }

  Timing floor_run(long n) const {
    fs::path run = fresh_copy(n, "floor");
    return timed_by_timer(run, {self, "--floor", (run / "data").string()});
  }

  Timing redirected_run(long n) const {
    fs::path run = fresh_copy(n, "redirected");
    return timed_by_timer(run, {program});
  }

  // The program on an 80 by 25 pane of a private tmux server; also checks rows 18 and 19.
  Timing terminal_run(long n) {
    fs::path run = fresh_copy(n, "terminal");
    std::string tmux =
        "tmux -L codemend-bench-" + std::to_string(::getpid()) + "-" + std::to_string(tmux_serial++);
    std::string timer = "exec";
    for (const auto& word : timer_command(run, "-", true, {program})) timer += " " + shell_quoted(word);
    shell_output(tmux +
                 " -f /dev/null start-server \\; set -g status off \\; set -g default-terminal tmux-256color "
                 "\\; new-session -d -x 80 -y 25 " +
                 shell_quoted(timer) + " 2>&1");
    // A program that never ends is a failure too, not a bench that never ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60 + n / 10'000);
    while (!fs::exists(work / "result") && std::chrono::steady_clock::now() < deadline) ::usleep(20'000);
    if (!fs::exists(work / "result")) {
      shell_output(tmux + " kill-server 2>&1");
      std::fprintf(stderr, "bench: the program on the tmux pane did not end\n");
      return Timing{};
    }
    Timing timing = timer_result(work / "result");
    std::vector<std::string> rows;
    std::istringstream pane(shell_output(tmux + " capture-pane -p -t 0"));
    for (std::string row; std::getline(pane, row);) rows.push_back(row);
    shell_output(tmux + " kill-server 2>&1");
    if (rows.size() < 19 || rows[17] != shown_number(n) || rows[18] != shown_number(n)) {
      std::fprintf(stderr, "bench: the pane does not show the last record numbers on rows 18 and 19\n");
      for (const auto& row : rows) std::fprintf(stderr, "  |%s\n", row.c_str());
      timing.status = -1;
    }
    return timing;
  }

  // Whether the run left the same files as the floor loop, which changed something.
  bool same_as_floor(const std::string& name, long n) const {
    bool same = true;
    for (const Layout& layout : kLayouts) {
      std::string floor = read_whole((work / "run" / "floor" / "data" / layout.name).string());
      std::string got = read_whole((work / "run" / name / "data" / layout.name).string());
      if (got != floor) {
        std::fprintf(stderr, "bench: %s differs from the floor loop's in the %s run\n", layout.name,
                     name.c_str());
        same = false;
      }
      if (floor == read_whole((data_set(n) / layout.name).string())) {
        std::fprintf(stderr, "bench: the floor loop changed nothing in %s\n", layout.name);
        same = false;
      }
    }
    return same;
  }
};

// The timings of one kind of run, one a round.
struct Series {
  const char* name;
  std::vector<Timing> runs;

  // The median of one figure over the rounds.
  double median(double Timing::*figure) const {
    std::vector<double> values;
    for (const Timing& run : runs) values.push_back(run.*figure);
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  }
  double seconds() const { return median(&Timing::seconds); }
  long peak_kib() const {
    long peak = 0;
    for (const Timing& run : runs) peak = std::max(peak, run.peak_kib);
    return peak;
  }
};

// Prints a series' median times; the time a record is over the records of both files.
void print_series(const Series& series, long records) {
  double per_record = 1e6 / (2.0 * static_cast<double>(records - 1));
  std::printf("  %-26s %7.3f s  %6.3f us a record  (user %6.3f s, system %6.3f s)\n", series.name,
              series.seconds(), series.seconds() * per_record, series.median(&Timing::user_seconds),
              series.median(&Timing::system_seconds));
}

// Prints one measured figure against its target; true when it is met.
bool report(const std::string& what, double value, double target, const char* unit) {
  bool met = value <= target;
  std::printf("  %-44s %8.3f%s  (target <= %.2f%s)  %s\n", what.c_str(), value, unit, target, unit,
              met ? "ok" : "MISSED");
  return met;
}

int run_bench(Bench& bench) {
  std::printf("codemend bench: %ld records a file, %d rounds, work in %s\n", bench.records, bench.rounds,
              bench.work.c_str());
  long small = bench.records / 10;
  bench.make_data_set(bench.records);
  bench.make_data_set(small);
  { std::ofstream(bench.work / "script", std::ios::binary) << bench.script; }
  Series floor{"floor loop", {}}, redirected{"program, redirected", {}}, terminal{"program, tmux pane", {}};
  Series floor_small{"floor loop", {}}, redirected_small{"program, redirected", {}};
  bool ok = true;
  auto take = [&](Series& series, Timing timing) {
    if (timing.status != 0) {
      std::fprintf(stderr, "bench: a run of the %s ended with status %d\n", series.name, timing.status);
      ok = false;
    }
    series.runs.push_back(timing);
  };
  for (int round = 0; round < bench.rounds; ++round) {
    // The order turns round, so that each kind of run comes first, second and third equally
    // often and none always follows the same other one.
    for (int step = 0; step < 3; ++step) {
      switch ((round + step) % 3) {
        case 0: take(floor, bench.floor_run(bench.records)); break;
        case 1: take(redirected, bench.redirected_run(bench.records)); break;
        case 2: take(terminal, bench.terminal_run(bench.records)); break;
      }
    }
    ok = bench.same_as_floor("redirected", bench.records) && ok;
    ok = bench.same_as_floor("terminal", bench.records) && ok;
    if (round % 2 == 0) take(floor_small, bench.floor_run(small));
    take(redirected_small, bench.redirected_run(small));
    if (round % 2 == 1) take(floor_small, bench.floor_run(small));
    ok = bench.same_as_floor("redirected", small) && ok;
    std::printf(
        "  round %d: floor %.3f s, redirected %.3f s, tmux pane %.3f s; at %ld records: floor %.3f s, "
        "redirected %.3f s\n",
        round + 1, floor.runs.back().seconds, redirected.runs.back().seconds, terminal.runs.back().seconds,
        small, floor_small.runs.back().seconds, redirected_small.runs.back().seconds);
    std::fflush(stdout);
  }
  std::printf("medians at %ld records a file, both files:\n", bench.records);
  for (const Series* series : {&floor, &redirected, &terminal}) print_series(*series, bench.records);
  std::printf("medians at %ld records a file:\n", small);
  for (const Series* series : {&floor_small, &redirected_small}) print_series(*series, small);
  if (bench.results_only) {
    std::printf("%s\n", ok ? "bench: every run byte-identical to the floor loop's" : "bench: FAILED");
    return ok ? 0 : 1;
  }
  double peak_kib = static_cast<double>(std::max(redirected.peak_kib(), terminal.peak_kib()));
  std::printf("targets:\n");
  ok = report("program redirected / floor", redirected.seconds() / floor.seconds(), kRedirectedTarget, "x") &&
       ok;
  ok = report("program on the tmux pane / floor", terminal.seconds() / floor.seconds(), kTerminalTarget,
              "x") &&
       ok;
  ok = report("program at " + std::to_string(bench.records) + " / at " + std::to_string(small),
              redirected.seconds() / redirected_small.seconds(), kLinearityTarget, "x") &&
       ok;
  ok = report("program peak resident memory", peak_kib / 1024, static_cast<double>(kPeakTargetKib) / 1024,
              " MiB") &&
       ok;
  std::printf("  (floor loop peak resident memory %.3f MiB)\n", static_cast<double>(floor.peak_kib()) / 1024);
  std::printf("%s\n",
              ok ? "bench: every run byte-identical to the floor loop's, all targets met" : "bench: FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--floor") {
    for (const Layout& layout : kLayouts) floor_file(args[1] + "/" + layout.name, layout);
    return 0;
  }
  if (args.size() >= 7 && args[0] == "--timed") return run_timer({args.begin() + 1, args.end()});
  if (args.size() == 3 && args[0] == "--write-data") {
    write_data_set(args[1], std::stol(args[2]));
    return 0;
  }
  Bench bench;
  bench.self = fs::canonical("/proc/self/exe").string();
  bench.program = (fs::path(bench.self).parent_path() / "codemend").string();
  bool keep = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool has_value = i + 1 < args.size();
    if (args[i] == "--records" && has_value)
      bench.records = std::stol(args[++i]);
    else if (args[i] == "--rounds" && has_value)
      bench.rounds = std::stoi(args[++i]);
    else if (args[i] == "--program" && has_value)
      bench.program = fs::absolute(args[++i]).string();
    else if (args[i] == "--keep")
      keep = true;
    else if (args[i] == "--results-only")
      bench.results_only = true;
    else {
      std::fprintf(stderr,
                   "usage: bench [--records N] [--rounds R] [--program PATH] [--keep] [--results-only]\n");
      return 2;
    }
  }
  if (bench.records < 20 || bench.rounds < 1) {
    std::fprintf(stderr, "bench: at least 20 records and one round\n");
    return 2;
  }
  std::string work_template = (fs::temp_directory_path() / "codemend-bench-XXXXXX").string();
  if (!::mkdtemp(work_template.data())) fail("mkdtemp");
  bench.work = work_template;
  bench.script = input_script();
  int status = run_bench(bench);
  if (!keep) fs::remove_all(bench.work);
  return status;
}
