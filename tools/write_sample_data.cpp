// Writes a small sample data set (indiv2.dat and marr2.dat) into a directory, to try the
// program on: a header record, a few dozen records with repeated codes at both levels, and
// a final partial record that the program leaves alone.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kIndividualLength = 92;
constexpr int kMarriageLength = 28;
constexpr int kIndividualRecords = 40;
constexpr int kMarriageRecords = 24;
constexpr std::int16_t kLevel3Codes[] = {101, 102, 103, 104};
constexpr std::int16_t kLevel4Codes[] = {12, 34, 56, 78, 90};

// Stores a code low byte first at a 1-based position.
void put_code(std::vector<char>& record, int position, std::int16_t code) {
  auto bits = static_cast<std::uint16_t>(code);
  record[position - 1] = static_cast<char>(bits & 0xFF);
  record[position] = static_cast<char>(bits >> 8);
}

// A record whose other bytes are a recognisable filler, so a run can be seen to keep them.
std::vector<char> filler_record(int length, int number) {
  std::vector<char> record(length);
  for (int i = 0; i < length; ++i) record[i] = static_cast<char>('A' + (number + i) % 26);
  return record;
}

// The header record: a label the program must never touch.
std::vector<char> header_record(int length) {
  std::vector<char> record(length, ' ');
  std::string label = "SAMPLE PAF DATA - HEADER RECORD";
  std::memcpy(record.data(), label.data(), std::min<std::size_t>(label.size(), record.size()));
  return record;
}

// Writes a file of a header, `count` records made by `make`, and a partial record.
template <typename Make>
bool write_file(const std::string& path, int length, int count, Make make) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto header = header_record(length);
  out.write(header.data(), length);
  for (int n = 2; n <= count + 1; ++n) {
    auto record = make(n);
    out.write(record.data(), length);
  }
  auto partial = filler_record(length, 0);
  out.write(partial.data(), length / 2);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory = argc > 1 ? argv[1] : "sample";
  if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(directory.c_str());
    return 1;
  }
  bool ok = write_file(directory + "/indiv2.dat", kIndividualLength, kIndividualRecords, [](int n) {
    auto record = filler_record(kIndividualLength, n);
    for (int group = 0; group < 4; ++group) {
      put_code(record, 20 + 12 * group, kLevel3Codes[(n + group) % 4]);
      put_code(record, 22 + 12 * group, kLevel4Codes[(n + group) % 5]);
    }
    return record;
  });
  ok = ok && write_file(directory + "/marr2.dat", kMarriageLength, kMarriageRecords, [](int n) {
         auto record = filler_record(kMarriageLength, n);
         put_code(record, 15, kLevel3Codes[n % 4]);
         put_code(record, 17, kLevel4Codes[n % 5]);
         return record;
       });
  if (!ok) {
    std::fprintf(stderr, "could not write the sample data in %s\n", directory.c_str());
    return 1;
  }
  std::printf("Sample data written to %s/ (indiv2.dat, marr2.dat)\n", directory.c_str());
  return 0;
}
