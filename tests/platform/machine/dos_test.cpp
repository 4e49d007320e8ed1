/*
 * Exercises the DOS services a door program relies on, against real files in a temporary
 * directory: name lookup, file access, exit routines and a few system queries. File names pass
 * through a lookup that ignores case before the host opens them, which is why the tests create one
 * spelling and open another. Failures come back as exceptions carrying BASIC error numbers, and
 * ErrorOf turns them into plain values to compare.
 */
#include "platform/machine/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include "tests/platform/platform_fixture.h"

namespace {

using pc::DosFile;
using pc::RuntimeError;

class DosTest : public PlatformTest {
 protected:
  TempDir dir_;
};

// Gives 0 when nothing was thrown. Exceptions of other types pass through and fail the test.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

TEST_F(DosTest, ResolvesNamesAsDosWouldOnACaseSensitiveDisk) {
  dir_.Write("Voxa.cfg", "x");
  dir_.MakeDir("Samples");
  ASSERT_EQ(mkfifo((dir_ / "pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir_ / "zero.txt").c_str()), 0);
  dir_.Write("Samples/DOOR.SYS", "x");
  dir_.MakeDir("Mixed");
  dir_.MakeDir("Mixed/Sub");
  dir_.Write("Mixed/Sub/File.TXT", "x");
  dir_.Write("A.TXT", "x");
  dir_.Write("a.txt", "x");

  // Each part of the path is looked up by itself, with an exact match taking precedence over one
  // that differs in case. A missing last name is kept as given, so that a new file can be created
  // under it; a missing directory, or a file in a directory's place, gives an empty result.
  // "a.TXT" finds A.TXT because 'A' sorts before 'a'.
  struct Case {
    const char* given;
    const char* expected;  // relative to the directory; "" = empty result
  } cases[] = {
      {"Voxa.cfg", "Voxa.cfg"},
      {"VOXA.CFG", "Voxa.cfg"},
      {"voxa.cfg   ", "Voxa.cfg"},
      {"SAMPLES\\door.sys", "Samples/DOOR.SYS"},
      {"samples/DOOR.SYS", "Samples/DOOR.SYS"},
      {"MIXED\\SUB\\FILE.TXT", "Mixed/Sub/File.TXT"},
      {"MIXED\\\\SUB\\FILE.TXT", "Mixed/Sub/File.TXT"},
      {"A.TXT", "A.TXT"},
      {"a.txt", "a.txt"},
      {"a.TXT", "A.TXT"},  // no exact match: the first in byte order
      {"NEW.TXT", "NEW.TXT"},
      {"SAMPLES\\NewFile", "Samples/NewFile"},
      {"NOWHERE\\FILE.TXT", ""},
      {"Voxa.cfg\\inside", ""},
  };
  for (const Case& c : cases) {
    std::string given = dir_.Path() + "\\" + c.given;
    std::string expected = *c.expected ? dir_ / c.expected : "";
    EXPECT_EQ(pc::DosResolvePath(given), expected) << c.given;
  }
  // Relative names, as the door's command line gives them, resolve from the current directory.
  char* cwd = getcwd(nullptr, 0);
  // The current directory is shared by the whole process, so it is put back below before the test
  // goes on.
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  EXPECT_EQ(pc::DosResolvePath("SAMPLES\\DOOR.SYS"), "Samples/DOOR.SYS");
  // The dot parts are kept and not folded away; only the spelling of the real names changes.
  EXPECT_EQ(pc::DosResolvePath(".\\MIXED\\..\\VOXA.CFG"), "./Mixed/../Voxa.cfg");
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_EQ(pc::DosResolvePath(""), "");
  EXPECT_EQ(pc::DosResolvePath("   "), "");
  EXPECT_TRUE(pc::DosFileExists(dir_.Path() + "\\SAMPLES\\DOOR.SYS"));
  EXPECT_FALSE(pc::DosFileExists(dir_.Path() + "\\SAMPLES"));  // a directory is not a file
  EXPECT_FALSE(pc::DosFileExists(dir_.Path() + "\\SAMPLES\\PCBOARD.SYS"));
}

TEST_F(DosTest, OpenFailuresCarryTheClassicNumbers) {
  dir_.Write("Voxa.cfg", "x");
  dir_.MakeDir("Samples");
  ASSERT_EQ(mkfifo((dir_ / "pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir_ / "zero.txt").c_str()), 0);
  // A missing last name is "file not found"; a directory that is missing or is really a file is
  // "path not found", for reading and writing alike.
  struct Case {
    std::string name;
    DosFile::Mode mode;
    int error;
  } cases[] = {
      {dir_ / "MISSING.TXT", DosFile::Mode::Input, pc::kErrFileNotFound},
      {dir_ / "NOWHERE/FILE.TXT", DosFile::Mode::Input, pc::kErrPathNotFound},
      {dir_ / "NOWHERE/FILE.TXT", DosFile::Mode::Output, pc::kErrPathNotFound},
      {dir_ / "Voxa.cfg/FILE.TXT", DosFile::Mode::Input, pc::kErrPathNotFound},
      // Only a regular file is a file: the rest is missing, and a FIFO never blocks the open.
      {dir_ / "Samples", DosFile::Mode::Input, pc::kErrFileNotFound},
      {dir_ / "PIPE.TXT", DosFile::Mode::Input, pc::kErrFileNotFound},
      {dir_ / "PIPE.TXT", DosFile::Mode::Binary, pc::kErrFileNotFound},
      {dir_ / "PIPE.TXT", DosFile::Mode::Output, pc::kErrFileNotFound},
      {dir_ / "ZERO.TXT", DosFile::Mode::Input, pc::kErrFileNotFound},
      {"", DosFile::Mode::Input, pc::kErrBadFileName},
  };
  for (const Case& c : cases) {
    DosFile f;
    EXPECT_EQ(ErrorOf([&] { f.Open(c.name, c.mode); }), c.error) << c.name;
    // A failed open must leave the object closed and not half set up.
    EXPECT_FALSE(f.IsOpen());
  }
  if (geteuid() != 0) {  // root reads anything
    dir_.Write("locked.txt", "x");
    chmod((dir_ / "locked.txt").c_str(), 0);
    EXPECT_EQ(ErrorOf([&] { DosFile f(dir_ / "LOCKED.TXT", DosFile::Mode::Input); }),
              pc::kErrPermissionDenied);
  }
}

TEST_F(DosTest, ReadsLinesWithEveryDosLineEndAndStopsAtCtrlZ) {
  dir_.Write("lines.txt", std::string("one\r\ntwo\nthree\rfour\r\n\r\nlast") + "\x1a" + "junk");
  DosFile f(dir_ / "LINES.TXT", DosFile::Mode::Input);
  std::vector<std::string> lines;
  while (!f.Eof()) lines.push_back(f.ReadLine());
  // Four kinds of end are accepted: CR LF, LF, CR and the Ctrl-Z that ends the text. The second CR
  // LF in a row gives the empty line, and "junk" is never seen.
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(); }), pc::kErrInputPastEnd);
  EXPECT_EQ(ErrorOf([&] { f.Write("x"); }), pc::kErrBadFileMode);
}

// Lines are read in pieces, the first of 127 bytes and each next one about twice as long up to
// 4 KB: every line end, and a NUL, lands at and beside the edges of the pieces, and what follows
// a line is where the next read starts.
TEST_F(DosTest, LineEndsAtTheEdgesOfAReadPieceSplitTheSameWay) {
  const std::vector<std::string> ends = {"\r\n", "\n", "\r"};
  std::vector<size_t> lengths = {0, 1};
  // The edges are running totals of the pieces: 127, then 127 + 255 = 382, and with 511, 1023 and
  // 2047 more 3963, and with 4095 more 8058. Changing the piece sizes in the reader means working
  // these out again.
  for (size_t edge : {127u, 382u, 3963u, 8058u})
    for (size_t length = edge - 2; length <= edge + 2; ++length) lengths.push_back(length);
  for (size_t length : lengths) {
    for (const std::string& end : ends) {
      std::string first(length, 'a');
      // A NUL inside the line must neither end it nor shorten it.
      if (length > 0) first[length / 2] = '\0';
      // The bare CR before the d's is followed directly by data, so a reader that looks ahead for
      // an LF must give back the byte it saw.
      std::string text =
          first + end + end + "b" + end + "c\r" + std::string(5000, 'd') + "\x1a" + "e";
      dir_.Write("edge.txt", text);
      DosFile f(dir_ / "EDGE.TXT", DosFile::Mode::Input);
      std::vector<std::string> lines;
      while (!f.Eof()) lines.push_back(f.ReadLine());
      EXPECT_EQ(lines, (std::vector<std::string>{first, "", "b", "c", std::string(5000, 'd')}))
          << length << " " << end.size();
      // Binary reads keep the Ctrl-Z and see the position the line left.
      DosFile b(dir_ / "EDGE.TXT", DosFile::Mode::Binary);
      EXPECT_EQ(b.ReadLine(), first);
      // For 127 bytes ended by CR LF this is 130: both end bytes are consumed, and nothing read
      // ahead is counted.
      EXPECT_EQ(b.Position1(), int64_t(length + end.size() + 1));  // 1-based
      // Skips the empty line, "b" and "c" to reach the last one.
      b.ReadLine();
      b.ReadLine();
      b.ReadLine();
      EXPECT_EQ(b.ReadLine(), std::string(5000, 'd') + "\x1a" + "e");
    }
  }
}

TEST_F(DosTest, ALineBeyondTheBoundIsRefusedNotReadIntoMemory) {
  std::string longest(DosFile::kMaxLineBytes, 'x');
  dir_.Write("long.txt", longest + "\r\n" + longest + "y\r\nafter\r\n");
  DosFile f(dir_ / "LONG.TXT", DosFile::Mode::Input);
  // A line of exactly the limit is still accepted, and its CR LF does not count toward it; one
  // byte more is refused.
  EXPECT_EQ(f.ReadLine(), longest);
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(); }), pc::kErrOutOfStringSpace);
}

TEST_F(DosTest, WritesAppendsAndReadsBytesAtPositions) {
  {
    // The block closes the file, so that its bytes are on disk before the append opens it.
    DosFile out(dir_ / "data.bin", DosFile::Mode::Output);
    out.Write("ABCDEFG\r\n");
  }
  {
    DosFile app(dir_ / "DATA.BIN", DosFile::Mode::Append);
    app.Write("HIJ");
    // Append found the existing file in spite of the other spelling and did not create a second
    // one.
    EXPECT_EQ(app.Path(), dir_ / "data.bin");
  }
  DosFile f(dir_ / "DATA.BIN", DosFile::Mode::Binary);
  EXPECT_EQ(f.Length(), 12);
  // Positions count from 1, so 3 is the C, and after three bytes the position is 6. Seek(0) below
  // is therefore an error.
  f.Seek(3);
  EXPECT_EQ(f.ReadBytes(3), "CDE");
  EXPECT_EQ(f.Position1(), 6);
  f.Seek(11);
  EXPECT_EQ(f.ReadBytes(5), "IJ");  // fewer at the end
  EXPECT_EQ(f.ReadBytes(1), "");
  EXPECT_EQ(ErrorOf([&] { f.Seek(0); }), pc::kErrBadRecordNumber);
  f.Seek(1);
  f.Write("ab");
  // The write left the position at 3, and the read continues from there without a Seek in between.
  EXPECT_EQ(f.ReadBytes(2), "CD");  // reading straight after writing, as BASIC allows
  f.Seek(1);
  EXPECT_EQ(f.ReadBytes(3), "abC");
  f.Close();
  EXPECT_EQ(ErrorOf([&] { f.ReadBytes(1); }), pc::kErrBadFileNumber);
}

TEST_F(DosTest, BinaryOpenOfAReadOnlyFileStillReads) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anything";
  dir_.Write("voxatxt.srt", "ad text");
  chmod((dir_ / "voxatxt.srt").c_str(), 0444);
  DosFile f(dir_ / "VOXATXT.SRT", DosFile::Mode::Binary);
  EXPECT_EQ(f.ReadBytes(2), "ad");
  // The refusal may come from the write or only from the flush, if the byte is buffered first, so
  // either one counts.
  EXPECT_NE(ErrorOf([&] {
              f.Write("x");
              f.Flush();
            }),
            0);
}

TEST_F(DosTest, AtExitRoutinesRunOnceLastFirstEvenWhenOneFails) {
  // Static, because the lambdas are passed as plain function pointers and so cannot capture a
  // local.
  static std::vector<int> ran;
  ran.clear();
  auto note = [](void* ctx) { ran.push_back(int(reinterpret_cast<intptr_t>(ctx))); };
  auto fail = [](void*) { throw std::runtime_error("broken driver"); };
  pc::DosAtExit(note, reinterpret_cast<void*>(1));
  pc::DosAtExit(fail, nullptr);
  pc::DosAtExit(note, reinterpret_cast<void*>(2));
  pc::DosAtExit(note, reinterpret_cast<void*>(3));
  // Removal goes by routine and context together: the other two entries with the same routine
  // stay.
  pc::DosRemoveAtExit(note, reinterpret_cast<void*>(3));
  pc::DosRunAtExit();
  pc::DosRunAtExit();
  // 2 runs first, the failing routine does not keep 1 from running, and the second call finds
  // nothing left to do.
  EXPECT_EQ(ran, (std::vector<int>{2, 1}));
}

TEST_F(DosTest, ExitIsAnExceptionWithTheCode) {
  try {
    pc::DosExit(3);
    // Reached only if DosExit returns; normally the exception carries control past it to the
    // handler.
    FAIL() << "DosExit returned";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
}

TEST_F(DosTest, SharingAndDesqviewAreNotInstalled) {
  EXPECT_FALSE(pc::DosShareInstalled());
  EXPECT_EQ(pc::DosDesqviewVersion(), 0);
  // The window driver asks through INT 21h itself.
  pc::Regs r;
  r.ax = 0x2B01;
  r.cx = 0x4445;
  r.dx = 0x5351;
  pc::CallVector(pc::kVecDosFunction, r);
  // AL = FFh is the refusal a caller gets here, in agreement with the version 0 above.
  EXPECT_EQ(r.al(), 0xFF);
  EXPECT_EQ(pc::DosVersion() >> 8, 6);
  pc::DosSetCommandLine("DOOR.CFG LOCAL");
  EXPECT_EQ(pc::DosCommandLine(), "DOOR.CFG LOCAL");
}

TEST_F(DosTest, ErrnoMapsToClassicNumbers) {
  // BASIC's own numbers: 53 file not found, 76 path not found, 70 permission denied, 61 disk full.
  EXPECT_EQ(pc::ErrorNumberFromErrno(ENOENT), 53);
  EXPECT_EQ(pc::ErrorNumberFromErrno(ENOTDIR), 76);
  EXPECT_EQ(pc::ErrorNumberFromErrno(EACCES), 70);
  EXPECT_EQ(pc::ErrorNumberFromErrno(ENOSPC), 61);
}

}  // namespace
