// The world's records: made at first use with their reset, put back in their order, a record
// that owns a descriptor closing it when a fresh one takes its place.
#include "platform/machine/world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/machine/fd_io.h"

namespace {

std::string resets;

template <char kName>
struct Noted {
  int value = 0;
  void Reset() {
    resets += kName;
    value = 0;
  }
};

struct HoldsDescriptor {
  pc::OwnedFd fd;
  int value = 0;
};

TEST(WorldTest, AFreshRecordTakesThePlaceOfTheOldOne) {
  HoldsDescriptor& record = pc::The<HoldsDescriptor, pc::ResetOrder::Door>();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[1]);
  record.fd.Reset(pipeFds[0]);
  record.value = 7;
  pc::ResetWorld();
  EXPECT_EQ((&pc::The<HoldsDescriptor, pc::ResetOrder::Door>()), &record);
  EXPECT_EQ(record.value, 0);
  EXPECT_FALSE(record.fd.Valid());
  EXPECT_EQ(::fcntl(pipeFds[0], F_GETFD), -1) << "the descriptor went with the old record";
}

TEST(WorldTest, ResetsRunInTheirOrderWhateverTheOrderOfFirstUse) {
  pc::The<Noted<'M'>, pc::ResetOrder::Memory>().value = 1;
  pc::The<Noted<'D'>, pc::ResetOrder::Drivers>().value = 1;
  pc::The<Noted<'A'>, pc::ResetOrder::Application>().value = 1;
  pc::The<Noted<'S'>, pc::ResetOrder::SerialHardware>().value = 1;
  pc::The<Noted<'K'>, pc::ResetOrder::Kept>().value = 1;
  resets.clear();
  pc::ResetWorld();
  EXPECT_EQ(resets, "ADSM");
  EXPECT_EQ((pc::The<Noted<'A'>, pc::ResetOrder::Application>().value), 0);
  EXPECT_EQ((pc::The<Noted<'K'>, pc::ResetOrder::Kept>().value), 1) << "kept across resets";
}

}  // namespace
