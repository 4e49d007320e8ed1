// The ad index "voxaidx.idx" and its builder: the record format and the index of a whole ad
// text file. All the sysop's index builder needs; no door code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kIndexRecordSize = 7;
constexpr char kIndexFileName[] = "voxaidx.idx";
constexpr char kAdTextFileName[] = "voxatxt.srt";

// One 7-byte record of "voxaidx.idx": category byte, area code (int16, little-endian), the
// 1-based byte position of the ad's line in "voxatxt.srt" (int32, little-endian).
struct IndexRecord {
  uint8_t category = 0;
  int16_t areaCode = 0;
  int32_t textPosition = 0;
  bool operator==(const IndexRecord&) const = default;
};
std::string EncodeIndexRecord(const IndexRecord& record);
// The whole of the index or the ad text file, opened as the door opens them. Throws
// pc::RuntimeError.
std::string ReadWholeFile(const std::string& name);
// The record whose first byte is at offset (0-based); the caller checks that 7 bytes exist.
IndexRecord DecodeIndexRecord(const std::string& bytes, size_t offset);

// After the records, the index builder stores a stamp of the ad text file it indexed (its size
// and CRC-32) in the space of two records: byte FFh, "VXS", a version byte, a spare byte, then
// the size and the checksum (uint32, little-endian). An index without one, as older builders
// wrote it, is read all the same.
constexpr size_t kIndexStampSize = 2 * kIndexRecordSize;
// The whole index file: the records and the stamp of adText.
std::string IndexFileBytes(const std::string& records, const std::string& adText);
// How many bytes at the start of an index file are records (the stamp left out).
size_t IndexRecordBytes(const std::string& index);
// Why the index no longer fits the ad text, empty when it does: a stamped index must carry the
// ad text's size and checksum; an unstamped one must point at the starts of its lines.
std::string IndexMismatch(const std::string& index, const std::string& adText);
// The same for the ad text file at adTextPath, looked at in pieces rather than held whole.
// Throws pc::RuntimeError when it cannot be opened or read.
std::string IndexMismatchOfFile(const std::string& index, const std::string& adTextPath);

// A line of the ad text that the index builder could not index (leftOut), or one it indexed
// that will not show as the sysop meant.
struct AdTextProblem {
  int line = 0;  // 1-based
  std::string message;
  bool leftOut = true;
  bool operator==(const AdTextProblem&) const = default;
};
// The index bytes for the whole ad text file, with the categories and phone keys of the
// configuration already read. Lines with an unknown category code or an area code that is not
// a number are left out and reported. Indexed all the same and reported: a phone key
// (column 15) that is not in the key map, an area code with blanks or a tab around its
// digits, bytes that are not printable code page 437 text (control bytes, UTF-8 sequences).
// Empty lines are skipped and counted in emptyLines.
std::string BuildIndexBytes(const std::string& adText, std::vector<AdTextProblem>& problems,
                            int& emptyLines);
std::string BuildIndexBytes(const std::string& adText, std::vector<AdTextProblem>& problems);
