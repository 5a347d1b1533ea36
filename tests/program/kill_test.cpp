// The program killed outright at random moments of a run over real files: whatever the
// moment, every record is as it was or rewritten whole, the rewritten ones come first, and
// no file changes its length. CODEMEND_KILL_POINTS sets how many kills (30 by default);
// CODEMEND_KILL_SEED repeats a run's moments.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

#include "support/data_set.h"
#include "support/live_program.h"

namespace codemend::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIndividualRecords = sized_for_build(20'000);
constexpr int kMarriageRecords = sized_for_build(20'000);

// A whole number from the environment, or `fallback`.
unsigned long from_environment(const char* name, unsigned long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : fallback;
}

TEST(KilledAtAnyMoment, EveryRecordIsOriginalOrRewrittenWholeInOrder) {
  TempDir dir;
  const std::string data = dir.file("data");
  ::mkdir(data.c_str(), 0755);

  // How long a whole run takes here, so that the kills spread over all of it.
  write_data_set(data, kIndividualRecords, kMarriageRecords);
  auto start = Clock::now();
  {
    LiveProgram program(dir.path());
    program.type(rewrite_script("data"));
    ASSERT_EQ(program.wait(), 0);
  }
  auto whole_run = Clock::now() - start;
  ASSERT_TRUE(inspect_data_set(data, kIndividualRecords, kMarriageRecords).complete());

  const unsigned long kills = from_environment("CODEMEND_KILL_POINTS", 30);
  const unsigned long seed = from_environment("CODEMEND_KILL_SEED", std::random_device{}());
  SCOPED_TRACE("CODEMEND_KILL_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count());
  int in_individual = 0, in_marriage = 0;
  for (unsigned long kill = 0; kill < kills; ++kill) {
    write_data_set(data, kIndividualRecords, kMarriageRecords);
    LiveProgram program(dir.path());
    program.type(rewrite_script("data"));
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    program.signal(SIGKILL);
    program.wait();
    DataSetState after = inspect_data_set(data, kIndividualRecords, kMarriageRecords);
    ASSERT_TRUE(after.sound()) << "kill " << kill << ": " << after.individual.rewritten << " individual and "
                               << after.marriage.rewritten << " marriage records rewritten";
    in_individual += after.individual.rewritten > 0 && after.individual.original > 0;
    in_marriage += after.marriage.rewritten > 0 && after.marriage.original > 0;
  }
  std::printf("%lu kills: %d in the middle of the individual pass, %d of the marriage pass\n", kills,
              in_individual, in_marriage);
  EXPECT_GT(in_individual + in_marriage, 0) << "no kill landed in a pass";
}

}  // namespace
}  // namespace codemend::testing
